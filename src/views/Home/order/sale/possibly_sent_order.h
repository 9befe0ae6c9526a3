#pragma once
// A sale whose order request was lost after it went out (or answered with a
// body that could not be read) may already be an order on the server. Before
// it is sent again, the orders the signed-in user created for the same
// customer since shortly before the request, by the server's clock, are read
// with their lines; one with as many lines and the same line total as the
// request would carry is taken as that order, so the sale is never booked
// twice.
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QCoro/QCoroTask>
#include <optional>

struct SentOrderLookup
{
    bool failed = false; // the orders could not be read: nothing may be sent
    std::optional<qint64> orderId; // the order the lost request created
};

// The line total the server computes for the request: each product line's
// price times quantity and each discount line's amount times -1, per line
// in cents.
double sentLinesTotal(const QList<Json> &productLines, const QList<Json> &discountLines);

// The orders looked at are those created from this long before the request
// went out, by the server's clock.
inline constexpr int kLookBackSeconds = 5 * 60;
// "Created ge" of the look-up: the time of sending on the server's clock
// (the terminal's, moved by the measured offset) less the look-back, in the
// server's time convention (the earlier of its two readings while unknown).
QString createdSinceText(const QDateTime &sentAt);

// Looks for the order; never raises.
QCoro::Task<SentOrderLookup> findPossiblySentOrder(qint64 customerId, QDateTime sentAt, QList<Json> productLines,
                                                   QList<Json> discountLines);

// How the mark travels in a held ticket's data ("possiblySentAt", local ISO
// time), so a held and resumed sale is still looked up first.
inline constexpr const char *kPossiblySentKey = "possiblySentAt";
Json possiblySentMarkJson(const std::optional<QDateTime> &sentAt);
std::optional<QDateTime> possiblySentMarkFrom(const Json &ticketData);
