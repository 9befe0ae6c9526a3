#pragma once
// The sales put on hold, kept per server, client, role, user, organisation
// and terminal in the preferences store. The drawer reads the count and runs
// the open sale screen's hold action before it leaves that screen.
#include "platform/json.h"
#include "views/Home/order/held/held_ticket.h"

#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The open sale screen's hold action; completes when the ticket is stored.
// False when its ticket could not be written: the sale is on screen only.
using ActiveOrderSaver = std::function<QCoro::Task<bool>()>;

// The preferences store did not take the held tickets: the hold did not happen.
class HeldTicketWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One list of held tickets: the sales held under one server, client, role,
// user, organisation and terminal. A sale's send remembers the list its
// ticket was saved in, and its answer writes there, whoever is signed in
// by then.
class HeldTicketList
{
public:
    // The list of the signed-in session.
    static HeldTicketList ofSession();

    // The address of the server the list belongs to.
    const QString &server() const { return m_server; }
    // Its preferences key.
    const QString &key() const { return m_key; }

    bool operator==(const HeldTicketList &other) const = default;

private:
    HeldTicketList(QString server, QString key);

    QString m_server;
    QString m_key;
};

// A stored ticket and the key of the list that keeps it (HeldTicketList::key).
struct StoredHeldTicket
{
    QString listKey;
    HeldTicket ticket;
};

class HeldTicketStore : public QObject
{
    Q_OBJECT
public:
    static HeldTicketStore &instance();

    // Number of held tickets found by the last load or written by the last
    // write; a sale being sent (HeldTicket::isBeingSent) is not one.
    int count() const { return m_count; }

    // The stored tickets, newest `updatedAt` first, without a sale being
    // sent; sets the count. A stored text that does not decode counts as no
    // tickets.
    QCoro::Task<QList<HeldTicket>> loadTickets();
    // The same as JSON objects (their toJson form).
    QCoro::Task<QList<Json>> load();
    // A load whose list is dropped: brings the count up to date.
    QCoro::Task<> refresh();
    // Replaces the stored ticket of the same id, or adds it, as the first one.
    // Raises HeldTicketWriteError when it could not be stored, and
    // std::invalid_argument for JSON that is no ticket.
    QCoro::Task<> save(HeldTicket ticket);
    QCoro::Task<> save(Json ticket);
    // The same in `list`, whoever is signed in.
    QCoro::Task<> save(HeldTicketList list, Json ticket);
    // Removes every stored ticket of that id (writes also when none was),
    // unless its sale may already be booked: a ticket whose order request
    // went out and is not decided yet (HeldTicket::isPossiblySent) stays, and
    // the answer is false. Deciding the sale (its order taken, the request
    // refused, or sent again after a look-up found nothing) removes the mark
    // or the ticket. A booked sale whose order a look-up after the working
    // time did not find (HeldTicket::bookedOrderNotFound) may go: the cashier
    // was told to look for it in the history; so may a return not sent
    // again because its order has another return (HeldTicket::otherReturnActive).
    QCoro::Task<bool> deleteTicket(QString id);
    // Removes every stored return whose source order is `orderId`, but for
    // those whose sale waits for its answer (HeldTicket::isPossiblySent).
    QCoro::Task<> deleteRefundsForSourceOrder(qint64 orderId);

    // The same changes at once, for a caller that joins them with other
    // preferences in one write (Preferences::writeTogether): the ticket
    // stored under `id` (one being sent too), the save, the deletions; in
    // the signed-in session's list, or in `list`. A write to a list other
    // than the session's leaves the count and the waiting ids as they are:
    // they are the session's.
    // saveNow and the deletions raise HeldTicketWriteError as above.
    std::optional<HeldTicket> storedTicket(const QString &id);
    std::optional<HeldTicket> storedTicket(const HeldTicketList &list, const QString &id);
    void saveNow(HeldTicket ticket);
    void saveNow(const HeldTicketList &list, HeldTicket ticket);
    void deleteNow(const QString &id);
    void deleteNow(const HeldTicketList &list, const QString &id);
    void deleteRefundsNow(qint64 orderId);
    void deleteRefundsNow(const HeldTicketList &list, qint64 orderId);

    // The sale screen registers its hold action while it exists; the owner
    // token lets a closing screen clear only its own.
    void setActiveOrderSaver(ActiveOrderSaver saver, const void *owner);
    void clearActiveOrderSaver(const void *owner);
    const ActiveOrderSaver &activeOrderSaver() const { return m_saver; }

    // Whether the stored tickets (a sale being sent too) of every user, role,
    // organisation and terminal of the signed-in server and client hold a
    // return of the order `orderId`, other than the ticket `exceptId`, that
    // may still be booked. In the session's own list: its request on its
    // way, or sent and not decided (the session settles it by its look-up).
    // In another owner's list, which only its owner settles: while its
    // request is on its way from this run, and then until the server's
    // working time has passed (HeldTicket::mayStillLand); after that the
    // server shows it, and the order's active-return check decides. A return
    // not sent again because its order has another return can land no more.
    bool holdsReturnThatMayLand(qint64 orderId, const std::optional<QString> &exceptId);
    // Every stored ticket (a sale being sent too) of every user, role,
    // organisation and terminal of the signed-in server and client.
    static QList<StoredHeldTicket> ticketsOfSignedInClient();

    // Ids of the stored tickets whose sale waits for its answer: sent, not
    // decided, and not on its way (HeldTicket::isPossiblySent, not
    // isBeingSent), as the last load or write found them.
    const QStringList &waitingTicketIds() const { return m_waitingIds; }
    // The returns among them.
    const QStringList &waitingReturnIds() const { return m_waitingReturnIds; }

    // The preferences key of the current namespace.
    static QString _key();
    // Where a stored text that did not decode is kept before a write replaces it.
    static QString _unreadableKey();
    // Of every namespace's tickets in `stored` (all preferences, key to
    // value), those whose sale may be booked, under their list's key, with
    // the list's unreadable text beside them; the others are left out.
    static Json waitingSales(const Json &stored);

signals:
    void countChanged(int count);
    // waitingTicketIds changed.
    void waitingChanged();

private:
    HeldTicketStore() = default;
    // Every stored ticket, a sale being sent included: of the current
    // namespace, or of the list under `key`.
    QList<HeldTicket> read();
    static QList<HeldTicket> readList(const QString &key);
    void _write(const HeldTicketList &list, const QList<HeldTicket> &tickets);
    static QList<HeldTicket> listed(const QList<HeldTicket> &stored);
    // Count and waiting ids of what is now stored (`stored`: every ticket).
    void noteStored(const QList<HeldTicket> &stored);

    int m_count = 0;
    QStringList m_waitingIds;
    QStringList m_waitingReturnIds;
    ActiveOrderSaver m_saver;
    const void *m_saverOwner = nullptr;
};
