#include "ui/Layout.h"

#include "ui/Artwork.h"
#include "ui/Frame.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>

namespace {

// Silent unless asked for: QT_LOGGING_RULES="tandeck.layout.debug=true".
Q_LOGGING_CATEGORY(lcLayout, "tandeck.layout", QtInfoMsg)

// Liberation Sans has Arial's metrics. MS Sans Serif has no free twin; Liberation Sans is
// closest in width (DejaVu Sans, fontconfig's pick, is wider and overflows the captions).
constexpr const char *SansSubstitute = "Liberation Sans";

QWidget *makeWidget(Made made, QWidget *parent)
{
    switch (made) {
    case Made::Caption: {
        auto *label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case Made::Frame:
        return new Frame(parent);
    case Made::Elsewhere:
        break;
    }
    return nullptr;
}

void moveInto(QWidget *widget, QWidget *parent)
{
    if (widget->parentWidget() == parent)
        return;
    // setParent() hides the widget; it should show with its new parent unless someone hid it.
    const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    widget->setParent(parent);
    if (!hidden)
        widget->show();
}

void setText(QWidget *widget, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *frame = qobject_cast<QGroupBox *>(widget))
        frame->setTitle(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else
        qCWarning(lcLayout, "%s has no text to set", qPrintable(widget->objectName()));
}

void setAlignment(QWidget *widget, unsigned look)
{
    const Qt::Alignment horizontal = (look & Look::Centred) ? Qt::AlignHCenter
                                     : (look & Look::RightAligned) ? Qt::AlignRight
                                                                   : Qt::AlignLeft;
    // Captions show their text at the top, so a box laid over a caption's right part lines
    // up with the caption's text the way the table intends.
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setAlignment(horizontal | Qt::AlignTop);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setAlignment(horizontal | Qt::AlignVCenter);
}

void setColours(QWidget *widget, unsigned look)
{
    QPalette palette = widget->palette();
    if (look & Look::GreenOnBlack) {
        const QColor green(0, 255, 0);
        const QColor black(0, 0, 0);
        // Every role a list, a text box or a drop-down list paints its face and text with.
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
            palette.setColor(role, black);
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(role, green);
    } else if (look & Look::Blue) {
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    } else if (look & Look::Black) {
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    } else {
        return;
    }
    widget->setPalette(palette);
}

} // namespace

void installFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QLatin1String(SansSubstitute));
    QFont::insertSubstitution(QStringLiteral("Arial"), QLatin1String(SansSubstitute));
}

QFont layoutFamily(QFont font)
{
    font.setFamilies({QLatin1String(SansSubstitute)});
    return font;
}

QFont layoutFont(const Typeface &face, unsigned look)
{
    QFont font(QString::fromLatin1(face.family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(face.points * 96.0 / 72.0));
    font.setBold(look & Look::Bold);
    font.setUnderline(look & Look::Underlined);
    return font;
}

QStringList applyLayout(QWidget *window, std::span<const LayoutRow> rows)
{
    installFontSubstitutes();
    QStringList missing;
    for (const LayoutRow &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        QWidget *parent = row.frame ? window->findChild<QWidget *>(QString::fromLatin1(row.frame)) : window;
        QWidget *widget = parent ? window->findChild<QWidget *>(name) : nullptr;
        if (parent && !widget && row.made != Made::Elsewhere) {
            widget = makeWidget(row.made, parent);
            widget->setObjectName(name);
            // Decoration lies beneath the controls: the readout boxes cover their captions.
            widget->lower();
        }
        if (!widget) {
            qCDebug(lcLayout, "%s not found, skipped", row.name);
            missing << name;
            continue;
        }
        moveInto(widget, parent);
        widget->setGeometry(twipsToPixels(row.left, row.top, row.width, row.height));
        if (row.text)
            setText(widget, QString::fromUtf8(row.text));
        widget->setFont(layoutFont(row.font, row.look));
        setAlignment(widget, row.look);
        setColours(widget, row.look);
        // Frames are opaque: a control they overlap (a volume slider's ticks) does not show
        // through their captions.
        if (qobject_cast<QGroupBox *>(widget))
            widget->setAutoFillBackground(true);
        if (row.look & Look::LinkPointer)
            widget->setCursor(linkPointer());
        if (row.toolTip)
            widget->setToolTip(QString::fromUtf8(row.toolTip));
        if (row.accessibleName)
            widget->setAccessibleName(QString::fromUtf8(row.accessibleName));
    }
    return missing;
}
