/*
 * Keeps a stored record of each catalogue write that may have reached the server without a clear
 * answer, so that a repeat can be held back or matched to it. hold() lets one save at a time work
 * on an identity, and find() gives the record of an earlier send. decide() or decideEdit() then
 * chooses between taking, sending and waiting. sending() stores the new record, and answered() or
 * made() updates it afterwards. Holds live in memory only, while the records go through m_stored.
 */
#include "API/pending_catalogue_write.h"

#include "API/write_answer.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/json_read.h"

#include <QSet>
#include <algorithm>

namespace api {

namespace {

// The lists and keptOnServerChange() both name the stored records by this text, so they must go on
// sharing it.
const QString kPendingCataloguePrefix = QStringLiteral("catalogueWritesPossiblyDone ");

// Ignores run and times, so it matches any earlier send of the same thing. The comparison is
// exact, including case.
bool sameIdentity(const PendingCatalogueWrite &write, const QString &kind, const QString &identity)
{
    return write.kind == kind && write.identity == identity;
}

// The identities this run's saves hold, and the signal of each release. It
// lives as long as the run: a save may end as the program closes.
struct Holds
{
    QSet<QString> held;
    async::TaskDone released;
};

// Allocated once and never deleted, so a hold released while statics are being destroyed still
// finds the set and the signal.
Holds &heldIdentities()
{
    static Holds *const all = new Holds;
    return *all;
}

// Server and client are part of the key, so equal identities in two accounts do not wait for each
// other. The line breaks keep the parts apart: client 1 with kind "2x" differs from client 12 with
// kind "x".
QString holdKey(const WriteListOwner &list, const QString &kind, const QString &identity)
{
    return list.server + QLatin1Char('\n') + QString::number(list.clientId) + QLatin1Char('\n') + kind
        + QLatin1Char('\n') + identity;
}

} // namespace

namespace catalogue {

// The prefixes keep a SKU "A1" and a name "A1" apart. When there is a SKU the name plays no part,
// so a renamed product with the same SKU keeps its identity.
QString productIdentity(const QString &name, const QString &sku)
{
    return sku.isEmpty() ? QStringLiteral("value:") + name : QStringLiteral("sku:") + sku;
}

// Product 12 and version 5 give "12/5".
QString priceIdentity(qint64 productId, qint64 priceListVersionId)
{
    return pricesOfProduct(productId) + QString::number(priceListVersionId);
}

// The closing slash matters for prefix searches: "12/" matches "12/5" but not "123/5".
QString pricesOfProduct(qint64 productId) { return QString::number(productId) + QLatin1Char('/'); }

QString categoryIdentity(const QString &name) { return name; }

// A tax id identifies the customer alone. Otherwise name and email go into a JSON array, whose
// quoting keeps name "a b" with email "c" apart from name "a" with email "b c".
QString customerIdentity(const QString &taxId, const QString &name, const QString &email)
{
    if (!taxId.isEmpty())
        return QStringLiteral("TaxID ") + taxId;
    return QString::fromUtf8(json::dump(Json::array({"Name", name.toStdString(), email.toStdString()})));
}

QString editIdentity(qint64 recordId) { return QString::number(recordId); }

} // namespace catalogue

// Sent values that are not an object are written as an empty one, because fromJson() rejects a
// record without an object there.
Json PendingCatalogueWrite::toJson() const
{
    Json out = Json::object();
    out["kind"] = kind.toStdString();
    out["identity"] = identity.toStdString();
    out["newestIdBefore"] = newestIdBefore;
    out["sentValues"] = sentValues.is_object() ? sentValues : Json::object();
    out["madeId"] = json::intOrNull(madeId);
    addTimesTo(out);
    return out;
}

// Any missing or mistyped field makes the whole record unreadable, except madeId, which may be
// null or absent.
std::optional<PendingCatalogueWrite> PendingCatalogueWrite::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    PendingCatalogueWrite write;
    const Json &kind = json::member(value, "kind");
    const Json &identity = json::member(value, "identity");
    const std::optional<qint64> floor = json::integer(value, "newestIdBefore");
    const Json &sent = json::member(value, "sentValues");
    if (!write.readTimes(value) || !kind.is_string() || !identity.is_string() || !floor || !sent.is_object())
        return std::nullopt;
    write.kind = QString::fromStdString(kind.get<std::string>());
    write.identity = QString::fromStdString(identity.get<std::string>());
    write.newestIdBefore = *floor;
    write.sentValues = sent;
    write.madeId = json::integer(value, "madeId");
    return write;
}

// Compares what is fixed at the moment of sending. The made id and the failure mark are left out,
// so a record is still the same send after made() or answered() has changed it.
bool PendingCatalogueWrite::sameSend(const PendingCatalogueWrite &other) const
{
    return kind == other.kind && identity == other.identity && run == other.run && sentAt == other.sentAt
        && sentServerAt == other.sentServerAt && sentSteadyMs == other.sentSteadyMs;
}

// Only takes over the key; hold() has already entered it in the set.
CatalogueHold::CatalogueHold(QString key)
    : m_key(std::move(key))
{}

// The exchange empties the source, so its destructor releases nothing and the key has one owner.
CatalogueHold::CatalogueHold(CatalogueHold &&other) noexcept
    : m_key(std::exchange(other.m_key, QString()))
{}

CatalogueHold &CatalogueHold::operator=(CatalogueHold &&other) noexcept
{
    // Without this test a self-move would release the very key it should keep.
    if (this != &other) {
        release();
        m_key = std::exchange(other.m_key, QString());
    }
    return *this;
}

CatalogueHold::~CatalogueHold() { release(); }

// An empty key means nothing is held, so a second call does nothing. The key leaves the set before
// the signal goes out, because a waiter woken by it checks the set at once.
void CatalogueHold::release()
{
    if (m_key.isEmpty())
        return;
    heldIdentities().held.remove(m_key);
    m_key.clear();
    emit heldIdentities().released.done();
}

PendingCatalogueWrites::PendingCatalogueWrites()
    : PendingCatalogueWrites(WriteListOwner::signedIn())
{}

// The run id is read once and goes into each send, failure mark and time check made through this
// object.
PendingCatalogueWrites::PendingCatalogueWrites(WriteListOwner list)
    : m_stored(kPendingCataloguePrefix, std::move(list))
    , m_run(Clock::runId())
{}

std::optional<PendingCatalogueWrite> PendingCatalogueWrites::find(const QString &kind, const QString &identity) const
{
    for (const PendingCatalogueWrite &write : m_stored.records<PendingCatalogueWrite>())
        if (sameIdentity(write, kind, identity))
            return write;
    return std::nullopt;
}

// Reads the list that holding() picks for this write, as sending() and replace() do, whereas
// find() reads m_stored directly.
std::optional<PendingCatalogueWrite> PendingCatalogueWrites::storedAs(const PendingCatalogueWrite &write) const
{
    const QList<PendingCatalogueWrite> writes = m_stored.holding(write).records<PendingCatalogueWrite>();
    for (const PendingCatalogueWrite &kept : writes)
        if (sameIdentity(kept, write.kind, write.identity))
            return kept;
    return std::nullopt;
}

// Turns false once the record is removed or a newer send has taken its place, but stays true when
// it was merely marked as failed.
bool PendingCatalogueWrites::holds(const PendingCatalogueWrite &send) const
{
    const std::optional<PendingCatalogueWrite> stored = find(send.kind, send.identity);
    return stored && stored->sameSend(send);
}

QCoro::Task<CatalogueHold> PendingCatalogueWrites::hold(QString kind, QString identity) const
{
    const QString key = holdKey(list(), kind, identity);
    // The signal does not say which key was released, and another waiter may have taken this one
    // first, so the test is repeated after each wake-up.
    while (heldIdentities().held.contains(key))
        co_await qCoro(&heldIdentities().released, &async::TaskDone::done);
    // No wait lies between the last test and this insert, so two saves on the same thread cannot
    // both get the key.
    heldIdentities().held.insert(key);
    CatalogueHold held(key);
    co_return std::move(held);
}

// There are three results: record set means it was stored and the request may go out, another set
// means the stored record is not the one the caller read, and neither set means storing failed.
SendingRecord PendingCatalogueWrites::sending(const QString &kind, const QString &identity, qint64 newestIdBefore,
                                              const Json &sentValues,
                                              const std::optional<PendingCatalogueWrite> &expected) const
{
    SendingRecord out;
    PendingCatalogueWrite write;
    write.kind = kind;
    write.identity = identity;
    write.newestIdBefore = newestIdBefore;
    write.sentValues = sentValues.is_object() ? sentValues : Json::object();
    // Bound here to this list, where its answer settles it whoever is
    // signed in by then.
    write.sentNow(m_run, list());
    const PossiblyDoneWriteList itsList = m_stored.holding(write);
    QList<PendingCatalogueWrite> writes = itsList.records<PendingCatalogueWrite>();
    std::optional<PendingCatalogueWrite> stored;
    for (const PendingCatalogueWrite &kept : writes)
        if (sameIdentity(kept, kind, identity))
            stored = kept;
    // The whole record is compared, not just its identity, so one that was marked as failed or
    // given a made id since the caller's read also stops the send.
    if (stored != expected) {
        if (stored)
            out.another = stored;
        else
            // The record the first read left went meanwhile: what replaced
            // it is unknown, so nothing is sent.
            out.another = expected;
        return out;
    }
    for (auto it = writes.begin(); it != writes.end();) {
        if (!sameIdentity(*it, kind, identity)) {
            ++it;
            continue;
        }
        // The lower floor wins. If the first send saw 100 as newest id and this one sees 140, 100
        // stays, so a row 120 made by the first send still counts as new.
        write.newestIdBefore = std::min(write.newestIdBefore, it->newestIdBefore);
        // The fresh record has no made id of its own, so one learned from an earlier send is
        // carried over.
        write.madeId = it->madeId;
        it = writes.erase(it);
    }
    writes.append(write);
    if (itsList.write(writes))
        out.record = write;
    return out;
}

// Finds the record by full equality, so one that has changed since the caller's copy is left alone
// and the result is false. Passing nothing as the new value removes it.
bool PendingCatalogueWrites::replace(const PendingCatalogueWrite &write,
                                     const std::optional<PendingCatalogueWrite> &with) const
{
    const PossiblyDoneWriteList itsList = m_stored.holding(write);
    QList<PendingCatalogueWrite> writes = itsList.records<PendingCatalogueWrite>();
    const qsizetype at = writes.indexOf(write);
    if (at < 0)
        return false;
    if (with)
        writes[at] = *with;
    else
        writes.removeAt(at);
    return itsList.write(writes);
}

// A readable answer settles the write and removes its record. An unreadable one leaves the outcome
// open, so the record stays and gets the time of failure.
void PendingCatalogueWrites::answered(const PendingCatalogueWrite &write, bool readable) const
{
    if (readable) {
        replace(write, std::nullopt);
        return;
    }
    PendingCatalogueWrite failed = write;
    failed.failedNow(m_run);
    replace(write, failed);
}

// Go on with the returned copy: the one passed in no longer equals the stored record, so a later
// replace() with it would find nothing.
std::optional<PendingCatalogueWrite> PendingCatalogueWrites::made(const PendingCatalogueWrite &write, qint64 id) const
{
    PendingCatalogueWrite kept = write;
    kept.madeId = id;
    if (!replace(write, kept))
        return std::nullopt;
    return kept;
}

bool PendingCatalogueWrites::removeIf(const std::function<bool(const PendingCatalogueWrite &)> &which) const
{
    QList<PendingCatalogueWrite> writes = m_stored.records<PendingCatalogueWrite>();
    const qsizetype removed = writes.removeIf(which);
    // Nothing to remove counts as success and saves a write; false means that the shortened list
    // could not be stored.
    return removed == 0 || m_stored.write(writes);
}

bool PendingCatalogueWrites::remove(const QString &kind, const QString &identity) const
{
    return removeIf([&](const PendingCatalogueWrite &w) { return sameIdentity(w, kind, identity); });
}

// An empty prefix matches each record of the kind. Price prefixes should come from
// pricesOfProduct(), which ends them with the slash.
bool PendingCatalogueWrites::removeStartingWith(const QString &kind, const QString &prefix) const
{
    return removeIf([&](const PendingCatalogueWrite &w) { return w.kind == kind && w.identity.startsWith(prefix); });
}

bool PendingCatalogueWrites::holdsStartingWith(const QString &kind, const QString &prefix) const
{
    const QList<PendingCatalogueWrite> writes = m_stored.records<PendingCatalogueWrite>();
    return std::any_of(writes.begin(), writes.end(),
                       [&](const PendingCatalogueWrite &w) { return w.kind == kind && w.identity.startsWith(prefix); });
}

// Limited to the three edit kinds; records of other kinds stay even when their working time is
// over.
void PendingCatalogueWrites::dropOutlivedEdits() const
{
    removeIf([this](const PendingCatalogueWrite &w) {
        return (w.kind == catalogue::kProductEdit || w.kind == catalogue::kCustomerEdit
                || w.kind == catalogue::kOrganizationEdit)
            && w.workingTimeOver(m_run);
    });
}

// Drops this product's price records for other versions once their working time is over. The
// record of versionId stays, whatever its age.
void PendingCatalogueWrites::dropOutlivedPrices(qint64 productId, qint64 versionId) const
{
    const QString prefix = catalogue::pricesOfProduct(productId);
    const QString kept = catalogue::priceIdentity(productId, versionId);
    removeIf([&](const PendingCatalogueWrite &w) {
        return w.kind == catalogue::kProductPrice && w.identity.startsWith(prefix) && w.identity != kept
            && w.workingTimeOver(m_run);
    });
}

// A row found on the server is taken whatever the record says. If none was found, sending again is
// allowed when the write can no longer land, its record is gone or replaced, or the read settles
// it. Otherwise the caller waits until the time given.
PendingDecision PendingCatalogueWrites::decide(const PendingCatalogueWrite &write, bool found,
                                               const ReadTime &read) const
{
    PendingDecision decision;
    if (found) {
        decision.step = PendingDecision::Step::take;
        return decision;
    }
    if (!write.mayStillLand() || !holds(write) || write.settledBy(read, m_run)) {
        decision.step = PendingDecision::Step::send;
        return decision;
    }
    decision.step = PendingDecision::Step::wait;
    decision.checksAgainAt = settlesAt(write);
    return decision;
}

// A write of another run, or one already marked as failed, keeps its own time. For one still
// unanswered the time moves with the clock: with a working time of 60 s, asking at 12:00:00 gives
// 12:01:00 or later.
QDateTime PendingCatalogueWrites::settlesAt(const PendingCatalogueWrite &write) const
{
    const QDateTime at = write.settlesAt(m_run);
    if (write.run != m_run || write.failedSteadyMs)
        return at;
    // Its answer has not come yet: the earliest it can come is now.
    const QDateTime earliest = Clock::now().addMSecs(serverWorkingTime().count());
    return std::max(at, earliest);
}

// Goes by time alone, with no server read to consult. Once the working time is over, the decision
// is returned with its default step.
PendingDecision PendingCatalogueWrites::decideEdit(const PendingCatalogueWrite &write) const
{
    PendingDecision decision;
    if (write.workingTimeOver(m_run))
        return decision;
    decision.step = PendingDecision::Step::wait;
    decision.checksAgainAt = settlesAt(write);
    return decision;
}

// Works on the stored value passed in, not on the list of an instance.
Json PendingCatalogueWrites::keptOnServerChange(const Json &stored)
{
    return PossiblyDoneWriteList(kPendingCataloguePrefix).waitingIn(stored);
}

} // namespace api
