/*
 * Checks how payment receipts are rebuilt from the server's allocation headers, payment traces and
 * payments. Two tests feed hand-written JSON straight to the normalizing helpers; the others run
 * the whole page fetch against a fake server that init() builds anew for each test. Most receipts
 * there come from payThroughEngine(), which builds a payment batch with the production code and
 * runs it on the fake, so the reader is tested against what the writer produces. The session
 * globals set in init() (base URL, token, user id) must be in place before a fetch starts.
 */
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "views/Home/invoice/invoice_payment_batch.h"
#include "views/Home/invoice/invoice_payment_errors.h"
#include "views/Home/invoice/invoice_receipt_history.h"

#include <QtTest>
#include <memory>

using namespace invoicepay;

// Past receipts read back from the server: only traced payments, related
// records read in bulk, the local text and only-mine filters.
class TestInvoiceReceiptHistory : public QObject
{
    Q_OBJECT

    static constexpr qint64 kOrg = 1000000;
    // Replaced by init() and freed by cleanup(), so records and route overrides of one test never
    // reach the next.
    std::unique_ptr<FakeIdempiere> fake;
    // Shared with the routes of the current fake: a test flips a switch here and the next request
    // sees it.
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    // Ids of the records the current fake holds; init() fills them in again for each test, so they
    // mean nothing before it has run.
    qint64 bank = 0, cash = 0, card = 0, pos = 0, ana = 0, beto = 0, arrType = 0, cmaType = 0;
    const QString tracePath = QStringLiteral("/api/v1/models/QVR_POSPaymentTrace");
    const QString paymentPath = QStringLiteral("/api/v1/models/C_Payment");

    qint64 customerNamed(const char *name, const char *taxId)
    {
        return fake->insert("C_BPartner", {{"Name", name}, {"TaxID", taxId}});
    }
    // One receipt made by the engine as a real batch would: every invoice
    // paid in full, split over the methods.
    void payThroughEngine(qint64 customer, const QList<double> &totals, const QList<qint64> &methods, qint64 rep,
                          const char *invoicePrefix = "F")
    {
        QList<OpenInvoiceRecord> invoices;
        double sum = 0;
        for (const double total : totals) {
            // The number is prefix and total, so 15.0 with prefix "G" becomes "G-15", which the
            // document search below looks for. Two equal totals under one prefix would get the
            // same number.
            const qint64 id = addFakeCustomerInvoice(
                *fake,
                {customer, 1000000, kOrg, 100, total, {}, QStringLiteral("%1-%2").arg(invoicePrefix).arg(total)});
            // Amount to pay and debt are both the full total, so the invoice is settled by this
            // one batch.
            invoices << Json{{"id", id}, {"amountToPay", total}, {"outstandingDebt", total}};
            sum += total;
        }
        QList<PaymentMethodRecord> paid;
        for (qsizetype i = 0; i < methods.size(); ++i) {
            // Every method but the last pays 1.0 and the last takes the rest: 30 + 20 over cash
            // and card gives 1.0 and 49.0. The sum must therefore exceed the number of methods
            // less one, or the last share is not positive.
            const double share = i + 1 < methods.size() ? 1.0 : sum - double(methods.size() - 1);
            paid << Json{{"id", methods[i]}, {"tenderTypeID", "X"}, {"amount", share}};
        }
        // The sales representative and the point of sale given here are what the receipts must
        // later show when read back.
        const Json ops = buildInvoicePaymentBatch(customer, bank, {arrType, cmaType, 100}, QDateTime::currentDateTime(),
                                                  invoices, kOrg, paid, pos, rep);
        // Runs the operations against the fake's own records. A batch that did not commit would
        // leave nothing to read back, so it is checked at once.
        const FakeBatchOutcome outcome = runFakeInvoicePaymentBatch(*fake, *knobs, ops);
        QVERIFY(outcome.committed);
    }
    // Waits for one page to be read. The criteria are built from plain fields so that a test can
    // name just the filter it needs; with none given, the default criteria apply.
    PagedResult<InvoicePaymentReceipt> page(HistorySearchCriteria::Fields fields = {}, qint64 skip = 0)
    {
        return async::waitFor(fetchInvoicePaymentReceiptsPage(nullptr, HistorySearchCriteria(fields), skip));
    }
    // The text of the failure a page read raises, or a marker that no expected message equals, so
    // that a read which wrongly succeeds fails the comparison.
    QString raised()
    {
        try {
            page();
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
        // The reset comes first because the lines below set session state again. The fake is
        // started before its base URL is read.
        resetSessionState();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        fake->setAuthRequired(false);
        knobs = installInvoicePaymentRoutes(*fake);
        // The batch needs the ids of these two document types, which are found by their base type
        // rather than assumed.
        for (const Json &t : fake->records("C_DocType")) {
            if (t["DocBaseType"]["id"] == "CMA")
                cmaType = t["id"].get<qint64>();
            if (t["DocBaseType"]["id"] == "ARR")
                arrType = t["id"].get<qint64>();
        }
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer history-token");
        bank = fake->insert("C_BankAccount", {{"Name", "Caja"}, {"C_Currency_ID", 100}});
        cash = fake->insert("C_POSTenderType", {{"Name", "Efectivo"}, {"TenderType", "X"}});
        card = fake->insert("C_POSTenderType", {{"Name", "Tarjeta"}, {"TenderType", "K"}});
        pos = fake->insert("C_POS", {{"Name", "Caja 1"}});
        // Ana gets the fixed id 100, which the only-mine check compares with; Beto's id is left to
        // the fake.
        ana = fake->insert("AD_User", {{"id", 100}, {"Name", "Ana"}});
        beto = fake->insert("AD_User", {{"Name", "Beto"}});
        // Makes Ana the signed-in user, so "my movements" means the receipts she made and not
        // Beto's.
        UserData::id = ana;
    }

    void cleanup() { fake.reset(); }

    // Works on the normalizer alone, without a server: the header gives the lines, and the map
    // from payment id to trace decides which lines count.
    void normalizesOneAllocation()
    {
        // Two lines of one payment over two invoices, two lines of one invoice,
        // a line of an untraced payment, a non-map line.
        const Json header = json::parse(R"({"id": 900, "DocumentNo": " AS-9 ", "Created": "2026-03-07T10:00:00-05:00",
            "C_AllocationLine": [
              {"C_Invoice_ID": {"id": 1, "DocumentNo": "F-1", "GrandTotal": 50},
               "C_Payment_ID": {"id": 10, "DocumentNo": "P-10", "PayAmt": 40.5,
                                "C_POSTenderType_ID": {"id": 3, "Name": "Efectivo"}},
               "C_BPartner_ID": {"id": 5, "Name": "Ana", "TaxID": "8-7"}, "Amount": 20.005},
              {"C_Invoice_ID": {"id": 2, "GrandTotal": 30}, "C_Payment_ID": {"id": 10}, "C_BPartner_ID": 5,
               "Amount": 10},
              {"C_Invoice_ID": {"id": 1, "DocumentNo": "F-1", "GrandTotal": 50},
               "C_Payment_ID": {"id": 11, "TenderType": {"identifier": "Tarjeta"}},
               "Amount": "10.5"},
              {"C_Invoice_ID": 3, "C_Payment_ID": 12, "Amount": 99},
              "junk"]})");
        // Payment 12 has no entry, so its line of 99 and invoice 3 must vanish from the receipt.
        // The two entries name different representatives but the same point of sale.
        const QHash<qint64, Json> traces
            = {{10,
                json::parse(
                    R"({"SalesRep_ID": {"id": 10, "Name": "Rep Diez"}, "C_POS_ID": {"id": 1, "Name": "Caja 1"}})")},
               {11, json::parse(R"({"SalesRep_ID": {"id": 11, "Name": "Rep Once"}, "C_POS_ID": {"id": 1}})")}};
        const auto receipt = _normalizeHistoricalReceipt(header, traces);
        QVERIFY(receipt);
        QCOMPARE(receipt->allocationId, qint64(900));
        QCOMPARE(receipt->documentNo, std::optional<QString>("AS-9"));
        // The offset is applied: 10:00 at -05:00 is 15:00 UTC.
        QCOMPARE(receipt->date, QDateTime(QDate(2026, 3, 7), QTime(15, 0), Qt::UTC));
        QCOMPARE(receipt->invoices.size(), 2);
        QCOMPARE(receipt->invoices[0].documentNo, QStringLiteral("F-1"));
        // The two lines of invoice 1 are summed, one of them an amount sent as text: 20.005 + 10.5
        // is shown in cents as 30.51.
        QCOMPARE(receipt->invoices[0].appliedAmount, 30.51);
        // Without a document number the id stands in for it, here and for payment 11 below.
        QCOMPARE(receipt->invoices[1].documentNo, QStringLiteral("2"));
        QCOMPARE(receipt->payments.size(), 2);
        QCOMPARE(receipt->payments[0].methodName, QStringLiteral("Efectivo"));
        // The payment's own PayAmt, not the 30.005 its two lines add up to; the payment is listed
        // once although two lines name it.
        QCOMPARE(receipt->payments[0].amount, 40.5);
        QCOMPARE(receipt->payments[1].methodName, QStringLiteral("Tarjeta"));
        QCOMPARE(receipt->payments[1].documentNo, QStringLiteral("11"));
        QCOMPARE(receipt->customerName, QStringLiteral("Ana"));
        QCOMPARE(receipt->customerTaxId, QStringLiteral("8-7"));
        // Representatives 10 and 11 disagree, which raises the flag. The id expected below is the
        // one from payment 10's trace, the name the one from payment 11's.
        QVERIFY(receipt->hasTraceConflict);
        QCOMPARE(receipt->salesRepId, qint64(10));
        QCOMPARE(receipt->salesRepName, QStringLiteral("Rep Once"));
        QCOMPARE(receipt->posId, std::optional<qint64>(1));
        // The second trace has no name for the point of sale, and the name from the first must
        // survive that.
        QCOMPARE(receipt->posName, QStringLiteral("Caja 1"));

        // Nothing traced: no receipt. Unreadable Created: the epoch.
        QVERIFY(!_normalizeHistoricalReceipt(header, {}));
        Json noDate = header;
        noDate["Created"] = "ayer";
        QCOMPARE(_normalizeHistoricalReceipt(noDate, traces)->date.toMSecsSinceEpoch(), qint64(0));
        Json bare = json::parse(R"({"C_AllocationLine": [{"C_Invoice_ID": 1, "C_Payment_ID": 10}]})");
        // An empty trace still counts as a trace: the key's presence makes the receipt, and the
        // missing names fall back to fixed labels.
        const auto plain = _normalizeHistoricalReceipt(bare, {{10, Json::object()}});
        QCOMPARE(plain->customerName, QStringLiteral("Cliente"));
        QCOMPARE(plain->salesRepName, QStringLiteral("Sin representante"));
        QCOMPARE(plain->payments[0].methodName, QStringLiteral("Pago"));
        QCOMPARE(plain->posId, std::nullopt);
    }

    // Pins the order of the label's sources: a name wins over an identifier, a null is passed
    // over, a number is turned into text, and anything without a usable key gives the fallback.
    void lookupLabel()
    {
        QCOMPARE(_lookupLabel(json::parse(R"({"name": "b", "identifier": "c"})"), "f"), QStringLiteral("b"));
        QCOMPARE(_lookupLabel(json::parse(R"({"Name": null, "DocumentNo": 7})"), "f"), QStringLiteral("7"));
        QCOMPARE(_lookupLabel(json::parse(R"({"id": 1})"), "f"), QStringLiteral("f"));
        QCOMPARE(_lookupLabel(Json("text"), "f"), QStringLiteral("f"));
    }

    void engineReceiptsReadBack()
    {
        const qint64 ana8 = customerNamed("Ana Pérez", "8-700-123");
        const qint64 luis = customerNamed("Luis Gómez", "PE-1-2");
        payThroughEngine(ana8, {30.0, 20.0}, {cash, card}, ana);
        payThroughEngine(luis, {15.0}, {cash}, beto, "G");
        // Paid elsewhere: no manual allocation, no receipt.
        addFakeCustomerInvoice(*fake, {luis, 1000000, kOrg, 100, 9.0, {9.0}});

        const auto all = page();
        QCOMPARE(all.rowCount, qint64(2));
        QCOMPARE(all.records.size(), 2);
        // Ana's receipt was made first, so it comes last in a list sorted newest first. This is a
        // reference into the page above, which must stay alive for the checks below.
        const InvoicePaymentReceipt &first = all.records.last();
        QCOMPARE(all.records.first().customerName, QStringLiteral("Luis Gómez")); // newest first
        QCOMPARE(first.customerName, QStringLiteral("Ana Pérez"));
        QCOMPARE(first.customerTaxId, QStringLiteral("8-700-123"));
        QCOMPARE(first.salesRepId, ana);
        QCOMPARE(first.salesRepName, QStringLiteral("Ana"));
        QCOMPARE(first.posName, QStringLiteral("Caja 1"));
        QCOMPARE(first.payments.size(), 2);
        QCOMPARE(first.payments[0].methodName, QStringLiteral("Efectivo"));
        QCOMPARE(first.invoices.size(), 2);
        QCOMPARE(first.totalApplied(), 50.0);
        QVERIFY(!first.hasTraceConflict);

        // The customer filter trims the text and matches part of the tax id; the next checks show
        // that it ignores case, accented letters included.
        QCOMPARE(page({.customerText = QStringLiteral(" 8-700 ")}).records.size(), 1);
        QCOMPARE(page({.customerText = QStringLiteral("pe-1")}).records.first().customerName,
                 QStringLiteral("Luis Gómez"));
        QCOMPARE(page({.customerText = QStringLiteral("GÓMEZ")}).records.size(), 1);
        QCOMPARE(page({.documentText = QStringLiteral("g-15")}).records.size(), 1);
        QCOMPARE(page({.documentText = first.displayDocumentNo().toLower()}).records.first().allocationId,
                 first.allocationId);
        const auto mine = page({.onlyMyMovements = true});
        QCOMPARE(mine.records.size(), 1);
        QCOMPARE(mine.records.first().salesRepId, qint64(100));
        // One record is shown but the count stays 2: the filter works on the page already read and
        // leaves the server's count alone.
        QCOMPARE(mine.rowCount, qint64(2));

        // Receipts exist only as completed documents: no request at all.
        fake->server().clearRequests();
        const auto drafts = page({.docStatus = QStringLiteral("DR")});
        QCOMPARE(drafts.records.size(), 0);
        QCOMPARE(drafts.rowCount, qint64(0));
        QCOMPARE(fake->server().requests().size(), 0);
    }

    // Pins the size of one related read, which shows in the number of ids per filter.
    void readsRelatedRecordsInChunks()
    {
        // 40 allocations of two payments: 80 payment ids, two reads each.
        const qint64 customer = customerNamed("Mayorista", "1-2-3");
        for (int i = 0; i < 40; ++i)
            payThroughEngine(customer, {10.0 + i}, {cash, card}, ana);
        // Drops the requests recorded so far, so that the counts below cover the page read alone.
        fake->server().clearRequests();
        const auto result = page();
        QCOMPARE(result.records.size(), 40);
        const QList<FakeRequest> traceReads = fake->server().requestsTo("GET", tracePath);
        const QList<FakeRequest> paymentReads = fake->server().requestsTo("GET", paymentPath);
        QCOMPARE(traceReads.size(), 2);
        QCOMPARE(paymentReads.size(), 2);
        // Ids are separated by commas, so 74 commas are 75 ids and 4 commas are 5: together the 80
        // payments.
        QCOMPARE(paymentReads[0].query("$filter").count(QLatin1Char(',')), 74);
        QCOMPARE(paymentReads[1].query("$filter").count(QLatin1Char(',')), 4);
        QCOMPARE(paymentReads[0].query("$expand"), QStringLiteral("C_POSTenderType_ID"));
        QCOMPARE(traceReads[0].query("$expand"), QStringLiteral("C_Payment_ID,SalesRep_ID,C_POS_ID"));
        // The ids in the order first met: the newest allocation's payments first.
        const QString firstIds
            = traceReads[0].query("$filter").section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 1);
        QCOMPARE(firstIds,
                 QStringLiteral("%1,%2").arg(result.records[0].payments[0].id).arg(result.records[0].payments[1].id));
    }

    // The steps build on each other: a route set in one stays until a later one replaces it, so
    // their order matters.
    void failures()
    {
        const qint64 customer = customerNamed("Ana", "8-7");
        payThroughEngine(customer, {5.0}, {cash}, ana);

        // A server without the trace table: an empty page.
        knobs->tracesNotFound = true;
        const auto none = page();
        QCOMPARE(none.records.size(), 0);
        QCOMPARE(none.rowCount, qint64(0));
        // Switched back, or the next steps would get the empty page instead of their failures.
        knobs->tracesNotFound = false;

        fake->server().route("GET", paymentPath, [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        QCOMPARE(raised(),
                 QStringLiteral("Exception: No se pudieron cargar registros relacionados de C_Payment_ID (500)."));
        fake->server().route("GET", tracePath, [](const FakeRequest &) { return FakeResponse::error(503, "x"); });
        // Payments are answered from the records again, so that the failure raised next is that of
        // the trace read.
        fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Payment)"),
                                  [this](const FakeRequest &r) { return fake->genericModelsGet(r); });
        QCOMPARE(raised(), QStringLiteral("Exception: No se pudieron cargar las trazas de pagos (503)."));
        fake->server().route("GET", QStringLiteral("/api/v1/models/C_AllocationHdr"),
                             [](const FakeRequest &) { return FakeResponse::error(500, "x"); });
        // The trace route still answers 503, yet the header's failure is the one reported.
        QCOMPARE(raised(), QStringLiteral("Exception: No se pudo cargar el historial de pagos (500)."));

        // Headers without payment lines: no related reads, the server's count.
        fake->server().route("GET", QStringLiteral("/api/v1/models/C_AllocationHdr"), [](const FakeRequest &) {
            // The count arrives as text and must be read as 7. The payment id is not a number and
            // the second record is not a map, so no payment is left to look up.
            return FakeResponse::json(json::parse(R"({"row-count": "7", "records": [{"id": 1, "C_AllocationLine": [
                {"C_Invoice_ID": 3, "C_Payment_ID": "x"}]}, "junk"]})"));
        });
        fake->server().clearRequests();
        const auto empty = page();
        QCOMPARE(empty.rowCount, qint64(7));
        QCOMPARE(empty.records.size(), 0);
        // The trace route still fails, so a needless related read would show here as well as in
        // this count.
        QCOMPARE(fake->server().requests().size(), 2); // the document type and the headers
    }
};

QUENFOLD_TEST_MAIN(TestInvoiceReceiptHistory)
#include "tst_invoice_receipt_history.moc"
