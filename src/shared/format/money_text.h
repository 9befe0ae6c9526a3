#pragma once
// Fixed-decimal texts of amounts. Every money text goes through here so that
// one rule holds everywhere: the exact binary value of the double is rounded,
// and only an exact tie goes away from zero (0.125 gives "0.13", while 1.005,
// held as 1.00499999..., gives "1.00"). printf alone would round the tie to
// even ("0.12").
#include <QString>

// `value` with exactly `decimals` decimals, a point, no grouping; a result
// that shows only zeros carries no minus sign. NaN gives "NaN", infinities
// "Infinity" / "-Infinity".
QString fixedDecimals(double value, int decimals = 2);

// The same value read back as a double (the rounding of a tax, for example).
double roundedToDecimals(double value, int decimals = 2);
