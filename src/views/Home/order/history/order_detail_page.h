#pragma once
// One order as a receipt-like card, with the order's actions in the app bar.
// Popped with true when an action changed the server (or found a return
// already made), with kOrderDetailPossiblyChanged when an action's answer
// could not be read; with nothing otherwise. Closed by its back action while
// a write ran, it gives that write's result later (resultAfterLeaving).
#include "platform/json.h"
#include "views/Home/order/order_record.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>
#include <optional>

class OrderDetailState;
enum class OrderActionKind;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The QR code of the electronic invoice; a click opens its address.
class InvoiceQrView : public QWidget
{
    Q_OBJECT
public:
    explicit InvoiceQrView(const QString &url, QWidget *parent = nullptr);
    QString url() const { return m_url; }
    QSize sizeHint() const override { return {80, 80}; }

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(class QMouseEvent *event) override;
    void keyPressEvent(class QKeyEvent *event) override;

private:
    QString m_url;
};

class OrderDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderDetailPage(OrderRecord order, QWidget *parent = nullptr);

    const OrderRecord &order() const { return m_order; }
    bool isWide() const { return m_wide; }
    // The electronic-invoice information as it arrived (tests and the
    // screenshot tool set it directly); an answer of an earlier request is dropped.
    void setElectronicInvoiceInfo(const std::optional<Json> &info);
    // The wide row's buttons by action value ("share", "printTicket", ...).
    QMap<QString, QToolButton *> actionButtons() const { return m_actionButtons; }
    QToolButton *actionMenuButton() const { return m_menuButton; }
    QPushButton *retryButton() const { return m_retry; }
    InvoiceQrView *qrView() const { return m_qr; }
    QLabel *feMessageLabel() const { return m_feMessage; }
    QWidget *electronicInvoiceBlock() const { return m_feBlock; }
    QString titleText() const;

    // The actions, as their buttons run them.
    QCoro::Task<> runAction(QString value);
    QCoro::Task<> actionPrint();
    QCoro::Task<> actionShare();
    void actionDuplicate();
    QCoro::Task<> actionConvert();
    QCoro::Task<> actionComplete();
    QCoro::Task<> actionArc();
    QCoro::Task<> actionRefund();
    QCoro::Task<> syncFE(qint64 invoiceId);

signals:
    // A write that ended after the screen was left (closed while it ran):
    // what the close would have carried had it ended first, true or
    // kOrderDetailPossiblyChanged.
    void resultAfterLeaving(const QVariant &result);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildBar();
    // Rebuilds the bar and the invoice block when the window crosses the wide limit.
    void followWindowWidth();
    void buildCard();
    void buildElectronicInvoiceBlock();
    void requestElectronicInvoice();
    void closeWith(const QVariant &result);
    void goBack();
    // The active-return check of the return and the credit memo; true when
    // the action may go on (it may have closed the screen).
    QCoro::Task<bool> returnCheckPasses();
    // The active-return check, then the given question; true to go on.
    QCoro::Task<bool> confirmReturn(QCoro::Task<bool> (*ask)(QWidget *));
    // True, with the reason shown, while a write of `kind` on the order whose
    // answer was lost may still land.
    bool refusedWhileItMayLand(OrderActionKind kind);
    int windowWidth() const;

    OrderRecord m_order;
    bool m_wide = true;
    OrderDetailState *m_state;
    QWidget *m_bar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_actionsHolder = nullptr;
    QMap<QString, QToolButton *> m_actionButtons;
    QToolButton *m_menuButton = nullptr;
    QWidget *m_cardHolder = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QWidget *m_customerColumn = nullptr;
    QWidget *m_feBlock = nullptr;
    QPushButton *m_retry = nullptr;
    InvoiceQrView *m_qr = nullptr;
    QLabel *m_feMessage = nullptr;
};
