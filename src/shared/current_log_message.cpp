/*
 * Keeps recent log entries in a process-wide list and prints them to standard output, with known
 * credentials replaced by "***". add() masks the message, stores it with a local time stamp and
 * hands it to console(), which masks again so that direct calls are covered too. The values to
 * mask are read from Token and POS at each call, so a changed token is picked up at once.
 */
#include "shared/current_log_message.h"

#include "API/pos.h"
#include "API/token.h"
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
    // Local time without an offset, with milliseconds padded to three digits, as in
    // 2024-03-05T14:07:09.045.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

namespace {

// Shorter values would blank ordinary words and numbers; real keys and
// tokens are far longer.
constexpr qsizetype kShortestSecret = 6;

void blank(QString &text, const QString &secret)
{
    // The length test also keeps out empty values, for which replace() would insert the stars
    // between all characters.
    if (secret.size() >= kShortestSecret)
        text.replace(secret, QStringLiteral("***"));
}

// An authorization value ("Bearer <token>"): the token, wherever it shows.
void blankAuthorization(QString &text, const std::optional<QString> &authorization)
{
    if (!authorization)
        return;
    // The whole value goes first: with the token blanked before it, "Bearer abcdef" would already
    // read "Bearer ***" and no longer match. A value without a blank gives an empty token, which
    // blank() skips.
    blank(text, *authorization);
    blank(text, authorization->section(QLatin1Char(' '), 1).trimmed());
}

void blankOptional(QString &text, const std::optional<QString> &secret)
{
    if (secret)
        blank(text, *secret);
}

} // namespace

QString CurrentLogMessage::withoutSecrets(QString text)
{
    blankAuthorization(text, Token::authorization);
    blankAuthorization(text, Token::preAuthorization);
    blankOptional(text, POS::yappyApiKey);
    blankOptional(text, POS::yappySecretKey);
    blankOptional(text, POS::yappyToken);
    return text;
}

void CurrentLogMessage::console(const QString &line)
{
    const QByteArray bytes = withoutSecrets(line).toUtf8() + '\n';
    // Text and line end go out in one write, and the flush makes the line appear at once even when
    // the output is a pipe.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void CurrentLogMessage::add(const QString &message, const QString &tag, const QString &level)
{
    const QString shown = withoutSecrets(message);
    log.append(LogEntry{localIsoTimestamp(Clock::now()), level, tag, shown});
    console(shown);
    // Checked after appending: one entry in, at most one out, and the oldest goes first.
    if (log.size() > capacity)
        log.removeFirst();
}
