/*
 * Checks the payment code at three depths: the request builder and the reply validator are called
 * directly, and the rest goes through postInvoicePaymentBatch over HTTP to a fake server that
 * keeps records. Before each test, init() rebuilds that server and resets the global session state
 * (server address, token, client, organization) that the payment code reads. A typical test sets a
 * knob or replaces the batch route, pays the request of twoByTwo() through pay(), then compares
 * the result with the server's records, the request count, the log and the list of possibly sent
 * batches. Knobs, routes and session values therefore have to be in place before pay() is called.
 */
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/json_metatype.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/login_credentials.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "views/Auth/sign_in.h"
#include "views/Home/invoice/invoice_payment_batch.h"
#include "views/Home/invoice/invoice_payment_configuration.h"
#include "views/Home/invoice/invoice_payment_errors.h"
#include "views/Home/invoice/possibly_sent_batch.h"

#include <QtTest>
#include <memory>

using namespace invoicepay;

// The payment batch: the request it builds, how each reply is judged, and
// the whole road against the fake server's transactional engine.
class TestInvoicePaymentBatch : public QObject
{
    Q_OBJECT

    static constexpr qint64 kOrg = 1000000;
    // Built anew by init() and dropped by cleanup(), so records, routes and request counts never
    // carry over from one test or data row to the next.
    std::unique_ptr<FakeIdempiere> fake;
    // The switches and the commit counter of the fake's batch routes. A test changes a knob before
    // paying; the indexes it sets (failAt, draftAt, withoutIdAt) count operations in the batch
    // from 0.
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    // Record ids handed out by the fake in init(). They are valid for the running test only, so
    // requests must be built inside a test and not kept between tests.
    qint64 customer = 0, bank = 0, cash = 0, card = 0, invoiceA = 0, invoiceB = 0, pos = 0, rep = 0;
    const QString batchPath = QStringLiteral("/api/v1/batch");

    // The same code goes in as tenderType and as tenderTypeID, so a test does not depend on which
    // of the two keys the builder reads.
    static Json method(qint64 id, const char *code, double amount, const char *name)
    {
        return {{"id", id}, {"name", name}, {"tenderType", code}, {"tenderTypeID", code}, {"amount", amount}};
    }
    // An invoice as the app holds it after selection: 100.00 in total, all of it still owed, with
    // only the amount to pay chosen by the caller. Its number is "F-" plus the id, on purpose
    // unlike the "F-A" and "F-B" given to the fake, so a test can tell which side a number came
    // from.
    Json selected(qint64 id, double toPay)
    {
        Json inv = json::parse(R"({"organizationId": 1000000, "currencyId": 100})");
        inv["id"] = id;
        inv["documentNo"] = json::fromQString(QStringLiteral("F-%1").arg(id));
        inv["grandTotal"] = 100.0;
        inv["outstandingDebt"] = 100.0;
        inv["amountToPay"] = toPay;
        return inv;
    }
    // The standard request: invoices of 70 and 30 paid with 60.004 in cash and 40 by card. The
    // sums agree only once the cash is taken in cents (60.00 + 40.00 = 100.00). It gives five
    // operations: payment and trace for cash (0, 1), payment and trace for card (2, 3), then the
    // allocation (4).
    InvoicePaymentBatchRequest twoByTwo()
    {
        InvoicePaymentBatchRequest r;
        r.customerAddress = QStringLiteral("Calle 50");
        r.customerId = customer;
        r.customerName = QStringLiteral("Ana Pérez");
        r.customerTaxId = QStringLiteral("8-700-123");
        r.bankAccountId = bank;
        r.invoices = {selected(invoiceA, 70.0), selected(invoiceB, 30.0)};
        r.organizationId = kOrg;
        r.paymentMethods = {method(cash, "X", 60.004, "Efectivo"), method(card, "K", 40.0, "Tarjeta")};
        r.posId = pos;
        r.salesRepId = rep;
        r.salesRepName = QStringLiteral("Cajera Ana");
        return r;
    }
    // Blocks until the payment task has finished. The write session is taken from the signed-in
    // state at the moment of the call, so changes to Token or EndPoints must come before it.
    InvoicePaymentBatchResult pay(const InvoicePaymentBatchRequest &request)
    {
        return async::waitFor(postInvoicePaymentBatch(request, nullptr, api::WriteSession::signedIn()));
    }
    // Counts the active records of a table. A record without an IsActive key counts as active,
    // since the fake's inserts here do not set one.
    int stored(const char *table) const
    {
        int n = 0;
        for (const Json &r : fake->records(QString::fromLatin1(table)))
            n += r.value("IsActive", true) != false;
        return n;
    }
    // Turns "no complaint" into a visible text, so that a data row can expect success in the same
    // column that holds the error messages.
    static QString message(const std::optional<QString> &m) { return m.value_or(QStringLiteral("<valid>")); }

private slots:
    // Process-wide settings made once, before any request: the shortened time scale, and the test
    // CA that the client needs to accept the fake's https certificate.
    void initTestCase()
    {
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    // Order matters here. Caches and stored preferences go first, because they could hold ids and
    // batches of the previous test's server; the base URL can be set only after start(), when the
    // fake knows its address.
    void init()
    {
        resetSessionState();
        Preferences::instance().clear();
        _clearInvoicePaymentConfigurationCache();
        CurrentLogMessage::log.clear();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        // With authorization off, the made-up token below is good enough. The sign-in test turns
        // it on again and fetches a token that the fake has issued.
        fake->setAuthRequired(false);
        knobs = installInvoicePaymentRoutes(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer batch-token");
        Token::clientId = 1000000;
        Token::organizationId = kOrg;
        // Currency 100 is the one that selected() and the bank account name, so invoices, account
        // and payment agree on it.
        fake->insert("C_Currency", {{"id", 100}, {"ISO_Code", "USD"}});
        bank = fake->insert("C_BankAccount", {{"Name", "Caja"}, {"C_Currency_ID", 100}});
        customer = fake->insert("C_BPartner", {{"Name", "Ana Pérez"}, {"TaxID", "8-700-123"}});
        cash = fake->insert("C_POSTenderType", {{"Name", "Efectivo"}, {"TenderType", "X"}});
        card = fake->insert("C_POSTenderType", {{"Name", "Tarjeta"}, {"TenderType", "K"}});
        pos = fake->insert("C_POS", {{"Name", "Caja 1"}});
        rep = fake->insert("AD_User", {{"Name", "Cajera Ana"}});
        // Both invoices owe 100.00 on the server, matching what selected() claims. A test that
        // wants the two sides to disagree changes the server's record afterwards.
        invoiceA = addFakeCustomerInvoice(*fake, {customer, 1000000, kOrg, 100, 100.0, {}, QStringLiteral("F-A")});
        invoiceB = addFakeCustomerInvoice(*fake, {customer, 1000000, kOrg, 100, 100.0, {}, QStringLiteral("F-B")});
    }

    void cleanup()
    {
        Clock::reset();
        fake.reset();
    }

    // Calls the builder alone, without the server, and compares the whole JSON text. That pins the
    // order of operations and keys as well as the values, so an added or moved key shows up here.
    void requestForOneMethod()
    {
        // The first two numbers are the document types: 31 must appear in the payment's body and
        // 32 in the allocation's.
        const InvoicePaymentConfiguration config{31, 32, 100};
        // One second before midnight, local time. A builder that converted to UTC would write
        // 2026-03-08 in a zone west of Greenwich; the expected text keeps the local day.
        const QDateTime seventhOfMarch(QDate(2026, 3, 7), QTime(23, 59, 59));
        // The plain numbers can be followed into the expected text: customer 5, bank account 9,
        // organization 11, terminal 3, sales representative 100. The tender type " X " must come
        // out trimmed as "X".
        const Json ops = buildInvoicePaymentBatch(5, 9, config, seventhOfMarch, {selected(40, 25.0)}, 11,
                                                  {method(7, " X ", 25.0, "Efectivo")}, 3, 100);
        // The payment's id does not exist yet when the batch is written. The payment gets the
        // alias payment_7, from the method's id 7, and the trace and the allocation line refer to
        // it as "@payment_7$.id@", so the payment has to come before both.
        QCOMPARE(QString::fromUtf8(json::dump(ops)),
                 QStringLiteral(
                     R"([{"method":"POST","path":"v1/windows/payment-and-receipt","responseAlias":"payment_7","body":)"
                     R"({"AD_Org_ID":11,"C_BankAccount_ID":9,"TenderType":{"id":"X"},"C_Currency_ID":100,)"
                     R"("C_POSTenderType_ID":7,"C_DocType_ID":31,"PayAmt":25.0,"C_BPartner_ID":5,)"
                     R"("DateTrx":"2026-03-07","DateAcct":"2026-03-07","doc-action":"CO"}},)"
                     R"({"method":"POST","path":"v1/models/QVR_POSPaymentTrace","responseAlias":"payment_trace_7",)"
                     R"("body":{"AD_Org_ID":11,"C_Payment_ID":"@payment_7$.id@","SalesRep_ID":100,"C_POS_ID":3}},)"
                     R"({"method":"POST","path":"v1/models/C_AllocationHdr","responseAlias":"allocation","body":)"
                     R"({"AD_Org_ID":11,"C_DocType_ID":32,"C_Currency_ID":100,"DateTrx":"2026-03-07",)"
                     R"("DateAcct":"2026-03-07","IsManual":true,"ApprovalAmt":0,"C_AllocationLine":[)"
                     R"({"AD_Org_ID":11,"C_Payment_ID":"@payment_7$.id@","C_Invoice_ID":40,"C_BPartner_ID":5,)"
                     R"("Amount":25.0,"DiscountAmt":0,"WriteOffAmt":0,"OverUnderAmt":0}],"doc-action":"CO"}}])"));

        // Without a terminal the trace has no C_POS_ID key at all.
        const Json noTerminal = buildInvoicePaymentBatch(5, 9, config, seventhOfMarch, {selected(40, 25.0)}, 11,
                                                         {method(7, "X", 25.0, "Efectivo")}, std::nullopt, 100);
        // The key has to be missing, not null: a null value would still make contains() true.
        QVERIFY(!noTerminal[1]["body"].contains("C_POS_ID"));
        // The year is padded to four digits, so 987 gives "0987" and the text keeps its yyyy-MM-dd
        // width.
        QCOMPARE(_formatDate(QDateTime(QDate(987, 1, 2), QTime(0, 0))), QStringLiteral("0987-01-02"));

        // A method without a tender type code is refused.
        try {
            // Two blanks count as no code, because the code is trimmed before it is checked. The
            // throw is the expected road; reaching QFAIL means that the batch was built anyway.
            buildInvoicePaymentBatch(5, 9, config, seventhOfMarch, {selected(40, 25.0)}, 11,
                                     {method(7, "  ", 25.0, "Efectivo")}, 3, 100);
            QFAIL("accepted");
        } catch (const InvoiceArgumentError &e) {
            QCOMPARE(failureText(e),
                     QStringLiteral("Invalid argument(s): Un método de pago no tiene TenderType configurado."));
        }
    }

    // Each row gives a raw reply, the number of payment methods sent and the expected verdict. A
    // full reply has two entries per method and one for the allocation: 3 for one method, 5 for
    // two.
    void validation_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("methods");
        QTest::addColumn<QString>("message");
        const QByteArray pay = R"({"statusCode":201,"body":{"id":1000134,"DocStatus":"CO"}})";
        const QByteArray trace = R"({"statusCode":201,"body":{"id":77}})";
        // The tolerant row: a status code may be text or a number, an id may be a float, and the
        // document status may be plain text or an object with an id, under DocStatus or
        // doc-status, with blanks around it.
        QTest::newRow("complete, ids as floats, status as text")
            << QByteArray(R"([{"statusCode":"201","body":{"id":1000134.0,"DocStatus":{"id":"CO"}}},)"
                          R"({"statusCode":200,"body":{"id":77.0}},)"
                          R"({"statusCode":202,"body":{"id":5,"doc-status":" CO "}}])")
            << 1 << "<valid>";
        // Only two of three entries are there, yet the message names the refusal and not the
        // count: an entry's own failure is reported ahead of a short list.
        QTest::newRow("trace refused") << "[" + pay + R"(,{"statusCode":500,"body":{"detail":"Duplicate"}}])" << 1
                                       << "Falló la traza del pago 1: Duplicate";
        QTest::newRow("allocation draft")
            << "[" + pay + "," + trace + R"(,{"statusCode":201,"body":{"id":5,"DocStatus":{"id":"DR"}}}])" << 1
            << "la asignación no completó el documento (estado: DR).";
        QTest::newRow("payment without status") << QByteArray(R"([{"statusCode":201,"body":{"id":3}}])") << 1
                                                << "el pago 1 no completó el documento (estado: desconocido).";
        // All four entries are good, so only the count shows the problem: two methods need 2 x 2 +
        // 1 = 5.
        QTest::newRow("cut short") << "[" + pay + "," + trace + "," + pay + "," + trace + "]" << 2
                                   << "El servidor devolvió 4 operaciones exitosas; se esperaban 5. El batch se detuvo "
                                      "antes de completar todas las operaciones.";
        // A detail made of blanks says nothing to the cashier, so the whole body is quoted
        // instead.
        QTest::newRow("error body quoted") << QByteArray(R"([{"statusCode":400,"body":{"code":7,"detail":"  "}}])") << 1
                                           << R"(Falló el pago 1: {"code":7,"detail":"  "})";
        // A status code that is not a number counts as a refusal. With a null body there is
        // nothing to quote, and the message ends without a colon.
        QTest::newRow("refused without text")
            << QByteArray(R"([{"statusCode":"x","body":null}])") << 1 << "Falló el pago 1";
        // An id of 0 is not a record's id, even under status 201 and a completed document. The
        // entry at index 2 is the second payment, as each method takes two entries.
        QTest::newRow("second payment without id")
            << "[" + pay + "," + trace + R"(,{"statusCode":201,"body":{"id":0,"DocStatus":"CO"}}])" << 2
            << "el pago 2 no devolvió un ID válido.";
        QTest::newRow("no record") << QByteArray(R"([{"statusCode":201,"body":[1]}])") << 1
                                   << "el pago 1 no devolvió un registro verificable.";
        QTest::newRow("entry not a map") << QByteArray("[7]") << 1 << "Respuesta inválida para el pago 1.";
        const QString invalid = QStringLiteral(
            "El servidor no devolvió una respuesta batch válida; puede no soportar batch/responseAlias.");
        // An empty list, an object and null share one message: none of them has a first entry to
        // judge.
        QTest::newRow("empty list") << QByteArray("[]") << 1 << invalid;
        QTest::newRow("not a list") << QByteArray(R"({"records":[]})") << 1 << invalid;
        QTest::newRow("none") << QByteArray("null") << 1 << invalid;
    }
    void validation()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, methods);
        QFETCH(QString, message);
        // The fetched variable hides the helper of the same name, hence this->.
        QCOMPARE(this->message(validateInvoicePaymentBatchResponse(json::parse(reply), methods)), message);
    }

    void paysTwoInvoicesWithTwoMethods_data()
    {
        QTest::addColumn<QString>("address"); // as typed in the server dialog; empty: the fake's own
        QTest::newRow("the server's address") << "";
        QTest::newRow("the address with a capital in the host") << "https://Localhost:%1";
        QTest::newRow("the address's scheme in capitals") << "HTTPS://localhost:%1";
    }
    void paysTwoInvoicesWithTwoMethods()
    {
        QFETCH(QString, address);
        // Replaces the address set by init(). The spelling of scheme and host must not change the
        // outcome, so every row goes through the same checks.
        EndPoints::baseURL = fake->baseUrlSpelled(address);
        // One second of slack, so a receipt date cut to whole seconds still passes the comparison
        // below.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        QVERIFY2(r.success, qPrintable(r.message));
        QCOMPARE(stored("C_Payment"), 2);
        QCOMPARE(stored("QVR_POSPaymentTrace"), 2);
        QCOMPARE(knobs->committedBatches, 1);
        // The allocation applies 60 + 10 to A and 30 to B.
        QList<double> amounts;
        for (const Json &line : fake->records("C_AllocationLine"))
            amounts << line["Amount"].get<double>();
        // Cash of 60 goes wholly to A, which asked for 70; the card's 40 fills A's missing 10 and
        // leaves 30 for B. The order is compared too: method by method, and within a method
        // invoice by invoice.
        QCOMPARE(amounts, QList<double>({60.0, 10.0, 30.0}));

        const FakeRequest sent = fake->server().requestsTo("POST", batchPath).first();
        // Asks the server to run all operations as one transaction. The checks that a refused
        // operation leaves no payment behind rest on it.
        QCOMPARE(sent.query("transaction"), QStringLiteral("true"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json; charset=UTF-8"));

        QVERIFY(r.receipt);
        const InvoicePaymentReceipt &receipt = *r.receipt;
        QVERIFY(receipt.allocationId > 0);
        QCOMPARE(r.allocationId, receipt.allocationId);
        // The request carries no such number, so the prefix shows that the document number was
        // taken from the server.
        QVERIFY(receipt.documentNo && receipt.documentNo->startsWith(QStringLiteral("ASG-")));
        QVERIFY(receipt.date >= before);
        QCOMPARE(receipt.customerName, QStringLiteral("Ana Pérez"));
        QCOMPARE(receipt.customerAddress, QStringLiteral("Calle 50"));
        QCOMPARE(receipt.posId, std::optional<qint64>(pos));
        QCOMPARE(receipt.salesRepName, QStringLiteral("Cajera Ana"));
        QCOMPARE(receipt.payments.size(), 2);
        // The method's amount in cents, not the server's PayAmt.
        QCOMPARE(receipt.payments[0].amount, 60.0);
        QCOMPARE(receipt.payments[0].methodName, QStringLiteral("Efectivo"));
        QVERIFY(receipt.payments[0].documentNo.startsWith(QStringLiteral("PAG-")));
        QCOMPARE(receipt.invoices.size(), 2);
        // The fake knows this invoice as "F-B"; the receipt must show the number that was in the
        // request.
        QCOMPARE(receipt.invoices[1].documentNo, QStringLiteral("F-%1").arg(invoiceB));
        QCOMPARE(receipt.invoices[1].appliedAmount, 30.0);
        QCOMPARE(r.payments, receipt.payments);
    }

    // A 401 ran nothing: after one new sign-in the batch goes once more and
    // the invoices are paid once.
    void batchWithAnEndedTokenGoesOnceMoreAfterOneSignIn()
    {
        installFakeSessionUi();
        // The role 31, organization and warehouse 41 offered to this user are the ones put in
        // Token below, so the new sign-in can return to the same session.
        fake->addUser(
            {rep, "cajera", "Caja.1", {{1000000, "Shop", {{31, "Cajero", {{kOrg, "Main", {{41, "Store"}}}}}}}}});
        fake->setAuthRequired(true);
        Token::roleId = 31;
        Token::warehouseId = 41;
        LoginCredentials::usuarioController = QStringLiteral("cajera");
        LoginCredentials::claveController = QStringLiteral("Caja.1");
        // From here on the fake checks tokens, and the one from init() was never issued by it.
        Token::authorization = fake->signIn(QStringLiteral("cajera"));
        session::_saveLastTokenGeneratedAt();
        // The configuration is read while the token works; then the server ends it.
        async::waitFor(resolveInvoicePaymentConfiguration(bank, nullptr, api::WriteSession::signedIn()));
        fake->revokeTokens();
        // Drops the requests of the preparation, so the counts below cover only the payment and
        // the sign-in it causes.
        fake->server().clearRequests();

        const InvoicePaymentBatchResult r = pay(twoByTwo());
        // The credentials are global. They are cleared before the checks, because a failed check
        // leaves the function at once and they would stay behind for the following tests.
        LoginCredentials::usuarioController.clear();
        LoginCredentials::claveController.clear();
        QVERIFY2(r.success, qPrintable(r.message));
        QCOMPARE(fake->server().countTo("POST", "/api/v1/auth/tokens"), 1);
        // The first POST got the 401 and the second did the work, so two requests stand against
        // one commit.
        QCOMPARE(fake->server().countTo("POST", batchPath), 2);
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(stored("C_Payment"), 2);
    }

    // failAt is the operation's index: method n, counted from 0, has its payment at 2n and its
    // trace at 2n + 1, and the allocation of two methods is at 4.
    void failedOperationLeavesNothing_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("message");
        QTest::newRow("first payment") << 0 << "Falló el pago 1: Operación rechazada";
        QTest::newRow("first trace") << 1 << "Falló la traza del pago 1: Operación rechazada";
        QTest::newRow("second payment") << 2 << "Falló el pago 2: Operación rechazada";
        QTest::newRow("allocation") << 4 << "Falló la asignación: Operación rechazada";
    }
    void failedOperationLeavesNothing()
    {
        QFETCH(int, failAt);
        QFETCH(QString, message);
        knobs->failAt = failAt;
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        QVERIFY(!r.success);
        QCOMPARE(r.message, message);
        QVERIFY(!r.possiblySent);
        // Operations before the failing one must be undone as well: with the allocation refused at
        // 4, two payments and two traces had already run.
        QCOMPARE(stored("C_Payment") + stored("QVR_POSPaymentTrace") + stored("C_AllocationLine"), 0);
        // A refusal that the server states itself leaves no doubt, so the record written before
        // sending has to be gone and the customer can pay again.
        QVERIFY(!PossiblySentBatches().of(customer));
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("postInvoicePaymentBatch"));
        QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("ERROR"));
    }

    void engineRefusesWhatTheServerWould()
    {
        // The engine checks the allocation itself: more than the invoice owes.
        InvoicePaymentBatchRequest r = twoByTwo();
        // Only the server's record shrinks to 20. The request still claims 100 owed and applies
        // 30, so the app's own checks let it pass and the refusal has to come from the engine.
        fake->update("C_Invoice", invoiceB, {{"GrandTotal", 20.0}});
        const InvoicePaymentBatchResult refused = pay(r);
        QVERIFY(refused.message.startsWith(QStringLiteral("Falló la asignación: Allocation exceeds")));
        QCOMPARE(stored("C_Payment"), 0);
    }

    void replyShapes_data()
    {
        QTest::addColumn<QString>("knob");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // Whether the batch may be on the server although it failed: an
        // answer that is not the server's own readable one.
        QTest::addColumn<bool>("possiblySent");
        const QString invalid = QStringLiteral(
            "El servidor no devolvió una respuesta batch válida; puede no soportar batch/responseAlias.");
        QTest::newRow("201 complete") << "created" << true << "" << false;
        QTest::newRow("floats and text status") << "floats" << true << "" << false;
        // The entries are all good but the HTTP status is 500. No entry names a failure, so the
        // outcome stays open and the batch is kept as possibly sent.
        QTest::newRow("500 with entries but no refusal") << "500" << false << "Error en el batch (500)." << true;
        QTest::newRow("200, not a list") << "notList" << false << invalid << true;
        QTest::newRow("200, empty") << "empty" << false << invalid << true;
        // Here the server's entry is readable and says that the document is a draft. That is a
        // definite answer, so nothing is kept.
        QTest::newRow("draft") << "draft" << false << "la asignación no completó el documento (estado: DR)." << false;
        // A 2xx whose entry shows no record may have committed the rest.
        QTest::newRow("no id") << "noId" << false << tx("invoicePaymentUnconfirmed") << true;
    }
    void replyShapes()
    {
        QFETCH(QString, knob);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(bool, possiblySent);
        knobs->createdStatus = knob == "created";
        knobs->idsAsFloats = knobs->statusCodeAsText = knob == "floats";
        knobs->serverErrorWithValidReply = knob == "500";
        if (knob == "notList")
            knobs->replyShape = FakeInvoicePaymentKnobs::ReplyShape::NotList;
        if (knob == "empty")
            knobs->replyShape = FakeInvoicePaymentKnobs::ReplyShape::Empty;
        // Index 4 is the allocation; index 3, used for "noId", is the trace of the second payment.
        if (knob == "draft")
            knobs->draftAt = 4;
        if (knob == "noId")
            knobs->withoutIdAt = 3;
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        QCOMPARE(r.success, success);
        // A success needs its own check for an empty message: every text starts with the empty
        // text, so startsWith() alone would accept anything.
        QVERIFY2(success ? r.message.isEmpty() : r.message.startsWith(message), qPrintable(r.message));
        QCOMPARE(bool(r.receipt), success);
        QCOMPARE(r.possiblySent, possiblySent);
        QCOMPARE(r.message.contains(tx("invoicePaymentCheckHistory")), possiblySent);
        // In the failing rows the fake holds no payment even where possiblySent is true. The flag
        // tells what the reply leaves open, not what the server did.
        QCOMPARE(stored("C_Payment"), success ? 2 : 0);
        // Kept on disk while it may be on the server, with its invoices.
        const std::optional<PossiblySentBatch> kept = PossiblySentBatches().of(customer);
        QCOMPARE(kept.has_value(), possiblySent);
        if (kept)
            QCOMPARE(kept->invoiceIds, (QList<qint64>{invoiceA, invoiceB}));
    }

    // The engine commits and the answer is lost. The client cannot tell this from a request that
    // never arrived, so unlike the 401 case it must not repeat the POST: a second one could charge
    // the customer twice.
    void droppedAnswerIsNeverSentAgain()
    {
        knobs->dropAfterCommit = true;
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        QVERIFY(!r.success);
        QVERIFY2(r.message.endsWith(QStringLiteral("el servidor pudo haber registrado el pago.")),
                 qPrintable(r.message));
        QVERIFY(r.possiblySent);
        // The server committed once; the batch went out once.
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        QVERIFY(CurrentLogMessage::log.last().message.startsWith(QStringLiteral("Excepción en pago y asignación: ")));
    }

    // The server committed the batch and its answer did not come back
    // readable: a 2xx whose body was spoiled, or a proxy that gave up on the
    // slow server (502/504, a page or nothing). The failure says to check
    // the history before charging again; the batch went out once.
    void unreadableAnswerAfterCommitAsksToCheckTheHistory_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("El servidor no devolvió una respuesta batch válida");
        QTest::newRow("200 cut") << 200 << QByteArray("[{\"statusCode\":201,\"body\":{\"id\":50") << invalid;
        QTest::newRow("200 html") << 200 << QByteArray("<html><body>Gateway</body></html>") << invalid;
        QTest::newRow("200 empty") << 200 << QByteArray() << invalid;
        QTest::newRow("504 html") << 504 << QByteArray("<html><body>504 Gateway Time-out</body></html>")
                                  << "Error en el batch (504).";
        QTest::newRow("504 empty") << 504 << QByteArray() << "Error en el batch (504).";
        QTest::newRow("502 html") << 502 << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                  << "Error en el batch (502).";
        // A gateway's status says nothing of the server, even over JSON.
        QTest::newRow("504 json error") << 504 << QByteArray("{\"title\":\"Gateway\",\"status\":504}")
                                        << "Error en el batch (504).";
    }
    void unreadableAnswerAfterCommitAsksToCheckTheHistory()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeIdempiere *f = fake.get();
        std::shared_ptr<FakeInvoicePaymentKnobs> k = knobs;
        // Takes over the batch route: the real fake engine runs and commits, its result is thrown
        // away, and the row's status and body go out instead. The raw pointer is good as long as
        // the route lives inside the fake's own server.
        fake->server().route("POST", batchPath, [f, k, status, body](const FakeRequest &r) {
            runFakeInvoicePaymentBatch(*f, *k, r.json(), f->sessionOf(r));
            // An empty body does not start with '<', so the empty rows are sent as JSON and not as
            // a page.
            return FakeResponse::raw(status, body, body.startsWith('<') ? "text/html" : "application/json");
        });
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        QVERIFY(!r.success);
        QVERIFY(r.possiblySent);
        QVERIFY2(r.message.startsWith(message), qPrintable(r.message));
        QVERIFY2(r.message.endsWith(tx("invoicePaymentCheckHistory")), qPrintable(r.message));
        QCOMPARE(knobs->committedBatches, 1);
        // Unlike in replyShapes(), the payments really are on the server, which is why the message
        // must send the cashier to the history.
        QCOMPARE(stored("C_Payment"), 2);
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        // The proxy's page goes to the log, not to the cashier.
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        QVERIFY(!r.message.contains(QStringLiteral("<html>")));
    }

    // The server's own error object: nothing was saved, nothing to look for.
    void serverErrorObjectSavedNothing()
    {
        // The engine is not run here. What separates this 500 from the one in replyShapes() is the
        // body: a readable error object and not a list of good entries.
        fake->server().route("POST", batchPath, [](const FakeRequest &) {
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("NullPointer"));
        });
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        QVERIFY(!r.success);
        QVERIFY(!r.possiblySent);
        QVERIFY2(!r.message.contains(tx("invoicePaymentCheckHistory")), qPrintable(r.message));
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 0);
    }

    // A batch's record lives in the list of the server and client it went
    // out under: its answer, come after a log-out, a change of client or a
    // sign-in to another server, settles it there. The list the session has
    // by then, which holds a record of the same customer, is left as it is;
    // back under the owner's server and client (whichever user) the
    // customer is paid once, payable again after a refusal, and held while
    // the batch may still land.
    void aBatchAnsweredInAnotherSessionSettlesItsOwnRecord_data()
    {
        // Three answers by three session changes make nine rows. The first word decides what
        // happens to the batch, the second which list the session sees when the answer arrives.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        for (const char *answer : {"201", "400 refusal", "504 after commit"})
            for (const char *after : {"log-out", "change of client", "other server"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(answer, after))) << answer << after;
    }
    void aBatchAnsweredInAnotherSessionSettlesItsOwnRecord()
    {
        QFETCH(QString, answer);
        QFETCH(QString, after);
        FakeIdempiere *f = fake.get();
        std::shared_ptr<FakeInvoicePaymentKnobs> k = knobs;
        // Index 2 is the second payment. The engine refuses it, so the whole batch is undone and
        // the answer names the refusal.
        if (answer == "400 refusal")
            knobs->failAt = 2;
        if (answer == "504 after commit")
            fake->server().route("POST", batchPath, [f, k](const FakeRequest &r) {
                runFakeInvoicePaymentBatch(*f, *k, r.json(), f->sessionOf(r));
                return FakeResponse::raw(504, QByteArray(), "text/html");
            });
        const QString ownServer = *EndPoints::baseURL;
        const qint64 ownClient = *Token::clientId;
        // Which list is read follows from the current server and client. The lambda sets both for
        // one lookup and puts the old values back, so looking into another list does not disturb
        // the session under test.
        const auto batchOf = [this](const QString &server, std::optional<qint64> client) {
            const std::optional<QString> server0 = EndPoints::baseURL;
            const std::optional<qint64> client0 = Token::clientId;
            EndPoints::baseURL = server;
            Token::clientId = client;
            const std::optional<PossiblySentBatch> batch = PossiblySentBatches().of(customer);
            EndPoints::baseURL = server0;
            Token::clientId = client0;
            return batch;
        };
        // Must come before the POST, or the answer could get through before the session has
        // changed.
        fake->server().holdAnswers("POST", batchPath);
        // Started but not awaited: the payment stays in flight while the test goes on changing the
        // session.
        QCoro::Task<InvoicePaymentBatchResult> paying
            = postInvoicePaymentBatch(twoByTwo(), nullptr, api::WriteSession::signedIn());
        // Runs the event loop until the server has an answer in hand that the client has not yet
        // received. This is the moment the test is about.
        QTRY_VERIFY_WITH_TIMEOUT(fake->server().heldAnswerCount() == 1, 20000);
        // The record is already in the owner's list while the answer is still out.
        QVERIFY(batchOf(ownServer, ownClient));

        // The session changes while the answer is on its way; its own list
        // holds a batch of the same customer.
        QString otherServer = ownServer;
        std::optional<qint64> otherClient = ownClient;
        if (after == "log-out") {
            Token::authorization.reset();
            // After a log-out there is no client at all, and the list read then is the one of this
            // server without a client.
            otherClient.reset();
        } else if (after == "change of client") {
            otherClient = 1000001;
        } else {
            otherServer = QStringLiteral("https://other.example.com");
        }
        EndPoints::baseURL = otherServer;
        Token::clientId = otherClient;
        const PossiblySentBatches others;
        // Shares the customer and invoice A with the batch in flight, so code that settled by
        // customer in the current list would touch this record and be caught.
        PossiblySentBatch theirs = others.sending(customer, {invoiceA}, api::WriteListOwner::signedIn());
        theirs.run = QStringLiteral("an earlier run");
        QVERIFY(others.store(theirs));
        // Read back from the store, so the later comparison is between two stored states and not
        // with the object in memory.
        const std::optional<PossiblySentBatch> theirsStored = others.of(customer);
        QVERIFY(theirsStored);

        QVERIFY(fake->server().releaseOldestAnswer());
        // The hold would otherwise also catch the second payment of the refusal rows, and that
        // pay() would wait for an answer nobody releases.
        fake->server().holdNothing();
        const InvoicePaymentBatchResult r = async::waitFor(std::move(paying));
        QCOMPARE(r.success, answer == "201");
        QCOMPARE(r.possiblySent, answer == "504 after commit");
        // The whole record is compared, so a changed field counts as a failure just like a removed
        // record.
        QCOMPARE(batchOf(otherServer, otherClient), theirsStored);

        // Back under the owner's server and client, as any of its users.
        EndPoints::baseURL = ownServer;
        Token::clientId = ownClient;
        // A different token under the same server and client: the list must not depend on who is
        // signed in.
        Token::authorization = QStringLiteral("Bearer another-user");
        const std::optional<PossiblySentBatch> own = PossiblySentBatches().of(customer);
        QCOMPARE(own.has_value(), answer == "504 after commit");
        if (own)
            QVERIFY(own->failedServerAt.has_value());
        if (answer == "400 refusal") {
            // The knob is still set from the first try and would refuse this payment as well.
            knobs->failAt.reset();
            const InvoicePaymentBatchResult again = pay(twoByTwo());
            QVERIFY2(again.success, qPrintable(again.message));
        }
        // One commit in every row, by different roads: the 201 and the 504 were committed by the
        // first batch, the refusal only by the second try.
        QCOMPARE(knobs->committedBatches, 1);
        QCOMPARE(stored("C_Payment"), 2);
    }

    // What may be sent is on disk before it leaves: when the preferences
    // file cannot take the batch, nothing is sent.
    void aBatchThatCannotBeStoredIsNotSent()
    {
        const QString preferences = Preferences::filePath();
        QFile notAFolder(testenv::root() + QStringLiteral("/not-a-folder"));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        // The parent of the new path is an ordinary file, so no preferences file can be created
        // under it and storing the batch fails.
        Preferences::setFilePath(notAFolder.fileName() + QStringLiteral("/preferences.json"));
        const InvoicePaymentBatchResult r = pay(twoByTwo());
        // Read while the unusable path is still set. The remaining checks wait until the path is
        // restored, because a failed check returns at once.
        QVERIFY(!PossiblySentBatches().of(customer));
        Preferences::setFilePath(preferences);
        QVERIFY(!r.success);
        QVERIFY(!r.possiblySent);
        QCOMPARE(r.message, QStringLiteral("Exception: ") + tx("invoicePaymentNotStored"));
        QCOMPARE(fake->server().countTo("POST", batchPath), 0);
        QCOMPARE(knobs->committedBatches, 0);
    }

    void refusedBeforeSending()
    {
        InvoicePaymentBatchRequest twice = twoByTwo();
        // Both methods now have the cash id while their tender types still differ, so repetition
        // is judged by id. The aliases are built from that id, and two payments would share one.
        twice.paymentMethods[1]["id"] = cash;
        QCOMPARE(pay(twice).message, QStringLiteral("Invalid argument(s): Un método de pago aparece más de una vez."));
        InvoicePaymentBatchRequest otherOrg = twoByTwo();
        // The invoices from selected() belong to organization 1000000, so the request and its
        // invoices no longer match.
        otherOrg.organizationId = 1000001;
        // The app's own check of the invoices: its message alone, logged
        // in the exception's form.
        QCOMPARE(pay(otherOrg).message, QStringLiteral("Todas las facturas deben pertenecer a la organización activa."));
        QCOMPARE(CurrentLogMessage::log.last().message,
                 QStringLiteral("Excepción en pago y asignación: Invalid argument(s): Todas las facturas deben "
                                "pertenecer a la organización activa."));
        // Leaves one of the two document types without a record where exactly one is expected. The
        // cache is emptied next, so that the types are looked up again and not taken from an
        // earlier answer.
        setFakeInvoicePaymentDocTypes(*fake, 0, 1);
        _clearInvoicePaymentConfigurationCache();
        QVERIFY(pay(twoByTwo()).message.startsWith(QStringLiteral("Exception: Se esperaba un único tipo")));
        // Back to one of each, so the last refusal can come only from the missing token.
        setFakeInvoicePaymentDocTypes(*fake, 1, 1);
        // No token, no request.
        Token::authorization.reset();
        _clearInvoicePaymentConfigurationCache();
        QVERIFY(!pay(twoByTwo()).success);
        // One count covers all the refusals above: none of them may have reached the batch route.
        QCOMPARE(fake->server().countTo("POST", batchPath), 0);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it
// for the test slots to be found and linked.
QUENFOLD_TEST_MAIN(TestInvoicePaymentBatch)
#include "tst_invoice_payment_batch.moc"
