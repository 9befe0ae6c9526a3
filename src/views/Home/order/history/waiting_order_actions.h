#pragma once
// A write of the history's card or detail actions (a credit note, a
// completion, the electronic invoice sent again) whose answer was not the
// server's own readable answer may be done on the server, or become so while
// the server is still at work on it. Like a payment batch, what goes out is
// kept in the preferences before it leaves, per server and client: the
// server's readable answer removes it; otherwise the same action on that
// order is refused, on any screen and after a restart, until the server's
// working time has passed and a read after it shows what the server holds
// (the order's returns for a credit note, its status for a completion, its
// electronic invoice for a resend). A credit note is a return of the order:
// a return of it waits as well.
//
// The working time and the record's times are those of any possibly done
// write (API/possibly_done_write.h).
#include "API/possibly_done_write.h"
#include "platform/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

enum class OrderActionKind { creditMemo, complete, resendInvoice };

struct WaitingOrderAction : api::PossiblyDoneWrite
{
    qint64 orderId = 0;
    OrderActionKind kind = OrderActionKind::creditMemo;

    Json toJson() const;
    // Nothing for anything but a record written by toJson.
    static std::optional<WaitingOrderAction> fromJson(const Json &value);
    bool operator==(const WaitingOrderAction &other) const = default;
};

// What a press of an action finds on the order.
struct OrderActionHold
{
    enum class State {
        free, // nothing waits
        mayStillLand, // refused: the server may still be at work on the last one
        readFirst, // the working time has passed: a read of the order decides
    };
    State state = State::free;
    // The terminal's time from which a read settles it (mayStillLand).
    QDateTime settlesAt;

    // What the cashier is told of a refusal (mayStillLand).
    QString refusalText() const;
};

// The records of the server and client signed in when it is made; an
// action's own record is read and written in the list it was stored in.
class WaitingOrderActions
{
public:
    // As this run sees them.
    WaitingOrderActions();

    // The record of the action going out now, kept on disk in `owner`'s
    // list, that of the sign-in the action began with; none when the
    // preferences did not take it (then nothing may be sent).
    std::optional<WaitingOrderAction> sending(qint64 orderId, OrderActionKind kind,
                                              const api::WriteListOwner &owner) const;
    // Its answer came, in its list whoever is signed in by then: the
    // server's own (`readable`: done or refused, the record goes) or not
    // (kept, with the time of the failure).
    void answered(const WaitingOrderAction &action, bool readable) const;

    OrderActionHold holdOn(qint64 orderId, OrderActionKind kind) const;
    // Removes the order's record of `kind` that `read` shows, a read begun
    // once its working time had passed; whether one was removed.
    bool settle(qint64 orderId, OrderActionKind kind, const api::ReadTime &read) const;

    // Of every server's and client's records in `stored` (all preferences,
    // key to value), those that wait, with their unreadable text beside them:
    // what confirming the server dialog keeps.
    static Json keptOnServerChange(const Json &stored);

private:
    std::optional<WaitingOrderAction> of(qint64 orderId, OrderActionKind kind) const;

    api::PossiblyDoneWriteList m_stored;
    QString m_run;
};
