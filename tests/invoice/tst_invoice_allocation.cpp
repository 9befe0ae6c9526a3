/*
 * Pins down the money rules of invoice payments: rounding to cents, reading numbers out of loose
 * JSON, the payment screen's checks, and the split of payments over invoices. Small builders make
 * invoices and payment methods as JSON, and two helpers turn results into comparable text: one
 * lists the allocation lines, the other catches a refusal and returns its message. The refusal
 * tests fix the order of the checks as well as the wording, so reordering checks in the module can
 * fail them.
 */
#include "support/json_metatype.h"
#include "support/test_environment.h"

#include "views/Home/invoice/invoice_allocation.h"
#include "views/Home/invoice/invoice_payment_errors.h"

#include <QtTest>

using namespace invoicepay;

// The module's money arithmetic: roundings, readers, the checks behind the
// payment screen and the pairing of payments with invoices in cents.
class TestInvoiceAllocation : public QObject
{
    Q_OBJECT

    static Json invoice(qint64 id, const Json &toPay, const Json &owed, qint64 org = 11, qint64 currency = 100)
    {
        // The defaults, organization 11 and currency 100, are the values the tests pass as the
        // active ones, so an invoice is out of place only when a test overrides them.
        return {{"id", id},
                {"organizationId", org},
                {"currencyId", currency},
                {"amountToPay", toPay},
                {"outstandingDebt", owed}};
    }
    // Id and amount are Json so that a test can pass an id as text, such as "101" or "x".
    static Json method(const Json &id, const Json &amount, const char *code = "X")
    {
        return {{"id", id}, {"tenderTypeID", code}, {"amount", amount}};
    }
    static QString refusal(const std::function<void()> &call)
    {
        // Just InvoiceArgumentError becomes text; any other exception escapes and fails the test.
        // The marker returned for no refusal cannot be confused with a message.
        try {
            call();
        } catch (const InvoiceArgumentError &e) {
            return failureText(e);
        }
        return QStringLiteral("<accepted>");
    }
    // "A-X 60" per line.
    static QStringList pairs(const QList<Json> &lines)
    {
        QStringList out;
        // The payment id is read as a string because it is a reference such as @payment_101$.id@,
        // not a number. The invoice id is a real number.
        for (const Json &l : lines)
            out << QStringLiteral("%1-%2 %3")
                       .arg(QString::fromStdString(l["C_Payment_ID"].get<std::string>()))
                       .arg(l["C_Invoice_ID"].get<qint64>())
                       .arg(l["Amount"].get<double>());
        return out;
    }

private slots:
    void roundMoney_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("half up") << 0.125 << 0.13;
        // The double nearest 1.005 lies slightly below it, so a bare multiply by 100 and round
        // would give 1.00. The expected 1.01 needs a correction for that.
        QTest::newRow("binary below half") << 1.005 << 1.01;
        QTest::newRow("negative mirrored") << -1.005 << -1.01;
        QTest::newRow("2.675") << 2.675 << 2.68;
        QTest::newRow("exact") << 19.99 << 19.99;
        QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << 0.3;
        QTest::newRow("not a number") << std::nan("") << 0.0;
    }
    void roundMoney()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        // QCOMPARE allows doubles a tiny relative difference, so noise in the last bits passes
        // while a wrong cent fails. Against an expected 0.0 the result must be exactly zero.
        QCOMPARE(_roundMoney(in), out);
    }

    void moneyToCents_data()
    {
        // Values are given as JSON text, so numbers, quoted text and null all go through the same
        // parser before conversion.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("1.005") << QByteArray("1.005") << qint64(101);
        QTest::newRow("0.1 + 0.2") << QByteArray("0.30000000000000004") << qint64(30);
        QTest::newRow("19.99") << QByteArray("19.99") << qint64(1999);
        QTest::newRow("text") << QByteArray("\" 12.50 \"") << qint64(1250);
        QTest::newRow("unreadable") << QByteArray("\"abc\"") << qint64(0);
        // Gives -100 cents, while _roundMoney takes the same value to -1.01. The two functions are
        // not interchangeable for negative amounts.
        QTest::newRow("negative not mirrored") << QByteArray("-1.005") << qint64(-100);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        // An amount too large for qint64 reads as 0 instead of overflowing.
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << qint64(0);
    }
    void moneyToCents()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, cents);
        QCOMPARE(_moneyToCents(json::parse(value)), cents);
    }

    void readers()
    {
        QCOMPARE(_asInt(Json(7)), std::optional<qint64>(7));
        QCOMPARE(_asInt(Json(1000134.0)), std::optional<qint64>(1000134));
        // A fractional number is cut toward zero, giving -7 rather than -8, whereas the text "4.2"
        // below is refused altogether.
        QCOMPARE(_asInt(Json(-7.9)), std::optional<qint64>(-7));
        QCOMPARE(_asInt(Json(" 42 ")), std::optional<qint64>(42));
        QCOMPARE(_asInt(Json("4.2")), std::nullopt);
        QCOMPARE(_asInt(Json()), std::nullopt);
        QCOMPARE(_asInt(Json(1e300)), std::nullopt);
        QCOMPARE(_asDouble(Json(" 1.5e2 ")), 150.0);
        // Text that spells a NaN must read as 0, or it would spread through later sums.
        QCOMPARE(_asDouble(Json("nan")), 0.0);
        QCOMPARE(_asDouble(Json::array()), 0.0);
        QCOMPARE(_lookupInt(Json{{"id", 100}, {"identifier", "USD"}}), std::optional<qint64>(100));
        QCOMPARE(_lookupInt(Json("100")), std::optional<qint64>(100));
        QCOMPARE(_lookupInt(Json{{"identifier", "USD"}}), std::nullopt);
    }

    void screenChecks()
    {
        // The limit lies at half a cent: 10.004 rounds to 10.00 and matches, 10.006 rounds to
        // 10.01 and does not.
        QVERIFY(invoicePaymentAmountsMatch(10.004, 10.0));
        QVERIFY(!invoicePaymentAmountsMatch(10.006, 10.0));
        // NaN matches nothing, not even 0.0, although _roundMoney turns NaN into 0.0.
        QVERIFY(!invoicePaymentAmountsMatch(std::nan(""), 0.0));
        // 30 + 25 is 5 more than the 50 due, and the remainder stops at 0 instead of going
        // negative.
        QCOMPARE(calculateRemainingInvoicePayment({30, 25}, 50), 0.0);
        QCOMPARE(calculateRemainingInvoicePayment({}, -5), 0.0);
        QCOMPARE(calculateRemainingInvoicePayment({10.10}, 25.25), 15.15);
        // The id is text yet matches the number 7, and the entry that is not an object is passed
        // over without an error.
        const QList<Json> reps = {Json{{"id", "7"}, {"name", "Ana"}}, Json("not a map")};
        QCOMPARE(selectDefaultSalesRepId(reps, 7), std::optional<qint64>(7));
        // An unknown seller gives no default; the first in the list is not taken instead.
        QCOMPARE(selectDefaultSalesRepId(reps, 8), std::nullopt);
        QCOMPARE(selectDefaultSalesRepId(reps, std::nullopt), std::nullopt);
    }

    void fifoPairing()
    {
        // A pays X fully, B pays the rest of X and all of Y.
        const auto lines = buildFifoAllocationLines(5, {invoice(1, 70.0, 70.0), invoice(2, 30.0, 30.0)}, 11,
                                                    {method(101, 60.0), method(102, 40.0)});
        // Each amount is the smaller of what is left of the payment and of the invoice: min(60,
        // 70) = 60, then min(40, 10) = 10, then min(30, 30) = 30.
        QCOMPARE(pairs(lines),
                 QStringList({"@payment_101$.id@-1 60", "@payment_102$.id@-1 10", "@payment_102$.id@-2 30"}));
        // Compares the serialized text, so key order and number form count too: Amount is written
        // 60.0, the other amounts as a plain 0. The arguments 5 and 11 come out as partner and
        // organization.
        QCOMPARE(QString::fromUtf8(json::dump(lines.first())),
                 R"({"AD_Org_ID":11,"C_Payment_ID":"@payment_101$.id@","C_Invoice_ID":1,"C_BPartner_ID":5,)"
                 R"("Amount":60.0,"DiscountAmt":0,"WriteOffAmt":0,"OverUnderAmt":0})");

        // Both cursors advance together when a payment and an invoice end on one cent.
        QCOMPARE(pairs(buildFifoAllocationLines(5, {invoice(1, 50.0, 50.0), invoice(2, 50.0, 80.0)}, 11,
                                                {method(101, 100.0)})),
                 QStringList({"@payment_101$.id@-1 50", "@payment_101$.id@-2 50"}));

        // The floating sum of 0.1 and 0.2 is 30 cents.
        QCOMPARE(
            buildFifoAllocationLines(5, {invoice(1, 0.10, 1.0), invoice(2, 0.20, 1.0)}, 11, {method(101, 0.1 + 0.2)})
                .size(),
            2);
        // 10.004 of 10.00 owed is the same 1000 cents.
        QCOMPARE(buildFifoAllocationLines(5, {invoice(1, 10.004, 10.0)}, 11, {method(101, 10.0)}).size(), 1);
        // 10.006 is 1001 cents against 1000 owed. The payment of 10.01 is also 1001, so the totals
        // agree and the balance is the one thing to refuse.
        QCOMPARE(refusal([] { buildFifoAllocationLines(5, {invoice(1, 10.006, 10.0)}, 11, {method(101, 10.01)}); }),
                 QStringLiteral("Invalid argument(s): El monto asignado excede el saldo de una factura."));
    }

    void refusalsInPrecedence_data()
    {
        QTest::addColumn<QList<Json>>("invoices");
        QTest::addColumn<QList<Json>>("methods");
        QTest::addColumn<QString>("message");
        const Json good = invoice(1, 10.0, 10.0);
        const Json pay = method(101, 10.0);
        // Invoice id, method id and amounts are all invalid here, and the method id is the one
        // reported.
        QTest::newRow("method id before amount") << QList<Json>{invoice(0, 0.0, 0.0)} << QList<Json>{method(0, 0.0)}
                                                 << "Un método de pago no tiene un ID válido.";
        QTest::newRow("method id text") << QList<Json>{good} << QList<Json>{method("x", 10.0)}
                                        << "Un método de pago no tiene un ID válido.";
        // 0.004 is positive but rounds to 0 cents, so it counts as no payment.
        QTest::newRow("amount before invoice") << QList<Json>{invoice(0, 0.0, 0.0)} << QList<Json>{method(101, 0.004)}
                                               << "Los montos de pago deben ser mayores que cero.";
        QTest::newRow("invoice id before its amount")
            << QList<Json>{invoice(-3, 99.0, 1.0)} << QList<Json>{pay} << "Una factura no tiene un ID válido.";
        // An invoice with zero to pay is refused with the same message as one paid beyond its
        // balance.
        QTest::newRow("nothing to pay") << QList<Json>{invoice(1, 0.0, 10.0)} << QList<Json>{pay}
                                        << "El monto asignado excede el saldo de una factura.";
        QTest::newRow("totals differ") << QList<Json>{good} << QList<Json>{method(101, 9.99)}
                                       << "Los métodos de pago deben coincidir con el monto asignado a facturas.";
        // 101 and "101" are the same id once read. The two payments of 10 add up to the invoice's
        // 20, so the repetition is the only fault.
        QTest::newRow("method twice") << QList<Json>{invoice(1, 20.0, 20.0)} << QList<Json>{pay, method("101", 10.0)}
                                      << "Un método de pago aparece más de una vez.";
        QTest::newRow("invoice twice") << QList<Json>{good, invoice(1, 5.0, 10.0)} << QList<Json>{method(101, 15.0)}
                                       << "Una factura aparece más de una vez.";
    }
    void refusalsInPrecedence()
    {
        QFETCH(QList<Json>, invoices);
        QFETCH(QList<Json>, methods);
        QFETCH(QString, message);
        QCOMPARE(refusal([&] { buildFifoAllocationLines(5, invoices, 11, methods); }),
                 QStringLiteral("Invalid argument(s): ") + message);
    }

    void contextRefusals()
    {
        const QString prefix = QStringLiteral("Invalid argument(s): ");
        QCOMPARE(refusal([] { _validateInvoiceContext(100, {}, 11); }),
                 prefix + "Debe seleccionar al menos una factura.");
        // The organisation is tested before the currency, the first failing invoice decides.
        QCOMPARE(refusal([] { _validateInvoiceContext(100, {invoice(1, 1.0, 1.0, 12, 999)}, 11); }),
                 prefix + "Todas las facturas deben pertenecer a la organización activa.");
        // The first invoice has the wrong currency, the second the wrong organization. The
        // currency message shows that one invoice gets both checks before the next is looked at.
        QCOMPARE(refusal([] {
                     _validateInvoiceContext(100, {invoice(1, 1.0, 1.0, 11, 999), invoice(2, 1.0, 1.0, 12, 100)}, 11);
                 }),
                 prefix + "Todas las facturas deben usar la moneda de la cuenta bancaria del POS.");
        // A null currency counts as a mismatch; it is not skipped as unknown.
        Json noCurrency = invoice(1, 1.0, 1.0);
        noCurrency["currencyId"] = nullptr;
        QCOMPARE(refusal([&] { _validateInvoiceContext(100, {noCurrency}, 11); }),
                 prefix + "Todas las facturas deben usar la moneda de la cuenta bancaria del POS.");
        QCOMPARE(refusal([] { _validateInvoiceContext(100, {invoice(1, 1.0, 1.0, 11, 100)}, 11); }),
                 QStringLiteral("<accepted>"));
    }
};

QUENFOLD_TEST_MAIN(TestInvoiceAllocation)
#include "tst_invoice_allocation.moc"
