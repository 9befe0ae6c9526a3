// The invoice payment screen end to end on the fake server: invoices chosen
// through the real dialog, amounts typed, Process confirmed on the real
// question cards, the one batch, the receipt in the history store, printing
// (on the private CUPS queue when one runs) or the save dialog, the
// failures that keep every entry, a batch answered by a gateway after the
// server committed it, and a customer who also owes another organisation. Customers, tender types and sellers come
// from stand-ins with the fake's ids; invoices, batch and store are real.
#include "invoice_payment_fixture.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "platform/printing/cups_print_service.h"
#include "shared/app/app_wiring.h"
#include "shared/app/navigator.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/textfield_theme.h"
#include "support/fake_idempiere.h"
#include "support/fake_invoice_payments.h"
#include "support/recording_print_service.h"
#include "support/server_dialog_steps.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_dialog.h"
#include "views/Home/invoice/invoice_payment_page.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/history/order_list_page.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTime>
#include <QToolButton>
#include <QtTest>
#include <memory>

class TestInvoicePaymentFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    std::shared_ptr<FakeInvoicePaymentKnobs> knobs;
    std::unique_ptr<Navigator> nav;
    RecordingPrintService *printer = nullptr;
    RecordingShareService *share = nullptr;
    invoicefx::Shop shop;
    qint64 invoiceA = 0, invoiceB = 0;
    const QString batchPath = QStringLiteral("/api/v1/batch");

    InvoicePaymentSource source()
    {
        InvoicePaymentSource s = shop.source();
        const qint64 c = shop.customer;
        s.searchCustomers = [c](ScreenContext, QString) -> QCoro::Task<QList<Json>> {
            QList<Json> found{
                Json{{"id", c}, {"name", "Ana Pérez"}, {"TaxID", "8-700-123"}, {"locationName", "Calle 50"}}};
            co_return found;
        };
        return s;
    }

    InvoicePaymentPage *open()
    {
        auto *page = new InvoicePaymentPage(source());
        nav->push(page);
        (void)QTest::qWaitFor(
            [&] {
                return !page->state().loadingPaymentMethods() && !page->state().loadingSalesReps()
                    && !page->state().loadingCustomers();
            },
            5000);
        return page;
    }

    // The drawer and the screens it opens, as in the program.
    static void wireTheDrawer()
    {
        static bool wired = false;
        if (!wired) {
            registerApplicationRoutes();
            wireMenuDrawer();
            wired = true;
        }
    }

    // The page leads with the drawer's menu and has no back: a cashier leaves
    // it through the drawer, here for "Mis órdenes".
    void leaveThroughTheDrawer(InvoicePaymentPage *page)
    {
        wireTheDrawer();
        MenuDrawer *drawer = MenuDrawer::openOver(page);
        QTRY_VERIFY(drawer->isVisible());
        QTest::mouseClick(drawer->entryButton(DrawerAction::myOrders), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<OrderListPage *>(nav->current()));
    }

    QuestionCard *question()
    {
        QuestionCard *card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const QList<QuestionCard *> open = openQuestions(nav.get());
                card = open.isEmpty() ? nullptr : open.last();
                return card != nullptr;
            },
            20000);
        return card;
    }

    // The customer chosen by Enter on its name, both invoices through the
    // dialog (the whole balance typed), 60 cash and the rest filled on card.
    void fillIn(InvoicePaymentPage *page)
    {
        QLineEdit *field = page->customerField()->lineEdit();
        field->setFocus();
        QTest::keyClicks(field, "Ana");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(page->state().selectedCustomerId(), std::optional<qint64>(shop.customer));
        QTRY_COMPARE(page->invoiceEntries().size(), 2);
        chooseInvoice(page, 0, "70");
        chooseInvoice(page, 1, "30");
        QTest::keyClicks(page->amountField(shop.cash)->lineEdit(), "60");
        QTest::mouseClick(page->fillButton(shop.card), Qt::LeftButton);
        QCOMPARE(page->amountField(shop.card)->text(), QStringLiteral("40.00"));
        QTRY_VERIFY(page->processButton() && page->processButton()->isActive());
    }

    // The listed invoice at `index` chosen through the dialog with `amount` typed.
    void chooseInvoice(InvoicePaymentPage *page, int index, const char *amount)
    {
        const qsizetype before = page->state().selectedInvoices().size();
        QTest::mouseClick(page->invoiceEntries()[index], Qt::LeftButton);
        InvoicePaymentDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = nav->findChild<InvoicePaymentDialog *>()) != nullptr);
        QTest::keyClicks(dialog->amountField()->lineEdit(), amount);
        QTest::keyClick(dialog->amountField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(page->state().selectedInvoices().size(), before + 1);
        QTRY_VERIFY(!nav->findChild<InvoicePaymentDialog *>());
    }

    void pressProcessAndConfirm(InvoicePaymentPage *page, bool yes = true)
    {
        QTest::mouseClick(page->processButton(), Qt::LeftButton);
        QuestionCard *confirm = question();
        QVERIFY(confirm);
        QCOMPARE(confirm->yesButton()->text(), tx("confirm"));
        QTest::mouseClick(yes ? confirm->yesButton() : confirm->noButton(), Qt::LeftButton);
    }

    void answerPrint(bool yes)
    {
        QuestionCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QuestionCard *c : openQuestions(nav.get()))
                    if (c->findChild<QLabel *>("questionTitle")->text() == QStringLiteral("Confirmar impresión"))
                        card = c;
                return card != nullptr;
            }(),
            10000);
        QTest::mouseClick(yes ? card->yesButton() : card->noButton(), Qt::LeftButton);
    }

    QStringList toasts()
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(nav.get())->toasts())
            out << t->message();
        return out;
    }

    std::optional<CachedOrderHistoryPage> firstHistoryPage()
    {
        return async::waitFor(OrderHistoryRepository::instance().readPage(HistorySearchCriteria(), 0));
    }

    // Logged out, the server dialog confirmed unchanged; the confirmation
    // says what waits was kept, the rest of the store went.
    void confirmTheServerDialogUnchanged()
    {
        keepWaitingRecordsOnServerChange();
        const std::optional<QString> address = EndPoints::baseURL;
        Preferences::instance().setString(QStringLiteral("usuario"), QStringLiteral("cajero"));
        QVERIFY(steps::confirmServerDialogUnchanged().endsWith(tx(QStringLiteral("serverSavedKeptWaiting"))));
        QVERIFY(!Preferences::instance().containsKey(QStringLiteral("usuario")));
        QCOMPARE(EndPoints::baseURL, address);
    }

    // The page shows the state's warning as it read when last drawn. The
    // time in it ("a partir de las HH:mm:ss") is counted afresh at each
    // reading and, on the tests' scaled clock, drifts from the steady clock,
    // so on a busy machine it may have moved a second or two since.
    static bool showsTheStatesWarning(const InvoicePaymentPage *page)
    {
        static const QRegularExpression clockTime(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
        const QString shown = page->warningShown();
        const QString now = page->state().warningText();
        const QRegularExpressionMatch shownTime = clockTime.match(shown);
        const QRegularExpressionMatch nowTime = clockTime.match(now);
        if (!shownTime.hasMatch() || !nowTime.hasMatch())
            return shown == now;
        QString shownWithout = shown;
        QString nowWithout = now;
        shownWithout.remove(clockTime);
        nowWithout.remove(clockTime);
        const QTime a = QTime::fromString(shownTime.captured(), QStringLiteral("HH:mm:ss"));
        const QTime b = QTime::fromString(nowTime.captured(), QStringLiteral("HH:mm:ss"));
        const int apart = std::abs(a.secsTo(b));
        return shownWithout == nowWithout && (apart <= 2 || apart >= 24 * 3600 - 2);
    }

    void assertEverythingKept(InvoicePaymentPage *page)
    {
        QCOMPARE(page->state().selectedCustomerId(), std::optional<qint64>(shop.customer));
        QCOMPARE(page->state().selectedInvoices().size(), 2);
        QCOMPARE(page->state().selectedSalesRepId(), std::optional<qint64>(shop.rep));
        QCOMPARE(page->amountField(shop.cash)->text(), QStringLiteral("60"));
        QCOMPARE(page->amountField(shop.card)->text(), QStringLiteral("40.00"));
        QVERIFY(!page->state().processing());
        QVERIFY(page->processButton() && page->processButton()->isActive());
    }

private slots:
    void initTestCase()
    {
        // Real speed: the toasts must stay long enough to be read.
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Localization::instance().setLanguage("es");
    }

    void init()
    {
        CurrentLogMessage::log.clear();
        fake = std::make_unique<FakeIdempiere>();
        knobs = invoicefx::startAfresh(*fake);
        QVERIFY(knobs);
        shop.insertInto(*fake);
        invoiceA = invoicefx::addInvoice(*fake, shop.customer, 100.0, "F-A");
        invoiceB = invoicefx::addInvoice(*fake, shop.customer, 30.0, "F-B");
        shop.signInAt(fake->baseUrl(), QStringLiteral("Bearer pay-token"));

        installRecordingOutputs(printer, share);

        // The history was shown once: its first page is stored.
        async::waitFor(OrderHistoryRepository::instance().writePage(HistorySearchCriteria(), {}, 0, {}, 0));

        nav = std::make_unique<Navigator>();
        nav->push(new QLabel(QStringLiteral("home")));
        nav->resize(1280, 900);
        nav->show();
    }

    void cleanup()
    {
        Clock::reset();
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fake.reset();
    }

    void paysTwoInvoicesInOneBatchAndKeepsTheReceipt()
    {
        InvoicePaymentPage *page = open();
        QCOMPARE(page->state().selectedSalesRepId(), std::optional<qint64>(shop.rep));
        fillIn(page);
        pressProcessAndConfirm(page);
        QTRY_VERIFY(page->showsProgressButton());
        answerPrint(false);
        QTRY_VERIFY(toasts().contains(tx("invoicePaymentsCreated")));

        const QList<FakeRequest> batches = fake->server().requestsTo("POST", batchPath);
        QCOMPARE(batches.size(), 1);
        const Json ops = batches.first().json();
        QCOMPARE(ops.size(), std::size_t(5));
        QCOMPARE(ops[0]["body"]["PayAmt"], Json(60.0));
        QCOMPARE(ops[2]["body"]["PayAmt"], Json(40.0));
        QCOMPARE(ops[1]["body"]["SalesRep_ID"], Json(shop.rep));
        QCOMPARE(ops[1]["body"]["C_POS_ID"], Json(shop.pos));
        QCOMPARE(ops[4]["body"]["C_AllocationLine"].size(), std::size_t(3));
        QCOMPARE(knobs->committedBatches, 1);

        // The receipt is on top of the history's first page.
        const auto first = firstHistoryPage();
        QVERIFY(first && !first->receipts.isEmpty());
        const InvoicePaymentReceipt &r = first->receipts.first();
        QCOMPARE(r.customerName, QStringLiteral("Ana Pérez"));
        QCOMPARE(r.totalApplied(), 100.0);
        QCOMPARE(r.salesRepName, QStringLiteral("Cajera Ana"));

        // The screen is ready for the next payment; nothing printed.
        QVERIFY(!page->state().selectedCustomerId());
        QVERIFY(page->state().selectedInvoices().isEmpty());
        QCOMPARE(page->customerField()->text(), QString());
        QCOMPARE(page->amountField(shop.cash)->text(), QString());
        QCOMPARE(page->state().selectedSalesRepId(), std::optional<qint64>(shop.rep));
        QVERIFY(!page->showsProgressButton());
        QVERIFY(printer->jobs.isEmpty() && share->files.isEmpty());
    }

    // Yes to printing in point-of-sale mode: the roll on the printer; with
    // no printer, or one that answers "not printed", the save dialog gets
    // it under the receipt's name. In back office the page receipt goes to
    // the print dialog, and closing that still resets the screen.
    void printsTheReceipt_data()
    {
        QTest::addColumn<bool>("posMode");
        QTest::addColumn<bool>("hasPrinter");
        QTest::addColumn<bool>("prints");
        QTest::newRow("roll printed") << true << true << true;
        QTest::newRow("no printer") << true << false << true;
        QTest::newRow("not printed") << true << true << false;
        QTest::newRow("back office, dialog closed") << false << true << false;
    }
    void printsTheReceipt()
    {
        QFETCH(bool, posMode);
        QFETCH(bool, hasPrinter);
        QFETCH(bool, prints);
        POS::isPOSMode = posMode;
        if (!hasPrinter)
            printer->printers.clear();
        printer->printSucceeds = prints;
        InvoicePaymentPage *page = open();
        fillIn(page);
        pressProcessAndConfirm(page);
        answerPrint(true);
        QTRY_VERIFY_WITH_TIMEOUT(toasts().contains(tx("invoicePaymentsCreated")), 20000);
        const auto first = firstHistoryPage();
        QVERIFY(first && !first->receipts.isEmpty());
        const QString name = QStringLiteral("Recibo_Pago_") + first->receipts.first().displayDocumentNo() + ".pdf";
        if (!posMode) {
            QCOMPARE(printer->jobs.size(), 1);
            QVERIFY(printer->jobs.first().viaDialog);
            QCOMPARE(printer->jobs.first().title, name);
            QVERIFY(share->files.isEmpty());
            QVERIFY(!toasts().join('|').contains("no se pudo imprimir"));
        } else if (hasPrinter && prints) {
            QCOMPARE(printer->jobs.size(), 1);
            QVERIFY(!printer->jobs.first().viaDialog);
            QVERIFY(share->files.isEmpty());
        } else {
            QCOMPARE(share->files.size(), 1);
            QCOMPARE(share->files.first().fileName, name);
            QVERIFY(share->files.first().bytes.startsWith("%PDF"));
        }
        QVERIFY(!page->state().selectedCustomerId());
    }

    // A back-office print that fails: the failure toast, then the reset and
    // the success toast.
    void aFailedPrintDialogGivesTwoToasts()
    {
        POS::isPOSMode = false;
        struct Broken final : PrintService
        {
            QCoro::Task<QList<PrinterInfo>> listPrinters() override
            {
                QList<PrinterInfo> none;
                co_return none;
            }
            QCoro::Task<PrintOutcome> printPdf(QByteArray, QString, QString) override
            {
                PrintOutcome outcome;
                co_return outcome;
            }
            QCoro::Task<PrintOutcome> printPdfWithDialog(QByteArray, QString) override
            {
                PrintOutcome never;
                throw std::runtime_error("sin diálogo");
                co_return never;
            }
        };
        PrintService::setInstance(std::make_unique<Broken>());
        InvoicePaymentPage *page = open();
        fillIn(page);
        pressProcessAndConfirm(page);
        answerPrint(true);
        QTRY_VERIFY(toasts().contains(tx("invoicePaymentsCreated")));
        const QStringList shown = toasts();
        const qsizetype failed
            = shown.indexOf(QStringLiteral("El pago fue completado, pero no se pudo imprimir el recibo: sin diálogo"));
        QVERIFY(failed >= 0);
        QVERIFY(failed < shown.indexOf(tx("invoicePaymentsCreated")));
        QVERIFY(!page->state().selectedCustomerId());
    }

    // The screen follows a change of language while it is shown, the
    // customer field's label with the other texts.
    void labelsFollowTheLanguage()
    {
        InvoicePaymentPage *page = open();
        QLabel *title = nullptr;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->property("textKey").toString() == QStringLiteral("customerInvoices"))
                title = l;
        QVERIFY(title);
        QCOMPARE(page->customerField()->label(), QStringLiteral("Cliente"));
        const QString spanishTitle = title->text();
        Localization::instance().setLanguage("en");
        QCOMPARE(page->customerField()->label(), QStringLiteral("Customer"));
        QVERIFY(title->text() != spanishTitle);
        Localization::instance().setLanguage("es");
        QCOMPARE(page->customerField()->label(), QStringLiteral("Cliente"));
        QCOMPARE(title->text(), spanishTitle);
    }

    void cancellingTheConfirmationSendsNothing()
    {
        InvoicePaymentPage *page = open();
        fillIn(page);
        pressProcessAndConfirm(page, false);
        QTest::qWait(100);
        QCOMPARE(fake->server().requestsTo("POST", batchPath).size(), 0);
        assertEverythingKept(page);
    }

    void withoutOrganisationNothingHappens()
    {
        InvoicePaymentPage *page = open();
        fillIn(page);
        Token::organizationId.reset();
        pressProcessAndConfirm(page);
        QTest::qWait(100);
        QCOMPARE(fake->server().requestsTo("POST", batchPath).size(), 0);
        QVERIFY(toasts().isEmpty());
        assertEverythingKept(page);
    }

    // The app's own check of the chosen invoices refuses them before anything
    // is sent: the cashier reads its message as it is, with nothing before
    // it, and every entry stays.
    void theInvoiceCheckShowsItsMessageAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        // The session moved to another of the client's organisations while
        // the invoices of the first were chosen.
        QTest::newRow("organisation") << "organisation"
                                      << "Todas las facturas deben pertenecer a la organización activa.";
        QTest::newRow("currency") << "currency"
                                  << "Todas las facturas deben usar la moneda de la cuenta bancaria del POS.";
    }
    void theInvoiceCheckShowsItsMessageAlone()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        if (how == "currency")
            fake->update("C_Invoice", invoiceB, {{"C_Currency_ID", 101}});
        InvoicePaymentPage *page = open();
        fillIn(page);
        if (how == "organisation")
            Token::organizationId = invoicefx::kOrganization + 2;
        pressProcessAndConfirm(page);
        QTRY_VERIFY(!toasts().isEmpty());
        QCOMPARE(toasts(), QStringList{message});
        QCOMPARE(fake->server().countTo("POST", batchPath), 0);
        Token::organizationId = invoicefx::kOrganization;
        assertEverythingKept(page);
    }

    // A refused batch, a server error and a dropped connection: the message
    // in a failure toast, no retry, every entry kept.
    void aFailedBatchKeepsEveryEntry_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused payment") << "refused"
                                         << "Falló el pago 2: Operación rechazada";
        // The server's own error object: nothing was saved.
        QTest::newRow("server error") << "server"
                                      << "El servidor no devolvió una respuesta batch válida";
        QTest::newRow("no server") << "down"
                                   << "";
    }
    void aFailedBatchKeepsEveryEntry()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        InvoicePaymentPage *page = open();
        fillIn(page);
        if (how == "refused")
            knobs->failAt = 2;
        else if (how == "server")
            fake->server().route("POST", batchPath, [](const FakeRequest &) {
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("Timeout"));
            });
        else
            EndPoints::baseURL = QStringLiteral("https://127.0.0.1:1");
        const qsizetype before = fake->server().requestsTo("POST", batchPath).size();
        pressProcessAndConfirm(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().processing(), 20000);
        QTRY_VERIFY(!toasts().isEmpty());
        QVERIFY2(toasts().first().contains(message), qPrintable(toasts().first()));
        QVERIFY(!toasts().contains(tx("invoicePaymentsCreated")));
        QVERIFY(fake->server().requestsTo("POST", batchPath).size() <= before + 1);
        QCOMPARE(knobs->committedBatches, 0);
        QVERIFY(!toasts().first().contains(tx("invoicePaymentCheckHistory")));
        assertEverythingKept(page);
        QVERIFY(page->warningShown().isEmpty());
    }

    // The server committed the batch while the shop's proxy answered 504
    // with its own page. The cashier is told to check the history; Process
    // stays refused, saying why, until the invoices were read again after the
    // server's working time: a read too early changes nothing, the one after
    // shows the paid invoices gone and lets Process run for what is open.
    void aGatewayAnswerKeepsProcessRefusedUntilTheInvoicesAreReadAgain()
    {
        Clock::setNow(QDateTime::currentDateTime());
        InvoicePaymentPage *page = open();
        fillIn(page);
        const qint64 invoiceC = invoicefx::addInvoice(*fake, shop.customer, 50.0, "F-C");
        // What the server holds as open after the batch: 30 of A, and C.
        auto showsWhatTheBatchLeftOpen = [&] {
            return invoicefx::idsOf(page->state().invoices()) == QList<qint64>{invoiceA, invoiceC}
            && page->state().invoices().first()["outstandingDebt"] == Json(30.0);
        };
        fake->server().route("POST", batchPath, invoicefx::gatewayPageAfterCommitting(*fake, knobs));
        pressProcessAndConfirm(page);
        QTRY_VERIFY_WITH_TIMEOUT(!toasts().isEmpty(), 20000);
        QVERIFY2(toasts().first().endsWith(tx("invoicePaymentCheckHistory")), qPrintable(toasts().first()));
        QVERIFY(!toasts().first().contains(QStringLiteral("puede no soportar batch")));
        QTRY_VERIFY(!page->state().processing());
        QCOMPARE(page->state().selectedInvoices().size(), qsizetype(2));
        QVERIFY(page->processButton() && !page->processButton()->isActive());
        const QDateTime settlesAt = *page->state().possiblySentSettlesAt();
        QVERIFY(settlesAt <= Clock::now().addMSecs(api::serverWorkingTime().count()));
        QVERIFY(settlesAt > Clock::now().addMSecs(api::serverWorkingTime().count()).addSecs(-2));
        // Shown a moment earlier, when a second may have been left.
        QVERIFY2(page->warningShown().contains(settlesAt.toString(QStringLiteral("HH:mm:ss")))
                     || page->warningShown().contains(settlesAt.addSecs(1).toString(QStringLiteral("HH:mm:ss"))),
                 qPrintable(page->warningShown()));
        QVERIFY(page->invoiceReloadButton() && page->invoiceReloadButton()->isVisible());

        // Too early by some seconds (real time runs on the steady clock too).
        Clock::advance(api::serverWorkingTime() - std::chrono::seconds(10));
        QTest::mouseClick(page->invoiceReloadButton(), Qt::LeftButton);
        QTRY_VERIFY(page->state().selectedInvoices().isEmpty() && !page->state().loadingInvoices());
        QVERIFY(showsWhatTheBatchLeftOpen());
        QTRY_COMPARE(page->invoiceEntries().size(), 2);
        chooseInvoice(page, 1, "50");
        QTest::keyClicks(page->amountField(shop.cash)->lineEdit(), "50");
        QVERIFY(!page->processButton()->isActive());
        QVERIFY2(showsTheStatesWarning(page), qPrintable(page->warningShown() + " / " + page->state().warningText()));

        Clock::advance(std::chrono::seconds(10));
        QTRY_VERIFY(page->invoiceReloadButton());
        QTest::mouseClick(page->invoiceReloadButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->state().loadingInvoices() && !page->invoiceReloadButton());
        QVERIFY(showsWhatTheBatchLeftOpen());
        QTRY_COMPARE(page->invoiceEntries().size(), 2);
        chooseInvoice(page, 1, "50");
        QTest::keyClicks(page->amountField(shop.cash)->lineEdit(), "50");
        QTRY_VERIFY(page->processButton() && page->processButton()->isActive());
        QVERIFY(page->warningShown().isEmpty());
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 1);
    }

    // The server is still at work when the proxy gives up (504); the cashier
    // leaves the screen and comes back, at once and 10 s later. The refusal
    // is kept with the batch, not the screen: the new screen says why
    // Process is refused until the invoices were read after the working time,
    // and no second batch goes out.
    void leavingAndReopeningTheScreenKeepsProcessRefused_data()
    {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<bool>("serverDialog");
        QTest::newRow("back at once") << 0 << false;
        QTest::newRow("back 10 s later") << 10 << false;
        // Logged out, the server dialog confirmed with the address and the
        // terminal unchanged, signed in again.
        QTest::newRow("back through the server dialog") << 0 << true;
    }
    void leavingAndReopeningTheScreenKeepsProcessRefused()
    {
        QFETCH(int, awaySeconds);
        QFETCH(bool, serverDialog);
        Clock::setTimeScale(0.25);
        Clock::setNow(QDateTime::currentDateTime());
        InvoicePaymentPage *page = open();
        fillIn(page);
        const qint64 invoiceC = invoicefx::addInvoice(*fake, shop.customer, 50.0, "F-C");
        fake->server().route("POST", batchPath, invoicefx::gatewayPageAfterCommitting(*fake, knobs));
        pressProcessAndConfirm(page);
        QTRY_VERIFY_WITH_TIMEOUT(!toasts().isEmpty(), 20000);
        QTRY_VERIFY(!page->state().processing());

        QPointer<InvoicePaymentPage> left(page);
        leaveThroughTheDrawer(page);
        QTRY_VERIFY(!left);
        Clock::advance(std::chrono::seconds(awaySeconds));
        if (serverDialog)
            confirmTheServerDialogUnchanged();
        page = open();
        QLineEdit *field = page->customerField()->lineEdit();
        field->setFocus();
        QTest::keyClicks(field, "Ana");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(page->invoiceEntries().size(), 2);
        QCOMPARE(json::integer(page->state().invoices().last(), "id"), std::optional<qint64>(invoiceC));
        chooseInvoice(page, 1, "50");
        QTest::keyClicks(page->amountField(shop.cash)->lineEdit(), "50");
        QVERIFY(page->processButton() && !page->processButton()->isActive());
        QVERIFY2(showsTheStatesWarning(page), qPrintable(page->warningShown() + " / " + page->state().warningText()));
        QVERIFY2(page->warningShown().startsWith(QStringLiteral("El pago anterior de este cliente")),
                 qPrintable(page->warningShown()));
        QTest::mouseClick(page->processButton(), Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(openQuestions(nav.get()).isEmpty());

        // Read again after the working time: Process runs for what is open.
        Clock::advance(api::serverWorkingTime());
        QVERIFY(page->invoiceReloadButton());
        QTest::mouseClick(page->invoiceReloadButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->state().loadingInvoices() && !page->invoiceReloadButton());
        QTRY_COMPARE(page->invoiceEntries().size(), 2);
        chooseInvoice(page, 1, "50");
        QTest::keyClicks(page->amountField(shop.cash)->lineEdit(), "50");
        QTRY_VERIFY(page->processButton() && page->processButton()->isActive());
        QVERIFY(page->warningShown().isEmpty());
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 1);
    }

    // A customer who also owes another organisation of the client: only the
    // active one's invoices are offered, a note under the list says there
    // are others, and the payment goes through.
    void offersOnlyTheActiveOrganisationsInvoices()
    {
        const qint64 elsewhere = invoicefx::addInvoice(*fake, shop.customer, 64.5, "F-N", invoicefx::kOrganization + 2);
        InvoicePaymentPage *page = open();
        fillIn(page);
        QVERIFY(page->otherOrganizationsNote() && page->otherOrganizationsNote()->isVisible());
        QCOMPARE(page->otherOrganizationsNote()->text(), tx("invoicesInOtherOrganizations"));
        pressProcessAndConfirm(page);
        answerPrint(false);
        QTRY_VERIFY(toasts().contains(tx("invoicePaymentsCreated")));
        QCOMPARE(toasts().size(), 1);
        QCOMPARE(fake->server().countTo("POST", batchPath), 1);
        QCOMPARE(knobs->committedBatches, 1);
        for (const Json &line : fake->records("C_AllocationLine"))
            QVERIFY(line["C_Invoice_ID"]["id"].get<qint64>() != elsewhere);
    }

    // The cashier leaves through the drawer's "Mis órdenes" while the batch
    // runs (the server answers late): the page leaves the navigator at once
    // but lives on, hidden, until the batch has said how it ended over the
    // history, and goes then. Paid: the receipt reaches the history, the
    // toast comes and Yes to the receipt's question prints it. Refused: the
    // failure toast. Signed out meanwhile, with nobody signed in next or
    // another user: the batch went out once under its own token, and nothing
    // of it is asked or said over the login screen or the next user's screen.
    void aBatchAnsweredAfterThePageWasLeftGivesItsOutcome_data()
    {
        QTest::addColumn<bool>("paid");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<bool>("anotherUser");
        QTest::newRow("paid, receipt printed") << true << false << false;
        QTest::newRow("paid, signed out meanwhile") << true << true << false;
        QTest::newRow("paid, another user signed in meanwhile") << true << true << true;
        QTest::newRow("refused") << false << false << false;
        QTest::newRow("refused, another user signed in meanwhile") << false << true << true;
    }
    void aBatchAnsweredAfterThePageWasLeftGivesItsOutcome()
    {
        QFETCH(bool, paid);
        QFETCH(bool, signedOut);
        QFETCH(bool, anotherUser);
        wireTheDrawer();
        if (!paid)
            knobs->failAt = 2;
        fake->server().holdAnswers("POST", batchPath);
        InvoicePaymentPage *page = open();
        fillIn(page);
        QPointer<InvoicePaymentPage> guard(page);
        pressProcessAndConfirm(page);
        QTRY_VERIFY_WITH_TIMEOUT(fake->server().heldAnswerCount() == 1, 20000);
        QVERIFY(page->showsProgressButton());

        MenuDrawer *drawer = MenuDrawer::openOver(page);
        QTRY_VERIFY(drawer->isVisible());
        QVERIFY(drawer->entryButton(DrawerAction::myOrders));
        QTest::mouseClick(drawer->entryButton(DrawerAction::myOrders), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<OrderListPage *>(nav->current()));
        QWidget *next = nav->current();
        QTRY_VERIFY(!nav->screens().contains(page));
        QVERIFY(guard && !guard->isVisible());
        if (signedOut) {
            drawer = MenuDrawer::openOver(next);
            QTRY_VERIFY(drawer->isVisible());
            QTest::mouseClick(drawer->entryButton(DrawerAction::logout), Qt::LeftButton);
            QuestionCard *confirm = question();
            QVERIFY(confirm);
            QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
            QTRY_VERIFY(nav->current() != next);
            next = nav->current();
            if (anotherUser) {
                shop.signInAt(fake->baseUrl(), QStringLiteral("Bearer their-token"));
                next = new QLabel(QStringLiteral("their home"));
                nav->replaceAll(next);
            }
        }
        const QStringList toastsBefore = toasts();

        QVERIFY(fake->server().releaseOldestAnswer());
        if (signedOut) {
            QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
            QCOMPARE(toasts(), toastsBefore);
            QVERIFY(openQuestions(nav.get()).isEmpty());
            QVERIFY(printer->jobs.isEmpty());
            QCOMPARE(knobs->committedBatches, paid ? 1 : 0);
            const QList<FakeRequest> batches = fake->server().requestsTo("POST", batchPath);
            QCOMPARE(batches.size(), 1);
            QCOMPARE(batches.first().header("authorization"), QByteArray("Bearer pay-token"));
        } else if (paid) {
            answerPrint(true);
            QTRY_COMPARE(printer->jobs.size(), 1);
            QVERIFY(printer->jobs.first().pdf.startsWith("%PDF"));
            QTRY_VERIFY(toasts().contains(tx("invoicePaymentsCreated")));
            QCOMPARE(knobs->committedBatches, 1);
            const auto first = firstHistoryPage();
            QVERIFY(first && !first->receipts.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(toasts().join('|').contains("Falló el pago 2"), 20000);
            QVERIFY(openQuestions(nav.get()).isEmpty());
            QCOMPARE(knobs->committedBatches, 0);
        }
        QTRY_VERIFY(!guard);
        QCOMPARE(nav->current(), next);
    }
};

QUENFOLD_TEST_MAIN(TestInvoicePaymentFlow)
#include "tst_invoice_payment_flow.moc"
