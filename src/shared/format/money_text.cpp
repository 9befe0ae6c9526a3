#include "shared/format/money_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// An exact tie at `decimals` places is k + 1/2 units of 10^-decimals, that is
// an odd multiple of 2^-(decimals + 1) (the power of 5 must divide the odd
// numerator for the value to be a binary fraction). Scaling by a power of two
// is exact, so the test is exact too.
bool isExactTie(double value, int decimals)
{
    const double scaled = std::ldexp(value, decimals + 1);
    if (!std::isfinite(scaled) || scaled != std::trunc(scaled))
        return false;
    return std::fmod(std::fabs(scaled), 2.0) == 1.0;
}

QString printExact(double value, int decimals)
{
    // glibc prints the exact decimal expansion, correctly rounded.
    const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return QString::fromLatin1(buffer.data(), size);
}

} // namespace

QString fixedDecimals(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    decimals = std::clamp(decimals, 0, 20);
    // A tie is pushed one step away from zero, past the midpoint, so the
    // correctly rounded print goes that way.
    if (isExactTie(value, decimals))
        value = std::nextafter(value, value < 0 ? -std::numeric_limits<double>::infinity()
                                                : std::numeric_limits<double>::infinity());
    QString text = printExact(value, decimals);
    if (text.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i)
            allZero = text[i] == QLatin1Char('0') || text[i] == QLatin1Char('.');
        if (allZero)
            text.remove(0, 1);
    }
    return text;
}

double roundedToDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    return fixedDecimals(value, decimals).toDouble();
}
