#pragma once
// The list of held tickets of the current namespace, newest first: each card
// shows the sale's title, customer, product count, total and last hold, and
// expands to its products and payments; a ticket is resumed in a new sale
// screen or deleted after a question.
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/held/held_ticket_state.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>

class HeldTicketCardList;
class PageFrame;
class QLabel;
class QScrollArea;

class HeldTicketPage : public QWidget
{
    Q_OBJECT
public:
    explicit HeldTicketPage(QWidget *parent = nullptr);

    // Reads the terminal's payment methods ({"id", "name", "identifier"}) for
    // the names on the cards. The composition root sets the sale's read, as
    // the held tickets include nothing of the sale; without one the cards
    // show the generic text.
    static std::function<QCoro::Task<QList<Json>>()> paymentMethodReader;
    // Looks up a booked sale's order before its ticket may go (the sale's,
    // set by the composition root like the reader); without one such a
    // ticket is never deleted.
    static HeldTicketState::BookedSaleLookUp bookedSaleLookUp;

    using LoadState = HeldTicketState::LoadState;
    HeldTicketState &state() { return *m_state; }
    LoadState loadState() const { return m_state->loadState(); }
    const QList<HeldTicket> &tickets() const { return m_state->tickets(); }
    // The tickets' cards (painted: see HeldTicketCardList).
    HeldTicketCardList *cardList() const { return m_cards; }
    QLabel *messageLabel() const { return m_message; }

    void _reload();
    QCoro::Task<> _resume(HeldTicket ticket);
    QCoro::Task<> _delete(HeldTicket ticket);

signals:
    void reloaded();

private:
    void rebuild();

    HeldTicketState *m_state;
    PageFrame *m_frame;
    QLabel *m_message;
    QScrollArea *m_scroll;
    HeldTicketCardList *m_cards;
};
