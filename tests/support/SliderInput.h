#pragma once

// Real user input on a QSlider, as QTest and the event system deliver it: the same paths a
// mouse, a keyboard or a wheel take, so the tests see the signals a user would cause.

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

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

// A click on the track beside the handle, towards the maximum end when `towardsEnd`.
inline void clickBeside(QSlider *slider, bool towardsEnd)
{
    const QRect handle = handleRect(slider);
    QPoint at = handle.center();
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const int offset = towardsEnd ? 1 : -1;
    // In screen terms: for a vertical slider the maximum is at the bottom unless inverted.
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

} // namespace SliderInput
