#pragma once
// A sale whose order request went out and whose answer was not the server's
// own readable answer (lost, cut, a proxy's 502/504 page) may already be an
// order on the server, or become one while the server is still working on
// it. The sale keeps what was sent (PossiblySentSale) and, until that is
// settled, every press of the process button looks for the order that
// request created instead of sending it again: only orders of the signed-in
// user for the same customer, created between the first send and the last
// send plus the server's working time, with as many lines and the same line
// total, and none this terminal booked already.
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

struct SalesOrderInput;

// What a possibly-sent sale keeps, saved with its held ticket so that a
// restart does not lose it.
struct PossiblySentSale
{
    // The terminal's clock: when the request first and last went out and
    // when the last failure arrived.
    QDateTime firstSentAt;
    QDateTime lastSentAt;
    QDateTime failureAt;
    // The server's clock at the first and the last send: the look-up's window.
    QDateTime firstSentServerAt;
    QDateTime lastSentServerAt;
    // A 2xx arrived whose body could not be read: the server booked the
    // order, so it is never sent again.
    bool booked = false;
    // The request as sent; every later press matches and sends this, never
    // the cart as it is at that press.
    Json request;
    qint64 customerId = 0;
    qsizetype lineCount = 0;
    double totalLines = 0;

    // From the request about to go out at `sentAt` (terminal clock).
    static PossiblySentSale firstSend(const SalesOrderInput &input, const QDateTime &sentAt);
    // The same request sent once more at `sentAt`.
    void sentAgain(const QDateTime &sentAt);

    // When "not found" starts to mean "not done": the working time after
    // the later of the last send and the last failure.
    QDateTime settlesAt() const;
    bool settled(const QDateTime &now) const { return now >= settlesAt(); }

    Json toJson() const;
    // Nothing for anything but a record written by toJson.
    static std::optional<PossiblySentSale> fromJson(const Json &value);
};

// The line total the server computes for the request: each product line's
// price times quantity and each discount line's amount times -1, per line
// in cents.
double sentLinesTotal(const QList<Json> &productLines, const QList<Json> &discountLines);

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
};

// Looks for the order; never raises.
QCoro::Task<SentOrderLookup> findPossiblySentOrder(PossiblySentSale sale);

// What a press does with a look-up's outcome.
enum class SentCheckStep {
    CheckFailed, // the server could not be asked: nothing is sent
    Adopt, // the one match, under a known convention, is the sale's order
    Choose, // several matches, or the convention unknown: the cashier decides
    Wait, // nothing yet, but the server may still be working on it
    BookedNotFound, // booked by the server and not found: look again, never send
    SendAgain, // the working time passed and nothing came of the request
};
SentCheckStep nextSentCheckStep(const PossiblySentSale &sale, const SentOrderLookup &lookup, const QDateTime &now);

// "m:ss" from the first send to `now`, as the screen shows it.
QString elapsedSinceSent(const PossiblySentSale &sale, const QDateTime &now);

// How the record travels in a held ticket's data.
inline constexpr const char *kPossiblySentKey = "possiblySent";
// The mark of older versions: only the time of sending ("possiblySentAt",
// local ISO time); its request is taken from the restored cart.
inline constexpr const char *kPossiblySentAtKey = "possiblySentAt";
std::optional<QDateTime> legacyPossiblySentMark(const Json &ticketData);
