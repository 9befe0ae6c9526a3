#pragma once
// A payment batch whose answer was not the server's own readable answer may
// be committed on the server, or become so while the server is still at work
// on it. What is being sent is kept in the preferences before the first byte
// goes out, per server and client (whoever signs in next on this terminal):
// a readable answer or the server's own refusal removes it; otherwise it
// stays until the customer's open invoices are read after the server's
// working time, a read that shows what the batch paid. Until then Process is
// refused for that customer, whatever screen, session or run comes next.
//
// The working time is never counted on the terminal's wall clock, which its
// owner may correct at any moment: within the run that sent the batch on the
// steady clock, from the later of the send and the failure; in a later run
// on the server's own clock, the Date of the read's answer against the
// server's time of the send (and of the failure, when it arrived).
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace invoicepay {

struct PossiblySentBatch
{
    qint64 customerId = 0;
    QList<qint64> invoiceIds;
    // The terminal's clock at the send: for the log only.
    QDateTime sentAt;
    // The server's clock at the send and when the failure arrived.
    QDateTime sentServerAt;
    std::optional<QDateTime> failedServerAt;
    // The run that sent it, and its steady clock at the send and at the
    // failure (no failure: the request is still out, or that run ended).
    QString run;
    qint64 sentSteadyMs = 0;
    std::optional<qint64> failedSteadyMs;

    Json toJson() const;
    // Nothing for anything but a record written by toJson.
    static std::optional<PossiblySentBatch> fromJson(const Json &value);
    bool operator==(const PossiblySentBatch &other) const = default;
};

// Of every server's and client's records in `stored` (all preferences, key
// to value), the lists of batches that wait, with their unreadable text
// beside them (key to value).
Json waitingBatches(const Json &stored);

// When a read of a customer's open invoices took place: its start on this
// run's steady clock, and the server's Date of its first answer (invalid
// when there was none).
struct OpenInvoicesReadTime
{
    qint64 startedSteadyMs = 0;
    QDateTime answeredServerAt;
};

// The records of the signed-in server and client.
class PossiblySentBatches
{
public:
    // As this run sees them.
    PossiblySentBatches();
    // As the run named `run` sees them (a test plays a restart so).
    explicit PossiblySentBatches(QString run);

    // The record of a batch for the customer's invoices going out now.
    PossiblySentBatch sending(qint64 customerId, const QList<qint64> &invoiceIds) const;
    // Each returns whether the preferences file took the change.
    // Keeps the record in place of any other of its customer.
    bool store(const PossiblySentBatch &batch) const;
    // The customer's batch failed now without a readable answer.
    bool markFailed(qint64 customerId) const;
    // The customer's batch was answered: done, or refused by the server.
    bool forget(qint64 customerId) const;
    // That record alone (a newer one of the customer stays).
    bool forget(const PossiblySentBatch &batch) const;

    std::optional<PossiblySentBatch> of(qint64 customerId) const;

    // Whether the read shows what the batch did: it began after the working
    // time had passed.
    bool settledBy(const PossiblySentBatch &batch, const OpenInvoicesReadTime &read) const;
    // The terminal's time from which a read settles it, as the terminal's
    // clock runs now.
    QDateTime settlesAt(const PossiblySentBatch &batch) const;

private:
    QList<PossiblySentBatch> all() const;
    bool write(const QList<PossiblySentBatch> &batches) const;

    QString m_run;
};

} // namespace invoicepay
