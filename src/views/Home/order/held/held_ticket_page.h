#pragma once
// The list of held tickets of the current namespace, newest first: each card
// shows the sale's title, customer, product count, total and last hold, and
// expands to its products and payments; a ticket is resumed in a new sale
// screen or deleted after a question.
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/held/held_ticket_state.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPair>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>

class PageFrame;
class QLabel;
class QVBoxLayout;
class HeldTicketCard;

// The card's title: "orderName" trimmed, else the credit note or new order text.
QString heldTicketTitle(const HeldTicket &ticket);
bool heldTicketIsReturn(const HeldTicket &ticket);
// The payment rows {name, amount}: "paymentDetails" when it is a list, else
// the amounts of "payments" that read as a number other than 0 (with "," as
// a decimal mark), named from `methodNames` (tender id -> name).
QList<QPair<QString, QString>> heldTicketPayments(const Json &data, const QHash<QString, QString> &methodNames);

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
    QList<HeldTicketCard *> cards() const;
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
    QWidget *m_listHolder;
    QVBoxLayout *m_list;
};

// One ticket's card; collapsed at first, a click on its head expands it.
class HeldTicketCard : public QFrame
{
    Q_OBJECT
public:
    HeldTicketCard(const HeldTicket &ticket, const QHash<QString, QString> &methodNames, QWidget *parent = nullptr);
    const HeldTicket &ticket() const { return m_ticket; }
    QLabel *titleLabel() const { return m_titleLabel; }
    class QPushButton *resumeButton() const { return m_resume; }
    class QToolButton *deleteButton() const { return m_delete; }
    QWidget *details() const { return m_details; }
    QColor accent() const { return m_accent; }
    QStringList paymentRows() const { return m_paymentRows; }
    // The "sent, no answer" mark of a sale whose order may exist ("sent,
    // answer unreadable" after a 2xx it could not read); null without one.
    QWidget *sentMark() const { return m_sentMark; }
    void setExpanded(bool expanded);

signals:
    void resumeRequested();
    void deleteRequested();

protected:
    void mouseReleaseEvent(class QMouseEvent *event) override;

private:
    HeldTicket m_ticket;
    QColor m_accent;
    QLabel *m_titleLabel;
    class QPushButton *m_resume;
    class QToolButton *m_delete;
    QWidget *m_details;
    QWidget *m_sentMark = nullptr;
    QStringList m_paymentRows;
};
