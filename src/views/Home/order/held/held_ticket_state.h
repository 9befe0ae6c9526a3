#pragma once
// What the held tickets screen holds and decides, apart from its widgets:
// the stored tickets of the current namespace, the names of the payment
// methods on their cards, and the reads and writes behind resuming and
// deleting one.
#include "views/Home/order/held/held_ticket.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>

class HeldTicketState : public QObject
{
    Q_OBJECT
public:
    // Reads the terminal's payment methods ({"id", "name", "identifier"}).
    using PaymentMethodReader = std::function<QCoro::Task<QList<Json>>()>;
    enum class LoadState { Loading, Failed, Loaded };

    // What a press on a ticket's delete leads to.
    enum class DeleteStep {
        Ask, // the usual question
        AskBookedNotFound, // its booked order was not found after the working time: the question says so
        AskOtherReturn, // a return not sent again, its order having another return: the question says so
        Refused, // its sale may be booked: resuming it looks the order up
        LookUpFailed, // the server could not be asked (or the answer not kept): refused
        StillWorking, // not found, but the server may still be working on it: refused
        Taken, // its order was found and taken: the ticket went with it
    };
    struct DeleteCheck
    {
        DeleteStep step = DeleteStep::Refused;
        QString takenDocumentNo;
    };
    // Looks up the order of a booked sale's ticket, takes it when it is the
    // one, and keeps a "not found after the working time" with the ticket
    // (HeldTicket::bookedOrderNotFound); never raises. The sale's, handed in
    // by the composition root.
    using BookedSaleLookUp = std::function<QCoro::Task<DeleteCheck>(HeldTicket)>;

    // Without a reader the cards show the generic text; without a look-up a
    // booked sale's ticket is never deleted.
    explicit HeldTicketState(PaymentMethodReader paymentMethods, BookedSaleLookUp lookUpBookedSale = {},
                             QObject *parent = nullptr);

    LoadState loadState() const { return m_loadState; }
    const QList<HeldTicket> &tickets() const { return m_tickets; }
    // Tender id -> the method's name (its identifier when it has no name).
    const QHash<QString, QString> &paymentMethodNames() const { return m_paymentMethodNames; }

    // Reads the tickets, then the payment method names (their failure keeps
    // the generic text); a later load supersedes one that has not ended.
    QCoro::Task<> load();
    // The ticket as stored once the open sale has held its own sale first
    // (`ticket` itself when it is no longer stored).
    QCoro::Task<HeldTicket> ticketToResume(HeldTicket ticket);
    // Whether the stored ticket may be deleted after a question. A sale
    // whose order request went out and is not decided may be booked: it is
    // refused (resuming it looks its order up), but for a sale the server
    // booked, whose order is looked up here first, and for a return that was
    // not sent again because its order has another return.
    QCoro::Task<DeleteCheck> checkBeforeDelete(QString id);
    // A check runs: a second press waits for its answer.
    bool isCheckingDelete() const { return m_checkingDelete; }
    // Deletes the ticket (the screen reads the tickets again while it shows);
    // false, deleting nothing, when it waits for its answer.
    QCoro::Task<bool> deleteTicket(QString id);

signals:
    void changed();

private:
    PaymentMethodReader m_readPaymentMethods;
    BookedSaleLookUp m_lookUpBookedSale;
    bool m_checkingDelete = false;
    QList<HeldTicket> m_tickets;
    QHash<QString, QString> m_paymentMethodNames;
    LoadState m_loadState = LoadState::Loading;
    int m_generation = 0;
};
