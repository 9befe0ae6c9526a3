/*
 * Turns payment batches into stored records and back, and keeps one record per customer in a list.
 * A batch is built by sending and written by store; later it is marked as failed, or removed
 * through answered or forget. Each of these changes reads the list the batch belongs to, alters it
 * in memory and writes it back whole. The run name held by the object is used both to stamp times
 * and to judge them.
 */
#include "views/Home/invoice/possibly_sent_batch.h"

#include "platform/clock.h"
#include "platform/json_read.h"

namespace invoicepay {

namespace {

// Shared by waitingBatches and both constructors. A different text would no longer find the
// records already stored under this one.
const QString kBatchesOutPrefix = QStringLiteral("invoicePaymentsPossiblySent ");

} // namespace

Json PossiblySentBatch::toJson() const
{
    Json out = Json::object();
    out["customerId"] = customerId;
    Json invoices = Json::array();
    for (qint64 id : invoiceIds)
        invoices.push_back(id);
    out["invoiceIds"] = std::move(invoices);
    addTimesTo(out);
    return out;
}

// The times and the customer are required, and without them the record is refused. The invoice ids
// are read leniently: a missing list leaves them empty and entries that are not integers are
// skipped.
std::optional<PossiblySentBatch> PossiblySentBatch::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    PossiblySentBatch batch;
    const std::optional<qint64> customer = json::integer(value, "customerId");
    if (!batch.readTimes(value) || !customer)
        return std::nullopt;
    batch.customerId = *customer;
    const Json invoices = json::member(value, "invoiceIds");
    if (invoices.is_array())
        for (const Json &id : invoices)
            if (id.is_number_integer())
                batch.invoiceIds.append(id.get<qint64>());
    return batch;
}

Json waitingBatches(const Json &stored) { return api::PossiblyDoneWriteList(kBatchesOutPrefix).waitingIn(stored); }

PossiblySentBatches::PossiblySentBatches()
    : m_stored(kBatchesOutPrefix)
    , m_run(Clock::runId())
{}

PossiblySentBatches::PossiblySentBatches(QString run)
    : m_stored(kBatchesOutPrefix)
    , m_run(std::move(run))
{}

// Only builds the record; nothing is kept until it is passed to store.
PossiblySentBatch PossiblySentBatches::sending(qint64 customerId, const QList<qint64> &invoiceIds,
                                               const api::WriteListOwner &list) const
{
    PossiblySentBatch batch;
    batch.customerId = customerId;
    batch.invoiceIds = invoiceIds;
    // Not the list signed in now: the payment's session may have ended
    // while it read what the batch needs.
    batch.sentNow(m_run, list);
    return batch;
}

bool PossiblySentBatches::store(const PossiblySentBatch &batch) const
{
    const api::PossiblyDoneWriteList list = m_stored.holding(batch);
    QList<PossiblySentBatch> batches = list.records<PossiblySentBatch>();
    // Removing before appending keeps one record per customer: a new batch for customer 7 replaces
    // the old one of 7 and leaves that of 8.
    batches.removeIf([&](const PossiblySentBatch &b) { return b.customerId == batch.customerId; });
    batches.append(batch);
    return list.write(batches);
}

bool PossiblySentBatches::markFailed(const PossiblySentBatch &batch) const
{
    const api::PossiblyDoneWriteList list = m_stored.holding(batch);
    QList<PossiblySentBatch> batches = list.records<PossiblySentBatch>();
    // Matches by customer and stamps the stored record, not the caller's copy. With no match the
    // list is written back as it was.
    for (PossiblySentBatch &stored : batches)
        if (stored.customerId == batch.customerId)
            stored.failedNow(m_run);
    return list.write(batches);
}

bool PossiblySentBatches::answered(const PossiblySentBatch &batch) const
{
    const api::PossiblyDoneWriteList list = m_stored.holding(batch);
    QList<PossiblySentBatch> batches = list.records<PossiblySentBatch>();
    // No record to remove means there is nothing to write, which counts as success.
    if (batches.removeIf([&](const PossiblySentBatch &b) { return b.customerId == batch.customerId; }) == 0)
        return true;
    return list.write(batches);
}

bool PossiblySentBatches::forget(const PossiblySentBatch &batch) const
{
    const api::PossiblyDoneWriteList list = m_stored.holding(batch);
    QList<PossiblySentBatch> batches = list.records<PossiblySentBatch>();
    // Compares whole records, not just the customer. Zero removed means this one is already gone
    // or replaced, so the list needs no write.
    if (batches.removeAll(batch) == 0)
        return true;
    return list.write(batches);
}

// Searches the object's own list, whereas the methods that change a record go through holding to
// the list of the batch.
std::optional<PossiblySentBatch> PossiblySentBatches::of(qint64 customerId) const
{
    for (const PossiblySentBatch &batch : m_stored.records<PossiblySentBatch>())
        if (batch.customerId == customerId)
            return batch;
    return std::nullopt;
}

bool PossiblySentBatches::settledBy(const PossiblySentBatch &batch, const api::ReadTime &read) const
{
    return batch.settledBy(read, m_run);
}

QDateTime PossiblySentBatches::settlesAt(const PossiblySentBatch &batch) const { return batch.settlesAt(m_run); }

} // namespace invoicepay
