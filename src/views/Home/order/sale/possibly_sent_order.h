#pragma once
// A sale whose order request went out and whose answer was not the server's
// own readable answer (lost, cut, a proxy's 502/504 page, or a crash while it
// was on its way) may already be an order on the server, or become one while
// the server is still working on it. The sale keeps what was sent
// (PossiblySentSale, in its held ticket, written before the request leaves)
// and, until that is settled, every press of the process button looks for
// the order that request created instead of sending it again: only orders of
// the signed-in user for the same customer, organisation, warehouse,
// document type and seller, created between the first send and the last send
// plus the server's working time, with the same lines (product or charge and
// quantity) and line total, and none this terminal booked already.
#include "platform/json.h"
#include "views/Home/order/held/held_ticket.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// What a look-up compares an order with: what the request carried that the
// server keeps on the order.
struct SentOrderShape
{
    qint64 customerId = 0;
    // Each as the request carried it; none when it carried none (the server
    // then chose, and nothing here tells two tills apart by it).
    std::optional<qint64> organizationId;
    std::optional<qint64> warehouseId;
    std::optional<qint64> docTypeId;
    // The document type sent by its identifier alone ("POS Order").
    QString docTypeIdentifier;
    std::optional<qint64> salesRepId;
    // Each line as "P<product id>" or "C<charge id>" with its quantity in
    // ten-thousandths, sorted: the lines as a multiset.
    QList<QPair<QString, qint64>> lines;
    // Each line's price times quantity in cents, summed.
    double totalLines = 0;

    // From the request body (salesOrderBody).
    static SentOrderShape ofRequest(const Json &body);
    // From a server order with its "C_OrderLine".
    static SentOrderShape ofOrder(const Json &order);
    // Whether `order` agrees with this request in everything it carried.
    bool matches(const SentOrderShape &order) const;
};

// What a possibly-sent sale keeps, saved with its held ticket so that a
// restart does not lose it.
struct PossiblySentSale
{
    // The run that sent it (Clock::runId): its steady times below count only
    // in that run.
    QString run;
    std::optional<qint64> firstSentSteadyMs;
    std::optional<qint64> lastSentSteadyMs;
    std::optional<qint64> failureSteadyMs;
    // The server's clock (ServerClock::now) at the first and the last send
    // and at the failure: the look-up's window, and the working time across
    // a restart.
    QDateTime firstSentServerAt;
    QDateTime lastSentServerAt;
    QDateTime failureServerAt;
    // The request is on its way and its answer not in yet.
    bool out = false;
    // A 2xx arrived whose body could not be read: the server booked the
    // order, so it is never sent again.
    bool booked = false;
    // Booked, and a look-up after the working time found no order: its
    // held ticket may be let go.
    bool bookedNotFound = false;
    // A return about to go out again, not sent: its source order has
    // another active return now. Its held ticket may be let go; a later
    // send (the check passing then) clears it.
    bool otherReturnActive = false;
    // The request body as sent; every later send sends this, never the cart
    // as it is at that press.
    Json body;

    // A request about to go out for the first time.
    static PossiblySentSale ofRequest(Json body);
    // A request that the terminal's clock says went out at `sentAt` (older
    // held tickets kept no more), in another run.
    static PossiblySentSale sentBefore(Json body, const QDateTime &sentAt);
    // The request goes out now: the first or the last send, on its way.
    void sendingNow();
    // Its answer was not the server's own (`bookedAnswer`: a 2xx that could
    // not be read).
    void answerLost(bool bookedAnswer);

    bool ofThisRun() const;
    // The working time has passed since the later of the last send and the
    // failure: on the steady clock in the run that sent it, else on the
    // server's clock, `serverNow` (the Date of the look-up's answer) against
    // the server's time of those.
    bool workingTimeOver(const QDateTime &serverNow) const;
    // How long ago the request first went out, following real time.
    qint64 elapsedMs() const;
    SentOrderShape shape() const { return SentOrderShape::ofRequest(body); }
    // The order the request returns goods of ("Ref_Order_ID"); none for a sale.
    std::optional<qint64> sourceOrderId() const;

    Json toJson() const;
    // Nothing for anything but a record written by toJson (or by an older
    // version, whose request is rebuilt as it would be sent now). A request
    // left on its way by another run is a lost answer, lost at the last send.
    static std::optional<PossiblySentSale> fromJson(const Json &value);
};

// How far the window reaches past the sends, on top of the measured gap
// between a fresh record's stamp and the Date header.
inline constexpr int kLookupMarginSeconds = 15;

// "Created" bounds of the look-up in the server's time convention; while
// the convention is unknown, the earlier and the later of its two readings.
struct CreatedWindow
{
    QString from;
    QString to;
    // The convention is unknown and its two readings differ here: an order
    // found may lie hours away from the sale.
    bool ambiguous = false;
};
CreatedWindow createdWindow(const PossiblySentSale &sale);

// The look-up's "$filter": creator, customer, the window and every field
// of the shape the server can compare.
QString sentOrderFilter(const SentOrderShape &shape, qint64 userId, const CreatedWindow &window);

struct SentOrderCandidate
{
    qint64 id = 0;
    QString documentNo;
    QString created; // as the server wrote it
    double grandTotal = 0;
};

struct SentOrderLookup
{
    bool failed = false; // the orders could not be read: nothing may be sent
    bool conventionKnown = false;
    QList<SentOrderCandidate> candidates; // newest first
    // The server's time of the answer (its Date header).
    QDateTime serverNow;
};

// Looks for the order; never raises.
QCoro::Task<SentOrderLookup> findPossiblySentOrder(PossiblySentSale sale);

// What a press does with a look-up's outcome.
enum class SentCheckStep {
    CheckFailed, // the server could not be asked: nothing is sent
    Adopt, // the one match, under a known convention, is the sale's order
    Choose, // several matches, or the convention unknown: the cashier decides
    Wait, // nothing yet, but the server may still be working on it
    BookedNotFound, // booked by the server, not found after the working time: never sent
    SendAgain, // the working time passed and nothing came of the request
};
SentCheckStep nextSentCheckStep(const PossiblySentSale &sale, const SentOrderLookup &lookup);

// "m:ss" since the first send, as the screen shows it.
QString elapsedSinceSent(const PossiblySentSale &sale);

// The time of sending of an older held ticket ("possiblySentAt", local ISO time).
std::optional<QDateTime> legacyPossiblySentMark(const Json &ticketData);
