#include "ui/WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The frame as the window system knows it now. The widget's own frame geometry can keep the
// frame it first saw (none, when the window manager framed the window late on a busy
// desktop). Asked only once the window is shown, so it has its native window.
QMargins frameMargins(const QWidget *window)
{
    const QWindow *native = window->windowHandle();
    return native ? native->frameMargins() : QMargins();
}

class CentreOnFirstShow : public QObject
{
public:
    explicit CentreOnFirstShow(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show: // arrives before the native window is mapped
            if (!m_placed)
                place();
            break;
        case QEvent::Move:
            noteUserMove();
            replaceIfFramed();
            break;
        case QEvent::Paint:
            m_seen = true;
            [[fallthrough]];
        case QEvent::Resize:
        case QEvent::WindowActivate:
            // The window manager has framed the window (by the first paint, a reparenting
            // one has; the frame may also come with a move or the activation).
            replaceIfFramed();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Where the window's frame is now, by the frame as the window system knows it now.
    QPoint frameTopLeft() const
    {
        const QMargins frame = frameMargins(m_window);
        return m_window->geometry().topLeft() - QPoint(frame.left(), frame.top());
    }

    // The user has moved the window (dragged its title bar, or moved it with the keyboard)
    // once it was on screen: from then on it stays where the user put it. A move that comes
    // with a new frame is the window manager's framing, and a move to where we placed the
    // frame is ours; neither is the user's. Before the first paint the window has not been
    // seen, so a move then is the window manager's own placement.
    void noteUserMove()
    {
        if (!m_placed || !m_seen || m_userMoved || !m_window->isVisible())
            return;
        // A pixel or two is the rounding of a scaled screen's positions, not a move.
        if (frameMargins(m_window) == m_margins && (frameTopLeft() - m_target).manhattanLength() > 2)
            m_userMoved = true;
    }

    // Places the window again with its frame, once, outside the event that told of it.
    void replaceIfFramed()
    {
        if (!m_placed || m_replaced || m_userMoved || frameMargins(m_window) == m_margins)
            return;
        m_replaced = true;
        QMetaObject::invokeMethod(this, [this] {
            if (!m_userMoved)
                place();
        }, Qt::QueuedConnection);
    }

    // The frame is not where the window's frame as it is now should go (it came late, or the
    // window manager placed the window by its own rule): place it again.
    void placeAgainIfAside()
    {
        QScreen *screen = m_window->screen();
        if (!screen || !m_window->isVisible() || m_userMoved)
            return;
        const QMargins frame = frameMargins(m_window);
        const QPoint wanted = centredFramePosition(m_window->size(), frame, screen->availableGeometry());
        if (m_window->geometry().topLeft() - QPoint(frame.left(), frame.top()) != wanted)
            place();
    }

    void place()
    {
        QScreen *screen = m_window->screen();
        if (!screen)
            return;
        m_margins = frameMargins(m_window);
        if (!m_placed) {
            // The frame's extents may also come in later than every event above, on a busy
            // desktop: look again a few times.
            for (int ms : {250, 750, 2000})
                QTimer::singleShot(ms, this, [this] { placeAgainIfAside(); });
            // After the last look nothing is placed any more: the moves are no longer watched.
            QTimer::singleShot(2000, this, [this] { m_window->removeEventFilter(this); });
        }
        m_placed = true;
        m_target = centredFramePosition(m_window->size(), m_margins, screen->availableGeometry());
        // move() places a window's frame.
        m_window->move(m_target);
    }

    QWidget *const m_window; // not owned: our parent
    bool m_placed = false;
    bool m_replaced = false;
    bool m_seen = false;     // painted on the screen: the user may have moved it since
    bool m_userMoved = false;
    QMargins m_margins;      // the frame the window was placed with
    QPoint m_target;         // where its frame was placed
};

} // namespace

QPoint centredFramePosition(QSize clientSize, QMargins frame, QRect available)
{
    QRect placed(QPoint(0, 0), clientSize.grownBy(frame));
    placed.moveCenter(available.center());
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed.topLeft();
}

void centreWhenShown(QWidget *window)
{
    window->installEventFilter(new CentreOnFirstShow(window));
}
