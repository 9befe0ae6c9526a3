/*
 * Follows an order through the order service: an input becomes a request body, the body is posted,
 * and the order is read back as a normalised record that goes to the history writer. Body building
 * and normalisation are checked as plain JSON, while posting, reading back and the cash close run
 * against a fake server whose routes are replaced to produce failures. The history writer is a
 * process-wide hook, so each test gets one that collects into a list, and cleanup removes it. Body
 * building also reads the process-wide POS settings, which a test must set before it builds or
 * posts.
 */
#include "order_fixture.h"
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/order_service.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/history/order_detail_logic.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/report/report_funtions.h"

#include <QtTest>

namespace {

SalesOrderInput salesOrderInput(qint64 customer, qint64 product, qint64 tax)
{
    // One line of 2 at 10.00, which is 20.00 before tax. The list price of 12.5 differs from the
    // price on purpose of comparison: the two fields cannot be swapped unnoticed where bodies are
    // compared.
    SalesOrderInput in;
    in.customerId = customer;
    in.docAction = "CO";
    in.salesRepId = DemoShop::kCashierUserId;
    in.productLines = {Json{{"M_Product_ID", product},
                            {"Quantity", 2},
                            {"Price", 10.0},
                            {"PriceList", 12.5},
                            {"C_Tax_ID", tax},
                            {"Description", "nota"}}};
    return in;
}

Json parsed(const char *text) { return Json::parse(text); }

} // namespace

class TestOrderService : public QObject
{
    Q_OBJECT
    OrderFixture fx;
    // Orders the hooked writer received, in call order; emptied before each test.
    QList<Json> stored;

    void setOrderHistoryWriter(OrderHistoryWriter w) { setOrderHistoryWriterForTests(std::move(w)); }

private slots:
    void init()
    {
        fx.setUp();
        stored.clear();
        // The writer finishes without suspending, so an order is already in the list when the
        // awaited read returns.
        setOrderHistoryWriter([this](const Json &order) -> QCoro::Task<> {
            stored.append(order);
            co_return;
        });
    }
    void cleanup()
    {
        // An empty writer puts the process-wide history store back. Without this the hook would
        // keep a lambda that points at this test object.
        setOrderHistoryWriter({});
        fx.tearDown();
    }

    void bodies_data()
    {
        QTest::addColumn<bool>("posMode");
        QTest::addColumn<bool>("tenders");
        QTest::addColumn<bool>("refund");
        QTest::addColumn<Json>("expected");
        // The terminal's price list is used here although the input names list 7. The input line
        // has no list price, so PriceList repeats the price of 10.0. The discount of 4.84 becomes
        // a charge line with quantity -1 and a positive price, which takes 4.84 off; its TaxAmount
        // is not sent.
        QTest::newRow("point of sale with tender types") << true << true << false << parsed(R"({
            "C_BPartner_ID":{"id":5},"AD_Org_ID":{"id":1000000},"M_Warehouse_ID":{"id":1000000},
            "C_DocTypeTarget_ID":{"id":300},"SalesRep_ID":{"id":1000000},"DeliveryRule":"A","DeliveryViaRule":"P",
            "InvoiceRule":"I","PriorityRule":"5","FreightCostRule":"I","PaymentRule":"M",
            "M_PriceList_ID":{"id":1000000},"IsSOTrx":true,
            "order-line":[
              {"M_Product_ID":{"id":8},"QtyEntered":2,"QtyOrdered":2,"PriceActual":10.0,"PriceList":10.0,
               "PriceEntered":10.0,"C_Tax_ID":{"id":3},"Description":""},
              {"C_Charge_ID":{"id":1000000},"C_Tax_ID":{"id":3},"QtyEntered":-1,"QtyOrdered":-1,
               "PriceActual":4.84,"PriceEntered":4.84,"IsGlobalDiscount":true}],
            "pos-payment":[{"C_POSTenderType_ID":{"id":12},"PayAmt":15.52},
                           {"C_POSTenderType_ID":{"id":14},"PayAmt":1.0,"RoutingNo":"TX"}],
            "doc-action":"CO"})");
        // The input still carries two payments, but without tender types the body has no
        // pos-payment and PaymentRule turns from M to B.
        QTest::newRow("point of sale without tender types") << true << false << false << parsed(R"({
            "C_BPartner_ID":{"id":5},"AD_Org_ID":{"id":1000000},"M_Warehouse_ID":{"id":1000000},
            "C_DocTypeTarget_ID":{"id":300},"SalesRep_ID":{"id":1000000},"DeliveryRule":"A","DeliveryViaRule":"P",
            "InvoiceRule":"I","PriorityRule":"5","FreightCostRule":"I","PaymentRule":"B",
            "M_PriceList_ID":{"id":1000000},"IsSOTrx":true,
            "order-line":[
              {"M_Product_ID":{"id":8},"QtyEntered":2,"QtyOrdered":2,"PriceActual":10.0,"PriceList":10.0,
               "PriceEntered":10.0,"C_Tax_ID":{"id":3},"Description":""},
              {"C_Charge_ID":{"id":1000000},"C_Tax_ID":{"id":3},"QtyEntered":-1,"QtyOrdered":-1,
               "PriceActual":4.84,"PriceEntered":4.84,"IsGlobalDiscount":true}],
            "doc-action":"CO"})");
        // Outside point of sale mode the customer's list 7 wins over the terminal's, and the
        // payment term is added as a bare number rather than a reference object. PaymentRule is P
        // even though the tender payments are sent.
        QTest::newRow("back office, customer list 7") << false << true << false << parsed(R"({
            "C_BPartner_ID":{"id":5},"AD_Org_ID":{"id":1000000},"M_Warehouse_ID":{"id":1000000},
            "C_DocTypeTarget_ID":{"id":300},"SalesRep_ID":{"id":1000000},"DeliveryRule":"A","DeliveryViaRule":"P",
            "InvoiceRule":"I","PriorityRule":"5","FreightCostRule":"I","C_PaymentTerm_ID":44,"PaymentRule":"P",
            "M_PriceList_ID":{"id":7},"IsSOTrx":true,
            "order-line":[
              {"M_Product_ID":{"id":8},"QtyEntered":2,"QtyOrdered":2,"PriceActual":10.0,"PriceList":10.0,
               "PriceEntered":10.0,"C_Tax_ID":{"id":3},"Description":""},
              {"C_Charge_ID":{"id":1000000},"C_Tax_ID":{"id":3},"QtyEntered":-1,"QtyOrdered":-1,
               "PriceActual":4.84,"PriceEntered":4.84,"IsGlobalDiscount":true}],
            "pos-payment":[{"C_POSTenderType_ID":{"id":12},"PayAmt":15.52},
                           {"C_POSTenderType_ID":{"id":14},"PayAmt":1.0,"RoutingNo":"TX"}],
            "doc-action":"CO"})");
        // A return takes its document type from the terminal, as a bare number, and names the
        // order it returns in Ref_Order_ID. Quantities, prices and payments keep the signs they
        // have in a sale.
        QTest::newRow("return with its source") << true << true << true << parsed(R"({
            "C_BPartner_ID":{"id":5},"AD_Org_ID":{"id":1000000},"M_Warehouse_ID":{"id":1000000},
            "C_DocTypeTarget_ID":301,"SalesRep_ID":{"id":1000000},"DeliveryRule":"A","DeliveryViaRule":"P",
            "InvoiceRule":"I","PriorityRule":"5","FreightCostRule":"I","PaymentRule":"M",
            "M_PriceList_ID":{"id":1000000},"IsSOTrx":true,"Ref_Order_ID":{"id":900},
            "order-line":[
              {"M_Product_ID":{"id":8},"QtyEntered":2,"QtyOrdered":2,"PriceActual":10.0,"PriceList":10.0,
               "PriceEntered":10.0,"C_Tax_ID":{"id":3},"Description":""},
              {"C_Charge_ID":{"id":1000000},"C_Tax_ID":{"id":3},"QtyEntered":-1,"QtyOrdered":-1,
               "PriceActual":4.84,"PriceEntered":4.84,"IsGlobalDiscount":true}],
            "pos-payment":[{"C_POSTenderType_ID":{"id":12},"PayAmt":15.52},
                           {"C_POSTenderType_ID":{"id":14},"PayAmt":1.0,"RoutingNo":"TX"}],
            "doc-action":"CO"})");
    }
    void bodies()
    {
        QFETCH(bool, posMode);
        QFETCH(bool, tenders);
        QFETCH(bool, refund);
        QFETCH(Json, expected);
        // salesOrderBody takes just the input and reads the rest from these settings, so they must
        // be in place before it is called.
        POS::isPOSMode = posMode;
        POS::multiplePayments = tenders;
        POS::paymentTermID = 44;
        POS::discountTaxID = 3;
        SalesOrderInput in;
        in.customerId = 5;
        in.docAction = "CO";
        in.salesRepId = DemoShop::kCashierUserId;
        in.isRefund = refund;
        // The refund row leaves the input's document type unset, so the 301 in its body can only
        // come from the terminal's setting.
        if (refund) {
            POS::refundDocTypeID = 301;
            in.sourceOrderId = 900;
        } else {
            in.doctypeId = 300;
        }
        // Given in every row, so the rows show when the customer's list counts and when it is
        // passed over.
        in.bpartnerPriceListId = 7;
        in.productLines = {Json{{"M_Product_ID", 8}, {"Quantity", 2}, {"Price", 10.0}, {"C_Tax_ID", 3}}};
        in.discountLines = {Json{{"Amount", 4.84}, {"C_Tax_ID", 3}, {"TaxAmount", 0.34}}};
        // The first payment has no routing number, and the body must leave the key out for it
        // instead of sending an empty one.
        in.payments = {Json{{"PayAmt", 15.52}, {"C_POSTenderType_ID", 12}},
                       Json{{"PayAmt", 1.0}, {"C_POSTenderType_ID", 14}, {"RoutingNo", "TX"}}};
        // Parsed ordered JSON compares keys in order, and 1.0 apart from 1.
        QCOMPARE(QString::fromStdString(salesOrderBody(in).dump()), QString::fromStdString(expected.dump()));
    }

    void documentTypeAndPriceListFallbacks()
    {
        // With no document type on the terminal or in the input, the body refers to one by name
        // instead of by id.
        POS::docTypeID.reset();
        SalesOrderInput in;
        const Json body = salesOrderBody(in);
        QCOMPARE(body["C_DocTypeTarget_ID"], Json::parse(R"({"identifier":"POS Order"})"));
        QCOMPARE(buildPriceListReference(std::nullopt, false, std::nullopt),
                 Json::parse(R"({"identifier":"Standard"})"));
        // The customer's list comes first, but a true second argument passes it over: 7 and 3 give
        // 3 here and 7 in the last case. Without a customer list the terminal's 3 is used, and
        // with neither the reference falls back to a name.
        QCOMPARE(buildPriceListReference(7, true, 3), Json::parse(R"({"id":3})"));
        QCOMPARE(buildPriceListReference(std::nullopt, false, 3), Json::parse(R"({"id":3})"));
        QCOMPARE(buildPriceListReference(7, false, 3), Json::parse(R"({"id":7})"));
    }

    void postAndReadBack()
    {
        const qint64 product = fx.anyProduct();
        SalesOrderInput in = salesOrderInput(DemoShop::kCashCustomerId, product, fx.taxId("ITBMS 7%"));
        in.doctypeId = fx.docTypeId("Orden POS");
        in.discountLines = {Json{{"Amount", 1.87}}};
        // The line's 20.00 plus 7% tax is 21.40; less the discount of 1.87, which names no tax,
        // 19.53 is left to pay.
        in.payments = {Json{{"PayAmt", 19.53}, {"C_POSTenderType_ID", fx.tenderId("Efectivo")}}};
        const ActionResult result = async::waitFor(postInvoice(nullptr, in));
        QCOMPARE(result["success"], Json(true));
        const qint64 id = result["Record_ID"].get<qint64>();
        const FakeRequest sent = fx.requestsTo("POST", "/api/v1/windows/sales-order").first();
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        // The bytes sent match what salesOrderBody builds for the same input, so the body cases
        // above hold for real requests too.
        QCOMPARE(QString::fromStdString(Json::parse(sent.body.toStdString()).dump()),
                 QString::fromStdString(salesOrderBody(in).dump()));

        const auto record = async::waitFor(fetchOrderById(nullptr, id));
        QVERIFY(record);
        const FakeRequest read = fx.requestsTo("GET", "/api/v1/models/C_Order").first();
        QCOMPARE(read.query("$expand"), kOrderReadExpand);
        QCOMPARE(read.query("$filter"), QStringLiteral("C_Order_ID eq %1").arg(id));
        QStringList keys;
        for (auto it = record->begin(); it != record->end(); ++it)
            keys << QString::fromStdString(it.key());
        // The record keeps its keys in insertion order, so this fixes their order as well as their
        // names; a key added or moved in the normalisation shows up here.
        QCOMPARE(keys,
                 QStringList({"id", "AD_Org_ID", "Created", "DocumentNo", "DateOrdered", "GrandTotal", "TotalLines",
                              "refOrderId", "DocStatus", "bpartner", "doctypetarget", "SalesRep_ID", "C_OrderLine",
                              "C_Invoice", "payments", "hasActiveReturn"}));
        const Json &o = *record;
        QCOMPARE(o["id"], Json(id));
        QCOMPARE(o["AD_Org_ID"], Json(DemoShop::kOrgId));
        QCOMPARE(o["DocStatus"], Json("CO"));
        QCOMPARE(o["bpartner"]["id"], Json(DemoShop::kCashCustomerId));
        QCOMPARE(o["bpartner"]["name"], Json("Consumidor Final"));
        QCOMPARE(o["doctypetarget"]["name"], Json("Orden POS"));
        QCOMPARE(o["doctypetarget"]["subtype"]["id"], Json("WR"));
        QCOMPARE(o["doctypetarget"]["FE_tipoDocumento"], Json("Factura de operación interna"));
        QCOMPARE(o["SalesRep_ID"]["id"], Json(DemoShop::kCashierUserId));
        // The product line comes first and the discount second, as a charge line with quantity -1.
        QCOMPARE(o["C_OrderLine"].size(), size_t(2));
        QCOMPARE(o["C_OrderLine"][0]["M_Product_ID"]["id"], Json(product));
        QCOMPARE(o["C_OrderLine"][1]["C_Charge_ID"]["id"], Json(DemoShop::kDiscountChargeId));
        QCOMPARE(o["C_OrderLine"][1]["QtyOrdered"], Json(-1));
        QCOMPARE(o["payments"].size(), size_t(1));
        QCOMPARE(o["payments"][0]["PayAmt"], Json(19.53));
        // An order without an invoice has an empty list, not null, while a missing source order
        // reads as null.
        QCOMPARE(o["C_Invoice"], Json::array());
        QCOMPARE(o["hasActiveReturn"], Json(false));
        QCOMPARE(o["refOrderId"], Json());
        // Posting and reading back give one write between them, and what is stored equals the
        // record the caller gets.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), o);
    }

    void refusalsAndFailures()
    {
        const qint64 product = fx.anyProduct();
        SalesOrderInput in = salesOrderInput(DemoShop::kCashCustomerId, product, fx.taxId("ITBMS 7%"));
        {
            // Discount lines on a terminal without its discount charge: nothing is sent.
            POS::discountChargeID.reset();
            in.discountLines = {Json{{"Amount", 1.0}}};
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QCOMPARE(r["success"], Json(false));
            QCOMPARE(r["message"], Json(kDiscountNotConfigured.toStdString()));
            QCOMPARE(fx.countTo("POST", "/api/v1/windows/sales-order"), 0);
            QVERIFY(fx.logged(kDiscountNotConfigured, "postInvoice", "ERROR"));
            // Without discount lines the same terminal sends the sale.
            in.discountLines.clear();
            QCOMPARE(async::waitFor(postInvoice(nullptr, in))["success"], Json(true));
        }
        auto &server = fx.fake->server();
        {
            // The order was accepted but the answer has no Record_ID. That still counts as
            // success, so a caller must expect a null id before reading the order back.
            server.route("POST", "/api/v1/windows/sales-order", [](const FakeRequest &) {
                return FakeResponse::json(Json{{"DocumentNo", "1"}}, 201);
            });
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QCOMPARE(r["success"], Json(true));
            QVERIFY(r["Record_ID"].is_null());
        }
        {
            // The cashier gets a fixed message, and the server's own wording goes to the log.
            server.route("POST", "/api/v1/windows/sales-order",
                         [](const FakeRequest &) { return FakeResponse::error(400, "Bad", "precio inválido"); });
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QCOMPARE(r["message"], Json("Error al guardar o actualizar la orden."));
            QVERIFY(fx.logged("Error al procesar la orden: ", "postInvoice", "ERROR"));
            QVERIFY(fx.logged("precio inválido", "postInvoice"));
        }
        {
            server.route("POST", "/api/v1/windows/sales-order",
                         [](const FakeRequest &) { return FakeResponse::dropConnection(); });
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QCOMPARE(r["success"], Json(false));
            const QString message = QString::fromStdString(r["message"].get<std::string>());
            QVERIFY(message.startsWith("Excepción inesperada: "));
            // The cashier reads a short cause; the address and Qt's wording stay in the log.
            QVERIFY2(!message.contains("://") && !message.contains("/api/"), qPrintable(message));
            QCOMPARE(message, QStringLiteral("Excepción inesperada: el servidor no respondió"));
            QVERIFY(fx.logged("Excepción general en postInvoice: ", "postInvoice", "ERROR"));
            QVERIFY(fx.logged("/api/v1/windows/sales-order", "postInvoice"));
        }
        {
            // The status says created, but the body cannot be parsed, so the result carries the
            // message for an unexpected exception and no plain success.
            server.route("POST", "/api/v1/windows/sales-order",
                         [](const FakeRequest &) { return FakeResponse::raw(201, "<html>"); });
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QVERIFY(QString::fromStdString(r["message"].get<std::string>()).startsWith("Excepción inesperada: "));
            // Created all the same: looked up before it is sent again.
            QCOMPARE(r["possiblySent"], Json(true));
        }
        {
            Token::authorization.reset();
            // Earlier blocks have already posted, so the count is compared with its value just
            // before the call. Without a token the post must fail before a request goes out. This
            // block comes last because the token is not restored.
            const int before = fx.countTo("POST", "/api/v1/windows/sales-order");
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            QVERIFY(QString::fromStdString(r["message"].get<std::string>()).startsWith("Excepción inesperada: "));
            QCOMPARE(fx.countTo("POST", "/api/v1/windows/sales-order"), before);
        }
    }

    // The demo server's cash close after two sales in two tenders and a
    // return, all made through the order service: counted apart, each
    // tender's payments summed (the return paid back), totals that add up.
    void closeAfterSalesInTwoTendersAndAReturn()
    {
        const qint64 product = fx.anyProduct();
        const qint64 cash = fx.tenderId("Efectivo"), card = fx.tenderId("Tarjeta");
        // Places one order through postInvoice and returns its id, or 0 when the result has none,
        // so a plain truth check catches a failure. An order given in the last argument makes it a
        // return of that order.
        auto place = [&](qint64 tax, double quantity, QList<Json> payments, std::optional<qint64> returns) {
            SalesOrderInput in = salesOrderInput(DemoShop::kCashCustomerId, product, tax);
            // Replaces the helper's quantity of 2. One piece at 10.00 is 10.70 with 7% tax, or
            // 10.00 exempt, which is what the payments below add up to.
            in.productLines[0]["Quantity"] = quantity;
            in.payments = std::move(payments);
            in.isRefund = returns.has_value();
            in.sourceOrderId = returns;
            const ActionResult r = async::waitFor(postInvoice(nullptr, in));
            return json::integer(r, "Record_ID").value_or(0);
        };
        // 10.70 in cash; 10.00 exempt, 4.00 by card and 6.00 in cash; the
        // first returned, 10.70 back in cash.
        const qint64 first = place(fx.taxId("ITBMS 7%"), 1, {Json{{"C_POSTenderType_ID", cash}, {"PayAmt", 10.7}}}, {});
        QVERIFY(first > 0);
        QVERIFY(place(
            fx.taxId("Exento"), 1,
            {Json{{"C_POSTenderType_ID", card}, {"PayAmt", 4.0}}, Json{{"C_POSTenderType_ID", cash}, {"PayAmt", 6.0}}},
            {}));
        // The return is posted with a positive quantity and payment. The minus signs in the close
        // below come from the server's reckoning, not from the input.
        QVERIFY(place(fx.taxId("ITBMS 7%"), 1, {Json{{"C_POSTenderType_ID", cash}, {"PayAmt", 10.7}}}, first));

        const ActionResult made
            = async::waitFor(postNewCloseCash(nullptr, closeCashNowText(), DemoShop::kCashierUserId, DemoShop::kPosId));
        QVERIFY2(json::boolean(made, "success"), made.dump().c_str());
        const std::optional<CloseCashRecord> close
            = async::waitFor(fetchCloseCash(json::integer(made, "Record_ID").value_or(0), nullptr));
        QVERIFY(close);
        const Json &c = *close;
        // Two sales make 10.70 + 10.00 = 20.70, split into a taxed base of 10.00, tax of 0.70 and
        // 10.00 exempt. The return is kept apart as -10.00 and -0.70, so the grand total is 20.70
        // - 10.70 = 10.00.
        QCOMPARE(c["QtyOrders"], Json(2));
        QCOMPARE(c["QtyReturns"], Json(1));
        QCOMPARE(c["TotalOrdersAmt"], Json(20.7));
        QCOMPARE(c["TaxBaseAmt"], Json(10.0));
        QCOMPARE(c["TaxAmt"], Json(0.7));
        QCOMPARE(c["ExemptAmt"], Json(10.0));
        QCOMPARE(c["TotalReturnsAmt"], Json(-10.7));
        QCOMPARE(c["ReturnTaxBaseAmt"], Json(-10.0));
        QCOMPARE(c["ReturnTaxAmt"], Json(-0.7));
        QCOMPARE(c["GrandTotal"], Json(10.0));
        QMap<qint64, double> byTender;
        double paid = 0;
        for (const Json &p : c["payments"]) {
            // Assigning keeps the last row of a tender, while the running sum takes in each row. A
            // tender split over two nonzero rows would therefore fail the check per tender.
            byTender[json::referenceId(p["C_POSTenderType_ID"]).value_or(0)] = p["PayAmt"].get<double>();
            paid += p["PayAmt"].get<double>();
        }
        // Cash took 10.70 and 6.00 and paid 10.70 back, which leaves 6.00. With 4.00 by card that
        // makes the grand total of 10.00.
        QCOMPARE(byTender.value(cash), 6.0);
        QCOMPARE(byTender.value(card), 4.0);
        QCOMPARE(paid, c["GrandTotal"].get<double>());
    }

    void readBackFailures()
    {
        auto &server = fx.fake->server();
        // An unknown id, an error status, an unreadable body, records of the wrong type and a lost
        // connection all have to end in an empty result rather than an exception, so a caller
        // needs one check.
        QVERIFY(!async::waitFor(fetchOrderById(nullptr, 424242))); // no records
        server.route("GET", "/api/v1/models/C_Order",
                     [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        QVERIFY(!async::waitFor(fetchOrderById(nullptr, 1)));
        server.route("GET", "/api/v1/models/C_Order",
                     [](const FakeRequest &) { return FakeResponse::raw(200, "not json"); });
        QVERIFY(!async::waitFor(fetchOrderById(nullptr, 1)));
        // Valid JSON of the wrong shape: records is text where a list is expected.
        server.route("GET", "/api/v1/models/C_Order", [](const FakeRequest &) {
            return FakeResponse::json(Json{{"records", "x"}});
        });
        QVERIFY(!async::waitFor(fetchOrderById(nullptr, 1)));
        server.route("GET", "/api/v1/models/C_Order",
                     [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        QVERIFY(!async::waitFor(fetchOrderById(nullptr, 1)));
        // None of the failed reads may leave anything in the history.
        QVERIFY(stored.isEmpty());
    }

    void readBackSurvivesTheChecksAndTheStore()
    {
        const qint64 product = fx.anyProduct();
        const ActionResult created = async::waitFor(
            postInvoice(nullptr, salesOrderInput(DemoShop::kCashCustomerId, product, fx.taxId("ITBMS 7%"))));
        const qint64 id = created["Record_ID"].get<qint64>();
        // The active-return check fails: logged, false, still stored and returned.
        fx.fake->server().route("GET", "/api/v1/models/C_DocType",
                                [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        auto record = async::waitFor(fetchOrderById(nullptr, id));
        QVERIFY(record);
        QCOMPARE((*record)["hasActiveReturn"], Json(false));
        QVERIFY(fx.logged(QStringLiteral("No se pudo enriquecer la orden %1 con devoluciones: ").arg(id),
                          "fetchActiveReturnOrderIds", "WARNING"));
        QCOMPARE(stored.size(), 1);
        // A failing local store: the order exists on the server, so the
        // record still comes back (its ticket prints) and the failure is logged.
        setOrderHistoryWriter([](const Json &) -> QCoro::Task<> {
            // The co_return below is not reached, but it makes the lambda a coroutine: the
            // exception then surfaces where the task is awaited, as with a store that fails while
            // writing.
            throw std::runtime_error("disco lleno");
            co_return;
        });
        record = async::waitFor(fetchOrderById(nullptr, id));
        QVERIFY(record);
        QVERIFY(fx.logged("disco lleno", "fetchOrderById", "WARNING"));
    }

    void recordLandsInTheHistoryBox()
    {
        setOrderHistoryWriter({}); // the process-wide history store
        const ActionResult created = async::waitFor(
            postInvoice(nullptr, salesOrderInput(DemoShop::kCashCustomerId, fx.anyProduct(), fx.taxId("ITBMS 7%"))));
        const qint64 id = created["Record_ID"].get<qint64>();
        const auto record = async::waitFor(fetchOrderById(nullptr, id));
        QVERIFY(record);
        auto box = OrderHistoryRepository::instance().box();
        QVERIFY(box);
        const auto value = box->get(record_store::Key(OrderHistoryRepository::orderKey(id)));
        QVERIFY(value);
        // The record survives the conversion to a stored value and back unchanged.
        QCOMPARE(cache::toJson(*value), *record);
        // The client id is part of the key, so orders of two clients with the same id do not
        // overwrite each other.
        QCOMPARE(OrderHistoryRepository::orderKey(id),
                 QStringLiteral("order:client:%1:%2").arg(DemoShop::kClientId).arg(id));
    }

    void normalisation()
    {
        // Mixes the shapes a reference may take: an object with an identifier, an id nested in
        // another id and held as text, and a bare number in text.
        const Json row
            = Json::parse(R"({"id":5,"DocStatus":"CO","C_DocTypeTarget_ID":{"id":9,"identifier":"Devolución"},
            "Ref_Order_ID":{"id":{"id":"3"}},"AD_Org_ID":"11"})");
        const OrderRecord o = normalizeOrder(row);
        QCOMPARE(o["DocStatus"], Json("CO"));
        // The document type has no name of its own here, so its identifier stands in, and the
        // subtype stays null.
        QCOMPARE(o["doctypetarget"]["name"], Json("Devolución"));
        QCOMPARE(o["doctypetarget"]["subtype"], Json());
        QCOMPARE(o["refOrderId"], Json(3));
        QCOMPARE(o["AD_Org_ID"], Json(11));
        // Without a customer in the row the record still has the object with null fields, so
        // readers can index into it without checking first.
        QCOMPARE(o["bpartner"], Json::parse(R"({"id":null,"name":null,"location":null,"taxID":null,"phone":null})"));
        // A status given as a reference is reduced to its id, the same plain text as in the row
        // above.
        QCOMPARE(normalizeOrder(Json::parse(R"({"DocStatus":{"id":"VO","identifier":"Voided"}})"))["DocStatus"],
                 Json("VO"));
    }

    void referenceIds_data()
    {
        QTest::addColumn<Json>("value");
        // A sentinel is needed because the column holds a plain number; no case here yields -999
        // as a real id.
        QTest::addColumn<qint64>("expected"); // -999 for none
        QTest::newRow("12") << Json(12) << qint64(12);
        QTest::newRow("12.9") << Json(12.9) << qint64(12);
        // Fractions are cut towards zero, so -3.5 gives -3, where rounding down would give -4.
        QTest::newRow("-3.5") << Json(-3.5) << qint64(-3);
        QTest::newRow("id text") << Json::parse(R"({"id":"7"})") << qint64(7);
        QTest::newRow("nested") << Json::parse(R"({"id":{"id":3}})") << qint64(3);
        QTest::newRow("abc") << Json("abc") << qint64(-999);
        // Text must be a whole number: "7" is read as an id, but "12.0" is refused even though the
        // number 12.0 would pass.
        QTest::newRow("12.0 text") << Json("12.0") << qint64(-999);
        QTest::newRow("null") << Json() << qint64(-999);
        // Far outside the range of a 64-bit integer, where converting the float would be
        // undefined, so it must be refused before the conversion.
        QTest::newRow("huge float") << Json(1e300) << qint64(-999);
        QTest::newRow("2^64-1") << Json::parse("18446744073709551615") << qint64(-999);
        QTest::newRow("2^64-1 in a reference") << Json::parse(R"({"id":18446744073709551615})") << qint64(-999);
    }
    void referenceIds()
    {
        QFETCH(Json, value);
        QFETCH(qint64, expected);
        QCOMPARE(json::referenceId(value).value_or(-999), expected);
        // The order record reads its references the same way.
        const Json row = Json{{"AD_Org_ID", value}, {"Ref_Order_ID", value}};
        const OrderRecord order = normalizeOrder(row);
        const Json read = expected == -999 ? Json() : Json(expected);
        QCOMPARE(order["AD_Org_ID"], read);
        QCOMPARE(order["refOrderId"], read);
    }

    // An id past the signed range is no id, never -1.
    void idsPastTheSignedRangeAreNotMinusOne()
    {
        // This is 2^64-1, which JSON holds as an unsigned number. Forced into a signed 64-bit
        // integer it would turn into -1 and pass for an id.
        const Json huge = Json::parse("18446744073709551615");
        QVERIFY(!firstInvoiceId(Json{{"C_Invoice", Json::array({Json{{"id", huge}}})}}));
        QVERIFY(!refundOrderId(Json{{"id", huge}}));
        QVERIFY(!electronicInvoiceBlock(Json{{"cInvoiceID", huge}}).invoiceId);
        // As text the number keeps its digits, since no signed conversion is involved.
        QCOMPARE(recordText(huge), QStringLiteral("18446744073709551615"));
        // The same shape with an ordinary id is found, so the empty result above is due to the
        // number and not to the structure around it.
        QCOMPARE(firstInvoiceId(Json{{"C_Invoice", Json::array({Json{{"id", 77}}})}}), std::optional<qint64>(77));
    }
};

QUENFOLD_TEST_MAIN(TestOrderService)
#include "tst_order_service.moc"
