#pragma once
// Money texts and typed amounts. Every amount a screen shows or prints is
// written here, and every amount a user types is read here.
//
// One money rule: every amount that is shown, printed or sent is rounded to
// the cent by `roundMoney`, a half cent of the decimal amount away from zero
// as the server rounds it (1.005 gives 1.01, although its double lies a hair
// below). The
// exact rule of `fixedDecimals` is for numbers that are no money
// (quantities, rates, percentages): it rounds the double's binary value, so
// 1.005 would print "1.00".
#include <QString>
#include <optional>

// Money rounding to cents. A non-finite amount, or one whose cents do not
// fit in a 64-bit integer, counts as 0.
double roundMoney(double x);

// roundMoney(x) with exactly two decimals and no grouping: "1234567.89",
// "-0.50"; never "-0.00".
QString moneyText(double x);

// `value` with exactly `decimals` decimals, a point, no grouping; a result
// that shows only zeros carries no minus sign. NaN gives "NaN", infinities
// "Infinity" / "-Infinity".
QString fixedDecimals(double value, int decimals = 2);

// An amount as a user types it (or a stored field keeps it): blanks around
// ignored, "," read as the decimal point, an optional sign, digits with at
// most one point and an optional exponent. No grouping: "1,234.50" is not an
// amount. None for anything else ("", "abc", ".", "--5", "1e309").
// Not rounded.
std::optional<double> readAmount(const QString &text);
// readAmount, 0 when the text is no amount.
double parseAmount(const QString &text);
