#include "shared/current_log_message.h"

#include "platform/clock.h"

#include <cstdio>

QList<LogEntry> CurrentLogMessage::log;

QMap<QString, QString> LogEntry::toMap() const
{
    return {{QStringLiteral("ts"), ts},
            {QStringLiteral("level"), level},
            {QStringLiteral("tag"), tag},
            {QStringLiteral("message"), message}};
}

QString localIsoTimestamp(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void CurrentLogMessage::add(const QString &message, const QString &tag, const QString &level)
{
    log.append(LogEntry{localIsoTimestamp(Clock::now()), level, tag, message});
    const QByteArray line = message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
    if (log.size() > capacity)
        log.removeFirst();
}
