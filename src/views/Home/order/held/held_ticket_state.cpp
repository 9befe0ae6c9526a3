/*
 * Stands between the held tickets page and the store: it loads the list with its payment method
 * names, finds the current copy of a ticket to resume, and decides whether a ticket may be
 * deleted. Results of a load are gathered in locals and put into the members together at its end,
 * followed by changed().
 */
#include "views/Home/order/held/held_ticket_state.h"

#include "platform/json_read.h"
#include "views/Home/order/held/held_ticket_store.h"

#include <QPointer>

HeldTicketState::HeldTicketState(PaymentMethodReader paymentMethods, BookedSaleLookUp lookUpBookedSale, QObject *parent)
    : QObject(parent)
    , m_readPaymentMethods(std::move(paymentMethods))
    , m_lookUpBookedSale(std::move(lookUpBookedSale))
{}

QCoro::Task<> HeldTicketState::load()
{
    QPointer<HeldTicketState> self(this);
    // Each load takes a new number. If load 2 starts while load 1 waits, load 1 finds 1 != 2 when
    // it resumes and leaves the members to load 2.
    const int generation = ++m_generation;
    m_loadState = LoadState::Loading;
    emit changed();
    QList<HeldTicket> tickets;
    bool failed = false;
    try {
        tickets = co_await HeldTicketStore::instance().loadTickets();
    } catch (...) {
        failed = true;
    }
    QList<Json> methods;
    if (!failed && m_readPaymentMethods) {
        try {
            QCoro::Task<QList<Json>> reading = m_readPaymentMethods();
            methods = co_await std::move(reading);
        } catch (...) {
            // Names fall back to the generic text.
        }
    }
    if (!self || generation != m_generation)
        co_return;
    m_paymentMethodNames.clear();
    for (const Json &m : methods) {
        QString name = json::textOrEmpty(m, "name");
        if (name.isEmpty())
            name = json::textOrEmpty(m, "identifier");
        m_paymentMethodNames.insert(json::textOrEmpty(m, "id"), name);
    }
    // After a failure this list is empty, so no tickets of an earlier load stay beside the Failed
    // state.
    m_tickets = tickets;
    m_loadState = failed ? LoadState::Failed : LoadState::Loaded;
    emit changed();
}

QCoro::Task<HeldTicket> HeldTicketState::ticketToResume(HeldTicket ticket)
{
    // The open sale screen holds its own sale first.
    if (const ActiveOrderSaver saver = HeldTicketStore::instance().activeOrderSaver())
        co_await saver();
    // Read only after the saver has finished, as it may just have rewritten this very ticket.
    const QList<HeldTicket> stored = co_await HeldTicketStore::instance().loadTickets();
    HeldTicket chosen = ticket;
    for (const HeldTicket &t : stored)
        if (t.id() == ticket.id()) {
            chosen = t;
            break;
        }
    co_return chosen;
}

QCoro::Task<HeldTicketState::DeleteCheck> HeldTicketState::checkBeforeDelete(QString id)
{
    DeleteCheck check;
    const std::optional<HeldTicket> stored = HeldTicketStore::instance().storedTicket(id);
    // A ticket no longer stored also leads to the usual question; deleting it then removes
    // nothing.
    if (!stored || !stored->isPossiblySent()) {
        check.step = DeleteStep::Ask;
        co_return check;
    }
    if (stored->otherReturnActive()) {
        check.step = DeleteStep::AskOtherReturn;
        co_return check;
    }
    // Returns the default step, Refused: the ticket is not known to be booked, or there is no way
    // to look its order up.
    if (!stored->isBooked() || !m_lookUpBookedSale)
        co_return check;
    QPointer<HeldTicketState> self(this);
    m_checkingDelete = true;
    HeldTicket ticket = *stored;
    try {
        QCoro::Task<DeleteCheck> looking = m_lookUpBookedSale(std::move(ticket));
        check = co_await std::move(looking);
    } catch (...) {
        check.step = DeleteStep::LookUpFailed;
    }
    // The flag is a member, so it is reset only if the state outlived the look-up; the result
    // itself is a local.
    if (self)
        m_checkingDelete = false;
    co_return check;
}

QCoro::Task<bool> HeldTicketState::deleteTicket(QString id)
{
    const bool deleted = co_await HeldTicketStore::instance().deleteTicket(id);
    co_return deleted;
}
