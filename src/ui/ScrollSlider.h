#pragma once

#include <QSlider>

// A slider with the two notifications the handlers are written against:
//
//  scrolled(value)  every movement of the thumb by the user (drag, click beside the thumb,
//                   keys, wheel), after the value has moved; never for setValue() from code,
//                   and never for a user action that leaves the value where it was (Home at
//                   the minimum, End or a wheel notch up at the maximum, a press on the thumb
//                   without a move).
//  changed(value)   every change of the value, by the user or by the program. While the
//                   user holds the thumb, it is held back and raised once on release, so a
//                   drag reads as many scrolls followed by one change.
//
// A drag that goes away and comes back to where it started has moved: each of its steps is a
// scroll (the last one back onto the start value too) and the release raises the change. The
// handlers did act on the steps between (the player was seeked, the volumes were set), so
// they must hear the way back and the end of the drag like any other.
//
// QSlider has no such pair: valueChanged fires for both kinds, actionTriggered fires before
// the value moves. This class combines them.
//
// A click beside the thumb moves it by the large step wherever it lands in the slider's box,
// not only on the thin groove the style draws (a 17 pixel high slider with ticks below has
// most of its height off the groove).
//
// With the keyboard focus it draws a frame round its box in the highlight colour, made dark
// or light enough to stand out from the window (the style's own mark, a tinted outline of
// the thumb, is hard to see).
class ScrollSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ScrollSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Moves the thumb as a user movement would: the value changes, then scrolled and changed
    // fire. For input that does not come through mouse or keys (assistive technology). A
    // value that leaves the thumb where it is (the same, or past the end it is at) is no
    // movement and raises nothing.
    void scrollTo(int value);

signals:
    void scrolled(int value);
    void changed(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onActionTriggered(int action);
    void onValueChanged(int value);
    void onReleased();

    bool m_userMove = false;      // the coming valueChanged comes from the user
    bool m_changeHeld = false;    // a change happened while the thumb was held
};
