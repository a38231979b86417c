/*
 * Keeps one ring on the focused control of a window. The application's focusChanged signal drives
 * follow(), which moves the ring into the new control as its child and watches that control for
 * resizing, or hides the ring when the focus is elsewhere.
 */
#include "app/FocusMark.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>

// A QFocusFrame: Qt leaves it out of what assistive technology sees of the control, and it
// lets the mouse through.
class FocusRing : public QFocusFrame
{
public:
    static constexpr int Width = 2;

    FocusRing() { setObjectName(QStringLiteral("focusRing")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QWidget *control = parentWidget();
        if (!control)
            return;
        const QColor colour = control->palette().color(textRole(control));
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(QRect(r.left(), r.top(), r.width(), Width), colour);
        // bottom() is the last row inside the rectangle: at height 20 it is 19, so the band starts
        // at 18 and fills rows 18 and 19.
        painter.fillRect(QRect(r.left(), r.bottom() - Width + 1, r.width(), Width), colour);
        painter.fillRect(QRect(r.left(), r.top(), Width, r.height()), colour);
        painter.fillRect(QRect(r.right() - Width + 1, r.top(), Width, r.height()), colour);
    }

private:
    static QPalette::ColorRole textRole(const QWidget *control)
    {
        if (qobject_cast<const QAbstractButton *>(control) || qobject_cast<const QComboBox *>(control))
            return QPalette::ButtonText;
        if (qobject_cast<const QLineEdit *>(control) || qobject_cast<const QAbstractScrollArea *>(control))
            return QPalette::Text;
        return QPalette::WindowText;
    }
};

FocusMark::FocusMark(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // The signal covers the whole application, so `now` may be null or in another window; follow()
    // sorts those out.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

FocusMark::~FocusMark()
{
    // The ring is the control's child and goes with it otherwise.
    delete m_ring;
}

void FocusMark::follow(QWidget *now)
{
    // The old control is let go first, so at most one is watched. A hidden ring stays its child,
    // and may miss a resize, but is measured again before it is next shown.
    QWidget *marked = m_ring ? m_ring->parentWidget() : nullptr;
    if (marked)
        marked->removeEventFilter(this);
    const bool ours = now && m_window->isAncestorOf(now) && !qobject_cast<QAbstractSlider *>(now);
    if (!ours) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    if (!m_ring)
        m_ring = new FocusRing;
    // Changing the parent hides a widget, hence the show() below.
    m_ring->setParent(now);
    m_ring->setGeometry(now->rect());
    now->installEventFilter(this); // follows the control's size
    m_ring->raise();
    m_ring->show();
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_ring && watched == m_ring->parentWidget())
        m_ring->setGeometry(m_ring->parentWidget()->rect());
    return false;
}
