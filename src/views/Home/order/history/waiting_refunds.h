#pragma once
// A refund of an order that this workstation sent and the server may still
// book: a return held as possibly sent, or a credit note of the history whose
// answer was lost and whose working time has not passed. The server cannot
// show it yet, so no check of the order can tell: while one waits, no return
// or credit note of that order goes out, whichever screen sends it (the
// sale's return, the history's card and detail). A held return of the
// signed-in user, role, organisation and terminal waits until its look-up
// decides it; one of another of them (whoever rang it, of the signed-in
// server and client), which only its owner decides, waits while its request
// is on its way and then until the server's working time has passed: after
// that the order's active-return check shows it.
//
// The held returns are the held tickets' (a room the history does not
// include): the composition root hands their reader in.
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

struct WaitingRefund
{
    enum class Kind { none, heldReturn, creditNote };
    Kind kind = Kind::none;
    // The terminal's time from which a read of the order settles the credit
    // note (creditNote).
    QDateTime settlesAt;

    bool waits() const { return kind != Kind::none; }
    // What the history tells the user when it refuses a return or credit note.
    QString historyText() const;
};

class WaitingRefunds
{
public:
    // Whether the held tickets of the signed-in server and client hold a
    // return of `orderId`, other than the ticket `exceptTicketId`, that may
    // still be booked unseen (see above).
    using HeldReturnReader = std::function<bool(qint64 orderId, const std::optional<QString> &exceptTicketId)>;
    // The composition root's; without one (a test that composes nothing)
    // only the history's credit notes count.
    static void setHeldReturnReader(HeldReturnReader reader);

    // The question asked before a return or credit note of `orderId` goes
    // out, the first time or again; `exceptTicketId` is the sending sale's
    // own held ticket, which is no other refund.
    static WaitingRefund of(qint64 orderId, const std::optional<QString> &exceptTicketId = std::nullopt);
};
