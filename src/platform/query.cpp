/*
 * Builds filter text and percent-encoded URLs for queries. Callers prepare typed text with the
 * quoting or wildcard helpers and hand it unencoded to Url, which stores the options and encodes
 * them only in toString.
 */
#include "platform/query.h"

#include <algorithm>

namespace query {

// "  O'Brien " becomes O''Brien.
QString quoteText(const QString &typed) { return doubleQuotes(typed.trimmed()); }

QString doubleQuotes(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

namespace {
bool isWildcarded(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('(') || c == QLatin1Char(')'); }
} // namespace

// Replaces one character by one, so the length stays the same.
QString wildcardText(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (isWildcarded(c))
            c = QLatin1Char('_');
    return out;
}

bool needsWildcard(const QString &text) { return std::any_of(text.begin(), text.end(), isWildcarded); }

QString exactTextTerm(const QString &column, const QString &text)
{
    // "O'Brien" on column name gives contains(name,'O_Brien'). The plain form below can insert the
    // text as it is, because it holds no quote here.
    if (needsWildcard(text))
        return QStringLiteral("contains(") + column + QStringLiteral(",'") + wildcardText(text) + QStringLiteral("')");
    return column + QStringLiteral(" eq '") + text + QLatin1Char('\'');
}

// "/" is encoded too, so "a/b" becomes a%2Fb and stays one segment.
QString pathSegment(const QString &segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

Url::Url(QString base)
    : m_base(std::move(base))
{}

Url &Url::option(const QString &name, const QString &value)
{
    // Stored raw; a value encoded beforehand would be encoded twice, %20 becoming %2520. A
    // repeated name is added again, not replaced.
    m_options.append({name, value});
    return *this;
}

QString Url::toString() const
{
    QString out = m_base;
    // A base that already has a query is continued with "&": "x?a=1" with top(5) gives
    // "x?a=1&$top=5".
    bool first = !m_base.contains(QLatin1Char('?'));
    for (const auto &[name, value] : m_options) {
        out += first ? QLatin1Char('?') : QLatin1Char('&');
        first = false;
        // "$" is allowed in a query and servers expect "$filter" spelled out.
        out += QString::fromLatin1(QUrl::toPercentEncoding(name, "$"));
        out += QLatin1Char('=');
        out += QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return out;
}

QUrl Url::url() const { return strictUrl(toString()); }

// Tolerant parsing could repair stray percent signs; in strict mode malformed text gives an
// invalid QUrl instead.
QUrl strictUrl(const QString &encoded) { return QUrl(encoded, QUrl::StrictMode); }

} // namespace query
