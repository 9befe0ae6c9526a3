#pragma once
// URLs with query options. Every value is percent-encoded when the URL is
// built, so typed text ("&", "#", "+", "%", non-ASCII) can never cut a
// filter short or add options of its own.
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace query {

// Text typed by the user, ready to stand inside '...' in a filter: trimmed,
// with every single quote doubled.
QString quoteText(const QString &typed);
// The same without trimming (the catalogue forms place some text as typed).
QString doubleQuotes(const QString &text);

// Typed text inside a contains() value. The server binds a quoted value as
// written (a doubled quote stays two quotes) and answers 500 on an unbalanced
// parenthesis in it, so ', ( and ) each become _, its one-character
// wildcard: "O'Brien" finds O'Brien, "arroz (5" finds "Arroz (500 g)".
QString wildcardText(const QString &text);
// True when the text holds ', ( or ): an exact "eq" match on it cannot be
// sent, only the wildcard form inside contains().
bool needsWildcard(const QString &text);
// A filter term on one column for typed text that must match exactly:
// "<column> eq '<text>'", or, for a text that needs the wildcard,
// "contains(<column>,'<wildcard text>')", whose rows the caller compares
// exactly itself.
QString exactTextTerm(const QString &column, const QString &text);

// Percent-encodes one path segment (an id, a universal id, a name).
QString pathSegment(const QString &segment);

class Url
{
public:
    explicit Url(QString base);

    // Appends "name=value" with the value percent-encoded.
    Url &option(const QString &name, const QString &value);
    Url &filter(const QString &value) { return option(QStringLiteral("$filter"), value); }
    Url &select(const QString &value) { return option(QStringLiteral("$select"), value); }
    Url &expand(const QString &value) { return option(QStringLiteral("$expand"), value); }
    Url &orderBy(const QString &value) { return option(QStringLiteral("$orderby"), value); }
    Url &top(qint64 value) { return option(QStringLiteral("$top"), QString::number(value)); }
    Url &skip(qint64 value) { return option(QStringLiteral("$skip"), QString::number(value)); }

    QUrl url() const;
    // The encoded text as it goes on the wire.
    QString toString() const;

private:
    QString m_base;
    QList<QPair<QString, QString>> m_options;
};

// A complete URL from a base and already-encoded text; the strict parse keeps
// the encoding exactly as given.
QUrl strictUrl(const QString &encoded);

} // namespace query
