/*
 * Checks the payment receipt's own logic: which number it shows, how it adds up what was applied
 * to the invoices, and how its amounts are written.
 */
#include "support/test_environment.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"

#include <QtTest>

class TestInvoicePaymentReceipt : public QObject
{
    Q_OBJECT
private slots:
    void displayDocumentNo_data()
    {
        // Separates a number that was never set from one that is set but blank; both fall back to
        // the allocation id, even when that is 0 or negative.
        QTest::addColumn<bool>("hasNumber");
        QTest::addColumn<QString>("number");
        QTest::addColumn<qint64>("allocationId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << false << "" << qint64(77) << "77";
        QTest::newRow("empty") << true << "" << qint64(77) << "77";
        QTest::newRow("blanks") << true << "  \t" << qint64(77) << "77";
        QTest::newRow("absent, id 0") << false << "" << qint64(0) << "0";
        QTest::newRow("negative id") << false << "" << qint64(-4) << "-4";
        QTest::newRow("trimmed") << true << "  RC-0042 " << qint64(77) << "RC-0042";
    }
    void displayDocumentNo()
    {
        QFETCH(bool, hasNumber);
        QFETCH(QString, number);
        QFETCH(qint64, allocationId);
        QFETCH(QString, expected);
        InvoicePaymentReceipt receipt;
        receipt.allocationId = allocationId;
        if (hasNumber)
            receipt.documentNo = number;
        QCOMPARE(receipt.displayDocumentNo(), expected);
    }

    void totalAppliedAndMoney()
    {
        InvoicePaymentReceipt receipt;
        QCOMPARE(receipt.totalApplied(), 0.0);
        // Only the last figure of each invoice is summed: 10.10 + 0.20 = 10.30; the 50.0 plays no
        // part.
        receipt.invoices = {{1, "F-1", 50.0, 10.10}, {2, "F-2", 0.20, 0.20}};
        QCOMPARE(receipt.totalApplied(), 10.10 + 0.20);
        QCOMPARE(_money(receipt.totalApplied()), QStringLiteral("B/.10.30"));

        QCOMPARE(_money(0), QStringLiteral("B/.0.00"));
        QCOMPARE(_money(1500.256), QStringLiteral("B/.1500.26"));
        QCOMPARE(_money(-1.5), QStringLiteral("B/.-1.50"));
        QCOMPARE(_money(0.125), QStringLiteral("B/.0.13"));
        // The double nearest 1.005 lies just below it, so rounding its exact value would give
        // 1.00. Money rounds the decimal as written.
        QCOMPARE(_money(1.005), QStringLiteral("B/.1.01"));
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentReceipt)
#include "tst_invoice_payment_receipt.moc"
