#pragma once

#include <QString>

// The two roundings of the program. They must not be mixed up:
//  - halves to the even neighbour: every slider value turned into a player value, and a
//    playback position turned into a position-slider value (12.5 -> 12, 13.5 -> 14);
//  - halves away from zero: every number shown as text, and the two readout maxima
//    (2.5 -> 3, 0.25 shown with one decimal as "0.3").
// Values that do not fit an int (or are not numbers) are clamped, so a player reporting
// nonsense cannot overflow a slider.

int roundHalfEven(double value);
int roundHalfAway(double value);

// Fixed point with exactly one decimal, at least one digit before the separator, no grouping,
// a leading minus for negatives, the user's locale's decimal separator; tenths rounded with
// halves away from zero. Rounds on the decimal value the number reads as (0.15 gives "0.2"),
// unlike printf and QString::number, which round exact binary halves to even.
QString formatOneDecimal(double value);
