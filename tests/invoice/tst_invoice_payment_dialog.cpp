// The invoice dialog: what it accepts as the amount paid now, its two modes,
// its lines table, and the ways it closes with nothing.
#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/textfield_theme.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// An invoice of 150 with 50 paid, which leaves 100 as the most that can be paid now; the progress
// of 1/3 is 50 / 150. The tests vary only its lines.
Json invoiceWithLines(Json lines)
{
    return Json{{"id", 9},
                {"documentNo", "F-0009"},
                {"grandTotal", 150.0},
                {"totalPaid", 50.0},
                {"outstandingDebt", 100.0},
                {"paymentProgress", 1.0 / 3},
                {"lines", std::move(lines)}};
}

} // namespace

// The amount rules, the two modes and the table are tested on a dialog that is never shown, by
// calling its methods. Only the last test opens it through the overlay, where focus, keys and
// clicks outside matter.
class TestInvoicePaymentDialog : public QObject
{
    Q_OBJECT
private slots:
    // The amount counts only in accepted rows; the 0.0 in the others is a filler. The balance
    // itself is allowed and 0 is not, so the accepted range is above 0 and up to 100.
    void acceptsAmountsUpToTheBalance_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("amount");
        QTest::newRow("the whole balance") << "100" << true << 100.0;
        QTest::newRow("a cent over") << "100.01" << false << 0.0;
        QTest::newRow("comma decimal") << "12,5" << true << 12.5;
        QTest::newRow("more decimals, not rounded") << "10.004" << true << 10.004;
        QTest::newRow("zero") << "0" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        // Two separators are refused and not read as 1234.5.
        QTest::newRow("grouping and comma") << "1.234,5" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
    }
    void acceptsAmountsUpToTheBalance()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(double, amount);
        InvoicePaymentDialog dialog(invoiceWithLines(Json::array()), std::nullopt);
        QSignalSpy submitted(&dialog, &InvoicePaymentDialog::submitted);
        dialog.amountField()->setText(typed);
        dialog._submit();
        QCOMPARE(submitted.size(), accepted ? 1 : 0);
        if (accepted) {
            // QCOMPARE allows doubles a tiny relative difference, far smaller than the one between
            // 10.004 and a rounded 10.00.
            QCOMPARE(submitted.first().first().toDouble(), amount);
            return;
        }
        QCOMPARE(dialog.amountError(), std::optional<QString>(tx("invalidInvoicePaymentAmount")));
        QCOMPARE(dialog.amountText(), typed); // kept as typed
        // The next change of the text takes the message away.
        QTest::keyClicks(dialog.amountField()->lineEdit(), "1");
        QVERIFY(!dialog.amountError());
    }

    void filtersTheTypedCharacters()
    {
        InvoicePaymentDialog dialog(invoiceWithLines(Json::array()), std::nullopt);
        // The letter and the minus sign are dropped as they are typed and the comma stays, which
        // leaves "12,5".
        QTest::keyClicks(dialog.amountField()->lineEdit(), "1a2,-5");
        QCOMPARE(dialog.amountText(), QStringLiteral("12,5"));
    }

    void opensInAddOrEditMode()
    {
        // The second argument picks the mode: without a value the dialog adds and starts empty,
        // with one it edits and shows that amount with two decimals, so 12.5 reads "12.50".
        InvoicePaymentDialog add(invoiceWithLines(Json::array()), std::nullopt);
        QVERIFY(!add.isEditMode());
        QCOMPARE(add.amountText(), QString());
        QCOMPARE(add.submitButton()->text(), tx("add"));
        // With no lines a notice stands where the table would be, and linesTable gives null.
        QVERIFY(add.findChild<QWidget *>("noInvoiceLines"));
        QVERIFY(!add.linesTable());

        InvoicePaymentDialog edit(invoiceWithLines(Json::array()), 12.5);
        QVERIFY(edit.isEditMode());
        QCOMPARE(edit.amountText(), QStringLiteral("12.50"));
        QCOMPARE(edit.submitButton()->text(), tx("edit"));
    }

    void tintsEveryOtherLine()
    {
        // Quantities and prices come both as numbers and as strings, and the second line has no
        // name, so it shows "Producto". The last column is quantity times price: 2 * 12.5 = 25.00
        // and 1.5 * 4 = 6.00.
        const Json lines = Json::array({Json{{"productName", "Silla"}, {"quantity", 2}, {"price", "12.5"}},
                                        Json{{"quantity", 1.5}, {"price", 4}},
                                        Json{{"productName", "Mesa"}, {"quantity", "1"}, {"price", 100}}});
        InvoicePaymentDialog dialog(invoiceWithLines(lines), std::nullopt);
        InvoiceLinesTable *table = dialog.linesTable();
        QVERIFY(table);
        // 560 at least; wider, as wide as the box above it.
        QCOMPARE(table->minimumWidth(), 560);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->rowTexts(0), (QStringList{"Silla", "2.00", "$12.50", "$25.00"}));
        QCOMPARE(table->rowTexts(1), (QStringList{"Producto", "1.50", "$4.00", "$6.00"}));
        QCOMPARE(table->rowBackground(0), table->rowBackground(2));
        QVERIFY(table->rowBackground(1) != table->rowBackground(0));
    }

    // Through the real overlay: Enter submits; Cancel, Escape and a click
    // outside give nothing.
    void closesWithTheAmountOrNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hasAmount");
        QTest::newRow("enter") << "enter" << true;
        QTest::newRow("button") << "button" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("outside") << "outside" << false;
    }
    void closesWithTheAmountOrNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, hasAmount);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The outer optional is empty until the dialog has closed. The inner one holds the amount,
        // or nothing when the dialog was dismissed.
        std::optional<std::optional<double>> result;
        // Has no captures, since a coroutine does not keep its lambda alive; the window and the
        // place for the result are passed as parameters instead.
        auto run = [](QWidget *w, std::optional<std::optional<double>> &out) -> QCoro::Task<> {
            out = co_await showInvoicePaymentDialog(w, invoiceWithLines(Json::array()), std::nullopt);
        };
        // Started without waiting, because the test must go on to type and click while the dialog
        // is open.
        async::spawn(run(&window, result));
        QList<ModalOverlay *> open;
        // The assignment inside the condition leaves the list of the successful try in `open`.
        QTRY_VERIFY(!(open = ModalOverlay::openOn(&window)).isEmpty());
        auto *dialog = open.last()->findChild<InvoicePaymentDialog *>();
        QVERIFY(dialog);
        QLineEdit *field = dialog->amountField()->lineEdit();
        // The dialog has to put the focus in the amount field by itself; the test never clicks
        // there.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "40");
        // The same 40 is typed in all five cases, so a dismissal is also shown to discard an
        // amount that would be valid. The outside click lands on the overlay at (5, 5), near its
        // corner and away from the dialog.
        if (how == "enter")
            QTest::keyClick(field, Qt::Key_Return);
        else if (how == "button")
            QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        else if (how == "cancel")
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(field, Qt::Key_Escape);
        else
            QTest::mouseClick(open.last(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->has_value(), hasAmount);
        if (hasAmount)
            QCOMPARE(**result, 40.0);
        // The overlay may still be there when the result arrives, so its removal is waited for
        // separately.
        QTRY_VERIFY(ModalOverlay::openOn(&window).isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentDialog)
#include "tst_invoice_payment_dialog.moc"
