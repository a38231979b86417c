#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class ScrollSlider;

// What assistive technology sees of a ScrollSlider. Qt's own slider interface sets the value
// the way the program does, so only the change notification would fire and a screen-reader
// user could never move the crossfader; here a value set from outside is a user movement:
// it goes through ScrollSlider::scrollTo, which runs the scroll handlers as the keys do.
class AccessibleScrollSlider : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleScrollSlider(ScrollSlider *slider);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    ScrollSlider *slider() const;
};
