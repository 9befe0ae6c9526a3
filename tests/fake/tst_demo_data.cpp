/*
 * Checks the demo shop's sales and invoices on two levels: the helpers that split a net amount
 * into lines and find the net of a gross total, and then the documents of a fully seeded fake
 * server. The totals are worked out again from the line records in whole cents, so the seeded
 * figures face a separate calculation. In the large test the order matters: the day's sales are
 * opened over HTTP first, so that the invoices this creates are present when the invoice table is
 * walked at the end.
 */
#include "platform/async.h"
#include "platform/http_client.h"
#include "platform/query.h"
#include "support/demo_documents.h"
#include "support/demo_server_data.h"
#include "support/fake_idempiere.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include <QMap>
#include <QtTest>
#include <cmath>

namespace {

// Rounding, not truncating, is needed here: 0.29 times 100 is 28.999999999999996 in a double and
// would lose a cent. A column that yields no number counts as 0.
qint64 demoCents(const Json &row, const char *column)
{
    return std::llround(json::number(row, column).value_or(0) * 100.0);
}

// What a document's lines add up to, in whole cents and without the fake's
// own arithmetic: the net amounts, and the net plus each tax's rate applied
// to the sum of its lines, rounded half up.
struct DemoLineSums
{
    // Counts faulty lines too, so a caller can tell a document without lines from one whose lines
    // are wrong.
    int lines = 0;
    qint64 net = 0;
    qint64 gross = 0;
    // Texts and not a flag, so that a failing check can print every problem beside the document's
    // number.
    QStringList faults;
};

// Table and column names are parameters because orders keep quantity and price in QtyOrdered and
// PriceActual, invoices in QtyEntered and PriceEntered. A faulty line is reported but still added
// to the sums.
DemoLineSums demoLineSums(const FakeIdempiere &fake, const char *table, const char *parentColumn, qint64 parentId,
                          const char *quantityColumn, const char *priceColumn)
{
    DemoLineSums sums;
    // Net cents per tax id, because tax is rounded once per tax and not per line. Two lines of 7
    // cents at 7 % make 14 * 700 + 5000 = 14800, so 1 cent; rounded one by one, each would give 0.
    QMap<qint64, qint64> netByTax;
    for (const Json &line : fake.records(QString::fromLatin1(table))) {
        if (json::refId(line, parentColumn) != parentId)
            continue;
        ++sums.lines;
        const qint64 net = demoCents(line, "LineNetAmt");
        const double quantity = json::number(line, quantityColumn).value_or(0);
        const auto product = json::refId(line, "M_Product_ID");
        // A reference alone is not enough: the product's own record must exist. The test for an
        // empty reference comes first, since the second half dereferences it.
        if (!product || !fake.record(QStringLiteral("M_Product"), *product).is_object())
            sums.faults << QStringLiteral("a line without a product");
        if (quantity <= 0 || std::llround(quantity * demoCents(line, priceColumn)) != net)
            sums.faults << QStringLiteral("a line whose quantity and price do not make its net amount");
        const auto tax = json::refId(line, "C_Tax_ID");
        if (!tax)
            sums.faults << QStringLiteral("a line without a tax");
        sums.net += net;
        netByTax[tax.value_or(0)] += net;
    }
    sums.gross = sums.net;
    for (auto it = netByTax.cbegin(); it != netByTax.cend(); ++it) {
        // The percentage becomes whole basis points, 7.0 to 700, to keep the rest in integers. For
        // 1250 cents that is 875000 + 5000 = 880000, divided to 88, hence a gross of 1338. Adding
        // half the divisor rounds half up for amounts that are not negative.
        const qint64 basisPoints
            = std::llround(json::number(fake.record(QStringLiteral("C_Tax"), it.key()), "Rate").value_or(0) * 100.0);
        sums.gross += (it.value() * basisPoints + 5000) / 10000;
    }
    return sums;
}

bool demoIsCustomer(const FakeIdempiere &fake, const Json &document)
{
    const auto partner = json::refId(document, "C_BPartner_ID");
    return partner && fake.record(QStringLiteral("C_BPartner"), *partner).value("IsCustomer", false) == true;
}

} // namespace

// The demo shop's documents tell the truth: every sale of the demo's day and
// every invoice has a customer and the lines that make its totals.
class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { HttpSettings::setExtraCaFile(TestCa::shared().caFile); }

    void linesAddUpToTheNetAmount_data()
    {
        QTest::addColumn<QList<qint64>>("prices");
        QTest::addColumn<qint64>("net");
        // True when every line is expected to carry its product's own price. An empty pool returns
        // before this is compared.
        QTest::addColumn<bool>("ownPrices");
        QTest::newRow("units of one product") << QList<qint64>{300} << qint64(900) << true;
        QTest::newRow("two products") << QList<qint64>{300, 725} << qint64(1025) << true;
        QTest::newRow("three products") << QList<qint64>{1000, 300, 7} << qint64(1307) << true;
        // Three units at 300 leave 101 cents over, so some line has to carry another price.
        QTest::newRow("a few products: the rest at an agreed price") << QList<qint64>{300} << qint64(1001) << false;
        QTest::newRow("a total below every price") << QList<qint64>{300} << qint64(7) << false;
        QTest::newRow("nothing to sell") << QList<qint64>{} << qint64(900) << true;
    }
    void linesAddUpToTheNetAmount()
    {
        QFETCH(QList<qint64>, prices);
        QFETCH(qint64, net);
        QFETCH(bool, ownPrices);
        QList<DemoProduct> pool;
        // Ids run from 100 in the order of the prices, which lets the check below find a product's
        // price at index id - 100.
        for (const qint64 price : prices)
            pool.append({100 + pool.size(), price, 7, 7.0});
        const std::vector<Json> lines = demoLinesAddingUpTo(pool, net, 0);
        QCOMPARE(lines.empty(), pool.isEmpty());
        // With nothing to sell there are no lines, so the sum would be 0 and never the 900 asked
        // for.
        if (pool.isEmpty())
            return;
        qint64 sum = 0;
        bool atOwnPrices = true;
        for (const Json &line : lines) {
            const qint64 lineNet = demoCents(line, "LineNetAmt");
            QVERIFY(lineNet > 0);
            QCOMPARE(std::llround(json::number(line, "QtyOrdered").value_or(0) * demoCents(line, "PriceActual")),
                     lineNet);
            const qint64 product = json::integer(line, "M_Product_ID").value_or(0);
            // An id outside the pool gives a price of 0 here, which cannot match, as a line with a
            // net above 0 has a price.
            atOwnPrices = atOwnPrices && demoCents(line, "PriceActual") == prices.value(int(product - 100));
            sum += lineNet;
        }
        QCOMPARE(sum, net);
        QCOMPARE(atOwnPrices, ownPrices);
    }

    // Tax rounds half up: 12.50 at 7 % is 13.38, and no net amount makes 13.37.
    void theNetOfAGrossTotal()
    {
        QCOMPARE(demoNetOfGross(1338, 7.0), std::optional<qint64>(1250));
        // A net of 1249 makes 1336 and 1250 makes 1338, so the result is empty instead of the
        // nearest net.
        QCOMPARE(demoNetOfGross(1337, 7.0), std::optional<qint64>());
        QCOMPARE(demoNetOfGross(2400, 0.0), std::optional<qint64>(2400));
    }

    void everyDocumentOfTheDemoAddsUp()
    {
        // The demo server's shop.
        FakeIdempiere fake;
        QVERIFY(fake.start());
        DemoShopOptions options;
        options.yappyBaseUrl = fake.baseUrl() + "/yappy";
        // Not read again, but held so that the object lives until the test ends.
        const std::unique_ptr<FakeHistory> history = seedDemoServerData(fake, options);

        QList<Json> today;
        for (const Json &order : fake.records(QStringLiteral("C_Order")))
            if (order.value("DocumentNo", std::string()).rfind("DEMO-", 0) == 0)
                today.append(order);
        QCOMPARE(today.size(), 12);

        // Opening a sale of the day reads its invoice, which the server makes
        // then: authorised, the sale's own, paid by the sale.
        const QString auth = fake.signIn(DemoShop::kCashierName);
        const HttpHeaders headers = {{"Authorization", auth.toUtf8()}};
        for (const Json &order : today) {
            const qint64 id = json::integer(order, "id").value_or(0);
            const QUrl url = query::Url(fake.baseUrl() + "/api/v1/models/C_Invoice")
                                 .filter(QStringLiteral("C_Order_ID eq %1").arg(id))
                                 .expand(QStringLiteral("FE_InvoiceResponseLog,C_AllocationLine"))
                                 .url();
            const HttpResponse answer = async::waitFor(http::get(url, headers));
            QCOMPARE(answer.status, 200);
            const Json invoice = answer.json()["records"][0];
            QCOMPARE(invoice["FE_InvoiceResponseLog"][0]["FE_ResponseCode"], Json("200"));
            QCOMPARE(demoCents(invoice["C_AllocationLine"][0], "Amount"), demoCents(order, "GrandTotal"));
        }

        for (const Json &order : today) {
            const qint64 id = json::integer(order, "id").value_or(0);
            const QString name = QString::fromStdString(order["DocumentNo"].get<std::string>());
            QVERIFY2(demoIsCustomer(fake, order) && json::refId(order, "C_BPartner_ID") != DemoShop::kCashCustomerId,
                     qPrintable(name));
            const DemoLineSums sums = demoLineSums(fake, "C_OrderLine", "C_Order_ID", id, "QtyOrdered", "PriceActual");
            QVERIFY2(sums.lines > 0 && sums.faults.isEmpty(), qPrintable(name + ": " + sums.faults.join(", ")));
            QCOMPARE(sums.net, demoCents(order, "TotalLines"));
            QCOMPARE(sums.gross, demoCents(order, "GrandTotal"));
            // Summed over all matching payments, since a sale may be split between several.
            qint64 paid = 0;
            for (const Json &payment : fake.records(QStringLiteral("C_POSPayment")))
                if (json::refId(payment, "C_Order_ID") == id)
                    paid += demoCents(payment, "PayAmt");
            QCOMPARE(paid, demoCents(order, "GrandTotal"));
        }

        // Keeps the loop from passing without having checked anything, as it would on an empty
        // table.
        int invoices = 0;
        for (const Json &invoice : fake.records(QStringLiteral("C_Invoice"))) {
            ++invoices;
            const QString name = QString::fromStdString(invoice.value("DocumentNo", std::string()));
            QVERIFY2(demoIsCustomer(fake, invoice), qPrintable(name));
            const DemoLineSums sums
                = demoLineSums(fake, "C_InvoiceLine", "C_Invoice_ID", json::integer(invoice, "id").value_or(0),
                               "QtyEntered", "PriceEntered");
            QVERIFY2(sums.lines > 0 && sums.faults.isEmpty(), qPrintable(name + ": " + sums.faults.join(", ")));
            QVERIFY2(sums.net == demoCents(invoice, "TotalLines"), qPrintable(name));
            QVERIFY2(sums.gross == demoCents(invoice, "GrandTotal"), qPrintable(name));
        }
        // The invoice payments' invoices, the history's and the day's.
        QVERIFY(invoices > 200);
    }
};

QUENFOLD_TEST_MAIN(TestDemoData)
#include "tst_demo_data.moc"
