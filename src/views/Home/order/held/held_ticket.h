#pragma once
// A sale put on hold: its id, when it was first and last held, and the
// sale's data. Stored as JSON with "version" 1 and local ISO times with
// milliseconds (and microseconds when there are any).
#include "API/possibly_done_write.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// An instant with microseconds, as the hold action stamps it.
using HeldTime = std::chrono::sys_time<std::chrono::microseconds>;

HeldTime heldTimeNow();
HeldTime heldTimeFrom(const QDateTime &at);
QDateTime heldTimeToDateTime(HeldTime at);
// "yyyy-MM-ddTHH:mm:ss.zzz" in local time, then three more digits when the
// microseconds are not zero.
QString heldTimeText(HeldTime at);
// ISO-8601 date-time text (local without a zone, or with "Z" or an offset,
// any number of fraction digits); none when it does not parse.
std::optional<HeldTime> parseHeldTime(const QString &text);

// A new ticket's id: the microseconds of `at` and the user's id, so two
// terminals of one store never make the same.
QString newHeldTicketId(const QDateTime &at, qint64 userId);

// The record a sale keeps in its data once its order request has gone out
// (written and read by the sale): {"out": the request is on its way, "run":
// the run that sent it, ...}. An older version kept only the time of
// sending, under the second key.
inline constexpr const char *kPossiblySentKey = "possiblySent";
inline constexpr const char *kPossiblySentAtKey = "possiblySentAt";
// In that record: the server answered 2xx (it booked the order) but the
// answer could not be read; and, for such a sale, a look-up after the
// server's working time found no order.
inline constexpr const char *kBookedKey = "booked";
inline constexpr const char *kBookedNotFoundKey = "bookedNotFound";
// In that record: a return whose request was about to go out again, not
// sent because its source order has another active return now.
inline constexpr const char *kOtherReturnActiveKey = "otherReturnActive";
// In that record: the request is on its way from the run named by the
// second key; the last send and the lost answer on that run's steady clock
// and on the server's clock (UTC ISO text).
inline constexpr const char *kSentOutKey = "out";
inline constexpr const char *kSentRunKey = "run";
inline constexpr const char *kLastSentSteadyKey = "lastSentSteadyMs";
inline constexpr const char *kFailureSteadyKey = "failureSteadyMs";
inline constexpr const char *kLastSentServerKey = "lastSentServerAt";
inline constexpr const char *kFailureServerKey = "failureServerAt";

class HeldTicket
{
public:
    HeldTicket(QString id, HeldTime createdAt, HeldTime updatedAt, Json data);

    const QString &id() const { return m_id; }
    HeldTime createdAt() const { return m_createdAt; }
    HeldTime updatedAt() const { return m_updatedAt; }
    const Json &data() const { return m_data; }

    // {"version": 1, "id", "createdAt", "updatedAt", "data"}.
    Json toJson() const;
    // A ticket only from a map with "version" 1, a map "data", parseable
    // "createdAt" and "updatedAt" and an "id" (its text form); never raises.
    static std::optional<HeldTicket> fromJson(const Json &value);

    // The sale is a return ("isRefund").
    bool isReturn() const;
    // The sale is a return of an existing order `orderId` ("sourceOrderId"
    // as a number or as its text).
    bool isRefundOf(qint64 orderId) const;

    // The sale's order request went out and no readable answer came back
    // (or has not come yet): the order may exist on the server.
    bool isPossiblySent() const;
    // Its request is on its way from this run: the sale is being sent, not
    // waiting, so it is neither listed nor counted.
    bool isBeingSent() const;
    // Possibly sent, and the server may still book it: its request is on
    // its way from this run, or the server's working time has not passed
    // since the later of its last send and its lost answer (counted as every
    // write that may be done counts it: api::PossiblyDoneWrite).
    bool mayStillLand() const;
    // The times of its last send as a write that may be done (meaningful
    // only while isPossiblySent): the run that sent it, the send and, once
    // its answer was lost, the failure.
    api::PossiblyDoneWrite lastSend() const;
    // The server booked its order (a 2xx that could not be read): it is
    // never sent again.
    bool isBooked() const;
    // Booked, and a look-up after the working time found no order: the
    // cashier may let the ticket go, the order possibly on the server under
    // another number.
    bool bookedOrderNotFound() const;
    // A return that was not sent again because its source order has another
    // active return: the cashier may let the ticket go.
    bool otherReturnActive() const;
    // Its sale waits no more: the ticket may be deleted after the cashier's
    // answer (bookedOrderNotFound or otherReturnActive).
    bool mayBeLetGo() const { return bookedOrderNotFound() || otherReturnActive(); }

private:
    QString m_id;
    HeldTime m_createdAt;
    HeldTime m_updatedAt;
    Json m_data;
};
