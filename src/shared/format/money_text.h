#pragma once
// Money texts and typed amounts. Every amount a screen shows or prints is
// written here, and every amount a user types is read here.
//
// Two rounding rules exist, on purpose:
// - the money rounding (`roundMoney`, `moneyText`): cents of x * 100 nudged
//   by 1e-9 away from zero, halves away from zero. It is the rule of the
//   sale, the line editor and the invoice payments: 1.005 gives 1.01.
// - the exact rule (`fixedDecimals`, and `formatAmount` built on it): the
//   exact binary value of the double is rounded and only an exact tie goes
//   away from zero (0.125 gives "0.13", while 1.005, held as 1.00499999...,
//   gives "1.00"). Tickets, receipts, history and reports use it. printf
//   alone would round the tie to even ("0.12").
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

// The same value read back as a double (the rounding of a tax, for example).
double roundedToDecimals(double value, int decimals = 2);

// An amount as a user types it (or a stored field keeps it): blanks around
// ignored, "," read as the decimal point, an optional sign, digits with at
// most one point and an optional exponent. No grouping: "1,234.50" is not an
// amount. None for anything else ("", "abc", ".", "--5", "1e309").
// Not rounded.
std::optional<double> readAmount(const QString &text);
// readAmount, 0 when the text is no amount.
double parseAmount(const QString &text);
