#include "shared/format/formatters.h"

#include "shared/format/money_text.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

QString formatAmount(std::optional<double> value)
{
    const double x = value.value_or(0.0);
    if (std::isnan(x))
        return QStringLiteral("NaN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
    // Money to the cent by the one money rule, then grouped. From 1e16 up
    // every double is whole (nothing to round) and its cents no longer fit
    // the rule's 64-bit count.
    const QString fixed = std::fabs(x) < 1e16 ? moneyText(std::fabs(x)) : fixedDecimals(std::fabs(x), 2);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString digits = fixed.left(point);
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    const bool negative = x < 0 && fixed != QLatin1String("0.00");
    return (negative ? QStringLiteral("-") : QString()) + grouped + fixed.mid(point);
}

namespace {

QDateTime parseIso(const QString &text)
{
    QString t = text.trimmed();
    // Date and time may be separated by a blank as well as by "T".
    if (t.size() > 10 && t[10] == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid())
            dt = QDateTime(date, QTime(0, 0));
    }
    return dt;
}

} // namespace

QString formatIdempiereDateUI(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("---");
    const QDateTime parsed = parseIso(text);
    if (!parsed.isValid())
        return text;
    const QDateTime local = parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime();
    const QString out = QLocale::c().toString(local, QStringLiteral("dd/MM/yyyy hh:mm AP"));
    return out.isEmpty() ? text : out;
}

QString formatDateUI(const QString &text) { return formatIdempiereDateUI(text); }

NumericTextFormatterWithDecimal::NumericTextFormatterWithDecimal(const QString &pattern, QObject *parent)
    : QValidator(parent)
    , m_pattern(pattern)
{}

namespace {
// "$" would also accept a text ending in a line break; the whole text must match.
bool matchesWhole(const QRegularExpression &pattern, const QString &text)
{
    const auto m = pattern.match(text);
    return m.hasMatch() && m.capturedStart(0) == 0 && m.capturedLength(0) == text.size();
}
} // namespace

TextEditValue NumericTextFormatterWithDecimal::formatEditUpdate(const TextEditValue &oldValue,
                                                                const TextEditValue &newValue) const
{
    return matchesWhole(m_pattern, newValue.text) ? newValue : oldValue;
}

QValidator::State NumericTextFormatterWithDecimal::validate(QString &input, int &) const
{
    return matchesWhole(m_pattern, input) ? Acceptable : Invalid;
}
