/*
 * Drives the state behind a new order against a fake server and checks what it holds once its
 * loads end, how the price checks on cached lines settle, and what happens when it goes away
 * early. Tests that need the opening loads go through openState; the price tests build the state
 * directly and hand it a customer, taxes or lines. Answers arrive through the event loop, so
 * results are polled with a timeout or awaited. The POS settings and the held ticket store are
 * process-wide, so a test sets the ones it depends on before the step that reads them.
 */
#include "order_fixture.h"
#include "support/test_environment.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "shared/localization/localization.h"
#include "views/Home/product/product_repository.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestOrderNewPageState : public QObject
{
    Q_OBJECT
    OrderFixture fx;

    std::unique_ptr<OrderNewPageState> openState(OrderNewPageArgs args = {})
    {
        // The state is opened before its loads start, and the caller gets it while they are still
        // running, so a test has to wait before reading loaded values.
        auto s = std::make_unique<OrderNewPageState>(
            nullptr, [] { return true; }, std::move(args));
        s->open();
        s->startLoads();
        return s;
    }
    static bool loaded(const OrderNewPageState &s)
    {
        // Flags alone are not enough: a state whose loads have ended without a customer does not
        // count as loaded. The expected document number is left out, so a test that needs it waits
        // for it separately.
        return !s.isLoadingTaxes() && !s.isLoadingSalesReps() && !s.isLoadingDocumentActions()
            && !s.isLoadingPaymentMethods() && !s.isLoadingCategories() && !s.isLoadingInitialProducts()
            && !s.isLoadingCustomers() && s.customerId().has_value();
    }
    // A cached product line of `product` at `price`.
    static Json cachedLine(qint64 product, double price)
    {
        // The three price fields are equal, so a difference can come from the server's side alone.
        // No priceSyncState is set; the state adds it when the line enters the cart.
        return Json{{"id", product},
                    {"name", "P"},
                    {"price", price},
                    {"quantity", 1},
                    {"PriceList", price},
                    {"C_Tax_ID", 1},
                    {"catalogPriceAtAdd", price},
                    {"fromCache", true}};
    }
    void setServerPrice(qint64 product, double price)
    {
        // Each price row of the product is changed, whatever price list it belongs to, so the
        // check finds the same price whichever of them it reads.
        for (const Json &row : fx.fake->records("M_ProductPrice"))
            if (json::refId(row, "M_Product_ID") == product)
                fx.fake->update("M_ProductPrice", row["id"].get<qint64>(), {{"PriceStd", price}, {"PriceList", price}});
    }

private slots:
    void init() { fx.setUpWithEmptyCaches(); }
    void cleanup() { fx.tearDown(); }

    void openingAgainstTheServer()
    {
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        args.orderName = "Orden POS";
        auto s = openState(args);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*s) && s->expectedDocumentNo().has_value(), 20000);
        QCOMPARE(s->selectedTax().value()["name"], Json("ITBMS 7%"));
        QCOMPARE(s->customerId(), std::optional<qint64>(DemoShop::kCashCustomerId));
        QCOMPARE(s->customerNameText(), QStringLiteral("Consumidor Final"));
        QCOMPARE(s->salesRepID(), UserData::id);
        QCOMPARE(s->docActionCode(), std::optional<QString>("CO"));
        QCOMPARE(s->expectedDocumentNo(), std::optional<QString>("1000"));
        QCOMPARE(s->paymentControllers().size(), 5);
        QVERIFY(s->listsReady());
        // An open state is registered as the saver of the active order, and close() has to take it
        // out again, or the store would keep a saver for an order that has ended.
        QVERIFY(HeldTicketStore::instance().activeOrderSaver());
        s->close();
        QVERIFY(!HeldTicketStore::instance().activeOrderSaver());
    }

    void cashCustomerNotAmongTheCustomers()
    {
        // The search finds nobody and the cash customer cannot be read either.
        fx.fake->server().route("GET", "/api/v1/models/C_BPartner", [](const FakeRequest &) {
            return FakeResponse::json(Json{{"row-count", 0}, {"records", Json::array()}});
        });
        // Set before openState, because that is where the tender types would be requested. The
        // count of 0 below covers the whole test.
        POS::multiplePayments = false;
        auto s = openState();
        QTRY_VERIFY_WITH_TIMEOUT(s->customerId().has_value(), 20000);
        QCOMPARE(s->customerNameText(), QStringLiteral("Consumidor Final"));
        QVERIFY(!s->bpartnerPriceListID());
        QVERIFY(!s->hasLocationBPartner());
        // Without tender types none are read and there are no amount fields.
        QTRY_VERIFY_WITH_TIMEOUT(!s->isLoadingTaxes(), 20000);
        QVERIFY(s->paymentControllers().isEmpty());
        QCOMPARE(fx.countTo("GET", "/api/v1/models/C_POSTenderType"), 0);
    }

    void repositoryNoticesAreCoalesced()
    {
        auto s = std::make_unique<OrderNewPageState>(nullptr, [] { return true; });
        int reads = 0;
        // The reader goes in before open() so that the opening loads use it too. Its 50 ms delay
        // keeps a read in flight while further notices arrive.
        s->setProductPageReader([&reads](ProductPageOptions) -> QCoro::Task<ProductPage> {
            ++reads;
            co_await async::delay(50ms);
            ProductPage page;
            page.records = {Json{{"id", 1}}};
            co_return page;
        });
        s->open();
        // The opening loads settle first, so only the notices' reads count.
        QTest::qWait(300);
        reads = 0;
        emit ProductRepository::instance().changed();
        QCOMPARE(reads, 0); // no suggestions yet: nothing to refresh
        s->applyProducts({Json{{"id", 1}}}, false);
        // The three notices are emitted without returning to the event loop, so the first read
        // cannot finish between them.
        emit ProductRepository::instance().changed();
        emit ProductRepository::instance().changed();
        emit ProductRepository::instance().changed();
        QTRY_VERIFY(!s->productRefreshRunning());
        // Longer than the reader's 50 ms, so a surplus read started late would still be counted.
        QTest::qWait(120);
        // Three notices cost two reads: one read could miss a change announced after it began, and
        // three would mean that nothing was merged.
        QCOMPARE(reads, 2);
    }

    void changedPriceBlocksUntilAccepted()
    {
        const qint64 product = fx.anyProduct();
        setServerPrice(product, 12.5);
        auto s = std::make_unique<OrderNewPageState>(nullptr, [] { return true; });
        // Customer, taxes and mode are set by hand because open() and startLoads() are not called
        // here. That leaves the price state as what changes the answer of isFormValid() further
        // down.
        s->setCustomer(DemoShop::kCashCustomerId, QString(), false, std::nullopt);
        s->applyTaxes({Json{{"id", 1}, {"name", "ITBMS"}, {"rate", 7}}});
        POS::isPOSMode = false;
        QStringList toasts;
        connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
        s->_addCartLine(cachedLine(product, 12.0));
        s->_addCartLine(cachedLine(product, 12.0));
        // Read before the event loop runs again, so the check started by adding the line cannot
        // have been answered yet.
        QCOMPARE(sale::priceSyncState(s->invoiceLines()[0]), QStringLiteral("pending"));
        QVERIFY(s->isFormValid()); // pending does not block the form
        QTRY_COMPARE_WITH_TIMEOUT(sale::priceSyncState(s->invoiceLines()[0]), QStringLiteral("changed"), 20000);
        QCOMPARE(sale::priceSyncState(s->invoiceLines()[1]), QStringLiteral("changed"));
        // The server's 12.5 is kept beside the line's own 12.0 until the cashier accepts it.
        QCOMPARE(s->invoiceLines()[1]["serverPrice"], Json(12.5));
        QVERIFY(!s->isFormValid());
        QVERIFY(!async::waitFor(s->_ensurePricesValid()));
        QCOMPARE(toasts.last(), tx("priceValidationRequired"));
        // Acceptance works per line, so both lines of the same product need it. Each then counts
        // 12.5 at quantity 1, and the subtotal is 25.0 without the 7% tax.
        s->_acceptServerPrice(0);
        s->_acceptServerPrice(1);
        QCOMPARE(s->invoiceLines()[0]["price"], Json(12.5));
        QCOMPARE(s->invoiceLines()[0]["catalogPriceAtAdd"], Json(12.5));
        QCOMPARE(s->subtotal(), 25.0);
        QVERIFY(s->isFormValid());
        QVERIFY(async::waitFor(s->_ensurePricesValid()));
    }

    void samePriceConfirmsAndRestoredPendingLinesAreChecked()
    {
        const qint64 product = fx.anyProduct();
        setServerPrice(product, 3.25);
        auto s = std::make_unique<OrderNewPageState>(nullptr, [] { return true; });
        // A line restored from a held ticket while its check was pending.
        Json restored = cachedLine(product, 3.25);
        restored["priceSyncState"] = "pending";
        s->setLines({restored});
        // Restoring lines starts no check, so _ensurePricesValid() has to start one itself;
        // waiting for running checks would leave the line pending.
        QVERIFY(s->priceChecks().isEmpty());
        QVERIFY(async::waitFor(s->_ensurePricesValid()));
        QCOMPARE(sale::priceSyncState(s->invoiceLines()[0]), QStringLiteral("valid"));
        // The answer is merged into the line: it no longer counts as cached and gains the
        // available quantity.
        QCOMPARE(s->invoiceLines()[0]["fromCache"], Json(false));
        QVERIFY(s->invoiceLines()[0].contains("QtyAvailable"));
        QVERIFY(s->priceChecks().isEmpty());
    }

    void failedCheckIsRetriedOnce()
    {
        const qint64 product = fx.anyProduct();
        // Both product reads fail, so an answer from one cannot make up for the other.
        fx.fake->server().routePrefix("GET", "/api/v1/models/RV_POS_Product_Search",
                                      [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        fx.fake->server().routePrefix("GET", "/api/v1/models/M_Product",
                                      [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        auto s = std::make_unique<OrderNewPageState>(nullptr, [] { return true; });
        QStringList toasts;
        connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
        s->_addCartLine(cachedLine(product, 3.0));
        QTRY_COMPARE_WITH_TIMEOUT(sale::priceSyncState(s->invoiceLines()[0]), QStringLiteral("error"), 20000);
        // With the server still failing the call must end in false, and its message differs from
        // the one for a changed price.
        QVERIFY(!async::waitFor(s->_ensurePricesValid()));
        QCOMPARE(toasts.last(), tx("priceValidationFailed"));
        QCOMPARE(sale::priceSyncState(s->invoiceLines()[0]), QStringLiteral("error"));
    }

    void closingDuringAnAwaitIsClean()
    {
        fx.fake->server().setFallback(
            [](const FakeRequest &) { return FakeResponse::json(Json::object()).after(300); });
        for (const char *table : {"C_Tax", "C_POSTenderType", "C_BPartner", "M_Product_Category"})
            fx.fake->server().route("GET", QStringLiteral("/api/v1/models/") + table, [](const FakeRequest &) {
                return FakeResponse::json(Json{{"records", Json::array()}}).after(300);
            });
        {
            OrderNewPageArgs args;
            args.doctypeID = fx.docTypeId("Orden POS");
            auto s = openState(args);
            s->setLines({cachedLine(fx.anyProduct(), 1.0)});
            // Leaves a price check and a waiting coroutine suspended, besides the opening loads,
            // when the scope destroys the state without close().
            s->_startPriceValidation(0);
            async::spawn(s->_ensurePricesValid());
        }
        // Every answer arrives after the state is gone.
        QTest::qWait(800);
        QVERIFY(!HeldTicketStore::instance().activeOrderSaver());
    }
};

QUENFOLD_TEST_MAIN(TestOrderNewPageState)
#include "tst_order_new_page_state.moc"
