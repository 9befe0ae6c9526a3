// A sale started from an existing order: how its lines and payments are
// copied, and against the fake server that the order's customer wins over
// the cash customer.
#include "completion_fixture.h"
#include "support/test_environment.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "platform/preferences.h"
#include "views/Home/order/sale/sale_prefill.h"
#include "views/Home/product/product_repository.h"

#include <QtTest>

using namespace completionfx;

// Covers the copying at two levels: the pure functions that turn one order line or one amount into
// cart values, and a whole screen opened with a source order on the fake server. The fixture is a
// member shared by all the tests, so init and cleanup rebuild it around each one and no order is
// left for the next.
class TestSalePrefill : public QObject
{
    Q_OBJECT
    OrderFixture fx;

    // Picks the first business partner that is not the cash customer, so that a test can tell the
    // order's customer from the default one. A row without IsCustomer counts as a customer.
    // Returns 0 when there is none, which the caller has to check.
    qint64 otherCustomer() const
    {
        for (const Json &row : fx.fake->records("C_BPartner"))
            if (row["id"].get<qint64>() != DemoShop::kCashCustomerId
                && row.value("IsCustomer", Json(true)) == Json(true))
                return row["id"].get<qint64>();
        return 0;
    }

private slots:
    void init() { fx.setUpWithEmptyCaches(); }
    void cleanup() { fx.tearDown(); }

    void linesFromSourceLines_data()
    {
        QTest::addColumn<Json>("source");
        QTest::addColumn<Json>("expected"); // the keys checked; null: no line
        const Json tax{{"id", 3}};
        // The quantity is cut, not rounded: 1.5 becomes 1. The name is what follows the first
        // underscore of the identifier, with the other underscores turned into spaces, so
        // 1001_Coca_Cola gives Coca Cola. A missing list price becomes 0.0.
        QTest::newRow("quantity cut") << Json{{"M_Product_ID", {{"id", 10}, {"identifier", "1001_Coca_Cola"}}},
                                              {"QtyOrdered", 1.5},
                                              {"PriceActual", 2.5},
                                              {"C_Tax_ID", {{"id", 4}}}}
                                      << Json{{"id", 10},     {"quantity", 1}, {"name", "Coca Cola"},
                                              {"price", 2.5}, {"C_Tax_ID", 4}, {"PriceList", 0.0}};
        // A line with a charge and no product gives no cart line; the null expected value stands
        // for that.
        QTest::newRow("discount line") << Json{{"C_Charge_ID", {{"id", 1}}}, {"QtyOrdered", -1}, {"PriceActual", 3}}
                                       << Json();
        // Without an underscore nothing can be split off, so the name is empty rather than the
        // identifier. QtyEntered stands in for the missing QtyOrdered, and the line without a tax
        // takes the selected one, id 3.
        QTest::newRow("identifier without _")
            << Json{{"M_Product_ID", {{"id", 11}, {"identifier", "Agua"}}}, {"QtyEntered", 2}}
            << Json{{"id", 11}, {"quantity", 2}, {"name", ""}, {"C_Tax_ID", 3}};
        // With no product reference the row's own id is used, the quantity falls back to 1 and the
        // name to Producto. Numbers sent as text are read, so "4.25" gives 4.25, while the
        // unreadable "x" gives 0.0.
        QTest::newRow("no product") << Json{{"id", 99}, {"Price", "4.25"}, {"PriceList", "x"}, {"Discount", "10"}}
                                    << Json{{"id", 99},      {"quantity", 1},    {"name", "Producto"},
                                            {"price", 4.25}, {"PriceList", 0.0}, {"Discount", 10.0}};
        // The product's own Name and Value fill the name and the sku when the reference carries
        // them.
        QTest::newRow("expanded product")
            << Json{{"M_Product_ID", {{"id", 12}, {"Name", "Arroz 1kg"}, {"Value", "A1"}}}, {"QtyOrdered", 3}}
            << Json{{"id", 12}, {"name", "Arroz 1kg"}, {"sku", "A1"}, {"quantity", 3}};
    }
    void linesFromSourceLines()
    {
        QFETCH(Json, source);
        QFETCH(Json, expected);
        // The tax passed as the selected one; the rows that expect C_Tax_ID 3 get it from here.
        const std::optional<TaxRecord> selected = Json{{"id", 3}, {"name", "ITBMS 7%"}};
        const auto line = prefilledCartLine(source, selected);
        if (expected.is_null()) {
            QVERIFY(!line);
            return;
        }
        QVERIFY(line);
        // Only the listed keys are compared, so the line may hold more; a failure prints the key
        // with the value found.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2((*line)[it.key()] == *it,
                     qPrintable(QString::fromStdString(it.key() + ": " + (*line)[it.key()].dump())));
        // A copied line must not look like one whose catalog price is being followed: a
        // priceSyncState of "changed", for example, makes the sale's form invalid.
        QVERIFY(!line->contains("priceSyncState") && !line->contains("catalogPriceAtAdd"));
    }

    // The text is the shortest form of the number, without padding to cents: 30.0 gives 30 and
    // 12.5 stays 12.5.
    void amountTexts()
    {
        QCOMPARE(prefilledAmountText(Json(30)), QStringLiteral("30"));
        QCOMPARE(prefilledAmountText(Json(30.0)), QStringLiteral("30"));
        QCOMPARE(prefilledAmountText(Json(12.5)), QStringLiteral("12.5"));
    }

    // The return screen takes the order's customer, one line of 2 (the
    // discount line is no product: the return carries it apart) and the
    // amounts of the tenders it has fields for. Held before the order's read
    // answered (a line typed meanwhile), the screen's next sale is a plain
    // return: the order's answer puts nothing on it.
    void returnScreenIsFilledFromTheOrder_data()
    {
        QTest::addColumn<bool>("heldFirst");
        QTest::newRow("as opened") << false;
        QTest::newRow("held before the order's read answered") << true;
    }
    void returnScreenIsFilledFromTheOrder()
    {
        QFETCH(bool, heldFirst);
        const qint64 customer = otherCustomer();
        // A 0 here means that the demo data has only the cash customer, and the test could not
        // tell the two apart.
        QVERIFY(customer);
        const qint64 product = fx.anyProduct();
        const qint64 order = fx.fake->insert("C_Order",
                                             {{"DocumentNo", "7001"},
                                              {"C_BPartner_ID", customer},
                                              {"DocStatus", "CO"},
                                              {"IsSOTrx", true},
                                              {"AD_Client_ID", DemoShop::kClientId}});
        // Exempt from tax, so the expected total is plainly 2 x 5.00 = 10.00.
        fx.fake->insert("C_OrderLine",
                        {{"C_Order_ID", order},
                         {"M_Product_ID", product},
                         {"QtyOrdered", 2},
                         {"QtyEntered", 2},
                         {"PriceActual", 5.0},
                         {"PriceList", 5.0},
                         {"C_Tax_ID", fx.taxId("Exento")},
                         {"Line", 10}});
        fx.fake->insert("C_OrderLine",
                        {{"C_Order_ID", order},
                         {"C_Charge_ID", DemoShop::kDiscountChargeId},
                         {"QtyOrdered", -1},
                         {"PriceActual", 1.0},
                         {"Line", 20}});
        fx.fake->insert("C_POSPayment",
                        {{"C_Order_ID", order}, {"C_POSTenderType_ID", fx.tenderId("Efectivo")}, {"PayAmt", 30}});
        fx.fake->insert("C_POSPayment",
                        {{"C_Order_ID", order}, {"C_POSTenderType_ID", fx.tenderId("Tarjeta")}, {"PayAmt", 12.5}});
        // A payment without a tender type has no field to go to; the filling has to get past it.
        fx.fake->insert("C_POSPayment", {{"C_Order_ID", order}, {"PayAmt", 7}});

        const QString ordersPath = QStringLiteral("/api/v1/models/C_Order");
        if (heldFirst) {
            // Clears the stored tickets, so that the single ticket counted at the end is the one
            // held by this test.
            Preferences::instance().remove(HeldTicketStore::_key());
            // Has to come before the screen opens, or the order's read could be answered before
            // the sale is held.
            fx.fake->server().holdAnswers("GET", ordersPath);
        }
        SaleScreen sale;
        OrderNewPageArgs args;
        args.isRefund = true;
        args.sourceOrderId = order;
        args.doctypeID = fx.docTypeId("Devolución POS");
        sale.open(args);
        OrderNewPageState *s = sale.state;
        if (heldFirst) {
            // Waits until a read of the order has reached the server, so that the sale is held
            // with that read truly under way.
            QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() >= 1; }));
            s->setLines({productLine(product, "Typed", 5.0, 1, fx.taxId("Exento"))});
            QVERIFY(async::waitFor(s->_putOnHold()));
            // Holding cuts the screen's link to the order; a late answer then has no sale to fill.
            QCOMPARE(s->sourceOrderId(), std::optional<qint64>());
            // Holding back is switched off before the queue is emptied; otherwise requests made
            // meanwhile would be kept waiting too.
            fx.fake->server().holdNothing();
            while (fx.fake->server().releaseOldestAnswer()) {}
            // The cash customer's arrival shows that the next sale has begun. Only then do the
            // checks below say something about that sale.
            QVERIFY(waitUntil([s] { return s->customerId() == DemoShop::kCashCustomerId; }));
            QTest::qWait(300); // the order's answer must put nothing on the next sale
            QVERIFY(s->invoiceLines().isEmpty());
            QCOMPARE(s->customerId(), std::optional<qint64>(DemoShop::kCashCustomerId));
            QCOMPARE(s->paymentText(fx.tenderId("Efectivo")), QString());
            QVERIFY(!s->carriesOrderDiscount());
            const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
            QCOMPARE(held.size(), 1);
            // The link to the returned order lives on in the ticket, although the screen has
            // dropped it.
            QVERIFY(held.first().isRefundOf(order));
            return;
        }
        // Waits for the customer and the lines together, since one may be there before the other.
        QVERIFY(waitUntil([s, customer] { return s->customerId() == customer && !s->invoiceLines().isEmpty(); }));
        QTest::qWait(300); // the cash customer must not arrive later
        QCOMPARE(s->customerId(), std::optional<qint64>(customer));
        // The order has two lines, but the charge gives none in the cart.
        QCOMPARE(s->invoiceLines().size(), 1);
        QCOMPARE(s->invoiceLines()[0]["quantity"], Json(2));
        QCOMPARE(s->paymentText(fx.tenderId("Efectivo")), QStringLiteral("30"));
        QCOMPARE(s->paymentText(fx.tenderId("Tarjeta")), QStringLiteral("12.5"));
        // Still 10.00: the order's discount of 1.00 is not taken off the cart's total.
        QCOMPARE(s->total(), 10.0);
    }

    // Without tender types the payments are ignored; an order with only
    // discount lines leaves the cart as it was.
    void paymentsIgnoredWithoutTenderTypes()
    {
        // Set before the screen opens, so that the sale starts without payment fields.
        POS::multiplePayments = false;
        const qint64 order = fx.fake->insert("C_Order",
                                             {{"DocumentNo", "7002"},
                                              {"C_BPartner_ID", DemoShop::kCashCustomerId},
                                              {"DocStatus", "CO"},
                                              {"IsSOTrx", true},
                                              {"AD_Client_ID", DemoShop::kClientId}});
        // The order's only line is a discount, so the copying finds no product to put in the cart.
        fx.fake->insert("C_OrderLine",
                        {{"C_Order_ID", order},
                         {"C_Charge_ID", DemoShop::kDiscountChargeId},
                         {"QtyOrdered", -1},
                         {"PriceActual", 1.0},
                         {"Line", 10}});
        fx.fake->insert("C_POSPayment",
                        {{"C_Order_ID", order}, {"C_POSTenderType_ID", fx.tenderId("Efectivo")}, {"PayAmt", 30}});
        SaleScreen sale;
        OrderNewPageArgs args;
        args.sourceOrderId = order;
        sale.open(args);
        OrderNewPageState *s = sale.state;
        // Placed right after opening, as a line already in the cart when the order's lines are
        // handled.
        s->setLines({productLine(fx.anyProduct(), "Kept", 1, 1, fx.taxId("Exento"))});
        // The order belongs to the cash customer here, so the id cannot show which read set it.
        // The fixed wait that follows gives the rest of the order time to arrive.
        QVERIFY(waitUntil([s] { return s->customerId().has_value(); }));
        QTest::qWait(300);
        QCOMPARE(s->invoiceLines().size(), 1);
        QCOMPARE(s->invoiceLines()[0]["name"], Json("Kept"));
        // The cash payment of 30 exists on the server, yet no field may appear for it.
        QVERIFY(s->paymentControllers().isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestSalePrefill)
#include "tst_sale_prefill.moc"
