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

    // Without a reader the cards show the generic text.
    explicit HeldTicketState(PaymentMethodReader paymentMethods, QObject *parent = nullptr);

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
    // The stored ticket's sale may already be booked: its order request went
    // out and is not decided. It cannot be deleted, only resumed, which looks
    // its order up.
    bool waitsForItsAnswer(const QString &id) const;
    // Deletes the ticket (the screen reads the tickets again while it shows);
    // false, deleting nothing, when it waits for its answer.
    QCoro::Task<bool> deleteTicket(QString id);

signals:
    void changed();

private:
    PaymentMethodReader m_readPaymentMethods;
    QList<HeldTicket> m_tickets;
    QHash<QString, QString> m_paymentMethodNames;
    LoadState m_loadState = LoadState::Loading;
    int m_generation = 0;
};
