#pragma once
// The Yappy payment service on a FakeServer (HTTPS with the test CA): the
// device session, the dynamic QR code, the transaction status and its
// cancellation, under a path prefix. Requests without the keys (or, after
// the session, without its token) get a 401. Answers can be scripted per
// call; every request is in the server's log.
#include "support/fake_server.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class FakeYappy
{
public:
    // Adds the routes under `prefix` of `server` (which must outlive this).
    explicit FakeYappy(FakeServer &server, QString prefix = QStringLiteral("/yappy"));

    // What the terminal's configuration names as the service's base URL.
    QString baseUrl() const;
    FakeServer &server() const { return m_server; }
    const QString &prefix() const { return m_prefix; }

    QString apiKey = QStringLiteral("demo-yappy-api-key");
    QString secretKey = QStringLiteral("demo-yappy-secret-key");

    // Status answers, one per status request in order; the last repeats.
    // Empty: "PENDING".
    QStringList statuses;
    // When set, a transaction is "COMPLETED" from its n-th status request on
    // (the demo: the customer pays after a few polls).
    std::optional<int> completeAfterPolls;
    // The cancellation's answer code and HTTP status.
    QString cancelCode = QStringLiteral("YP-0000");
    int cancelStatus = 200;
    // Refusals of the two QR steps, and a 200 answer of the QR step to use
    // instead of the real one.
    int deviceStatus = 200;
    int qrStatus = 200;
    std::optional<Json> qrAnswer;
    // Delay of the status answers.
    int statusDelayMs = 0;

    // Transactions issued, in order, and their status requests so far.
    QStringList transactions() const { return m_transactions; }
    int statusRequests() const { return m_statusRequests; }
    int cancelRequests() const { return m_cancelRequests; }
    QString lastTransactionPath() const { return m_lastTransactionPath; }

private:
    bool keysValid(const FakeRequest &request) const;
    bool tokenValid(const FakeRequest &request) const;
    QString nextStatus(const QString &transaction);

    FakeServer &m_server;
    QString m_prefix;
    QStringList m_tokens;
    QStringList m_transactions;
    QHash<QString, int> m_pollsPerTransaction;
    int m_statusRequests = 0;
    int m_cancelRequests = 0;
    QString m_lastTransactionPath;
};
