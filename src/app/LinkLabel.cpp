#include "app/LinkLabel.h"

#include "app/AccessibleLinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // Before the first interface is asked for: Qt keeps the one it made first.
    installLinkLabelAccessibility();
    setTextFormat(Qt::PlainText);
    // The keys come to a link by Tab only. A click opens it and leaves the keys where they
    // were, so Enter after a click does what it did before (closes the about box) instead of
    // opening the link a second time.
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::activate()
{
    emit clicked();
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // A click after Tab is the last word: the link gives the keys back to its window (the
    // about box then closes on Enter as on Escape).
    if (hasFocus())
        clearFocus();
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        activate();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Taken here, so Enter on a focused link in the about box opens the link rather
        // than pressing the box's default button. A held key opens it once.
        if (!event->isAutoRepeat())
            activate();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}
