#pragma once
// The order service of the sale screen: one request creates the sales order
// with its lines, discount lines, payments and document action; the created
// order is read back, marked when it already has an active return, and put
// at the top of the order history.
#include "API/action_result.h"
#include "shared/session_ui.h"
#include "views/Home/order/order_record.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

// What the sale screen hands to postInvoice.
struct SalesOrderInput
{
    qint64 customerId = 0;
    // {"Amount", "C_Charge_ID"?} per discount; becomes a line of quantity -1
    // under that charge (a returned order's), else the terminal's.
    QList<Json> discountLines;
    QString docAction;
    std::optional<qint64> doctypeId;
    // {"M_Product_ID", "Quantity", "Price", "PriceList"?, "C_Tax_ID", "Description"?}
    QList<Json> productLines;
    bool isRefund = false;
    // {"C_POSTenderType_ID", "PayAmt", "RoutingNo"?}
    QList<Json> payments;
    std::optional<qint64> bpartnerPriceListId;
    qint64 salesRepId = 0;
    std::optional<qint64> sourceOrderId;
};

inline const QString kDiscountNotConfigured
    = QStringLiteral("No se puede procesar la orden: el POS no tiene configurado el charge o impuesto de descuento.");

// The input as it is kept with a sale whose answer was lost, and back;
// nothing for a value that is not such an input.
Json salesOrderInputJson(const SalesOrderInput &input);
std::optional<SalesOrderInput> salesOrderInputFrom(const Json &value);

// Creates the order once; never raises, never retries. A failure whose
// answer was not the server's own readable one (none at all, a time-out
// after the request went out, a gateway's page, a 2xx whose body cannot be
// read) may have created the order: it carries "possiblySent": true, and
// "booked": true when it was a 2xx. Only the server's JSON error (or the
// bare 401 of an ended token) means that nothing was saved.
QCoro::Task<ActionResult> postInvoice(ScreenContext context, SalesOrderInput input);

// postInvoice's refusal before anything is sent: discount lines on a terminal
// without its discount charge, tax or rate. Empty when the order may go out.
QString orderRefusedBeforeSending(const SalesOrderInput &input);
// postInvoice's send of a body already built (salesOrderBody), with the same
// answers: the sale's stored request goes out as it was stored.
QCoro::Task<ActionResult> postSalesOrder(ScreenContext context, Json body);

// The request body, keys in the order the server is sent them.
Json salesOrderBody(const SalesOrderInput &input);

// {"id": n} of the price list in force, or {"identifier": "Standard"}.
Json buildPriceListReference(std::optional<qint64> bpartnerPriceListId, bool isPOSMode,
                             std::optional<qint64> posPriceListId);

// The created order read back as an OrderRecord, stored in the history;
// nothing when the read fails. Never raises.
QCoro::Task<std::optional<OrderRecord>> fetchOrderById(ScreenContext context, qint64 orderId);

// The "$expand" of the read-back.
extern const QString kOrderReadExpand;

// One server order row (with the read-back's expansions) as an OrderRecord,
// "hasActiveReturn" false.
OrderRecord normalizeOrder(const Json &row);

// Where the read-back stores the record; the history store by default.
using OrderHistoryWriter = std::function<QCoro::Task<>(const Json &order)>;
void setOrderHistoryWriterForTests(OrderHistoryWriter writer);
