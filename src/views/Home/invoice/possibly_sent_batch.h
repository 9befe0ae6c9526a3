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
// The working time and the batch's times are those of any possibly done
// write (API/possibly_done_write.h).
#include "API/possibly_done_write.h"
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace invoicepay {

struct PossiblySentBatch : api::PossiblyDoneWrite
{
    qint64 customerId = 0;
    QList<qint64> invoiceIds;

    Json toJson() const;
    // Nothing for anything but a record written by toJson.
    static std::optional<PossiblySentBatch> fromJson(const Json &value);
    bool operator==(const PossiblySentBatch &other) const = default;
};

// Of every server's and client's records in `stored` (all preferences, key
// to value), the lists of batches that wait, with their unreadable text
// beside them (key to value).
Json waitingBatches(const Json &stored);

// The records of the server and client signed in when it is made; a batch's
// own record is read and written in the list it was stored in.
class PossiblySentBatches
{
public:
    // As this run sees them.
    PossiblySentBatches();
    // As the run named `run` sees them (a test plays a restart so).
    explicit PossiblySentBatches(QString run);

    // The record of a batch for the customer's invoices going out now, kept
    // in `list`: the list of the sign-in the payment began with.
    PossiblySentBatch sending(qint64 customerId, const QList<qint64> &invoiceIds,
                              const api::WriteListOwner &list) const;
    // Each returns whether the preferences file took the change, made in the
    // list the batch was stored in when it went out (whoever is signed in
    // when its answer comes).
    // Keeps the record in place of any other of its customer.
    bool store(const PossiblySentBatch &batch) const;
    // The batch failed now without a readable answer.
    bool markFailed(const PossiblySentBatch &batch) const;
    // The batch was answered: done, or refused by the server. Its
    // customer's record goes.
    bool answered(const PossiblySentBatch &batch) const;
    // That record alone (a newer one of the customer stays).
    bool forget(const PossiblySentBatch &batch) const;

    std::optional<PossiblySentBatch> of(qint64 customerId) const;

    // Whether the read shows what the batch did: it began after the working
    // time had passed.
    bool settledBy(const PossiblySentBatch &batch, const api::ReadTime &read) const;
    // The terminal's time from which a read settles it, as the terminal's
    // clock runs now.
    QDateTime settlesAt(const PossiblySentBatch &batch) const;

private:
    api::PossiblyDoneWriteList m_stored;
    QString m_run;
};

} // namespace invoicepay
