/*
 * Plays the payment service for tests through four routes installed on a FakeServer. A client
 * posts to the device route first and gets a token. The QR, status and cancel routes answer 401
 * unless that token comes back in the authorization header next to the two keys. The handlers read
 * the public knobs at each request, so a test can change an answer between calls.
 */
#include "support/fake_yappy.h"

#include <QRegularExpression>

// The handlers capture `this`, so the object must stay at its address for as long as the server
// can call them.
FakeYappy::FakeYappy(FakeServer &server, QString prefix)
    : m_server(server)
    , m_prefix(std::move(prefix))
{
    m_server.route("POST", m_prefix + QStringLiteral("/session/device"), [this](const FakeRequest &request) {
        if (!keysValid(request))
            return FakeResponse::unauthorized();
        // A scripted refusal returns before a token is issued, so the later routes keep answering
        // 401.
        if (deviceStatus != 200)
            return FakeResponse::json(Json{{"status", {{"code", "YP-9999"}, {"description", "Dispositivo rechazado"}}}},
                                      deviceStatus);
        const auto body = json::tryParse(request.body);
        if (!body || !body->is_object() || !body->contains("body"))
            return FakeResponse::json(Json{{"status", {{"code", "YP-0001"}}}}, 400);
        // The first token is device-token-1. Earlier tokens stay in the list, so a new session
        // does not end an old one.
        const QString token = QStringLiteral("device-token-%1").arg(m_tokens.size() + 1);
        m_tokens << token;
        return FakeResponse::json(Json{{"body", {{"token", token.toStdString()}}}, {"status", {{"code", "YP-0000"}}}});
    });
    m_server.route("POST", m_prefix + QStringLiteral("/qr/generate/DYN"), [this](const FakeRequest &request) {
        if (!keysValid(request) || !tokenValid(request))
            return FakeResponse::unauthorized();
        if (qrStatus != 200)
            return FakeResponse::json(Json{{"status", {{"code", "YP-9999"}}}}, qrStatus);
        // A scripted answer returns before an id is recorded, so transactions() does not grow.
        if (qrAnswer)
            return FakeResponse::json(*qrAnswer);
        // Numbered from the size before the append: TX-1001, then TX-1002.
        const QString transaction = QStringLiteral("TX-%1").arg(m_transactions.size() + 1001);
        m_transactions << transaction;
        const QString hash = QStringLiteral("YAPPY-DYN|") + transaction;
        return FakeResponse::json(Json{{"body",
                                        {{"date", "2026-01-01T00:00:00Z"},
                                         {"transactionId", transaction.toStdString()},
                                         {"hash", hash.toStdString()}}},
                                       {"status", {{"code", "YP-0000"}}}});
    });
    // The prefix is escaped so that its characters match literally. The group takes the whole rest
    // of the path, slashes included.
    const QString transactionPattern = QStringLiteral("^")
        + QRegularExpression::escape(m_prefix + QStringLiteral("/transaction/")) + QStringLiteral("(.+)$");
    m_server.routeRegex("GET", transactionPattern, [this](const FakeRequest &request) {
        if (!keysValid(request) || !tokenValid(request))
            return FakeResponse::unauthorized();
        const QString transaction = request.match.captured(1);
        // The id is not checked against the issued ones; a test can read here what the client
        // asked for.
        m_lastTransactionPath = transaction;
        ++m_statusRequests;
        FakeResponse answer = FakeResponse::json(
            Json{{"body",
                  {{"transactionId", transaction.toStdString()}, {"status", nextStatus(transaction).toStdString()}}}});
        return answer.after(statusDelayMs);
    });
    m_server.routeRegex("PUT", transactionPattern, [this](const FakeRequest &request) {
        if (!keysValid(request) || !tokenValid(request))
            return FakeResponse::unauthorized();
        m_lastTransactionPath = request.match.captured(1);
        ++m_cancelRequests;
        // Only the answer is scripted: a cancellation leaves the statuses of later polls as they
        // were.
        return FakeResponse::json(Json{{"status", {{"code", cancelCode.toStdString()}}}}, cancelStatus);
    });
}

QString FakeYappy::baseUrl() const { return m_server.baseUrl() + m_prefix; }

bool FakeYappy::keysValid(const FakeRequest &request) const
{
    return request.header("api-key") == apiKey.toUtf8() && request.header("secret-key") == secretKey.toUtf8();
}

bool FakeYappy::tokenValid(const FakeRequest &request) const
{
    // The header must be the bare token; a scheme word in front of it would not match.
    return m_tokens.contains(QString::fromUtf8(request.header("authorization")));
}

QString FakeYappy::nextStatus(const QString &transaction)
{
    // A new transaction starts at 0, so its first poll is 1. With completeAfterPolls at 3, polls 1
    // and 2 use the list and poll 3 on is COMPLETED.
    const int poll = ++m_pollsPerTransaction[transaction];
    if (completeAfterPolls && poll >= *completeAfterPolls)
        return QStringLiteral("COMPLETED");
    if (statuses.isEmpty())
        return QStringLiteral("PENDING");
    // With two statuses, poll 1 reads index 0, poll 2 index 1, and poll 5 is held at index 1.
    return statuses.at(std::min<qsizetype>(poll - 1, statuses.size() - 1));
}
