// The receipt detail screen: what its card shows for the receipt and the
// organisation, and its print and share actions through the real question
// card, with recording print and share services.
#include "API/pos.h"
#include "platform/async.h"
#include "printing/pdf_inspect.h"
#include "shared/app/main_app.h"
#include "shared/widgets/custom_footer.h"
#include "shared/widgets/question_dialog.h"
#include "support/applied_theme.h"
#include "support/measured_contrast.h"
#include "support/recording_print_service.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"
#include "views/Home/invoice/invoice_payment_details_page.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Two invoices with 60 and 40 applied and two payments of 70 and 30, so both sides add up to 100.
// The document number, terminal and trace conflict are left unset for the tests that need them to
// add.
InvoicePaymentReceipt receipt()
{
    InvoicePaymentReceipt r;
    r.allocationId = 1000;
    r.date = QDateTime(QDate(2026, 3, 7), QTime(10, 30));
    r.customerId = 55;
    r.customerName = QStringLiteral("Ana Pérez");
    r.customerTaxId = QStringLiteral("8-123-456");
    r.salesRepId = 7;
    r.salesRepName = QStringLiteral("Carla");
    // The last two numbers are the invoice's value and the amount applied to it. F-502 takes 40 of
    // 80, so the card's two texts for it differ and a mix-up would show.
    r.invoices = {{501, QStringLiteral("F-501"), 60.0, 60.0}, {502, QStringLiteral("F-502"), 80.0, 40.0}};
    r.payments = {{901, QStringLiteral("P-901"), QStringLiteral("Efectivo"), 70.0},
                  {902, QStringLiteral("P-902"), QStringLiteral("Tarjeta"), 30.0}};
    return r;
}

// Keeps the order of the rows, so comparing the list also catches a row that moved.
QStringList labels(const InvoicePaymentDetailsPage &page)
{
    QStringList out;
    for (const auto &row : page.infoRows())
        out << row.first;
    return out;
}

// Gives an empty string for a row that is not there as well as for an empty value; the case
// without a terminal relies on this.
QString valueOf(const InvoicePaymentDetailsPage &page, const QString &label)
{
    for (const auto &row : page.infoRows())
        if (row.first == label)
            return row.second;
    return {};
}

} // namespace

// Builds the page from a receipt and reads it back through its accessors and named child widgets.
// The print and share services and the POS values are global, so init replaces or resets them
// before each test and a test sets just what it wants to see.
class TestInvoicePaymentDetails : public QObject
{
    Q_OBJECT

    RecordingPrintService *m_print = nullptr;
    // Not owned, like m_print: the object belongs to ShareService once init has handed it over. A
    // test that installs another service must not use this pointer afterwards.
    RecordingShareService *m_share = nullptr;

    // Keeps the event loop running for up to 20 seconds until a question is open, then gives the
    // last one in the list. It returns null when none appears, so the caller must check before
    // clicking.
    QuestionCard *question(QWidget *window)
    {
        QuestionCard *card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const QList<QuestionCard *> open = openQuestions(window);
                card = open.isEmpty() ? nullptr : open.last();
                return card != nullptr;
            },
            20000);
        return card;
    }

private slots:
    void init()
    {
        auto print = std::make_unique<RecordingPrintService>();
        auto share = std::make_unique<RecordingShareService>();
        // Taken before the moves below, which leave both unique pointers empty.
        m_print = print.get();
        m_share = share.get();
        PrintService::setInstance(std::move(print));
        ShareService::setInstance(std::move(share));
        // These values outlive a test. A name or logo left by an earlier one would replace the
        // fallback title or add a logo that leavesOutWhatTheReceiptLacks expects to be missing.
        POS::printerName.reset();
        POS::printerTaxId.reset();
        POS::printerLogo.reset();
        POS::isPOSMode = true;
    }

    void showsTheReceipt()
    {
        POS::printerName = QStringLiteral("Distribuidora Istmo");
        POS::printerTaxId = QStringLiteral("155-1-2026");
        InvoicePaymentReceipt r = receipt();
        r.documentNo = QStringLiteral("RC-0042");
        r.posId = 3;
        r.posName = QStringLiteral("Caja 1");
        InvoicePaymentDetailsPage page(r);
        QCOMPARE(page.title(), QStringLiteral("Pago a facturas #RC-0042"));
        QCOMPARE(page.headerTitle(), QStringLiteral("Distribuidora Istmo"));
        QCOMPARE(page.findChild<QLabel *>("receiptTaxId")->text(), QStringLiteral("RUC: 155-1-2026"));
        QCOMPARE(labels(page), (QStringList{"Recibo", "Cliente", "Identificación", "Representante", "POS"}));
        QCOMPARE(valueOf(page, "POS"), QStringLiteral("Caja 1"));
        // The sum of the two amounts applied, 60 and 40, and not of the invoices' values, which
        // would be 140.
        QCOMPARE(page.findChild<QLabel *>("receiptTotal")->text(), QStringLiteral("B/.100.00"));
        QVERIFY(!page.showsTraceWarning());
        QCOMPARE(page.printButton()->toolTip(), QStringLiteral("Imprimir"));
        QCOMPARE(page.shareButton()->toolTip(), QStringLiteral("Compartir"));
        // Collects the text of each label at any depth. The page is not shown in this test, so
        // this proves that the labels exist with these texts, not that they are visible.
        QStringList texts;
        for (QLabel *l : page.findChildren<QLabel *>())
            texts << l->text();
        // Each entry must be the whole text of some label, so "Pago a facturas" is not met by the
        // title with the number. The accented literals are read as UTF-8.
        for (const char *shown : {"Factura F-502", "Valor: B/.80.00", "B/.40.00", "Pago P-901", "Efectivo", "B/.70.00",
                                  "FACTURAS APLICADAS", "MÉTODOS DE PAGO", "Pago a facturas", "Completado"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    }

    void leavesOutWhatTheReceiptLacks_data()
    {
        QTest::addColumn<bool>("hasPos");
        QTest::addColumn<QString>("posName");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("posShown");
        // The terminal's id decides whether the POS row appears: a name alone brings no row, and
        // an id without a name is shown as the number itself, here 3. An empty tax id drops its
        // row in the second case.
        QTest::newRow("no terminal, a name")
            << false << "Caja 1"
            << "8-1" << QStringList{"Recibo", "Cliente", "Identificación", "Representante"} << "";
        QTest::newRow("terminal without name") << true << ""
                                               << "" << QStringList{"Recibo", "Cliente", "Representante", "POS"} << "3";
    }
    void leavesOutWhatTheReceiptLacks()
    {
        QFETCH(bool, hasPos);
        QFETCH(QString, posName);
        QFETCH(QString, taxId);
        QFETCH(QStringList, rows);
        QFETCH(QString, posShown);
        InvoicePaymentReceipt r = receipt();
        // Left without a value otherwise, which is how the receipt says that it has no terminal.
        if (hasPos)
            r.posId = 3;
        r.posName = posName;
        r.customerTaxId = taxId;
        r.hasTraceConflict = true;
        InvoicePaymentDetailsPage page(r);
        QCOMPARE(labels(page), rows);
        QCOMPARE(valueOf(page, "POS"), posShown);
        // Without a number the allocation id stands in.
        QCOMPARE(page.title(), QStringLiteral("Pago a facturas #1000"));
        QCOMPARE(valueOf(page, "Recibo"), QStringLiteral("1000"));
        // With no organisation name set the header falls back to this fixed text, and the tax id
        // and logo labels are not created at all, as the next checks show.
        QCOMPARE(page.headerTitle(), QStringLiteral("Recibo de pago a facturas"));
        QVERIFY(!page.findChild<QLabel *>("receiptTaxId"));
        QVERIFY(!page.findChild<QLabel *>("receiptLogo"));
        QVERIFY(page.showsTraceWarning());
    }

    // Print through the question card: no prints nothing; yes prints the
    // roll (point of sale) or page; a missing printer or one that answers
    // "not printed" hands the same bytes to the save dialog.
    void printsOrSaves_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("posMode");
        QTest::addColumn<bool>("hasPrinter");
        QTest::addColumn<bool>("printerPrints");
        // Counts what was handed to the print service, printed or not. That is why "yes, not
        // printed" expects one job and also one file, while without a printer the job count stays
        // at 0.
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("files");
        QTest::newRow("no") << false << true << true << true << 0 << 0;
        QTest::newRow("yes, roll printed") << true << true << true << true << 1 << 0;
        QTest::newRow("yes, page printed") << true << false << true << true << 1 << 0;
        QTest::newRow("yes, no printer") << true << true << false << true << 0 << 1;
        QTest::newRow("yes, not printed") << true << true << true << false << 1 << 1;
    }
    void printsOrSaves()
    {
        QFETCH(bool, answer);
        QFETCH(bool, posMode);
        QFETCH(bool, hasPrinter);
        QFETCH(bool, printerPrints);
        QFETCH(int, jobs);
        QFETCH(int, files);
        POS::isPOSMode = posMode;
        // An empty list is how the service reports that there is no printer to use.
        if (!hasPrinter)
            m_print->printers.clear();
        m_print->printSucceeds = printerPrints;
        InvoicePaymentDetailsPage page(receipt());
        page.resize(800, 700);
        page.show();
        QTest::mouseClick(page.printButton(), Qt::LeftButton);
        QuestionCard *card = question(&page);
        QVERIFY(card);
        QTest::mouseClick(answer ? card->yesButton() : card->noButton(), Qt::LeftButton);
        if (!answer) {
            // There is no event to wait for when nothing should happen, so this gives a stray job
            // or file time to turn up before the counts are checked.
            QTest::qWait(200);
        } else {
            // Waits for the sum because the job and the file arrive one after the other when
            // printing fails. The short wait after it would let one too many show up in the exact
            // counts below.
            QTRY_COMPARE_WITH_TIMEOUT(m_print->jobs.size() + m_share->files.size(), qsizetype(jobs + files), 20000);
            QTest::qWait(50);
        }
        QCOMPARE(m_print->jobs.size(), qsizetype(jobs));
        QCOMPARE(m_share->files.size(), qsizetype(files));
        QByteArray pdf;
        if (jobs)
            pdf = m_print->jobs.first().pdf;
        if (files) {
            // The receipt has no document number, so the allocation id 1000 goes into the name.
            QCOMPARE(m_share->files.first().fileName, QStringLiteral("Recibo_Pago_1000.pdf"));
            if (jobs)
                QCOMPARE(m_share->files.first().bytes, pdf);
            pdf = m_share->files.first().bytes;
        }
        // Stays empty only for the answer "no", which has no document to measure.
        if (!pdf.isEmpty()) {
            // The roll is 75 mm wide; the page is US Letter.
            const QSizeF size = pdfinspect::info(pdf).pageSize;
            // Page sizes are in points, 72 to the inch: 75 mm / 25.4 * 72 = 212.6, rounded to 213,
            // and 8.5 inches * 72 = 612.
            QCOMPARE(qRound(size.width()), posMode ? 213 : 612);
        }
    }

    void aFailedShareShowsTheBar()
    {
        m_share->shareSucceeds = false;
        // Sets just a message in its outcome, to check that the page puts the service's own words
        // after its prefix.
        struct FailingShare final : ShareService
        {
            QCoro::Task<ShareOutcome> shareFile(QByteArray, QString) override
            {
                ShareOutcome outcome;
                outcome.message = QStringLiteral("disco lleno");
                co_return outcome;
            }
        };
        // Takes the place of the recording service from init, so m_share is not used from here on.
        ShareService::setInstance(std::make_unique<FailingShare>());
        InvoicePaymentDetailsPage page(receipt());
        page.resize(800, 700);
        page.show();
        QTest::mouseClick(page.shareButton(), Qt::LeftButton);
        const QString expected = QStringLiteral("No se pudo compartir el recibo: disco lleno");
        // The macro evaluates the lambda again at each try, so the labels are searched afresh
        // until the bar appears. The search starts at the window, which also finds a bar placed
        // outside the page itself.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QLabel *l : page.window()->findChildren<QLabel *>())
                    if (l->text() == expected && l->isVisible())
                        return true;
                return false;
            }(),
            20000);
    }

    void sharesUnderTheReceiptName()
    {
        InvoicePaymentReceipt r = receipt();
        // The spaces around the number must not reach the file name: "  RC-7 " gives
        // "Recibo_Pago_RC-7.pdf".
        r.documentNo = QStringLiteral("  RC-7 ");
        InvoicePaymentDetailsPage page(r);
        // Runs the action behind the button directly and waits for its end, so the file can be
        // checked at once without polling.
        async::waitFor(page._share());
        QCOMPARE(m_share->files.size(), 1);
        QCOMPARE(m_share->files.first().fileName, QStringLiteral("Recibo_Pago_RC-7.pdf"));
    }

    // The receipt's own grey stays behind the card and the footer in both
    // themes, over the application's sheet that gives every screen the window
    // colour, and follows a theme change while the screen is open.
    void keepsItsBackgroundAcrossThemes()
    {
        // Setting the notifier and applying the application's sheet go together, so the page is
        // tested with both changed, as in the running program.
        const auto applyTheme = [](bool dark) {
            appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            MainApp::applyTheme();
        };
        applyTheme(false);
        InvoicePaymentDetailsPage page(receipt());
        page.resize(800, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *footer = page.findChild<CustomFooter *>();
        QVERIFY(footer && footer->isVisible());
        // The page is built once, under the light theme, and stays open. The dark round therefore
        // checks that it follows a change and does not merely pick up the theme at construction.
        for (const bool dark : {false, true}) {
            applyTheme(dark);
            const QImage shot = page.grab().toImage();
            const QColor grey = dark ? QColor(0x12, 0x12, 0x12) : QColor(0xf2, 0xf2, 0xf2);
            // Four pixels from the left edge lies beside the card at half height. The next check
            // uses the same column at the footer's middle, converted from the footer's coordinates
            // to the page's.
            QCOMPARE(shot.pixelColor(4, shot.height() / 2), grey);
            QCOMPARE(shot.pixelColor(4, footer->mapTo(&page, footer->rect().center()).y()), grey);
        }
        // The theme and the style sheet belong to the whole application and would colour the tests
        // that run after this one.
        appThemeNotifier().setValue(AppThemes::lightTheme());
        qApp->setStyleSheet(QString());
    }

    // As a person sees them in each theme: the bar's title on the primary
    // colour, the organisation's logo (the built-in one, dark ink drawn for
    // white paper) and the trace warning on the card.
    void theBarTitleAndTheLogoRead_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theBarTitleAndTheLogoRead()
    {
        QFETCH(bool, dark);
        // Applied before the page is built, so its widgets are made under the theme being
        // measured.
        const AppliedTheme theme(dark);
        POS::printerLogo = builtInLogo();
        QVERIFY(!POS::printerLogo->isEmpty());
        InvoicePaymentReceipt withTraces = receipt();
        // The warning is shown only for a receipt with a trace conflict; without this there would
        // be nothing to measure at the end.
        withTraces.hasTraceConflict = true;
        InvoicePaymentDetailsPage page(withTraces);
        page.resize(800, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Before: white on the dark theme's light primary, 1.70.
        const double title = measuredContrast(page.findChild<QLabel *>(QStringLiteral("receiptTitle")));
        // 4.5 to 1 is the contrast that WCAG asks of normal text at level AA. The measured number
        // is printed when the check fails.
        QVERIFY2(title >= 4.5, qPrintable(QString::number(title)));

        // Inside the plate's rounded corners. Before: the logo bare on the
        // dark card, 1.04.
        auto *logo = page.findChild<QLabel *>(QStringLiteral("receiptLogo"));
        // Rules out a label without a picture before its contrast is measured.
        QVERIFY(logo && !logo->pixmap().isNull());
        const double ink = measuredLogoNameContrast(logo);
        QVERIFY2(ink >= 4.5, qPrintable(QString::number(ink)));

        // The trace warning's orange on the card. Before: 2.37 on the white
        // card of the light theme.
        auto *warning = page.findChild<QWidget *>(QStringLiteral("traceConflictWarning"));
        QVERIFY(warning);
        // Cuts the warning's rectangle out of a picture of the page, so that the card behind it is
        // in the image. The default QPoint is the warning's top left corner, mapped to the page.
        const QImage caution = page.grab(QRect(warning->mapTo(&page, QPoint()), warning->size())).toImage();
        const double cautionContrast = measuredContrast(caution);
        QVERIFY2(cautionContrast >= 4.5, qPrintable(QString::number(cautionContrast)));
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentDetails)
#include "tst_invoice_payment_details.moc"
