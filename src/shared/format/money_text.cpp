#include "shared/format/money_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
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
        value = std::nextafter(
            value, value < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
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

double roundMoney(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double scaled = x * 100.0 + (x >= 0 ? 1e-9 : -1e-9);
    const double cents = std::round(scaled);
    // 2^63 as a double; anything at or beyond it has no 64-bit cent count.
    if (!(std::fabs(cents) < 9223372036854775808.0))
        return 0;
    return double(static_cast<qint64>(cents)) / 100.0;
}

QString moneyText(double x)
{
    // The rounded value sits next to a whole number of cents, far from any
    // tie, so the exact print gives those cents.
    return fixedDecimals(roundMoney(x), 2);
}

std::optional<double> readAmount(const QString &text)
{
    const std::string s = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && ++points == 1)
            continue;
        else
            break;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E')
            return std::nullopt;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            ++exponentDigits;
        if (exponentDigits == 0 || i != s.size())
            return std::nullopt;
    }
    // from_chars takes no leading "+".
    const char *begin = s.data() + (s[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseAmount(const QString &text) { return readAmount(text).value_or(0); }
