#include "app/ContactControls.h"

#include "app/AboutBox.h"
#include "app/LinkLabel.h"
#include "app/Links.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {

template <typename W>
W *child(QWidget *form, const char *name, const QString &text)
{
    auto *w = new W(text, form);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

ContactControls::ContactControls(QWidget *form)
    : QObject(form)
    , Command1(child<QPushButton>(form, "Command1", QStringLiteral("Info")))
    , Label1(child<LinkLabel>(form, "Label1", QStringLiteral("Homepage")))
    , Label2(child<LinkLabel>(form, "Label2", QStringLiteral("Email")))
    , m_form(form)
{
    connect(Command1, &QPushButton::clicked, this, &ContactControls::showAboutBox);
    connect(Label1, &LinkLabel::clicked, this, [this] { Links::OpenHomepage(m_form); });
    connect(Label2, &LinkLabel::clicked, this,
            [this] { Links::OpenMailLink(m_form, ContactAddress, QStringLiteral("Tandeck")); });
    m_form->installEventFilter(this);
}

ContactControls::~ContactControls()
{
    // The box is a window of its own; it goes with the main window (which then needs no
    // enabling: it is going too).
    delete m_aboutBox;
}

AboutBox *ContactControls::aboutBox() const
{
    return m_aboutBox;
}

bool ContactControls::aboutBoxOpen() const
{
    return m_aboutBox && m_aboutBox->isVisible();
}

bool ContactControls::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_form || !aboutBoxOpen())
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Asked for after the window manager's own activation has been dealt with, so the
        // box's request is the last word.
        QMetaObject::invokeMethod(m_aboutBox, [box = m_aboutBox] {
            if (box && box->isVisible()) {
                box->raise();
                box->activateWindow();
            }
        }, Qt::QueuedConnection);
        return false;
    case QEvent::Close:
        // Closing the main window ends the program and both lines with it; while the box is
        // open the window takes no input, and a close request is input too.
        event->ignore();
        return true;
    default:
        return false;
    }
}

void ContactControls::showAboutBox()
{
    m_form->setEnabled(false);
    if (!m_aboutBox)
        m_aboutBox = new AboutBox(m_form);
    m_aboutBox->show();
    // Keys go to the box at once, so Enter and Escape dismiss it without a click first.
    m_aboutBox->activateWindow();
}
