#include "ui/WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

class CentreOnFirstShow : public QObject
{
public:
    explicit CentreOnFirstShow(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The Show event arrives before the native window is mapped.
        if (watched == m_window && event->type() == QEvent::Show) {
            if (QScreen *screen = m_window->screen()) {
                QRect placed = m_window->frameGeometry();
                placed.moveCenter(screen->availableGeometry().center());
                m_window->move(placed.topLeft());
            }
            m_window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *const m_window; // not owned: our parent
};

} // namespace

void centreWhenShown(QWidget *window)
{
    window->installEventFilter(new CentreOnFirstShow(window));
}
