/*
 * Stamps the times of a write that may be done, judges from them whether the server's working time
 * is over, and keeps such records as JSON lists in the preferences. A record is stamped by
 * sentNow, then by failedNow if its answer fails, and settledBy later weighs a ReadTime against
 * those stamps. Within the sending run the steady clock decides, in a later run the server's
 * clock. Writing a list replaces all its readable entries, so a caller must start from the records
 * as stored now or lose the others.
 */
#include "API/possibly_done_write.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"

#include <algorithm>

namespace api {

namespace {

// The server's time of a send is known to a second or two (the Date header
// has whole seconds, and the server's clock takes smaller offsets for none):
// a later run waits that much longer rather than lift the refusal early.
constexpr qint64 kSendTimeNoiseMs = 2000;

// Part of stored keys, so its bytes must stay the same: waitingIn tells texts put aside from lists
// by it.
const QString kWriteListUnreadableSuffix = QStringLiteral(" unreadable");

// Keeps the milliseconds, since a record read back is compared by its times and would otherwise
// differ from the one in memory.
std::string writeInstantText(const QDateTime &instant)
{
    return instant.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime writeInstantOf(const Json &value)
{
    if (!value.is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
}

// The wait counts from the later instant: sent at 10:00:00 and failed at 10:00:30 gives 10:00:30.
QDateTime laterServerTimeOf(const PossiblyDoneWrite &write)
{
    const std::optional<QDateTime> &failed = write.failedServerAt;
    return failed && failed->isValid() && *failed > write.sentServerAt ? *failed : write.sentServerAt;
}

} // namespace

// Must be called before the read's request leaves: a later stamp could let a read begun too early
// settle a write of this run.
ReadTime ReadTime::startingNow()
{
    ReadTime read;
    read.startedSteadyMs = Clock::steadyMs();
    return read;
}

void ReadTime::answeredNow() { answeredServerAt = ServerClock::now(); }

WriteListOwner WriteListOwner::signedIn()
{
    return WriteListOwner{EndPoints::baseURL.value_or(QString()), Token::clientId.value_or(0)};
}

void PossiblyDoneWrite::sentNow(const QString &run) { sentNow(run, WriteListOwner::signedIn()); }

// Leaves the failure stamps alone, so the record must come without any: an old failedSteadyMs
// would make a send still out look ended to settledBy.
void PossiblyDoneWrite::sentNow(const QString &run, const WriteListOwner &owner)
{
    list = owner;
    sentAt = Clock::now();
    sentServerAt = ServerClock::now();
    this->run = run;
    sentSteadyMs = Clock::steadyMs();
}

void PossiblyDoneWrite::failedNow(const QString &thisRun)
{
    failedServerAt = ServerClock::now();
    // Another run's steady reading cannot be compared with sentSteadyMs, so there only the
    // server's time is stamped.
    if (run == thisRun)
        failedSteadyMs = Clock::steadyMs();
}

void PossiblyDoneWrite::addTimesTo(Json &record) const
{
    record["sentAt"] = writeInstantText(sentAt);
    record["sentServerAt"] = writeInstantText(sentServerAt);
    record["failedServerAt"] = failedServerAt ? Json(writeInstantText(*failedServerAt)) : Json();
    record["run"] = run.toStdString();
    record["sentSteadyMs"] = sentSteadyMs;
    record["failedSteadyMs"] = json::intOrNull(failedSteadyMs);
}

bool PossiblyDoneWrite::readTimes(const Json &record)
{
    const std::optional<qint64> sentSteady = json::integer(record, "sentSteadyMs");
    const Json &sentRun = json::member(record, "run");
    sentAt = writeInstantOf(json::member(record, "sentAt"));
    sentServerAt = writeInstantOf(json::member(record, "sentServerAt"));
    // sentAt may be missing, as no decision uses it. On false some members are already
    // overwritten, so the record must be dropped.
    if (!sentSteady || !sentServerAt.isValid() || !sentRun.is_string())
        return false;
    sentSteadyMs = *sentSteady;
    run = QString::fromStdString(sentRun.get<std::string>());
    if (const QDateTime failed = writeInstantOf(json::member(record, "failedServerAt")); failed.isValid())
        failedServerAt = failed;
    failedSteadyMs = json::integer(record, "failedSteadyMs");
    return true;
}

bool PossiblyDoneWrite::operator==(const PossiblyDoneWrite &other) const
{
    return sentAt == other.sentAt && sentServerAt == other.sentServerAt && failedServerAt == other.failedServerAt
        && run == other.run && sentSteadyMs == other.sentSteadyMs && failedSteadyMs == other.failedSteadyMs;
}

// Acts as a read begun and answered at this instant, so that the rule itself stays in settledBy.
bool PossiblyDoneWrite::workingTimeOver(const QString &thisRun) const
{
    ReadTime now = ReadTime::startingNow();
    now.answeredNow();
    return settledBy(now, thisRun);
}

bool PossiblyDoneWrite::settledBy(const ReadTime &read, const QString &thisRun) const
{
    const qint64 working = serverWorkingTime().count();
    if (run == thisRun) {
        // Still out: its answer has not come, so nothing can settle it yet.
        if (!failedSteadyMs)
            return false;
        // With a working time of 60000, a send at 1000 that failed at 31000 is settled by a read
        // begun at 91000 or later.
        return read.startedSteadyMs >= std::max(sentSteadyMs, *failedSteadyMs) + working;
    }
    if (!read.answeredServerAt.isValid())
        return false;
    // With a working time of 60 seconds, a failure at 10:00:30 needs an answer at 10:01:32 or
    // later, the noise included.
    return read.answeredServerAt >= laterServerTimeOf(*this).addMSecs(working + kSendTimeNoiseMs);
}

QDateTime PossiblyDoneWrite::settlesAt(const QString &thisRun) const
{
    const qint64 working = serverWorkingTime().count();
    if (run == thisRun) {
        // A send still out counts from its start, so this time can pass while settledBy still
        // refuses.
        const qint64 from = std::max(sentSteadyMs, failedSteadyMs.value_or(sentSteadyMs));
        return Clock::now().addMSecs(from + working - Clock::steadyMs());
    }
    const QDateTime from = laterServerTimeOf(*this);
    // Only the time left is taken from the server's clock and added to the terminal's, so a
    // terminal clock that is wrong still shows the right wait.
    return Clock::now().addMSecs(ServerClock::now().msecsTo(from.addMSecs(working + kSendTimeNoiseMs)));
}

PossiblyDoneWriteList::PossiblyDoneWriteList(QString prefix)
    : PossiblyDoneWriteList(std::move(prefix), WriteListOwner::signedIn())
{}

PossiblyDoneWriteList::PossiblyDoneWriteList(QString prefix, WriteListOwner owner)
    : m_prefix(std::move(prefix))
    , m_owner(std::move(owner))
{}

PossiblyDoneWriteList PossiblyDoneWriteList::holding(const PossiblyDoneWrite &record) const
{
    return PossiblyDoneWriteList(m_prefix, record.list.value_or(m_owner));
}

// The stored lists are found by these exact bytes: a change here would leave earlier records
// unread.
QString PossiblyDoneWriteList::key() const
{
    return m_prefix + m_owner.server + QLatin1Char(' ') + QString::number(m_owner.clientId);
}

// Missing and unreadable texts look alike here, which is why writeEntries reads the text itself.
Json PossiblyDoneWriteList::entries() const
{
    const std::optional<QString> text = Preferences::instance().getString(key());
    const std::optional<Json> stored = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    return stored && stored->is_array() ? *stored : Json::array();
}

// Entries that `reads` refuses are carried over ahead of the new ones: a stored [a, x, b] with x
// unreadable, written with [b], becomes [x, b].
bool PossiblyDoneWriteList::writeEntries(const Json &readable, const std::function<bool(const Json &)> &reads) const
{
    Preferences &preferences = Preferences::instance();
    const QString listKey = key();
    const std::optional<QString> text = preferences.getString(listKey);
    const std::optional<Json> stored = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    Json list = Json::array();
    if (stored && stored->is_array())
        for (const Json &entry : *stored)
            if (!reads(entry))
                list.push_back(entry);
    for (const Json &entry : readable)
        list.push_back(entry);
    return preferences.writeTogether([&] {
        // Text that is valid JSON but no array is put aside too, before its key is overwritten or
        // removed below.
        if (text && (!stored || !stored->is_array()))
            preferences.setString(listKey + kWriteListUnreadableSuffix, *text);
        if (list.empty())
            preferences.remove(listKey);
        else
            preferences.setString(listKey, QString::fromUtf8(json::dump(list)));
    });
}

Json PossiblyDoneWriteList::waitingIn(const Json &stored) const
{
    Json kept = Json::object();
    if (!stored.is_object())
        return kept;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QString storedKey = QString::fromStdString(it.key());
        // Texts put aside share the prefix, so they are skipped as lists and follow only beside a
        // list that waits.
        if (!storedKey.startsWith(m_prefix) || storedKey.endsWith(kWriteListUnreadableSuffix) || !it->is_string())
            continue;
        // Every entry waits, one this version cannot read too.
        const std::optional<Json> list = json::tryParse(QByteArray::fromStdString(it->get<std::string>()));
        if (!list || !list->is_array() || list->empty())
            continue;
        // The text is copied as stored, not written anew, so entries that cannot be read survive
        // unchanged.
        kept[it.key()] = it.value();
        const std::string aside = (storedKey + kWriteListUnreadableSuffix).toStdString();
        if (stored.contains(aside))
            kept[aside] = stored.at(aside);
    }
    return kept;
}

} // namespace api
