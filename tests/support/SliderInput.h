#pragma once

// Real user input on a QSlider, as QTest and the event system deliver it: the same paths a
// mouse, a keyboard or a wheel take, so the tests see the signals a user would cause.

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <optional>

namespace SliderInput {

inline QRect handleRect(QSlider *slider)
{
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    if (slider->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.upsideDown = slider->orientation() == Qt::Horizontal
                         ? slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft)
                         : !slider->invertedAppearance();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
}

// Press the handle, move it by `steps` moves of `pixels` along the track, release.
inline void drag(QSlider *slider, int steps, int pixels)
{
    const QPoint start = handleRect(slider).center();
    const QPoint unit = slider->orientation() == Qt::Horizontal ? QPoint(pixels, 0) : QPoint(0, pixels);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    QPoint at = start;
    for (int i = 0; i < steps; ++i) {
        at += unit;
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
}

// Press and hold the handle, move it `pixels` along the track, and stay pressed.
inline QPoint pressAndMove(QSlider *slider, int pixels)
{
    const QPoint start = handleRect(slider).center();
    const QPoint at = start + (slider->orientation() == Qt::Horizontal ? QPoint(pixels, 0) : QPoint(0, pixels));
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    return at;
}

// A click beside the handle, towards the maximum end when `towardsEnd`. `across`, when given,
// is where it lands across the track (y of a horizontal slider, x of a vertical one); by
// default it is the handle's middle.
inline void clickBeside(QSlider *slider, bool towardsEnd, std::optional<int> across = std::nullopt)
{
    const QRect handle = handleRect(slider);
    QPoint at = handle.center();
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    if (across)
        (horizontal ? at.ry() : at.rx()) = *across;
    const int offset = towardsEnd ? 1 : -1;
    // In screen terms: a vertical slider has its maximum at the top unless inverted.
    const int screenSign = horizontal ? offset
                                      : (slider->invertedAppearance() ? offset : -offset);
    if (horizontal)
        at.setX(screenSign > 0 ? handle.right() + 6 : handle.left() - 6);
    else
        at.setY(screenSign > 0 ? handle.bottom() + 6 : handle.top() - 6);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at);
}

// One notch of the mouse wheel; positive is "up".
inline void wheel(QSlider *slider, int notches)
{
    const QPointF at = slider->rect().center();
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &event);
}

// Everything a user does to a slider, by mouse, keys and wheel, for tables of cases.
enum class Input {
    Home, End, Left, Right, PageUp, PageDown,
    WheelUp, WheelDown,
    MiddleClickOnThumb,  // the "jump here" button, on the thumb: it stays where it is
    MiddleClickAway,     // the same, three quarters of the way along the track
    ClickOnThumb,        // press and release on the thumb, no movement between
    ClickBesideTowardsMinimum, ClickBesideTowardsMaximum,
};

inline void perform(QSlider *slider, Input input)
{
    const auto middleClick = [slider](QPoint at) { QTest::mouseClick(slider, Qt::MiddleButton, Qt::NoModifier, at); };
    switch (input) {
    case Input::Home: QTest::keyClick(slider, Qt::Key_Home); break;
    case Input::End: QTest::keyClick(slider, Qt::Key_End); break;
    case Input::Left: QTest::keyClick(slider, Qt::Key_Left); break;
    case Input::Right: QTest::keyClick(slider, Qt::Key_Right); break;
    case Input::PageUp: QTest::keyClick(slider, Qt::Key_PageUp); break;
    case Input::PageDown: QTest::keyClick(slider, Qt::Key_PageDown); break;
    case Input::WheelUp: wheel(slider, 1); break;
    case Input::WheelDown: wheel(slider, -1); break;
    case Input::MiddleClickOnThumb: middleClick(handleRect(slider).center()); break;
    case Input::MiddleClickAway: {
        const QRect r = slider->rect();
        middleClick(slider->orientation() == Qt::Horizontal ? QPoint(r.width() * 3 / 4, r.center().y())
                                                            : QPoint(r.center().x(), r.height() * 3 / 4));
        break;
    }
    case Input::ClickOnThumb:
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, handleRect(slider).center());
        break;
    case Input::ClickBesideTowardsMinimum: clickBeside(slider, false); break;
    case Input::ClickBesideTowardsMaximum: clickBeside(slider, true); break;
    }
}

} // namespace SliderInput

Q_DECLARE_METATYPE(SliderInput::Input)
