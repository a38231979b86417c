#include "ui/ScrollSlider.h"

ScrollSlider::ScrollSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollSlider::onActionTriggered);
    connect(this, &QAbstractSlider::valueChanged, this, &ScrollSlider::onValueChanged);
    connect(this, &QAbstractSlider::sliderReleased, this, &ScrollSlider::onReleased);
}

void ScrollSlider::scrollTo(int value)
{
    if (qBound(minimum(), value, maximum()) == this->value()) {
        emit scrolled(this->value());
        return;
    }
    // With tracking on (the default) this runs triggerAction(SliderMove), as a drag does.
    setSliderPosition(value);
}

void ScrollSlider::onActionTriggered(int action)
{
    if (action == SliderNoAction)
        return;
    // QAbstractSlider::triggerAction emits this with the new position already set and calls
    // setValue(position) right after. An action that leaves the value where it was (Home at
    // the minimum, a wheel notch past the end, the middle button on the thumb) is no movement
    // and raises nothing: a scroll there would tell the handlers the user moved the thumb,
    // and no change would follow to undo what they did (the position slider would stop
    // following the song).
    if (sliderPosition() != value())
        m_userMove = true;
}

void ScrollSlider::onValueChanged(int value)
{
    if (m_userMove) {
        m_userMove = false;
        emit scrolled(value);
    }
    if (isSliderDown())
        m_changeHeld = true;
    else
        emit changed(value);
}

void ScrollSlider::onReleased()
{
    if (m_changeHeld) {
        m_changeHeld = false;
        emit changed(value());
    }
}
