/*
 * Keeps the seconds as floats and derives the bar's integer range and value from them, so a new
 * maximum must be set before a value above the old one.
 */
#include "lines/ReadoutBar.h"

#include "convert/Rounding.h"

#include <algorithm>

namespace {
int toMilliseconds(float seconds)
{
    return roundHalfAway(static_cast<double>(seconds) * 1000.0);
}
} // namespace

ReadoutBar::ReadoutBar(QWidget *parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, toMilliseconds(m_maximum));
    setValue(0);
}

void ReadoutBar::setMaximumSeconds(float seconds)
{
    m_maximum = std::max(seconds, 0.0f);
    m_value = std::clamp(m_value, 0.0f, m_maximum);
    // A range of 0..0 would turn QProgressBar into a busy indicator.
    setRange(0, std::max(toMilliseconds(m_maximum), 1));
    // Set again because setRange resets the bar when its old value falls outside the new range.
    setValue(toMilliseconds(m_value));
}

void ReadoutBar::setValueSeconds(float seconds)
{
    m_value = std::clamp(seconds, 0.0f, m_maximum);
    setValue(toMilliseconds(m_value));
}

void ReadoutBar::clear()
{
    m_value = 0.0f;
    setMaximumSeconds(kDesignMaximum);
}
