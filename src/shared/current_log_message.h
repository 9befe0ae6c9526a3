#pragma once
// The in-app log: the most recent notes of the run, in memory only, each also
// echoed to the console. The diagnostic console lists and empties it.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

struct LogEntry
{
    QString ts;
    QString level;
    QString tag;
    QString message;

    // The entry as the string-keyed map {"ts", "level", "tag", "message"}.
    QMap<QString, QString> toMap() const;
};

class CurrentLogMessage
{
public:
    CurrentLogMessage() = delete;

    static constexpr int capacity = 1000;

    // Oldest first. Its reader may empty it in place.
    static QList<LogEntry> log;

    // Never fails. The console line is the message alone. Secrets are
    // blanked (see withoutSecrets).
    static void add(const QString &message, const QString &tag, const QString &level = QStringLiteral("INFO"));

    // A line on the console alone, secrets blanked.
    static void console(const QString &line);

    // The text with the current access token and the payment service's keys
    // and token blanked: error bodies may echo the request headers.
    static QString withoutSecrets(QString text);
};

// Local ISO-8601 date-time without zone: milliseconds always, microseconds
// only when they are not zero (our clock has none, so never).
QString localIsoTimestamp(const QDateTime &time);
