#pragma once
// What the order detail screen holds and asks the server, apart from its
// widgets: the order, its electronic-invoice information, and the server
// calls behind the actions (the return check, the credit note, completing,
// the conversion types and sending the invoice again).
#include "API/action_result.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/history/order_list_state.h"
#include "views/Home/order/history/waiting_order_actions.h"
#include "views/Home/order/history/waiting_refunds.h"
#include "views/Home/order/order_record.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

// The server calls of the detail; the real ones by default, a test's own otherwise.
struct OrderDetailSource
{
    std::function<QCoro::Task<std::optional<Json>>(qint64 orderId)> fetchElectronicInvoice;
    std::function<QCoro::Task<bool>(qint64 orderId, Json invoices)> hasActiveReturn;
    // The writes, each under the sign-in the action began with.
    std::function<QCoro::Task<CreditMemoOutcome>(qint64 invoiceId, api::WriteSession write)> createCreditMemo;
    std::function<QCoro::Task<ActionResult>(qint64 orderId, api::WriteSession write)> completeOrder;
    std::function<QCoro::Task<ActionResult>(qint64 invoiceId, api::WriteSession write)> resendElectronicInvoice;
    std::function<QCoro::Task<QList<Json>>()> conversionDocTypes;

    static OrderDetailSource standard();
};

class OrderDetailState : public QObject
{
    Q_OBJECT
public:
    explicit OrderDetailState(OrderRecord order, OrderDetailSource source = OrderDetailSource::standard(),
                              QObject *parent = nullptr);

    const OrderRecord &order() const { return m_order; }
    // The electronic-invoice information; nullopt while it is read or when
    // there is none.
    const std::optional<Json> &electronicInvoice() const { return m_electronicInvoice; }

    // Reads the electronic-invoice information again; the answer of an
    // earlier read is dropped.
    QCoro::Task<> loadElectronicInvoice();
    // Shows `info` in place of the server's (the screenshot tool, tests).
    void setElectronicInvoice(const std::optional<Json> &info);

    // The writes below are kept on disk while they may land
    // (WaitingOrderActions): the same action on the order is held until a
    // read after the server's working time shows what it did. The return
    // check is that read for a credit note, the electronic-invoice read for
    // a resend. Each goes out under the sign-in it began with, its record in
    // that session's list, whoever is signed in when its answer comes.
    OrderActionHold actionHold(OrderActionKind kind) const;
    // A refund of the order this workstation sent that may still be booked.
    WaitingRefund refundThatMayLand() const;
    // The check before a return, on the order's invoices; first the refunds
    // that may still be booked (`refundWaits`, the server not asked).
    QCoro::Task<ReturnCheck> checkReturnAllowed();
    // A credit note for the order's first invoice; nothing goes out without
    // one, nor while a refund of the order may still land, nor when it could
    // not be kept on disk first (`notStored`).
    QCoro::Task<CreditMemoOutcome> createCreditMemo();
    // Completes the draft order; {"success": false} for an order without an
    // id, with a "summary" when it was held or not kept on disk first.
    QCoro::Task<ActionResult> completeOrder();
    // Sends the invoice to electronic invoicing again; held as completeOrder.
    QCoro::Task<ActionResult> resendElectronicInvoice(qint64 invoiceId);
    // The document types the order may be converted to.
    QCoro::Task<QList<Json>> conversionDocTypes();

signals:
    void electronicInvoiceChanged();

private:
    // One of the writes: held, kept on disk, sent under the sign-in it began
    // with, and its record kept or dropped by the answer.
    QCoro::Task<ActionResult> sendHeld(OrderActionKind kind,
                                       std::function<QCoro::Task<ActionResult>(api::WriteSession)> send);

    OrderRecord m_order;
    OrderDetailSource m_source;
    std::optional<Json> m_electronicInvoice;
    quint64 m_electronicInvoiceGeneration = 0;
};
