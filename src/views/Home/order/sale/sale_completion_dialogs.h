#pragma once
// The dialogs of a completed sale that are not yes/no questions: the change
// to give back, and the choice among the orders that may be a sale sent
// without an answer.
#include "views/Home/order/sale/possibly_sent_order.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QPushButton;
class QLabel;

// The card: title, the amount in large bold type, one close button.
class ChangeCard : public QWidget
{
    Q_OBJECT
public:
    explicit ChangeCard(double changeAmount, QWidget *parent = nullptr);
    QPushButton *closeButton() const { return m_close; }
    QLabel *amountLabel() const { return m_amount; }

private:
    QPushButton *m_close;
    QLabel *m_amount;
};

// Shows the change over `context`'s window; completes when it is closed
// (also when the window or the screen goes away).
QCoro::Task<> showChangeDialog(QWidget *context, double changeAmount);

// The orders that may be the sale sent without an answer: one "Take"
// button per order (number, time, total), "Send again" when a send is
// allowed now, and "Cancel"; a return's texts name a return.
class SentOrderChoiceCard : public QWidget
{
    Q_OBJECT
public:
    SentOrderChoiceCard(const QList<SentOrderCandidate> &candidates, bool sendAllowed, bool isReturn,
                        QWidget *parent = nullptr);
    // One per candidate, in the order given.
    const QList<QPushButton *> &takeButtons() const { return m_take; }
    // Null when a send is not allowed.
    QPushButton *sendAgainButton() const { return m_sendAgain; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QList<QPushButton *> m_take;
    QPushButton *m_sendAgain = nullptr;
    QPushButton *m_cancel;
};

struct SentOrderChoice
{
    enum class Kind { Cancel, Take, SendAgain };
    Kind kind = Kind::Cancel;
    qint64 orderId = 0; // the order taken
};

// Shows the choice over `context`'s window; Cancel when it is dismissed or
// the window goes away.
// `isReturn`: the sale sent is a return, and the texts say so.
QCoro::Task<SentOrderChoice> chooseSentOrder(QWidget *context, QList<SentOrderCandidate> candidates, bool sendAllowed,
                                             bool isReturn);
