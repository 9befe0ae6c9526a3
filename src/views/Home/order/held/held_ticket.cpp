/*
 * Stores held tickets as JSON and restores them, converts their times between text, QDateTime and
 * microsecond points, and works out from a ticket's data how far its sending got. The sending
 * state is not cached: each question reads the data object afresh. Whether a sale may still land
 * is decided from the stored record, the current run's id and the working time of the last send.
 */
#include "views/Home/order/held/held_ticket.h"

#include "API/possibly_done_write.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/server_clock.h"

#include <QRegularExpression>

using namespace std::chrono;

HeldTime heldTimeNow() { return time_point_cast<microseconds>(system_clock::now()); }

HeldTime heldTimeFrom(const QDateTime &at) { return HeldTime(milliseconds(at.toMSecsSinceEpoch())); }

QDateTime heldTimeToDateTime(HeldTime at)
{
    const auto ms = floor<milliseconds>(at);
    return QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count(), Qt::LocalTime);
}

// Splits the time into whole milliseconds, which Qt can format, and the microseconds left over. A
// fraction of .123456 gives 123 and 456, written as ".123456"; .123000 leaves 0 and is written as
// ".123".
QString heldTimeText(HeldTime at)
{
    // floor rather than a truncating cast keeps the remainder between 0 and 999 even for times
    // before 1970.
    const auto ms = floor<milliseconds>(at);
    const qint64 micros = (at - ms).count();
    QString text = QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count(), Qt::LocalTime)
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

// Reads what heldTimeText writes and looser forms too: a space for the T, no seconds, a comma
// before the fraction, or a zone. Text without a zone is taken as local time.
std::optional<HeldTime> parseHeldTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = form.match(trimmed);
    // A bare date does not fit the pattern and is tried here, giving the start of that day; empty
    // text fails both ways.
    if (!m.hasMatch()) {
        const QDateTime dateOnly = QDateTime::fromString(trimmed, Qt::ISODate);
        if (!dateOnly.isValid())
            return std::nullopt;
        return heldTimeFrom(dateOnly);
    }
    QString base = m.captured(1);
    base.replace(QLatin1Char(' '), QLatin1Char('T'));
    // The fraction is left out of what Qt parses, because QDateTime holds only milliseconds; it is
    // added back below.
    const QDateTime at = QDateTime::fromString(base + m.captured(3), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // Padding on the right makes the digits microseconds: "5" becomes 500000, half a second, and
    // "1234567" is cut to 123456.
    const QString fraction = (m.captured(2) + QStringLiteral("000000")).left(6);
    return heldTimeFrom(at) + microseconds(fraction.toLongLong());
}

// Milliseconds are scaled to microseconds: 1700000000123 for user 42 gives "1700000000123000_42".
QString newHeldTicketId(const QDateTime &at, qint64 userId)
{
    return QString::number(at.toMSecsSinceEpoch() * 1000) + QLatin1Char('_') + QString::number(userId);
}

HeldTicket::HeldTicket(QString id, HeldTime createdAt, HeldTime updatedAt, Json data)
    : m_id(std::move(id))
    , m_createdAt(createdAt)
    , m_updatedAt(updatedAt)
    , m_data(std::move(data))
{
    // Keeps the data an object whatever was passed in; the lookups in the methods below count on
    // that.
    if (!m_data.is_object())
        m_data = Json::object();
}

Json HeldTicket::toJson() const
{
    Json out = Json::object();
    out["version"] = 1;
    out["id"] = m_id.toStdString();
    out["createdAt"] = heldTimeText(m_createdAt).toStdString();
    out["updatedAt"] = heldTimeText(m_updatedAt).toStdString();
    out["data"] = m_data;
    return out;
}

// Refuses the whole ticket if any part is unusable. The version must be a number equal to 1, so
// 1.0 passes and the text "1" does not.
std::optional<HeldTicket> HeldTicket::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto version = value.find("version");
    if (version == value.end() || !version->is_number() || version->get<double>() != 1.0)
        return std::nullopt;
    const auto data = value.find("data");
    if (data == value.end() || !data->is_object())
        return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end())
        return std::nullopt;
    std::optional<HeldTime> times[2];
    const char *keys[2] = {"createdAt", "updatedAt"};
    for (int i = 0; i < 2; ++i) {
        const auto it = value.find(keys[i]);
        // A missing time is parsed as empty text, which fails, so it is refused just like an
        // unreadable one.
        times[i] = parseHeldTime(it == value.end() ? QString() : json::textOrEmpty(*it));
        if (!times[i])
            return std::nullopt;
    }
    return HeldTicket(json::textOrEmpty(*id), *times[0], *times[1], *data);
}

// Only a boolean true counts; a 1 or the text "true" does not.
bool HeldTicket::isReturn() const
{
    const auto refund = m_data.find("isRefund");
    return refund != m_data.end() && refund->is_boolean() && refund->get<bool>();
}

bool HeldTicket::isRefundOf(qint64 orderId) const
{
    if (!isReturn())
        return false;
    const auto source = m_data.find("sourceOrderId");
    if (source == m_data.end())
        return false;
    bool ok = false;
    const qint64 id = json::textOrEmpty(*source).trimmed().toLongLong(&ok);
    // A failed conversion yields 0, so without ok an unreadable source would match order 0.
    return ok && id == orderId;
}

// Either form is enough: the record object, or the plain time text that older tickets carry.
bool HeldTicket::isPossiblySent() const
{
    const auto record = m_data.find(kPossiblySentKey);
    const auto legacy = m_data.find(kPossiblySentAtKey);
    return (record != m_data.end() && record->is_object()) || (legacy != m_data.end() && legacy->is_string());
}

bool HeldTicket::isBeingSent() const
{
    const auto record = m_data.find(kPossiblySentKey);
    if (record == m_data.end() || !record->is_object())
        return false;
    // The flag alone is not enough, since it stays in the stored data after a restart. The run id
    // must match too, so a send begun by an earlier run is not taken as still under way.
    return json::boolean(*record, kSentOutKey) && json::textOrEmpty(*record, kSentRunKey) == Clock::runId();
}

namespace {

// A missing value or one that is not text gives an invalid time, which lastSendOf checks before
// setting a failure time.
QDateTime heldSentInstant(const Json &record, const char *key)
{
    const Json &value = json::member(record, key);
    if (!value.is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
}

// The times of a possibly-sent sale's last send as a write that may be done.
api::PossiblyDoneWrite lastSendOf(const Json &data)
{
    api::PossiblyDoneWrite write;
    const Json &record = json::member(data, kPossiblySentKey);
    if (!record.is_object()) {
        // Kept by an older version: the terminal's time of sending, of an earlier run.
        write.sentServerAt = ServerClock::toServerTime(heldSentInstant(data, kPossiblySentAtKey));
        return write;
    }
    write.run = json::textOrEmpty(record, kSentRunKey);
    write.sentSteadyMs = json::integer(record, kLastSentSteadyKey).value_or(0);
    write.sentServerAt = heldSentInstant(record, kLastSentServerKey);
    // On its way, its answer has not come: an earlier send's failure is no failure of this one.
    if (!json::boolean(record, kSentOutKey)) {
        write.failedSteadyMs = json::integer(record, kFailureSteadyKey);
        const QDateTime failed = heldSentInstant(record, kFailureServerKey);
        if (failed.isValid())
            write.failedServerAt = failed;
    }
    return write;
}

} // namespace

bool HeldTicket::mayStillLand() const
{
    if (!isPossiblySent())
        return false;
    // Asked before the times: while this run is still sending, the sale may land however long ago
    // it went out.
    if (isBeingSent())
        return true;
    return !lastSend().workingTimeOver(Clock::runId());
}

api::PossiblyDoneWrite HeldTicket::lastSend() const { return lastSendOf(m_data); }

bool HeldTicket::isBooked() const { return json::boolean(json::member(m_data, kPossiblySentKey), kBookedKey); }

bool HeldTicket::bookedOrderNotFound() const
{
    return isBooked() && json::boolean(json::member(m_data, kPossiblySentKey), kBookedNotFoundKey);
}

// Counts only while the ticket is not booked, whereas bookedOrderNotFound needs it booked, so the
// two are never true together.
bool HeldTicket::otherReturnActive() const
{
    return !isBooked() && json::boolean(json::member(m_data, kPossiblySentKey), kOtherReturnActiveKey);
}
