/*
 * Answers accessibility queries from the live slider and keeps no copy, so value, range and step
 * are current at each call. A write is checked, clamped and rounded before scrollTo() gets it.
 */
#include "ui/AccessibleScrollSlider.h"

#include "ui/ScrollSlider.h"

#include <cmath>

AccessibleScrollSlider::AccessibleScrollSlider(ScrollSlider *slider)
    : QAccessibleWidget(slider, QAccessible::Slider)
{
}

ScrollSlider *AccessibleScrollSlider::slider() const
{
    return static_cast<ScrollSlider *>(widget());
}

void *AccessibleScrollSlider::interface_cast(QAccessible::InterfaceType type)
{
    // The cast has to come before the conversion to void pointer: the value interface is the
    // second base, and its subobject can lie at another address than `this`.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleScrollSlider::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return QString::number(slider()->value());
    return QAccessibleWidget::text(t);
}

QVariant AccessibleScrollSlider::currentValue() const
{
    return slider()->value();
}

void AccessibleScrollSlider::setCurrentValue(const QVariant &value)
{
    bool ok = false;
    const double requested = value.toDouble(&ok);
    // Text such as "nan" converts with ok set, hence the second test.
    if (!ok || !std::isfinite(requested))
        return;
    // Clamped before the conversion: an out-of-range double does not fit an int.
    const double bounded = qBound<double>(slider()->minimum(), requested, slider()->maximum());
    // Rounds to nearest: 49.4 gives 49, 49.5 gives 50.
    slider()->scrollTo(int(std::lround(bounded)));
}

QVariant AccessibleScrollSlider::maximumValue() const
{
    return slider()->maximum();
}

QVariant AccessibleScrollSlider::minimumValue() const
{
    return slider()->minimum();
}

QVariant AccessibleScrollSlider::minimumStepSize() const
{
    return slider()->singleStep();
}
