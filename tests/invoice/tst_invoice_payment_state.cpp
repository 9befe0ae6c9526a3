// The payment screen's state without widgets: the amounts it reads, its
// totals, the one warning and when Process may run, and how choosing and
// clearing a customer treat the invoices and amounts. Lookups are stand-ins
// that answer when the test says so.
#include "API/pos.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "shared/localization/localization.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_state.h"

#include <QCoro/QCoroSignal>
#include <QtTest>

namespace {

// The lines array is empty because these tests only use the amounts and the id. paymentProgress is
// paid divided by total, so total must not be 0.
Json invoice(qint64 id, double total, double owed, double paid = 0)
{
    return Json{{"id", id},
                {"documentNo", "F-" + std::to_string(id)},
                {"grandTotal", total},
                {"totalPaid", paid},
                {"outstandingDebt", owed},
                {"paymentProgress", paid / total},
                {"lines", Json::array()}};
}

// isDiscount is fixed to false here, so the one discount method is written out by hand in init().
Json method(qint64 id, const char *name, const char *code)
{
    return Json{{"id", id}, {"name", name}, {"tenderTypeID", code}, {"isDiscount", false}};
}

// Answers held until the test releases them.
struct Gate : QObject
{
    Q_OBJECT
public:
    // A signal is not remembered: only lookups already waiting on opened() go on. Opening the gate
    // before a lookup has reached its wait would leave that lookup hanging.
    void open() { emit opened(); }
signals:
    void opened();
};

} // namespace

// Each test builds its state through loaded(), whose lookups read the m_ fields at the moment they
// are called. A test can therefore change m_reps, m_invoices or m_invoiceGate after the state
// exists and steer the next lookup, while init() puts the fixtures back before every test function
// and data row.
class TestInvoicePaymentState : public QObject
{
    Q_OBJECT

    QList<Json> m_methods;
    QList<Json> m_reps;
    // Open invoices by customer id. A customer without an entry makes the lookup throw, which is
    // how a test gets a failed load; an empty list would be a successful answer.
    QMap<qint64, QList<Json>> m_invoices;
    Gate *m_invoiceGate = nullptr; // when set, invoice answers wait for it
    std::optional<double> m_dialogAnswer;

    // The lambdas capture this rather than the data, so they see later changes to the fields, and
    // the test object must outlive every state built from them.
    InvoicePaymentSource source()
    {
        InvoicePaymentSource s;
        // Matches a case-insensitive part of the name only, so "Beto" finds one customer and "r"
        // finds both, through Pérez and Ruiz. The screen context plays no part.
        s.searchCustomers = [](ScreenContext, QString text) -> QCoro::Task<QList<Json>> {
            QList<Json> all{Json{{"id", 1}, {"name", "Ana Pérez"}, {"TaxID", "8-1-1"}, {"locationName", "Calle 1"}},
                            Json{{"id", 2}, {"name", "Beto Ruiz"}, {"TaxID", "8-2-2"}}};
            QList<Json> out;
            for (const Json &c : all)
                if (QString::fromStdString(c["name"].get<std::string>()).contains(text, Qt::CaseInsensitive))
                    out.append(c);
            co_return out;
        };
        s.paymentMethods = [this]() -> QCoro::Task<QList<Json>> {
            QList<Json> copy = m_methods;
            co_return copy;
        };
        s.salesReps = [this]() -> QCoro::Task<QList<Json>> {
            QList<Json> copy = m_reps;
            co_return copy;
        };
        s.openInvoices = [this](qint64 customerId, ScreenContext) -> QCoro::Task<invoicepay::OpenInvoicesRead> {
            // The gate is read once, when the lookup starts, and kept in the coroutine. A test can
            // then clear m_invoiceGate so the next lookup answers at once while this one still
            // waits.
            QPointer<Gate> gate = m_invoiceGate;
            if (gate)
                co_await qCoro(gate.data(), &Gate::opened);
            // This runs after the wait, so a held lookup answers with what m_invoices contains
            // when the gate opens, not when the lookup began.
            if (!m_invoices.contains(customerId))
                throw std::runtime_error("sin conexión");
            invoicepay::OpenInvoicesRead read;
            read.invoices = m_invoices.value(customerId);
            co_return read;
        };
        return s;
    }

    // A state with its lookups done: seller 7 (the user), methods Efectivo
    // (X), Tarjeta (K) and Cheque without code, customer 1 chosen.
    std::unique_ptr<InvoicePaymentPageState> loaded()
    {
        auto state = std::make_unique<InvoicePaymentPageState>(source());
        // Stands in for the amount dialog: it ignores the invoice and the earlier amount and
        // returns m_dialogAnswer, where an empty optional means the user cancelled.
        state->setInvoiceDialog([this](Json, std::optional<double>) -> QCoro::Task<std::optional<double>> {
            std::optional<double> answer = m_dialogAnswer;
            co_return answer;
        });
        async::waitFor(state->_loadPaymentMethods());
        async::waitFor(state->_loadSalesReps());
        // m_invoiceGate must be null at this point. waitFor would otherwise block on a gate that
        // the test has had no chance to open.
        async::waitFor(state->_selectCustomer(Json{{"id", 1}, {"name", "Ana Pérez"}}));
        return state;
    }

    // Runs the dialog path as if the user had typed amount. The answer stays stored afterwards, so
    // a test that wants a cancelled dialog has to reset m_dialogAnswer itself.
    void choose(InvoicePaymentPageState &state, const Json &inv, double amount)
    {
        m_dialogAnswer = amount;
        async::waitFor(state._showInvoiceDialog(inv));
    }

private slots:
    // Tests change the globals and the fixtures, for example by resetting the bank account or
    // using user 99, so all of these are set again before each run.
    void init()
    {
        POS::bankAccountID = 100;
        UserData::id = 7;
        // Cheque's code is a single blank, which must count as no code. Descuento is flagged as a
        // discount and must be left out of the payment methods.
        m_methods = {method(11, "Efectivo", "X"), method(12, "Tarjeta", "K"), method(13, "Cheque", " "),
                     Json{{"id", 14}, {"name", "Descuento"}, {"tenderTypeID", "R"}, {"isDiscount", true}}};
        m_reps = {Json{{"id", 7}, {"name", "Carla"}}, Json{{"id", 8}, {"name", "Diego"}}};
        // Customer 1 owes 60 + 40, which gives the 100.00 allocation that the Process rows and the
        // fill test count on.
        m_invoices = {{1, {invoice(501, 60, 60), invoice(502, 40, 40, 0)}}, {2, {invoice(601, 10, 10)}}};
        m_invoiceGate = nullptr;
    }

    void readsAmountsAsTheScreenDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma decimal") << "12,5" << 12.5;
        QTest::newRow("point decimal") << "12.50" << 12.5;
        // Text that is not a whole number reads as 0, not as its valid beginning: "1.2.3" must not
        // become 1.2, and "1.234,5" below must not become 1234.5.
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("grouping and comma") << "1.234,5" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
    }
    void readsAmountsAsTheScreenDoes()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(invoiceScreenAmount(text), value);
        // The same text held in a Json string has to give the same amount as the QString form.
        QCOMPARE(invoiceScreenAmount(Json(text.toStdString())), value);
        QCOMPARE(invoiceScreenNumber(Json("12,5")), 0.0); // the cards take no comma
        QCOMPARE(invoiceScreenMoney(-5), QStringLiteral("$-5.00"));
    }

    // The screen shows an amount as the payment rounds it: a typed 1.005 goes
    // out as 101 cents, so it must not read "$1.00".
    void showsMoneyAsThePaymentRoundsIt_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.005 half up") << 1.005 << "$1.01";
        QTest::newRow("-1.005") << -1.005 << "$-1.01";
        // The double nearest to 2.675 lies slightly below it, so plain two-decimal formatting
        // would give 2.67. The expected $2.68 needs the half-cent rounding to allow for that.
        QTest::newRow("2.675 half up") << 2.675 << "$2.68";
        QTest::newRow("no grouping") << 1234.5 << "$1234.50";
        QTest::newRow("negative") << -5.0 << "$-5.00";
    }
    void showsMoneyAsThePaymentRoundsIt()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(invoiceScreenMoney(amount), text);
    }

    // 100.00 allocated on two invoices; the payment amounts decide.
    void enablesProcessOnlyWhenEverythingHolds_data()
    {
        // cash, card and cheque are the texts typed for methods 11, 12 and 13. An empty warning
        // means that none is expected.
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<bool>("seller");
        QTest::addColumn<bool>("bank");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("warning");
        QTest::newRow("60 + 40") << "60"
                                 << "40"
                                 << "" << true << true << true << "";
        QTest::newRow("60 + 39.99") << "60"
                                    << "39.99"
                                    << "" << true << true << false << "invoicePaymentTotalsMismatch";
        // 40.004 comes to 4000 cents, so the payments match the 10000 cents allocated. The next
        // row's 40.01 makes 10001 and fails, which shows that the comparison is in whole cents.
        QTest::newRow("60 + 40.004 rounds to the same cents") << "60"
                                                              << "40.004"
                                                              << "" << true << true << true << "";
        QTest::newRow("60 + 40.01 is a cent over") << "60"
                                                   << "40.01"
                                                   << "" << true << true << false << "invoicePaymentTotalsMismatch";
        QTest::newRow("comma decimals") << "59,50"
                                        << "40,5"
                                        << "" << true << true << true << "";
        QTest::newRow("no seller") << "60"
                                   << "40"
                                   << "" << false << true << false << "salesRepRequired";
        QTest::newRow("no bank account") << "60"
                                         << "40"
                                         << "" << true << false << false << "paymentBankAccountRequired";
        // Here the seller, the bank account and the total (99 against 100) are all wrong, yet one
        // warning shows. Together with the rows below this fixes the order: seller, bank account,
        // mismatch, missing tender code.
        QTest::newRow("seller first, then bank") << "60"
                                                 << "39"
                                                 << "" << false << false << false << "salesRepRequired";
        QTest::newRow("bank before mismatch") << "60"
                                              << "39"
                                              << "" << true << false << false << "paymentBankAccountRequired";
        // 60 + 40 matches the allocation, so the blank code of the cheque method is the only thing
        // left that can stop Process.
        QTest::newRow("used method without code") << "60"
                                                  << ""
                                                  << "40" << true << true << false << "paymentTenderTypeRequired";
        QTest::newRow("mismatch before tender") << "60"
                                                << ""
                                                << "39" << true << true << false << "invoicePaymentTotalsMismatch";
        // A method counts as used only with an amount above zero, so a typed 0 does not bring up
        // the missing code.
        QTest::newRow("method without code at 0") << "60"
                                                  << "40"
                                                  << "0" << true << true << true << "";
        // Process is off, but no warning shows before any amount has been entered.
        QTest::newRow("nothing typed") << ""
                                       << ""
                                       << "" << true << true << false << "";
    }
    void enablesProcessOnlyWhenEverythingHolds()
    {
        QFETCH(QString, cash);
        QFETCH(QString, card);
        QFETCH(QString, cheque);
        QFETCH(bool, seller);
        QFETCH(bool, bank);
        QFETCH(bool, enabled);
        QFETCH(QString, warning);
        auto state = loaded();
        const QList<Json> invoices = state->invoices();
        choose(*state, invoices[0], 60);
        choose(*state, invoices[1], 40);
        // The account is removed after the state was loaded, so the state has to look at
        // POS::bankAccountID when it checks, not keep an earlier copy.
        if (!bank)
            POS::bankAccountID.reset();
        if (!seller)
            state->chooseSalesRep(std::nullopt);
        state->setAmountText(11, cash);
        state->setAmountText(12, card);
        state->setAmountText(13, cheque);
        QCOMPARE(state->_allocatedValue(), 100.0);
        QCOMPARE(state->_canProcessPayments(), enabled);
        // No warning and an empty text compare as equal here, which lets the rows use "" for none.
        QCOMPARE(state->warningKey().value_or(QString()), warning);
    }

    void preselectsTheUserAsSeller()
    {
        auto state = loaded();
        QCOMPARE(state->selectedSalesRepId(), std::optional<qint64>(7));
        QCOMPARE(state->_selectedSalesRepName(), QStringLiteral("Carla"));
        // The discount tender types are no way to pay an invoice.
        QCOMPARE(state->paymentMethods().size(), 3);
        QVERIFY(!state->amountIds().contains(14));

        // User 99 is not among the representatives, so nobody is preselected and the name falls
        // back to the placeholder text.
        UserData::id = 99;
        m_reps = {Json{{"id", "8"}, {"name", "Diego"}}};
        auto other = loaded();
        QCOMPARE(other->selectedSalesRepId(), std::nullopt);
        QCOMPARE(other->warningKey(), std::optional<QString>("salesRepRequired"));
        QCOMPARE(other->_selectedSalesRepName(), QStringLiteral("Representante"));

        // No representatives at all: Process stays off whatever is filled in.
        m_reps.clear();
        auto none = loaded();
        // 60 is allocated and 60 is paid, so the missing seller is the only reason left for
        // Process to stay off.
        choose(*none, none->invoices()[0], 60);
        none->setAmountText(11, "60");
        QVERIFY(!none->_canProcessPayments());
        QCOMPARE(none->warningKey(), std::optional<QString>("salesRepRequired"));
    }

    void fillsWithWhatRemains()
    {
        auto state = loaded();
        // Nothing allocated: 0.00.
        state->fillWithRemaining(11);
        QCOMPARE(state->amountText(11), QStringLiteral("0.00"));
        choose(*state, state->invoices()[0], 60);
        choose(*state, state->invoices()[1], 40);
        state->setAmountText(11, "30,25");
        // The remainder is the allocation less the other methods' amounts: 100 - 30.25 = 69.75.
        // The payments then add up exactly, so Process is allowed.
        state->fillWithRemaining(12);
        QCOMPARE(state->amountText(12), QStringLiteral("69.75"));
        QVERIFY(state->_canProcessPayments());
        // The others already cover the allocation (or more): 0.00.
        state->setAmountText(11, "120");
        // 100 - 120 would be -20, but the fill stops at zero and also replaces the 69.75 already
        // in the field.
        state->fillWithRemaining(12);
        QCOMPARE(state->amountText(12), QStringLiteral("0.00"));
    }

    void changedCustomerTextClearsEverything()
    {
        auto state = loaded();
        choose(*state, state->invoices()[0], 60);
        state->setAmountText(11, "60");
        state->setCustomerText("Ana Pérez"); // unchanged: kept
        QCOMPARE(state->selectedInvoices().size(), 1);
        // One changed character is enough to drop the customer, the invoices and the amounts. The
        // stored customer text ends up empty too, not as the shortened name.
        state->setCustomerText("Ana Pére");
        QVERIFY(!state->selectedCustomerId());
        QVERIFY(state->invoices().isEmpty());
        QVERIFY(state->selectedInvoices().isEmpty());
        QCOMPARE(state->amountText(11), QString());
        QCOMPARE(state->customerText(), QString());
        QCOMPARE(state->_paymentValue(), 0.0);
    }

    void anotherCustomerEmptiesAmountsBeforeItsInvoicesArrive()
    {
        auto state = loaded();
        choose(*state, state->invoices()[0], 60);
        state->setAmountText(11, "60");
        Gate gate;
        // The gate is set only after loaded(), whose own invoice lookup must not wait. spawn then
        // runs the selection up to the gate, so the checks before open() see the state between the
        // two customers.
        m_invoiceGate = &gate;
        async::spawn(state->_selectCustomer(Json{{"id", 2}, {"name", "Beto Ruiz"}}));
        QVERIFY(state->loadingInvoices());
        QCOMPARE(state->amountText(11), QString());
        QVERIFY(state->selectedInvoices().isEmpty());
        QVERIFY(state->invoices().isEmpty());
        gate.open();
        QTRY_VERIFY(!state->loadingInvoices());
        QCOMPARE(state->invoices().size(), 1);
    }

    void dropsInvoicesOfACustomerNoLongerSelected()
    {
        auto state = loaded();
        Gate gate;
        m_invoiceGate = &gate;
        async::spawn(state->_selectCustomer(Json{{"id", 2}, {"name", "Beto Ruiz"}}));
        // Customer 2's lookup already holds its gate, so clearing the field lets customer 1's
        // lookup finish first and makes the older answer arrive last.
        m_invoiceGate = nullptr;
        async::waitFor(state->_selectCustomer(Json{{"id", 1}, {"name", "Ana Pérez"}}));
        QCOMPARE(state->invoices().size(), 2);
        gate.open(); // customer 2's late answer
        // Gives the event loop time to deliver the late answer. Without it the checks could pass
        // before a wrong overwrite had happened; customer 2 has one invoice, 601, so an overwrite
        // would show in both size and id.
        QTest::qWait(20);
        QCOMPARE(state->selectedCustomerId(), std::optional<qint64>(1));
        QCOMPARE(state->invoices().size(), 2);
        QCOMPARE(json::integer(state->invoices()[0], "id"), std::optional<qint64>(501));
    }

    void failedInvoicesShowTheErrorAndReloadTheSameCustomer()
    {
        auto state = loaded();
        // Customer 3 has no entry in m_invoices, so the lookup throws. The entry is added further
        // down and the reload then succeeds without the customer being passed again.
        async::waitFor(state->_selectCustomer(Json{{"id", 3}, {"name", "Sin red"}, {"TaxID", "3-3"}}));
        QCOMPARE(state->invoiceLoadError(), std::optional<QString>(tx("invoiceLoadError")));
        QVERIFY(!state->loadingInvoices());
        m_invoices.insert(3, {invoice(701, 5, 5)});
        async::waitFor(state->reloadInvoices());
        QVERIFY(!state->invoiceLoadError());
        QCOMPARE(state->invoices().size(), 1);
        QCOMPARE(state->selectedCustomerTaxId(), std::optional<QString>("3-3"));
    }

    void removingOrEditingKeepsThePaymentAmounts()
    {
        auto state = loaded();
        choose(*state, state->invoices()[0], 60);
        choose(*state, state->invoices()[1], 40);
        state->setAmountText(11, "100");
        // Editing keeps the entry's place.
        choose(*state, state->invoices()[0], 25.5);
        // Invoice 501 is still first after being edited, so its entry was updated in place and not
        // removed and added behind 502.
        QCOMPARE(json::integer(state->selectedInvoices()[0], "id"), std::optional<qint64>(501));
        QCOMPARE(state->selectedInvoices()[0]["amountToPay"], Json(25.5));
        QCOMPARE(state->amountText(11), QStringLiteral("100"));
        state->removeSelectedInvoice(502);
        QCOMPARE(state->selectedInvoices().size(), 1);
        QCOMPARE(state->amountText(11), QStringLiteral("100"));
        // Only 501 remains with 25.5 allocated while the payment is still 100, so the difference
        // is 25.5 - 100 = -74.5.
        QCOMPARE(state->_allocatedValue() - state->_paymentValue(), -74.5);
        // A cancelled dialog changes nothing.
        m_dialogAnswer.reset();
        async::waitFor(state->_showInvoiceDialog(state->invoices()[1]));
        QCOMPARE(state->selectedInvoices().size(), 1);
    }

    void lockedWhileProcessingAndResetAfter()
    {
        auto state = loaded();
        choose(*state, state->invoices()[0], 60);
        state->setAmountText(11, "60");
        // A seller other than the user is chosen so that the reset at the end visibly returns from
        // 8 to 7.
        state->chooseSalesRep(8);
        state->setProcessing(true);
        QVERIFY(!state->_canProcessPayments());
        // While processing, typing, filling and removing must all be ignored, so that what is on
        // screen stays what is being paid.
        state->setAmountText(11, "1");
        state->fillWithRemaining(12);
        state->removeSelectedInvoice(501);
        QCOMPARE(state->amountText(11), QStringLiteral("60"));
        QCOMPARE(state->amountText(12), QString());
        QCOMPARE(state->selectedInvoices().size(), 1);
        // Only methods with an amount are sent: 11 with 60, while 12 and 13 are left out. The
        // amount goes out as a number, not as the typed text.
        QCOMPARE(state->paymentMethodsToSend().size(), 1);
        QCOMPARE(state->paymentMethodsToSend()[0]["amount"], Json(60.0));

        state->resetAfterPayment();
        QVERIFY(!state->processing());
        QVERIFY(!state->selectedCustomerId());
        QVERIFY(state->selectedInvoices().isEmpty());
        QCOMPARE(state->selectedSalesRepId(), std::optional<qint64>(7));
        QCOMPARE(state->amountText(11), QString());
        QCOMPARE(state->paymentMethods().size(), 3); // the lookups stay
    }

    void enterWithOneMatchSelectsIt()
    {
        auto state = loaded();
        // loaded() has already chosen customer 1, so the selection is cleared first; otherwise the
        // search would not start from an empty screen.
        state->_clearCustomerSelection();
        state->setCustomerText("Beto");
        bool released = false;
        connect(state.get(), &InvoicePaymentPageState::customerFocusReleased, this, [&] { released = true; });
        async::waitFor(state->_loadCustomers());
        QVERIFY(released);
        QCOMPARE(state->selectedCustomerId(), std::optional<qint64>(2));
        QCOMPARE(state->customerText(), QStringLiteral("Beto Ruiz"));
        // Two matches: only the suggestions change.
        state->_clearCustomerSelection();
        state->setCustomerText("r");
        async::waitFor(state->_loadCustomers());
        QCOMPARE(state->customers().size(), 2);
        QVERIFY(!state->selectedCustomerId());
    }
};

// Gate and the test class declare Q_OBJECT in a source file and not in a header, so the generated
// moc file has to be included here, after both definitions.
QUENFOLD_TEST_MAIN(TestInvoicePaymentState)
#include "tst_invoice_payment_state.moc"
