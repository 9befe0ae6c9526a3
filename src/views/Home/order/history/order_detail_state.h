#pragma once
// What the order detail screen holds and asks the server, apart from its
// widgets: the order, its electronic-invoice information, and the server
// calls behind the actions (the return check, the credit note, completing,
// the conversion types and sending the invoice again).
#include "API/action_result.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/history/order_list_state.h"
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
    std::function<QCoro::Task<CreditMemoOutcome>(qint64 invoiceId)> createCreditMemo;
    std::function<QCoro::Task<ActionResult>(qint64 orderId)> completeOrder;
    std::function<QCoro::Task<ActionResult>(qint64 invoiceId)> resendElectronicInvoice;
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

    // The check before a return, on the order's invoices.
    QCoro::Task<ReturnCheck> checkReturnAllowed();
    // A credit note for the order's first invoice; nothing goes out without one.
    QCoro::Task<CreditMemoOutcome> createCreditMemo();
    // Completes the draft order; {"success": false} for an order without an id.
    QCoro::Task<ActionResult> completeOrder();
    // Sends the invoice to electronic invoicing again.
    QCoro::Task<ActionResult> resendElectronicInvoice(qint64 invoiceId);
    // The document types the order may be converted to.
    QCoro::Task<QList<Json>> conversionDocTypes();

signals:
    void electronicInvoiceChanged();

private:
    OrderRecord m_order;
    OrderDetailSource m_source;
    std::optional<Json> m_electronicInvoice;
    quint64 m_electronicInvoiceGeneration = 0;
};
