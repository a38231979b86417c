#include "convert/Rounding.h"

#include <QLocale>

#include <climits>
#include <cmath>

namespace {

int clampToInt(double rounded)
{
    if (std::isnan(rounded))
        return 0;
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

} // namespace

int roundHalfEven(double value)
{
    return clampToInt(std::nearbyint(value)); // the default rounding mode is to nearest, ties to even
}

int roundHalfAway(double value)
{
    return clampToInt(std::round(value));
}

QString formatOneDecimal(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    // value * 10 is the product rounded to double, which turns a decimal half such as 0.15
    // (stored as 0.1499999...) into the exact 1.5 that std::round then takes away from zero.
    const double tenths = std::round(value * 10.0);
    const double whole = std::floor(std::fabs(tenths) / 10.0);
    const int digit = static_cast<int>(std::fabs(tenths) - whole * 10.0);
    QString text;
    if (tenths < 0)
        text += QLatin1Char('-');
    text += QString::number(whole, 'f', 0);
    text += QLocale().decimalPoint();
    text += QChar(QLatin1Char('0' + digit));
    return text;
}
