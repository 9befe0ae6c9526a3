/*
 * Checks which invoices of a customer count as open and how much is still owed on each. The first
 * tests hand JSON to the normalizing functions; the later ones fetch through a fake server,
 * created anew by init(), and inspect both the invoices returned and the requests sent. Paid and
 * unpaid invoices are told apart after the read, from the allocation amounts that come with each
 * invoice, because the server's filter knows only customer, sales side and status. A failure on
 * any page has to reach the caller and be logged.
 */
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/current_log_message.h"
#include "views/Home/invoice/invoice_payment_errors.h"
#include "views/Home/invoice/open_invoices.h"

#include <QtTest>
#include <memory>

using namespace invoicepay;

// A customer's open invoices: what is paid and owed, which are left out, and
// the read across every page of the server.
class TestOpenInvoices : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    qint64 customer = 0;
    const QString invoicePath = QStringLiteral("/api/v1/models/C_Invoice");

    // Returns the text of the failure, or a marker no real message equals, so that a read which
    // wrongly succeeds is noticed.
    QString raisedText(qint64 customerId)
    {
        try {
            async::waitFor(fetchCompletedCustomerInvoices(customerId, nullptr));
        } catch (const std::exception &e) {
            return failureText(e);
        }
        return QStringLiteral("<no failure>");
    }

private slots:
    void initTestCase()
    {
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        // Session state is reset before the base URL and token are set, and the fake is started
        // before its address is read.
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        installInvoicePaymentRoutes(*fake);
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer invoices-token");
        customer = fake->insert("C_BPartner", {{"Name", "Ana Pérez"}, {"TaxID", "8-700-123"}});
    }

    void cleanup() { fake.reset(); }

    // Amounts may come as numbers or as text, and a lookup as a plain id or as an object; the
    // record below mixes them on purpose.
    void paidOwedAndProgress()
    {
        const Json record = json::parse(R"({"id": 7, "DocumentNo": "F-7", "GrandTotal": "100.00",
            "AD_Client_ID": {"id": 1, "identifier": "C"}, "AD_Org_ID": {"id": 11}, "C_Currency_ID": 100,
            "C_AllocationLine": [{"Amount": 30.00}, {"Amount": "20.005"}, "not a map"],
            "C_InvoiceLine": [{"id": 70, "M_Product_ID": {"id": 9, "identifier": "1000_Silla_Roja"},
                               "QtyEntered": 2, "PriceEntered": "50"}, 3]})");
        const Json out = normalizeCompletedCustomerInvoice(record);
        // Comparing the written text also pins the order of the keys and which values are
        // decimals. Paid is 30 + 20.005, in cents 50.01; owed is 100 - 50.01 = 49.99; progress is
        // 50.01 / 100 = 0.5001. List entries that are not maps are dropped.
        QCOMPARE(QString::fromUtf8(json::dump(out)),
                 R"({"id":7,"clientId":1,"organizationId":11,"currencyId":100,"documentNo":"F-7","description":"",)"
                 R"("grandTotal":100.0,"totalPaid":50.01,"outstandingDebt":49.99,"paymentProgress":0.5001,)"
                 R"("lines":[{"id":70,"productId":9,"productName":"Silla Roja","quantity":2.0,"price":50.0}]})");

        // Overpaid and zero-total invoices owe nothing and are left out;
        // one without allocations owes its total; non-maps are skipped.
        const Json list = json::parse(R"([
            {"id": 1, "GrandTotal": 100, "C_AllocationLine": [{"Amount": 120}]},
            {"id": 2, "GrandTotal": 0},
            {"id": 3, "GrandTotal": 40.5, "Description": null},
            "junk"])");
        const QList<OpenInvoiceRecord> open = normalizeOutstandingCustomerInvoices(list);
        QCOMPARE(open.size(), 1);
        // An invoice without a document number is shown by its id, and a null description becomes
        // empty text.
        QCOMPARE(open[0]["documentNo"], Json("3"));
        QCOMPARE(open[0]["description"], Json(""));
        QCOMPARE(open[0]["outstandingDebt"], Json(40.5));
        QCOMPARE(open[0]["paymentProgress"], Json(0.0));
        // 120 paid on 100 would be 1.2; progress stops at 1.
        QCOMPARE(normalizeCompletedCustomerInvoice(list[0])["paymentProgress"], Json(1.0));
    }

    // The values are JSON text rather than strings, so that a null can be a row too. The part up
    // to the first underscore is a code and is dropped; when nothing is left, as for "1000_", the
    // fixed label is used.
    void cleanIdentifier_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("code dropped") << QByteArray("\"1000_Silla_Roja\"") << "Silla Roja";
        QTest::newRow("no code") << QByteArray("\" Silla \"") << "Silla";
        QTest::newRow("blank") << QByteArray("\"  \"") << "Producto";
        QTest::newRow("missing") << QByteArray("null") << "Producto";
        QTest::newRow("code only") << QByteArray("\"1000_\"") << "Producto";
    }
    void cleanIdentifier()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, name);
        QCOMPARE(_cleanIdentifier(json::parse(value)), name);
    }

    void readsEveryPageInServerOrder()
    {
        // 150 completed invoices, the first 20 fully paid, plus one of another
        // customer and a draft: the server answers 100 rows a page.
        for (int i = 0; i < 150; ++i) {
            FakeCustomerInvoice inv;
            inv.customerId = customer;
            inv.grandTotal = 10.0 + i;
            // Padded to three digits: F-000 to F-149.
            inv.documentNo = QStringLiteral("F-%1").arg(i, 3, 10, QLatin1Char('0'));
            if (i < 20)
                inv.paidAmounts = {inv.grandTotal};
            else if (i == 149)
                inv.paidAmounts = {5.0};
            // The last page's invoice must still carry its line, which is checked below.
            inv.lines = {Json{{"M_Product_ID", 9}, {"QtyEntered", 1}, {"PriceEntered", inv.grandTotal}}};
            addFakeCustomerInvoice(*fake, inv);
        }
        FakeCustomerInvoice other;
        other.customerId = fake->insert("C_BPartner", {{"Name", "Beto"}});
        other.grandTotal = 9;
        addFakeCustomerInvoice(*fake, other);
        FakeCustomerInvoice draft;
        draft.customerId = customer;
        draft.grandTotal = 9;
        // A draft of the same customer, kept out by the status in the server's filter, as Beto's
        // invoice is by the customer id.
        draft.docStatus = QStringLiteral("DR");
        addFakeCustomerInvoice(*fake, draft);

        const QList<OpenInvoiceRecord> open = async::waitFor(fetchCompletedCustomerInvoices(customer, nullptr));
        // 150 less the 20 paid in full. The server returns those 20 as well, and they are dropped
        // after the read.
        QCOMPARE(open.size(), 130);
        QCOMPARE(open.first()["documentNo"], Json("F-020"));
        QCOMPARE(open.last()["documentNo"], Json("F-149"));
        // The last invoice totals 10 + 149 = 159 and has 5 paid, so 154 is owed.
        QCOMPARE(open.last()["outstandingDebt"], Json(154.0));
        QCOMPARE(open.last()["lines"].size(), size_t(1));

        const QList<FakeRequest> reads = fake->server().requestsTo("GET", invoicePath);
        // 150 matching rows at 100 a page take two reads, the second starting at row 100.
        QCOMPARE(reads.size(), 2);
        QCOMPARE(reads[0].query("$filter"),
                 QStringLiteral("IsSOTrx eq true and C_BPartner_ID eq %1 and DocStatus eq 'CO'").arg(customer));
        QCOMPARE(reads[0].query("$expand"),
                 QStringLiteral("C_InvoiceLine($select=M_Product_ID,QtyEntered,PriceEntered),"
                                "C_AllocationLine($select=Amount)"));
        QCOMPARE(reads[0].query("$select"),
                 QStringLiteral("DocumentNo,Description,GrandTotal,AD_Client_ID,AD_Org_ID,C_Currency_ID"));
        QCOMPARE(reads[1].query("$skip"), QStringLiteral("100"));
        QCOMPARE(reads[0].header("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(reads[0].header("authorization"), QByteArray("Bearer invoices-token"));
    }

    void failuresRaiseAfterLogging()
    {
        // A refused page, even the second, raises: never a partial list.
        for (int i = 0; i < 120; ++i)
            addFakeCustomerInvoice(*fake, FakeCustomerInvoice{customer, 1000000, 1000000, 100, 5.0});
        // Counts the requests: the first page is answered from the records and every later one is
        // refused. The 120 invoices make a second page necessary.
        int answered = 0;
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Invoice)"), [&](const FakeRequest &r) {
            return ++answered == 1 ? fake->genericModelsGet(r) : FakeResponse::error(500, "Error");
        });
        QCOMPARE(raisedText(customer), QStringLiteral("Exception: Error al cargar facturas: 500"));

        // Emptied so that the last entry read below belongs to this failure and not to the one
        // before.
        CurrentLogMessage::log.clear();
        fake->server().route("GET", invoicePath, [](const FakeRequest &) { return FakeResponse::unauthorized(); });
        QCOMPARE(raisedText(customer), QStringLiteral("Exception: Error al cargar facturas: 401"));
        QVERIFY(!CurrentLogMessage::log.isEmpty());
        const LogEntry entry = CurrentLogMessage::log.last();
        // The logged text wraps the same message the caller receives, so the failure is both
        // logged and passed on.
        QCOMPARE(entry.message,
                 QStringLiteral("Excepción al obtener facturas del tercero: Exception: Error al cargar facturas: 401"));
        QCOMPARE(entry.tag, QStringLiteral("fetchCompletedCustomerInvoices"));
        QCOMPARE(entry.level, QStringLiteral("ERROR"));

        // A 2xx answer of the wrong shape must raise as well: here the records are an object
        // instead of a list, and next the whole body is a list instead of an object.
        fake->server().route("GET", invoicePath, [](const FakeRequest &) {
            return FakeResponse::json(Json{{"row-count", 1}, {"records", Json{{"id", 1}}}});
        });
        QVERIFY(raisedText(customer).contains(QStringLiteral("lista de registros")));
        fake->server().route("GET", invoicePath, [](const FakeRequest &) { return FakeResponse::raw(200, "[1]"); });
        QVERIFY(raisedText(customer).contains(QStringLiteral("objeto JSON")));
        fake->server().route("GET", invoicePath, [](const FakeRequest &) { return FakeResponse::dropConnection(); });
        // A dropped connection has no status to report, so the test asks only that something is
        // raised.
        QVERIFY(raisedText(customer) != QStringLiteral("<no failure>"));
    }
};

QUENFOLD_TEST_MAIN(TestOpenInvoices)
#include "tst_open_invoices.moc"
