// The payment screen's state paying on the fake server, without a window:
// one batch for a double press, the screen locked until it is reset after a
// success, and a refused batch that unlocks it with every entry kept.
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/http_settings.h"
#include "shared/localization/localization.h"
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/invoice_payment_state.h"
#include "views/Home/order/history/order_history_repository.h"

#include <QtTest>
#include <memory>

class TestInvoicePaymentProcess : public QObject
{
    Q_OBJECT

    static constexpr qint64 kOrg = 1000000;
    std::unique_ptr<FakeIdempiere> fake;
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    qint64 customer = 0, bank = 0, cash = 0, card = 0, pos = 0, rep = 0;
    const QString batchPath = QStringLiteral("/api/v1/batch");

    // Customers, tender types and sellers are stand-ins with the fake's ids;
    // the invoices and the batch are the server's.
    std::unique_ptr<InvoicePaymentPageState> ready()
    {
        InvoicePaymentSource s = InvoicePaymentSource::server();
        const qint64 x = cash, k = card, r = rep;
        s.paymentMethods = [x, k]() -> QCoro::Task<QList<Json>> {
            QList<Json> methods{Json{{"id", x}, {"name", "Efectivo"}, {"tenderTypeID", "X"}, {"isDiscount", false}},
                                Json{{"id", k}, {"name", "Tarjeta"}, {"tenderTypeID", "K"}, {"isDiscount", false}}};
            co_return methods;
        };
        s.salesReps = [r]() -> QCoro::Task<QList<Json>> {
            QList<Json> reps{Json{{"id", r}, {"name", "Cajera Ana"}}};
            co_return reps;
        };
        auto state = std::make_unique<InvoicePaymentPageState>(s);
        async::waitFor(state->_loadPaymentMethods());
        async::waitFor(state->_loadSalesReps());
        async::waitFor(state->_selectCustomer(
            Json{{"id", customer}, {"name", "Ana Pérez"}, {"TaxID", "8-700-123"}, {"locationName", "Calle 50"}}));
        if (state->invoices().size() != 2)
            return nullptr;
        // The whole balance of each invoice, 60 in cash and the rest on card.
        for (const Json &invoice : state->invoices()) {
            const double owed = invoiceScreenNumber(invoice["outstandingDebt"]);
            state->setInvoiceDialog([owed](Json, std::optional<double>) -> QCoro::Task<std::optional<double>> {
                std::optional<double> amount = owed;
                co_return amount;
            });
            async::waitFor(state->_showInvoiceDialog(invoice));
        }
        state->setAmountText(cash, QStringLiteral("60"));
        state->fillWithRemaining(card);
        return state;
    }

private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Localization::instance().setLanguage("es");
    }

    void init()
    {
        resetSessionState();
        invoicepay::_clearInvoicePaymentConfigurationCache();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        knobs = installInvoicePaymentRoutes(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer pay-token");
        Token::clientId = 1000000;
        Token::organizationId = kOrg;
        fake->insert("C_Currency", {{"id", 100}, {"ISO_Code", "USD"}});
        bank = fake->insert("C_BankAccount", {{"Name", "Caja"}, {"C_Currency_ID", 100}});
        customer = fake->insert("C_BPartner", {{"Name", "Ana Pérez"}, {"TaxID", "8-700-123"}});
        cash = fake->insert("C_POSTenderType", {{"Name", "Efectivo"}, {"TenderType", "X"}});
        card = fake->insert("C_POSTenderType", {{"Name", "Tarjeta"}, {"TenderType", "K"}});
        pos = fake->insert("C_POS", {{"Name", "Caja 1"}});
        rep = fake->insert("AD_User", {{"Name", "Cajera Ana"}});
        addFakeCustomerInvoice(
            *fake,
            {customer, 1000000, kOrg, 100, 100.0, {}, QStringLiteral("F-A"), {}, QStringLiteral("CO"), true, {}});
        addFakeCustomerInvoice(
            *fake, {customer, 1000000, kOrg, 100, 30.0, {}, QStringLiteral("F-B"), {}, QStringLiteral("CO"), true, {}});
        UserData::id = rep;
        UserData::name = QStringLiteral("Cajera Ana");
        POS::bankAccountID = bank;
        POS::cPosID = pos;
        POS::isPOSMode = true;
        async::waitFor(OrderHistoryRepository::instance().writePage(HistorySearchCriteria(), {}, 0, {}, 0));
    }

    void cleanup() { fake.reset(); }

    void aDoublePressPaysOnceAndStaysLockedUntilReset()
    {
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        QVERIFY(state->_canProcessPayments());
        auto first = state->processPayments();
        QVERIFY(state->processing());
        QVERIFY(!async::waitFor(state->processPayments()));
        const std::optional<invoicepay::InvoicePaymentBatchResult> result = async::waitFor(std::move(first));
        QVERIFY(result);
        QVERIFY2(result->success, qPrintable(result->message));
        QVERIFY(result->receipt);
        QCOMPARE(fake->server().requestsTo("POST", batchPath).size(), 1);
        QCOMPARE(knobs->committedBatches, 1);
        // Locked while the cashier answers the print question.
        QVERIFY(state->processing());
        state->setAmountText(cash, QStringLiteral("1"));
        QCOMPARE(state->amountText(cash), QStringLiteral("60"));
        state->resetAfterPayment();
        QVERIFY(!state->processing());
        QVERIFY(!state->selectedCustomerId());
    }

    void aRefusedBatchUnlocksWithEveryEntryKept()
    {
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        knobs->failAt = 2;
        const std::optional<invoicepay::InvoicePaymentBatchResult> result = async::waitFor(state->processPayments());
        QVERIFY(result);
        QVERIFY(!result->success);
        QVERIFY2(result->message.contains(QStringLiteral("Falló el pago 2: Operación rechazada")),
                 qPrintable(result->message));
        QCOMPARE(knobs->committedBatches, 0);
        QVERIFY(!state->processing());
        QCOMPARE(state->selectedInvoices().size(), qsizetype(2));
        QCOMPARE(state->amountText(cash), QStringLiteral("60"));
        QVERIFY(state->_canProcessPayments());
    }

    void withoutOrganisationNothingIsSent()
    {
        std::unique_ptr<InvoicePaymentPageState> state = ready();
        QVERIFY(state);
        Token::organizationId.reset();
        QVERIFY(!async::waitFor(state->processPayments()));
        QVERIFY(!state->processing());
        QCOMPARE(fake->server().requestsTo("POST", batchPath).size(), 0);
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentProcess)
#include "tst_invoice_payment_process.moc"
