/*
 * Exercises the sale state on its own, with no screen or server in the tests: a small cart goes
 * in, payment texts are set per tender, and the results are read back as validity, change and the
 * JSON entries meant for the order. Amounts enter as text, so _validateForm is called after typing
 * and before validity or change is read. The discount settings, POS mode, user id and document
 * actions are globals that the state reads, so a test sets them before the step that depends on
 * them.
 */
#include "sale_state_fixture.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace salefx;

// A cart worth a net 20.00 (no tax).
static QList<Json> twenty() { return {cartLine(1, 10.0, 2, kTax0)}; }

class TestSalePayments : public QObject
{
    Q_OBJECT

private slots:
    // Each test and each data row starts with the discount settings on; the tests that need them
    // off switch them off themselves.
    void init() { discountTerminal(true); }

    // The cart is 20.00 throughout. Only cash can give change: 25 on the card is refused, while
    // card 15 plus cash 10 makes 25 and returns 5 out of the cash.
    void changeAndValidity_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("change");
        QTest::newRow("card over the total, no cash") << ""
                                                      << "25" << false << 0.0;
        QTest::newRow("cash 50") << "50"
                                 << "" << true << 30.0;
        QTest::newRow("card 15 + cash 10") << "10"
                                           << "15" << true << 5.0;
        // One cent under the total is already too little, so there is no rounding tolerance in the
        // cashier's favour.
        QTest::newRow("short by a cent") << ""
                                         << "19.99" << false << 0.0;
        QTest::newRow("exact") << "20"
                               << "" << true << 0.0;
        // A comma is read as the decimal sign: 18.50 + 1.50 = 20.00, exactly the total.
        QTest::newRow("comma decimal") << "18,50"
                                       << "1,50" << true << 0.0;
        // Unreadable text is worth 0 and does not block the form by itself; here the card alone
        // covers the 20.00.
        QTest::newRow("letters count as 0") << "abc"
                                            << "20" << true << 0.0;
    }
    void changeAndValidity()
    {
        QFETCH(QString, cash);
        QFETCH(QString, card);
        QFETCH(bool, valid);
        QFETCH(double, change);
        auto s = state(twenty());
        s->setPaymentText(kCash, cash);
        s->setPaymentText(kCard, card);
        s->_validateForm();
        QCOMPARE(s->isFormValid(), valid);
        QCOMPARE(s->changeAmount(), change);
        // The expected value goes through the same parsing and rounding helpers, so this checks
        // that the field's amount agrees with them, including for "abc" and an empty text.
        QCOMPARE(s->_controllerAmount(kCash), sale::r2(sale::parseAmount(cash)));
    }

    void discountAmountsNeverCountAsPaid()
    {
        auto s = state(twenty());
        s->setPaymentText(kGlobal, "20.00");
        s->_validateForm();
        QVERIFY(s->isFormValid()); // 20.00 of discount leaves nothing to pay
        // The typed 20.00 stays in the field; only the settings change. The same text then stops
        // lowering the total, and 20.00 is due again with nothing paid.
        discountTerminal(false);
        s->_validateForm();
        QVERIFY(!s->isFormValid()); // without the settings it is no discount, and not a payment
    }

    void withoutPaymentChecks()
    {
        auto s = state(twenty());
        POS::isPOSMode = false;
        s->_validateForm();
        QVERIFY(s->isFormValid());
        // Edits a copy of the lines and hands it back through setLines. No _validateForm follows,
        // so the checks below also require validity to follow a change of the lines.
        const auto priceState = [](OrderNewPageState &st, const char *sync) {
            QList<CartLine> lines = st.invoiceLines();
            lines[0]["priceSyncState"] = sync;
            st.setLines(lines);
        };
        // A changed price blocks the sale even where payments are not checked at all.
        priceState(*s, "changed");
        QVERIFY(!s->isFormValid());
        priceState(*s, "pending");
        s->clearCustomer();
        QVERIFY(!s->isFormValid());
        // Point-of-sale mode without tender types checks no payments either.
        auto t = state(twenty());
        // With an empty list of tenders the unpaid 20.00 is no obstacle, but the price check below
        // still applies.
        t->applyPaymentMethods({});
        QVERIFY(t->isFormValid());
        priceState(*t, "changed");
        QVERIFY(!t->isFormValid());
    }

    // The fill writes what the other tenders leave open: 20.00 - 5.00 = 15.00. With 30 in cash the
    // rest would be -10.00, so it stops at 0.00 and replaces the earlier 15.00.
    void fillRemaining()
    {
        auto s = state(twenty());
        s->setPaymentText(kCash, "5");
        s->_fillRemainingAmount(s->_paymentMethod(kCard));
        QCOMPARE(s->paymentText(kCard), QStringLiteral("15.00"));
        s->setPaymentText(kCash, "30");
        s->_fillRemainingAmount(s->_paymentMethod(kCard));
        QCOMPARE(s->paymentText(kCard), QStringLiteral("0.00"));
    }

    void paymentEntries_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("expected");
        // Change is taken off the cash before it is sent: 20.00 - 4.50 = 15.50.
        QTest::newRow("cash 20 on 15.50") << 15.5 << "20.00"
                                          << ""
                                          << R"([{"PayAmt":15.5,"C_POSTenderType_ID":12}])";
        // The card covers the whole sale, so the 5.00 in cash is all change. Its entry would be 0
        // and is left out.
        QTest::newRow("cash 5 + card 20.50 on 20.50") << 20.5 << "5.00"
                                                      << "20.50"
                                                      << R"([{"PayAmt":20.5,"C_POSTenderType_ID":13}])";
        // Paid 30.00 on 25.00 gives 5.00 of change, so cash sends 20.00 - 5.00 = 15.00 and the
        // card its full 10.00.
        QTest::newRow("cash 20 + card 10 on 25")
            << 25.0 << "20.00"
            << "10.00"
            << R"([{"PayAmt":15.0,"C_POSTenderType_ID":12},{"PayAmt":10.0,"C_POSTenderType_ID":13}])";
    }
    void paymentEntries()
    {
        QFETCH(double, price);
        QFETCH(QString, cash);
        QFETCH(QString, card);
        QFETCH(QString, expected);
        auto s = state({cartLine(1, price, 1, kTax0)});
        s->setPaymentText(kCash, cash);
        s->setPaymentText(kCard, card);
        s->setPaymentText(kRetire, "1.00"); // a discount sends no payment entry
        // With the settings off, the 1.00 typed above must neither lower the amount due nor turn
        // into an entry: the 15.50 sale still sends 15.5.
        discountTerminal(false);
        s->_validateForm();
        // Comparing the dumped text also fixes the order of the entries, the order of their keys
        // and the number format, such as 15.0 rather than 15.
        Json list = Json::array();
        for (const Json &e : s->paymentEntries())
            list.push_back(e);
        QCOMPARE(QString::fromStdString(list.dump()), expected);
    }

    // The transaction id is set on the state, apart from the amount's text, and has to reach the
    // entry as RoutingNo.
    void qrEntryCarriesTheTransaction()
    {
        auto s = state(twenty(), true);
        s->setPaymentText(kYappy, "20.00");
        s->setYappyTransactionId(QStringLiteral("TX-9"));
        const QList<Json> entries = s->paymentEntries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]["RoutingNo"], Json("TX-9"));
    }

    // 1.005 has no exact binary form and lies slightly below the half cent, so plain rounding of
    // price times 100 would give 1.00; the entry must say 1.01. A line without a description sends
    // an empty one.
    void orderLineEntries()
    {
        auto s = state({Json{{"id", 5}, {"quantity", 2}, {"price", 1.005}, {"priceList", 3}, {"C_Tax_ID", 1}}});
        const QList<Json> lines = s->orderLineEntries();
        QCOMPARE(QString::fromStdString(lines[0].dump()),
                 QStringLiteral(
                     R"({"M_Product_ID":5,"Quantity":2,"Price":1.01,"PriceList":3.0,"C_Tax_ID":1,"Description":""})"));
    }

    // The QR payment has to be cancelled before anything is cleared. If the cancellation is
    // refused, the reset returns false and the typed cash stays, so the caller can leave the
    // products alone.
    void productChangeResetsPayments()
    {
        auto s = state(twenty(), true);
        s->setPaymentText(kCash, "20.00");
        s->lockPayment(kRetire);
        s->setYappyTransactionId(QStringLiteral("TX-2"));
        s->setQrCancellation([](QString) -> QCoro::Task<bool> { co_return false; });
        QStringList toasts;
        connect(s.get(), &OrderNewPageState::toastRequested, [&](const QString &t, ToastKind) { toasts << t; });
        QVERIFY(!async::waitFor(s->_resetPaymentsForProductChange()));
        QCOMPARE(s->paymentText(kCash), QStringLiteral("20.00"));
        QCOMPARE(toasts, QStringList{"No se pudo anular el pago Yappy. Los productos no fueron modificados."});
        s->setQrCancellation([](QString) -> QCoro::Task<bool> { co_return true; });
        QVERIFY(async::waitFor(s->_resetPaymentsForProductChange()));
        // Every field goes to 0.00, whether or not something was typed into it, and the lock and
        // the transaction id go too.
        for (const auto &f : s->paymentControllers())
            QCOMPARE(f.text, QStringLiteral("0.00"));
        QVERIFY(s->lockedPayments().isEmpty());
        QVERIFY(!s->yappyTransactionId());
    }

    // The two resets differ in reach: the one after a completion keeps the chosen categories, the
    // one for a new order drops them as well.
    void resets()
    {
        auto s = state(twenty());
        // The user id and the list of actions are where the reset takes its seller and document
        // action from, so they are set before it runs.
        UserData::id = 42;
        POS::documentActions = {{{"code", "CO"}, {"name", "Completar"}}};
        s->setSelectedCategories({3});
        s->setPaymentText(kCash, "20");
        s->lockPayment(kRetire);
        s->_resetAfterCompletion();
        QVERIFY(s->invoiceLines().isEmpty());
        QCOMPARE(s->total(), 0.0);
        // This reset leaves the field empty, unlike the product change, which writes 0.00.
        QCOMPARE(s->paymentText(kCash), QString());
        QCOMPARE(s->docActionCode(), std::optional<QString>("CO"));
        QCOMPARE(s->salesRepID(), std::optional<qint64>(42));
        QCOMPARE(s->selectedCategories().size(), 1);
        QVERIFY(s->lockedPayments().isEmpty());
        // Gives the second reset a customer to clear, since the first one has already run.
        s->setCustomer(77, QStringLiteral("Ana"), true, 9);
        s->_resetForNewOrder();
        QVERIFY(s->selectedCategories().isEmpty());
        QVERIFY(!s->bpartnerPriceListID());
        QCOMPARE(s->selectedTax().value()["id"], Json(kTax7));
        // The list is global and would otherwise reach the tests that run later in this process.
        POS::documentActions.clear();
    }
};

QUENFOLD_TEST_MAIN(TestSalePayments)
#include "tst_sale_payments.moc"
