#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class FocusRing;

// Shows which control of a window has the keyboard: a ring two pixels wide just inside the
// control's edge, in the control's own text colour, which is chosen to be read on its face;
// so the ring shows on the green-on-black boxes and lists, the grey buttons and the blue
// links alike. Style-drawn focus marks are a one-pixel tint that is lost on black.
//
// The sliders draw their own mark and get no ring.
class FocusMark : public QObject
{
    Q_OBJECT
public:
    // Marks the controls of `window`; a child of it.
    explicit FocusMark(QWidget *window);
    ~FocusMark() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *now);

    QWidget *const m_window; // not owned: our parent
    // A child of the marked control, so it is painted over the control's face and goes
    // with it; remade when that control is deleted.
    QPointer<FocusRing> m_ring;
};
