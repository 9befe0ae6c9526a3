#include "views/Home/invoice/possibly_sent_batch.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"

#include <algorithm>

namespace invoicepay {

namespace {

// The server's time of a send is known to a second or two (the Date header
// has whole seconds, and the server's clock takes smaller offsets for none):
// a later run waits that much longer rather than lift the refusal early.
constexpr qint64 kServerTimeNoiseMs = 2000;

const QString kBatchesOutPrefix = QStringLiteral("invoicePaymentsPossiblySent ");
const QString kBatchesUnreadableSuffix = QStringLiteral(" unreadable");

QString batchesOutKey()
{
    return kBatchesOutPrefix + EndPoints::baseURL.value_or(QString()) + QLatin1Char(' ')
        + QString::number(Token::clientId.value_or(0));
}

std::string instantText(const QDateTime &instant) { return instant.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

QDateTime instantOf(const Json &value)
{
    if (!value.is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
}

QDateTime laterOf(const QDateTime &sent, const std::optional<QDateTime> &failed)
{
    return failed && failed->isValid() && *failed > sent ? *failed : sent;
}

} // namespace

Json PossiblySentBatch::toJson() const
{
    Json out = Json::object();
    out["customerId"] = customerId;
    Json invoices = Json::array();
    for (qint64 id : invoiceIds)
        invoices.push_back(id);
    out["invoiceIds"] = std::move(invoices);
    out["sentAt"] = instantText(sentAt);
    out["sentServerAt"] = instantText(sentServerAt);
    out["failedServerAt"] = failedServerAt ? Json(instantText(*failedServerAt)) : Json();
    out["run"] = run.toStdString();
    out["sentSteadyMs"] = sentSteadyMs;
    out["failedSteadyMs"] = json::intOrNull(failedSteadyMs);
    return out;
}

std::optional<PossiblySentBatch> PossiblySentBatch::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    PossiblySentBatch batch;
    const std::optional<qint64> customer = json::integer(value, "customerId");
    const std::optional<qint64> sentSteady = json::integer(value, "sentSteadyMs");
    batch.sentAt = instantOf(json::member(value, "sentAt"));
    batch.sentServerAt = instantOf(json::member(value, "sentServerAt"));
    const Json run = json::member(value, "run");
    if (!customer || !sentSteady || !batch.sentServerAt.isValid() || !run.is_string())
        return std::nullopt;
    batch.customerId = *customer;
    batch.sentSteadyMs = *sentSteady;
    batch.run = QString::fromStdString(run.get<std::string>());
    const Json invoices = json::member(value, "invoiceIds");
    if (invoices.is_array())
        for (const Json &id : invoices)
            if (id.is_number_integer())
                batch.invoiceIds.append(id.get<qint64>());
    if (const QDateTime failed = instantOf(json::member(value, "failedServerAt")); failed.isValid())
        batch.failedServerAt = failed;
    batch.failedSteadyMs = json::integer(value, "failedSteadyMs");
    return batch;
}

Json waitingBatches(const Json &stored)
{
    Json kept = Json::object();
    if (!stored.is_object())
        return kept;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!key.startsWith(kBatchesOutPrefix) || key.endsWith(kBatchesUnreadableSuffix) || !it->is_string())
            continue;
        // Every entry is a batch that waits, one this version cannot read too.
        const std::optional<Json> list = json::tryParse(QByteArray::fromStdString(it->get<std::string>()));
        if (!list || !list->is_array() || list->empty())
            continue;
        kept[it.key()] = it.value();
        const std::string aside = (key + kBatchesUnreadableSuffix).toStdString();
        if (stored.contains(aside))
            kept[aside] = stored.at(aside);
    }
    return kept;
}

PossiblySentBatches::PossiblySentBatches()
    : m_run(Clock::runId())
{}

PossiblySentBatches::PossiblySentBatches(QString run)
    : m_run(std::move(run))
{}

PossiblySentBatch PossiblySentBatches::sending(qint64 customerId, const QList<qint64> &invoiceIds) const
{
    PossiblySentBatch batch;
    batch.customerId = customerId;
    batch.invoiceIds = invoiceIds;
    batch.sentAt = Clock::now();
    batch.sentServerAt = ServerClock::now();
    batch.run = m_run;
    batch.sentSteadyMs = Clock::steadyMs();
    return batch;
}

namespace {

// The stored list as it is; an unreadable text as none.
Json storedBatchList()
{
    const std::optional<QString> text = Preferences::instance().getString(batchesOutKey());
    const std::optional<Json> stored = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    return stored && stored->is_array() ? *stored : Json::array();
}

} // namespace

QList<PossiblySentBatch> PossiblySentBatches::all() const
{
    QList<PossiblySentBatch> batches;
    for (const Json &entry : storedBatchList())
        if (std::optional<PossiblySentBatch> batch = PossiblySentBatch::fromJson(entry))
            batches.append(std::move(*batch));
    return batches;
}

bool PossiblySentBatches::write(const QList<PossiblySentBatch> &batches) const
{
    Preferences &preferences = Preferences::instance();
    const QString key = batchesOutKey();
    // What this version cannot read is kept as it was, never overwritten.
    const std::optional<QString> text = preferences.getString(key);
    const std::optional<Json> stored = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    Json list = Json::array();
    for (const Json &entry : storedBatchList())
        if (!PossiblySentBatch::fromJson(entry))
            list.push_back(entry);
    for (const PossiblySentBatch &batch : batches)
        list.push_back(batch.toJson());
    return preferences.writeTogether([&] {
        if (text && (!stored || !stored->is_array()))
            preferences.setString(key + kBatchesUnreadableSuffix, *text);
        if (list.empty())
            preferences.remove(key);
        else
            preferences.setString(key, QString::fromUtf8(json::dump(list)));
    });
}

bool PossiblySentBatches::store(const PossiblySentBatch &batch) const
{
    QList<PossiblySentBatch> batches = all();
    batches.removeIf([&](const PossiblySentBatch &b) { return b.customerId == batch.customerId; });
    batches.append(batch);
    return write(batches);
}

bool PossiblySentBatches::markFailed(qint64 customerId) const
{
    QList<PossiblySentBatch> batches = all();
    for (PossiblySentBatch &batch : batches) {
        if (batch.customerId != customerId)
            continue;
        batch.failedServerAt = ServerClock::now();
        if (batch.run == m_run)
            batch.failedSteadyMs = Clock::steadyMs();
    }
    return write(batches);
}

bool PossiblySentBatches::forget(qint64 customerId) const
{
    QList<PossiblySentBatch> batches = all();
    if (batches.removeIf([&](const PossiblySentBatch &b) { return b.customerId == customerId; }) == 0)
        return true;
    return write(batches);
}

bool PossiblySentBatches::forget(const PossiblySentBatch &batch) const
{
    QList<PossiblySentBatch> batches = all();
    if (batches.removeAll(batch) == 0)
        return true;
    return write(batches);
}

std::optional<PossiblySentBatch> PossiblySentBatches::of(qint64 customerId) const
{
    for (const PossiblySentBatch &batch : all())
        if (batch.customerId == customerId)
            return batch;
    return std::nullopt;
}

bool PossiblySentBatches::settledBy(const PossiblySentBatch &batch, const OpenInvoicesReadTime &read) const
{
    const qint64 working = api::serverWorkingTime().count();
    if (batch.run == m_run) {
        // Still out: nothing can settle it yet.
        if (!batch.failedSteadyMs)
            return false;
        return read.startedSteadyMs >= std::max(batch.sentSteadyMs, *batch.failedSteadyMs) + working;
    }
    if (!read.answeredServerAt.isValid())
        return false;
    const QDateTime from = laterOf(batch.sentServerAt, batch.failedServerAt);
    return read.answeredServerAt >= from.addMSecs(working + kServerTimeNoiseMs);
}

QDateTime PossiblySentBatches::settlesAt(const PossiblySentBatch &batch) const
{
    const qint64 working = api::serverWorkingTime().count();
    if (batch.run == m_run) {
        const qint64 from = std::max(batch.sentSteadyMs, batch.failedSteadyMs.value_or(batch.sentSteadyMs));
        return Clock::now().addMSecs(from + working - Clock::steadyMs());
    }
    const QDateTime from = laterOf(batch.sentServerAt, batch.failedServerAt);
    return Clock::now().addMSecs(ServerClock::now().msecsTo(from.addMSecs(working + kServerTimeNoiseMs)));
}

} // namespace invoicepay
