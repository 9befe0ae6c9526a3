#pragma once
// A QR payment of the sale screen: the code is asked for the amount of the QR
// tender's field, shown with a five-minute countdown while the service is
// asked every second whether the payment arrived; a paid amount is locked
// and its transaction kept for the order. A code that expires or is
// cancelled is cancelled at the service, and when the service does not
// confirm that, one last status check decides: a payment the customer made
// is never shown as cancelled.
#include "views/Home/order/sale/order_new_page_state.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QCoro/QCoroTask>

// "mm:ss", each padded with "0" (300 gives "05:00").
QString yappyCountdownText(int secondsLeft);

// One open code: its countdown, the status polls and how it ended.
class YappyQrSession : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Open, Paid, Expired, Cancelled };
    static constexpr int kSeconds = 300;

    explicit YappyQrSession(QString transactionId, QObject *parent = nullptr);

    // Starts the one-second timer (on the application's time scale).
    void start();
    // The dialog's cancel button.
    void cancel();

    int secondsLeft() const { return m_secondsLeft; }
    bool isClosed() const { return m_closed; }
    Outcome outcome() const { return m_outcome; }
    const QString &transactionId() const { return m_transactionId; }
    int statusChecks() const { return m_checks; }

signals:
    void secondsLeftChanged(int secondsLeft);
    void finished(YappyQrSession::Outcome outcome);

private:
    void onTick();
    QCoro::Task<> check();
    void finish(Outcome outcome);

    QString m_transactionId;
    QTimer m_timer;
    int m_secondsLeft = kSeconds;
    bool m_closed = false;
    int m_checks = 0;
    Outcome m_outcome = Outcome::Open;
};

// The dialog's content: logo, the code, the countdown, the transaction and
// the cancel button, and the instruction under the card.
class YappyQrCard : public QWidget
{
    Q_OBJECT
public:
    YappyQrCard(const QString &hash, YappyQrSession &session, QWidget *parent = nullptr);
    class QLabel *countdownLabel() const { return m_countdown; }
    class QPushButton *cancelButton() const { return m_cancel; }
    QWidget *codeView() const { return m_code; }

private:
    class QLabel *m_countdown;
    class QPushButton *m_cancel;
    QWidget *m_code;
};

class YappyPayment : public QObject
{
    Q_OBJECT
public:
    YappyPayment(OrderNewPageState &state, QWidget *screen);

    // The QR button of a tender's row: the field's amount as sub-total and total.
    QCoro::Task<> requestQrPayment(qint64 tenderId);
    QCoro::Task<> _showYappyQRDialog(qint64 tenderId, double subTotal, double total);
    // The row's cancellation button of a paid QR amount, after a confirmation.
    QCoro::Task<> cancelFromRow(qint64 tenderId);
    // The state's cancellation seam: true when the service confirmed.
    static QCoro::Task<bool> cancelTransaction(QString transactionId);

    // The session of the open dialog, if any (for tests and screenshots).
    YappyQrSession *openSession() const { return m_session; }

private:
    bool alive() const { return m_state && m_screen; }
    void toast(const QString &text, int kind);
    void keepAsPaid(qint64 tenderId);

    QPointer<OrderNewPageState> m_state;
    QPointer<QWidget> m_screen;
    QPointer<YappyQrSession> m_session;
};
