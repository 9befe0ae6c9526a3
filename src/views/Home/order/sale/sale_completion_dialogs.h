#pragma once
// The dialogs of a completed sale that are not yes/no questions: the change
// to give back.
#include <QCoro/QCoroTask>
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
