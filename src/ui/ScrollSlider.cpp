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
    // setValue(position) right after. If that will not change the value, no valueChanged
    // follows, so the movement is reported here.
    if (sliderPosition() != value())
        m_userMove = true;
    else
        emit scrolled(value());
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
