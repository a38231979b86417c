#include "app/AboutBox.h"

#include "app/FocusMark.h"
#include "app/LinkLabel.h"
#include "app/Links.h"
#include "ui/AboutBoxLayout.h"
#include "ui/Artwork.h"
#include "ui/WindowPlacement.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

namespace {

// The licence in plain words; the full text is the LICENSE file beside the program's source
// and /usr/share/common-licenses/GPL-3 on Debian. Short enough to be read whole without
// scrolling in the box's fixed notice field.
const char *const Notice =
    "Free software: use, share and change it under the GNU General Public License, "
    "version 3 or later. It comes with no warranty.";

template <typename W, typename... Args>
W *child(QWidget *parent, const char *name, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

AboutBox::AboutBox(QWidget *owner)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_owner(owner)
    , picIcon(child<QLabel>(this, "picIcon"))
    , Label1(child<LinkLabel>(this, "Label1", QStringLiteral("Homepage")))
    , Label13(child<LinkLabel>(this, "Label13", QStringLiteral("Email")))
    , lblDisclaimer(child<QPlainTextEdit>(this, "lblDisclaimer"))
    , cmdOK(child<QPushButton>(this, "cmdOK", QStringLiteral("OK")))
{
    setObjectName(QStringLiteral("Info1"));
    setWindowTitle(QStringLiteral("Tandeck"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window's closing ends the program; an about box left open must not keep it.
    setAttribute(Qt::WA_QuitOnClose, false);

    picIcon->setPixmap(programPicture());
    lblDisclaimer->setPlainText(QString::fromUtf8(Notice));
    lblDisclaimer->setReadOnly(true);
    lblDisclaimer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblDisclaimer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Enter is the default button's, Escape the dialog's reject(): both reach done().
    cmdOK->setDefault(true);
    // The keys start on OK, so Enter closes the box (on a link reached with Tab it opens the
    // link; a click on a link leaves the keys where they were).
    cmdOK->setFocus();

    applyAboutBoxLayout(this);
    centreWhenShown(this);
    new FocusMark(this); // a Qt child of this box

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Label1, &LinkLabel::clicked, this, [this] { Links::OpenHomepage(this); });
    connect(Label13, &LinkLabel::clicked, this,
            [this] { Links::OpenMailLink(this, ContactAddress, QStringLiteral("Tandeck")); });
}

AboutBox::~AboutBox() = default;

void AboutBox::enableOwner()
{
    if (m_owner)
        m_owner->setEnabled(true);
}

void AboutBox::done(int result)
{
    enableOwner();
    QDialog::done(result);
    // The keys go back where they were before "Info".
    if (m_owner)
        m_owner->activateWindow();
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Kept with its owner by the window manager, and so out of the taskbar: a tool window
    // transient for the main window. Not a Qt parent, which would disable it with the owner.
    if (m_owner && windowHandle())
        windowHandle()->setTransientParent(m_owner->window()->windowHandle());
    QDialog::showEvent(event);
}

void AboutBox::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    paintAboutBoxLines(painter);
}
