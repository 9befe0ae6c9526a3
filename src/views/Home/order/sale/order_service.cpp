/*
 * Builds a sales order from a sale's input, sends it, and reads orders back as flat records. On
 * the way out, postInvoice refuses a discount that is not configured, has salesOrderBody make the
 * request and hands it to postSalesOrder, which reports whether the order was created, failed or
 * may have reached the server. On the way in, fetchOrderById reads one order, normalizes it, marks
 * an active return and stores it in the local history. The body depends on the process-wide POS
 * and Token values at the moment it is built, not on the input alone.
 */
#include "views/Home/order/sale/order_service.h"

#include "platform/json_read.h"
#include "shared/format/failure_text.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "views/Auth/sign_in.h"
#include "views/Home/order/history/active_return_check.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/order_http.h"

#include <stdexcept>

namespace {

const QString kPostTag = QStringLiteral("postInvoice");

// A null id still gives an object, {"id": null}, so the key stays in the body. The overload below
// does the same for an unset optional.
Json idRef(const Json &id) { return Json{{"id", id}}; }
Json idRef(const std::optional<qint64> &id) { return Json{{"id", id ? Json(*id) : Json()}}; }

// Maps a cart line to an order line: the one quantity fills both quantity fields, and Price fills
// both the actual and the entered price. With Price 8 and PriceList 10 the list price stays 10;
// without a PriceList it becomes 8 too, so no discount shows against the list.
Json productLineEntry(const Json &in)
{
    Json e = Json::object();
    e["M_Product_ID"] = idRef(json::member(in, "M_Product_ID"));
    e["QtyEntered"] = json::member(in, "Quantity");
    e["QtyOrdered"] = json::member(in, "Quantity");
    e["PriceActual"] = json::member(in, "Price");
    const Json list = json::member(in, "PriceList");
    e["PriceList"] = list.is_null() ? json::member(in, "Price") : list;
    e["PriceEntered"] = json::member(in, "Price");
    e["C_Tax_ID"] = idRef(json::member(in, "C_Tax_ID"));
    const Json description = json::member(in, "Description");
    // A line without a description sends an empty text instead of null.
    e["Description"] = description.is_null() ? Json("") : description;
    return e;
}

// Maps a discount to an order line on a charge instead of a product. The quantity is minus one, so
// an Amount of 5 takes 5 off the order and the amount itself stays positive.
Json discountLineEntry(const Json &in)
{
    Json e = Json::object();
    // A return gives back the order's discount under the charge it was booked with.
    const Json charge = json::member(in, "C_Charge_ID");
    e["C_Charge_ID"] = charge.is_null() ? idRef(POS::discountChargeID) : idRef(charge);
    e["C_Tax_ID"] = idRef(POS::discountTaxID);
    e["QtyEntered"] = -1;
    e["QtyOrdered"] = -1;
    e["PriceActual"] = json::member(in, "Amount");
    e["PriceEntered"] = json::member(in, "Amount");
    e["IsGlobalDiscount"] = true;
    return e;
}

Json paymentEntry(const Json &in)
{
    Json e = Json::object();
    e["C_POSTenderType_ID"] = idRef(json::member(in, "C_POSTenderType_ID"));
    e["PayAmt"] = json::member(in, "PayAmt");
    const Json routing = json::member(in, "RoutingNo");
    // The routing number is left out when there is none, while the other two fields are written
    // even if null.
    if (!routing.is_null())
        e["RoutingNo"] = routing;
    return e;
}

OrderHistoryWriter &historyWriter()
{
    // One writer for the whole process, made on first use and shared by
    // setOrderHistoryWriterForTests and writeHistory.
    static OrderHistoryWriter writer;
    return writer;
}

// Stores the order through the replacement writer if one is set, otherwise in the local
// repository. The order is held by reference across the wait, so the caller must keep it alive
// until this finishes.
QCoro::Task<> writeHistory(const Json &order)
{
    if (historyWriter())
        co_await historyWriter()(order);
    else
        co_await OrderHistoryRepository::instance().upsertOrder(order);
}

} // namespace

// Setting an empty writer brings the repository back.
void setOrderHistoryWriterForTests(OrderHistoryWriter writer) { historyWriter() = std::move(writer); }

// Chooses the price list. In point-of-sale mode the terminal's list is used and the customer's is
// ignored; otherwise the customer's comes first and the terminal's is the fallback. With customer
// list 7 and terminal list 3, the result is 3 in point-of-sale mode and 7 outside it. With no id
// to use, the list is named "Standard".
Json buildPriceListReference(std::optional<qint64> bpartnerPriceListId, bool isPOSMode,
                             std::optional<qint64> posPriceListId)
{
    const std::optional<qint64> id
        = isPOSMode ? posPriceListId : (bpartnerPriceListId ? bpartnerPriceListId : posPriceListId);
    if (!id)
        return Json{{"identifier", "Standard"}};
    return Json{{"id", *id}};
}

// Builds the whole request from the input and the current session. The same input can give another
// body after the terminal or organization changes, so a body that must stay the same has to be
// kept, not rebuilt.
Json salesOrderBody(const SalesOrderInput &input)
{
    Json body = Json::object();
    body["C_BPartner_ID"] = Json{{"id", input.customerId}};
    body["AD_Org_ID"] = idRef(Token::organizationId);
    body["M_Warehouse_ID"] = idRef(Token::warehouseId);
    // The first match wins: the document type given with the input, the refund type for a refund,
    // the terminal's type, then the name "POS Order". A refund with no refund type configured
    // sends null and does not fall through to the terminal's type.
    if (input.doctypeId)
        body["C_DocTypeTarget_ID"] = Json{{"id", *input.doctypeId}};
    else if (input.isRefund)
        body["C_DocTypeTarget_ID"] = json::intOrNull(POS::refundDocTypeID);
    else if (POS::docTypeID)
        body["C_DocTypeTarget_ID"] = *POS::docTypeID;
    else
        body["C_DocTypeTarget_ID"] = Json{{"identifier", "POS Order"}};
    body["SalesRep_ID"] = Json{{"id", input.salesRepId}};
    body["DeliveryRule"] = "A";
    body["DeliveryViaRule"] = "P";
    body["InvoiceRule"] = "I";
    body["PriorityRule"] = "5";
    body["FreightCostRule"] = "I";
    if (!POS::isPOSMode)
        body["C_PaymentTerm_ID"] = json::intOrNull(POS::paymentTermID);
    // Outside point-of-sale mode the rule is "P" whatever multiplePayments says.
    body["PaymentRule"] = POS::isPOSMode ? (POS::multiplePayments ? "M" : "B") : "P";
    body["M_PriceList_ID"] = buildPriceListReference(input.bpartnerPriceListId, POS::isPOSMode, POS::priceListID);
    body["IsSOTrx"] = true;
    // The source order is linked only for a refund; on an ordinary sale a given sourceOrderId is
    // ignored.
    if (input.isRefund && input.sourceOrderId)
        body["Ref_Order_ID"] = Json{{"id", *input.sourceOrderId}};
    Json lines = Json::array();
    // Product lines go first and discount lines after them, in one array.
    for (const Json &line : input.productLines)
        lines.push_back(productLineEntry(line));
    for (const Json &line : input.discountLines)
        lines.push_back(discountLineEntry(line));
    body["order-line"] = std::move(lines);
    // Without multiplePayments the input's payments are left out of the body.
    if (POS::multiplePayments) {
        Json payments = Json::array();
        for (const Json &payment : input.payments)
            payments.push_back(paymentEntry(payment));
        body["pos-payment"] = std::move(payments);
    }
    body["doc-action"] = input.docAction.toStdString();
    return body;
}

namespace {

Json jsonArrayOf(const QList<Json> &list)
{
    // Started as an array so that an empty list is written as [] and not as null, which
    // jsonListFrom would refuse.
    Json out = Json::array();
    for (const Json &item : list)
        out.push_back(item);
    return out;
}

// Tells an empty array, which gives an empty list, from a value that is no array, which gives
// nothing.
std::optional<QList<Json>> jsonListFrom(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<Json> out;
    for (const Json &item : value)
        out.append(item);
    return out;
}

std::optional<qint64> optionalId(const Json &object, const char *key)
{
    return json::integer(json::member(object, key));
}

} // namespace

// Writes the input as JSON that salesOrderInputFrom can read back. The keys must match in both
// functions, and a new field of the input has to be added to both or it is lost on the way. Unset
// ids are written as null.
Json salesOrderInputJson(const SalesOrderInput &input)
{
    Json out = Json::object();
    out["customerId"] = input.customerId;
    out["discountLines"] = jsonArrayOf(input.discountLines);
    out["docAction"] = input.docAction.toStdString();
    out["doctypeId"] = json::intOrNull(input.doctypeId);
    out["productLines"] = jsonArrayOf(input.productLines);
    out["isRefund"] = input.isRefund;
    out["payments"] = jsonArrayOf(input.payments);
    out["bpartnerPriceListId"] = json::intOrNull(input.bpartnerPriceListId);
    out["salesRepId"] = input.salesRepId;
    out["sourceOrderId"] = json::intOrNull(input.sourceOrderId);
    return out;
}

// Reads back what salesOrderInputJson wrote. The customer, the seller, the three lists and the
// document action are required, and one missing or of the wrong kind rejects the whole input, so
// no half-read order comes out. The document type, price list and source order may be absent.
std::optional<SalesOrderInput> salesOrderInputFrom(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<qint64> customer = optionalId(value, "customerId");
    const std::optional<qint64> salesRep = optionalId(value, "salesRepId");
    const std::optional<QList<Json>> discounts = jsonListFrom(json::member(value, "discountLines"));
    const std::optional<QList<Json>> products = jsonListFrom(json::member(value, "productLines"));
    const std::optional<QList<Json>> payments = jsonListFrom(json::member(value, "payments"));
    const Json action = json::member(value, "docAction");
    if (!customer || !salesRep || !discounts || !products || !payments || !action.is_string())
        return std::nullopt;
    SalesOrderInput input;
    input.customerId = *customer;
    input.discountLines = *discounts;
    // The is_string test above keeps this get from throwing.
    input.docAction = QString::fromStdString(action.get<std::string>());
    input.doctypeId = optionalId(value, "doctypeId");
    input.productLines = *products;
    input.isRefund = json::boolean(value, "isRefund");
    input.payments = *payments;
    input.bpartnerPriceListId = optionalId(value, "bpartnerPriceListId");
    input.salesRepId = *salesRep;
    input.sourceOrderId = optionalId(value, "sourceOrderId");
    return input;
}

// Gives the reason an order must not be sent, or an empty text when it may go. Only orders with
// discount lines are tested: they need the charge, the tax and the tax rate all configured, even
// when a line brings its own charge.
QString orderRefusedBeforeSending(const SalesOrderInput &input)
{
    if (!input.discountLines.isEmpty() && !(POS::discountChargeID && POS::discountTaxID && POS::discountTaxRate))
        return kDiscountNotConfigured;
    return QString();
}

// Checks, builds and sends in one call. A refusal returns before anything goes out, so its result
// never carries possiblySent.
QCoro::Task<ActionResult> postInvoice(ScreenContext context, SalesOrderInput input)
{
    const QString refusal = orderRefusedBeforeSending(input);
    if (!refusal.isEmpty()) {
        CurrentLogMessage::add(refusal, kPostTag, QStringLiteral("ERROR"));
        const ActionResult result{{"success", false}, {"message", refusal.toStdString()}};
        co_return result;
    }
    Json body = salesOrderBody(input);
    const ActionResult result = co_await postSalesOrder(std::move(context), std::move(body));
    co_return result;
}

// Sends a finished body and reports the outcome. Success brings Record_ID; failure brings a
// message, plus possiblySent when the order may exist on the server and booked when the server
// answered with a success status. Both flags are added only when true, so a missing one means
// false.
QCoro::Task<ActionResult> postSalesOrder(ScreenContext context, Json body)
{
    QString failure;
    // Declared outside the try because the result after the handlers is built from them.
    bool possiblySent = false;
    bool booked = false;
    try {
        co_await usuarioAuth(context);
        // Thrown before the order is sent, so the result carries neither flag.
        if (!EndPoints::baseURL)
            throw std::runtime_error("sin URL del servidor");
        const QUrl url = query::strictUrl(*EndPoints::baseURL + QStringLiteral("/api/v1/windows/sales-order"));
        const QByteArray method = QByteArrayLiteral("POST");
        const QByteArray contentType = orderhttp::kJson;
        const QByteArray bytes = json::dump(body);
        // Sent at most once (a lost answer must not become a second order);
        // an ended token is renewed and the order sent once more, as a 401
        // created nothing.
        const HttpResponse r = co_await api::authorizedSend(method, url, contentType, bytes);
        const api::WriteVerdict verdict = api::writeVerdict(r);
        if (verdict == api::WriteVerdict::Done) {
            const Json answer = json::parse(r.body);
            ServerClock::learnFromWrite(url, r, json::text(answer, "Created"));
            // Without an id in the answer the order still counts as created, and Record_ID is
            // null.
            const auto id = answer.find("id");
            Json recordId;
            if (id != answer.end()) {
                recordId = *id;
            }
            const ActionResult result{{"success", true}, {"Record_ID", recordId}};
            co_return result;
        }
        if (verdict == api::WriteVerdict::PossiblyDone) {
            // The server booked the order, or a proxy answered for it while
            // the server may still be working: looked up, never sent again blind.
            possiblySent = true;
            // A success status with an unusable answer means the order is booked but its id is
            // unknown. A 200 judged possibly done sets both flags; a 504 judged the same way sets
            // possiblySent alone.
            booked = r.status >= 200 && r.status < 300;
            // The catch-all below takes this and leaves both flags as set, so they reach the final
            // result.
            if (booked)
                throw std::runtime_error("la respuesta no es un objeto JSON");
        }
        CurrentLogMessage::add(QStringLiteral("Error al procesar la orden: ") + r.utf8(), kPostTag,
                               QStringLiteral("ERROR"));
        ActionResult result{{"success", false}, {"message", "Error al guardar o actualizar la orden."}};
        if (possiblySent)
            result["possiblySent"] = true;
        co_return result;
    } catch (const HttpNoAnswerError &e) {
        // The request may have arrived although no answer came back, so the order counts as
        // possibly sent.
        failure = QString::fromUtf8(e.what());
        possiblySent = true;
    } catch (const HttpTimeoutError &e) {
        failure = QString::fromUtf8(e.what());
        // A timeout before the request went out leaves nothing on the server; only one after it
        // makes the order possibly sent.
        possiblySent = e.requestSent();
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    // The log keeps the full failure, while the caller's message gets the shortened one.
    CurrentLogMessage::add(QStringLiteral("Excepción general en postInvoice: ") + failure, kPostTag,
                           QStringLiteral("ERROR"));
    ActionResult result{{"success", false},
                        {"message", (QStringLiteral("Excepción inesperada: ") + shortFailure(failure)).toStdString()}};
    if (possiblySent)
        result["possiblySent"] = true;
    if (booked)
        result["booked"] = true;
    co_return result;
}

// The related records to read along with an order. normalizeOrder takes the partner, the billing
// location and user, the document type, the lines, invoices and payments from them, so a name
// dropped here empties its part of the record. Lines come in order of creation.
const QString kOrderReadExpand = QStringLiteral(
    "C_OrderLine($orderby=Created;$expand=C_Tax_ID,M_Product_ID,C_Charge_ID),Bill_Location_ID,C_BPartner_ID,"
    "Bill_User_ID,C_POSPayment,C_DocTypeTarget_ID,Ref_Order_ID,"
    "C_Invoice($select=C_Invoice_ID,RelatedInvoice_ID,DocStatus,C_DocType_ID)");

// Turns a server row into the record shape that the history stores and fetchOrderById returns.
// References such as the organization are cut down to their id, and a list that is missing or no
// array becomes an empty one, so readers can loop over it without a test.
OrderRecord normalizeOrder(const Json &row)
{
    auto field = [](const Json &object, const char *key) { return json::member(object, key); };
    auto refOrNull = [](const Json &value) {
        const auto id = json::referenceId(value);
        return id ? Json(*id) : Json();
    };
    auto listOr = [](const Json &value) { return value.is_array() ? value : Json::array(); };

    const Json partner = field(row, "C_BPartner_ID");
    const Json billLocation = field(row, "Bill_Location_ID");
    const Json billUser = field(row, "Bill_User_ID");
    const Json doctype = field(row, "C_DocTypeTarget_ID");
    const Json salesRep = field(row, "SalesRep_ID");
    const Json status = field(row, "DocStatus");

    Json name = field(doctype, "Name");
    // The identifier stands in when the document type comes without its Name.
    if (name.is_null())
        name = field(doctype, "identifier");

    OrderRecord o = Json::object();
    o["id"] = field(row, "id");
    o["AD_Org_ID"] = refOrNull(field(row, "AD_Org_ID"));
    o["Created"] = field(row, "Created");
    o["DocumentNo"] = field(row, "DocumentNo");
    o["DateOrdered"] = field(row, "DateOrdered");
    o["GrandTotal"] = field(row, "GrandTotal");
    o["TotalLines"] = field(row, "TotalLines");
    o["refOrderId"] = refOrNull(field(row, "Ref_Order_ID"));
    // The status may come as an object or as a plain value: {"id": "CO"} and "CO" both give "CO".
    o["DocStatus"] = status.is_object() ? field(status, "id") : status;
    o["bpartner"] = Json{{"id", field(partner, "id")},
                         {"name", field(partner, "Name")},
                         {"location", field(field(billLocation, "C_Location_ID"), "identifier")},
                         {"taxID", field(partner, "TaxID")},
                         {"phone", field(billUser, "Phone")}};
    o["doctypetarget"] = Json{{"id", field(doctype, "id")},
                              {"FE_tipoDocumento", field(field(doctype, "FE_tipoDocumento"), "identifier")},
                              {"name", name},
                              {"subtype", field(doctype, "DocSubTypeSO")}};
    o["SalesRep_ID"] = Json{{"id", field(salesRep, "id")}, {"name", field(salesRep, "identifier")}};
    o["C_OrderLine"] = listOr(field(row, "C_OrderLine"));
    o["C_Invoice"] = listOr(field(row, "C_Invoice"));
    o["payments"] = listOr(field(row, "C_POSPayment"));
    // Only a starting value: the row does not tell, and fetchOrderById asks separately.
    o["hasActiveReturn"] = false;
    return o;
}

// Reads one order with its related records. A failed read, an unusable answer or an order that is
// not found prints a line and gives nothing; a failed return check or history write is only
// logged, and the order is still returned.
QCoro::Task<std::optional<OrderRecord>> fetchOrderById(ScreenContext context, qint64 orderId)
{
    Q_UNUSED(context);
    QString failure;
    try {
        const QUrl url = orderhttp::model(QStringLiteral("C_Order"))
                             .filter(QStringLiteral("C_Order_ID eq ") + QString::number(orderId))
                             .expand(kOrderReadExpand)
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
        if (r.status != 200) {
            orderhttp::printLine(tx(QStringLiteral("fetchOrderError")) + QLatin1Char(' ') + r.utf8());
            co_return std::nullopt;
        }
        const Json page = orderhttp::decode(r);
        if (!page.is_object())
            throw std::runtime_error("la respuesta no es un objeto JSON");
        const auto records = page.find("records");
        // An empty list means no such order; it is thrown as an error and ends in the outer
        // handler like a network failure.
        if (records == page.end() || !records->is_array() || records->empty() || !records->front().is_object())
            throw std::runtime_error("la respuesta no trae registros");
        OrderRecord record = normalizeOrder(records->front());

        try {
            // Asked before the history write so that the stored record carries the answer.
            record["hasActiveReturn"] = co_await hasActiveReturnForOrder(orderId, record["C_Invoice"]);
        } catch (...) {
            CurrentLogMessage::add(QStringLiteral("No se pudo enriquecer la orden %1 con devoluciones: ").arg(orderId)
                                       + orderhttp::errorText(std::current_exception()),
                                   QStringLiteral("fetchActiveReturnOrderIds"), QStringLiteral("WARNING"));
            // An unknown answer is kept as false, so false here does not prove that the order has
            // no active return.
            record["hasActiveReturn"] = false;
        }

        // The order exists on the server: a local store failure must not
        // keep its ticket from printing.
        try {
            co_await writeHistory(record);
        } catch (...) {
            CurrentLogMessage::add(QStringLiteral("No se pudo guardar la orden %1 en el historial local: ").arg(orderId)
                                       + orderhttp::errorText(std::current_exception()),
                                   QStringLiteral("fetchOrderById"), QStringLiteral("WARNING"));
        }
        co_return record;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    orderhttp::printLine(tx(QStringLiteral("fetchOrderNetworkError")) + QLatin1Char(' ') + failure);
    co_return std::nullopt;
}
