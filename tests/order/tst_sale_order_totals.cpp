// The sale screen's money against the server's: carts built on the sale
// state, completed through the real flow against the fake server, whose
// order total is computed as the real server computes it (per tax on the
// sum of its lines for a document-level tax). The amount the screen asks for
// is the order's "GrandTotal" to the cent.
#include "completion_fixture.h"
#include "shared/localization/localization.h"
#include "support/fake_orders.h"
#include "support/test_environment.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/sale_completion.h"
#include "views/Home/product/product_repository.h"

#include <QtTest>

using namespace completionfx;

namespace {

// One cart line: price before tax, quantity, tax name.
struct Item
{
    double price;
    double quantity;
    QString tax;
};

struct Cart
{
    QList<Item> items;
    QString globalDiscount; // typed into the global discount's field
    bool retire = false; // the retire discount applied
};

QCoro::Task<> complete(SaleCompletion *completion, bool *done)
{
    co_await completion->createInvoice();
    *done = true;
}

Item times(int n, Item item)
{
    item.quantity = n;
    return item;
}

} // namespace

Q_DECLARE_METATYPE(Cart)

class TestSaleOrderTotals : public QObject
{
    Q_OBJECT
    OrderFixture fx;

private slots:
    void initTestCase()
    {
        Localization::instance().setLanguage("es");
        Clock::setTimeScale(0.01);
    }
    void init()
    {
        fx.setUpWithEmptyCaches();
        POS::documentActions.clear();
        setOrderHistoryWriterForTests([](const Json &) -> QCoro::Task<> { co_return; });
    }
    void cleanup()
    {
        setOrderHistoryWriterForTests(nullptr);
        fx.tearDown();
    }

    void screenTotalIsTheOrderGrandTotal_data()
    {
        QTest::addColumn<Cart>("cart");
        QTest::addColumn<double>("expected");
        const Item scan{1.54, 1, "ITBMS 7%"};
        QTest::newRow("four scans of 1.54 at 7 %") << Cart{{scan, scan, scan, scan}, {}, false} << 6.59;
        QTest::newRow("four of 1.54 on one line") << Cart{{times(4, scan)}, {}, false} << 6.59;
        const Item dime{0.10, 1, "ITBMS 7%"};
        QTest::newRow("three lines of 0.10 at 7 %") << Cart{{dime, dime, dime}, {}, false} << 0.32;
        QTest::newRow("several lines at one rate")
            << Cart{{{2.35, 1, "ITBMS 7%"}, {1.15, 3, "ITBMS 7%"}, {0.99, 1, "ITBMS 7%"}, {3.33, 2, "ITBMS 7%"}},
                    {},
                    false}
            << 14.39;
        QTest::newRow("two rates and an exempt line")
            << Cart{{scan, scan, scan, {2.45, 1, "ITBMS 10%"}, {2.45, 1, "ITBMS 10%"}, {0.75, 2, "Exento"}}, {}, false}
            << 11.83;
        QTest::newRow("global discount") << Cart{{scan, scan, scan, scan, {2.45, 1, "ITBMS 10%"}}, "1.00", false}
                                         << 8.29;
        QTest::newRow("retire discount") << Cart{{scan, scan, scan, scan, {0.75, 2, "Exento"}}, {}, true} << 6.07;
        QTest::newRow("retire and global discounts")
            << Cart{{{12.35, 1, "ITBMS 7%"}, {4.99, 2, "ITBMS 10%"}}, "2.00", true} << 16.14;
    }
    void screenTotalIsTheOrderGrandTotal()
    {
        QFETCH(Cart, cart);
        QFETCH(double, expected);
        SaleScreen sale;
        sale.open();
        QVERIFY(waitUntil([&sale] { return sale.loaded(); }));
        OrderNewPageState &s = *sale.state;
        const qint64 product = fx.anyProduct();
        for (const Item &item : cart.items)
            s._addCartLine(productLine(product, "Producto", item.price, item.quantity, fx.taxId(item.tax)));
        if (!cart.globalDiscount.isEmpty())
            s.onPaymentTyped(fx.tenderId("Descuento global"), cart.globalDiscount);
        if (cart.retire)
            async::waitFor(s._applyRetireDiscount(fx.tenderId("Descuento jubilado")));
        // What the screen asks for: the total, less the discounts when there are any.
        const double toPay = s.netTotalAmount();
        if (cart.globalDiscount.isEmpty() && !cart.retire)
            QCOMPARE(toPay, s.total());
        QCOMPARE(toPay, expected);
        s.onPaymentTyped(fx.tenderId("Efectivo"), sale::moneyText(toPay));
        QVERIFY(s.isFormValid());

        auto *completion = new SaleCompletion(s, sale.window);
        bool done = false;
        async::spawn(complete(completion, &done));
        const QPointer<QuestionCard> confirm = nextQuestion(sale.window);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QuestionCard *print = nextQuestion(sale.window, confirm);
        QVERIFY(print);
        QTest::mouseClick(print->noButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&done] { return done; }));

        const std::vector<Json> orders = fx.fake->records("C_Order");
        QCOMPARE(orders.size(), size_t(1));
        const double grandTotal = json::number(orders.back(), "GrandTotal").value_or(-1);
        qInfo("%s: screen %.2f, order GrandTotal %.2f", QTest::currentDataTag(), toPay, grandTotal);
        QCOMPARE(grandTotal, toPay);
    }

    // The fake follows the tax record: per line only for a line-level tax,
    // and out of the amounts for a price list whose prices include tax.
    void fakeTaxesFollowTheTaxRecord()
    {
        const qint64 documentLevel = fx.taxId("ITBMS 7%");
        const qint64 lineLevel
            = fx.fake->insert("C_Tax", {{"Name", "ITBMS 7% por línea"}, {"Rate", 7.0}, {"IsDocumentLevel", false}});
        const qint64 included = fx.fake->insert("M_PriceList", {{"Name", "Con impuesto"}, {"IsTaxIncluded", true}});
        const auto lines = [](qint64 tax, double net) {
            return std::vector<Json>(4, Json{{"LineNetAmt", net}, {"C_Tax_ID", tax}});
        };
        QCOMPARE(fakeorders::orderTotals(*fx.fake, lines(documentLevel, 1.54)).grandTotal, 6.59);
        QCOMPARE(fakeorders::orderTotals(*fx.fake, lines(lineLevel, 1.54)).grandTotal, 6.60);
        const fakeorders::OrderTotals inside = fakeorders::orderTotals(*fx.fake, lines(documentLevel, 1.65), included);
        QCOMPARE(inside.grandTotal, 6.60);
        QCOMPARE(inside.taxTotal, 0.43); // 6.60 - 6.60 / 1.07
    }
};

QUENFOLD_TEST_MAIN(TestSaleOrderTotals)
#include "tst_sale_order_totals.moc"
