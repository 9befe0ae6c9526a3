// Completing a sale against the fake server: the order request and its
// branches, the held tickets, the change, the read-back, the ticket on the
// print road (and the private CUPS when the run has one), the lost answer,
// and the resets; the return of an existing order and the back office's
// detail on the real sale screen. The real dialogs are answered by clicking
// their buttons.
#include "sale_completion_bench.h"
#include "platform/json.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "shared/current_log_message.h"
#include "platform/printing/cups_print_service.h"
#include "shared/app/app_wiring.h"
#include "shared/app/navigator.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/drawer_services.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/localization/localization.h"
#include "shared/printing_road.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/widget_theme.h"
#include "API/paged_read.h"
#include "API/session_state.h"
#include "API/token.h"
#include "support/fake_orders.h"
#include "support/keyboard_steps.h"
#include "support/recording_print_service.h"
#include "support/test_environment.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/order_detail_page.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/history/order_list_state.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/order_service.h"
#include "API/write_answer.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/sale/sale_completion.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "views/Home/order/sale/line_editor_dialog.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/product/product_repository.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace completionfx;

namespace {

QCoro::Task<> runFlow(SaleCompletion *completion, bool *done)
{
    co_await completion->createInvoice();
    *done = true;
}

// The held tickets stored under the list `key`, whoever is signed in.
QList<HeldTicket> ticketsInList(const QString &key)
{
    QList<HeldTicket> tickets;
    const std::optional<QString> text = Preferences::instance().getString(key);
    const std::optional<Json> list = text ? json::tryParse(text->toUtf8()) : std::nullopt;
    if (list && list->is_array())
        for (const Json &element : *list)
            if (const std::optional<HeldTicket> t = HeldTicket::fromJson(element))
                tickets << *t;
    return tickets;
}

// A share service whose first `failures` hand-overs fail with a reason.
class FailingShare final : public ShareService
{
public:
    int failures = 1;
    QList<QByteArray> files;
    QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString fileName) override
    {
        ShareOutcome outcome;
        if (failures > 0) {
            --failures;
            outcome.message = QStringLiteral("disk full");
            co_return outcome;
        }
        files << bytes;
        outcome.shared = true;
        outcome.path = fileName;
        co_return outcome;
    }
};

} // namespace

class TestSaleCompletion : public QObject, public CompletionBench
{
    Q_OBJECT
    std::unique_ptr<SaleScreen> sale;
    SaleCompletion *completion = nullptr;

    void openSale(OrderNewPageArgs args = {})
    {
        sale = std::make_unique<SaleScreen>();
        sale->open(std::move(args));
        QVERIFY(waitUntil([this] { return sale->loaded(); }));
        completion = new SaleCompletion(*sale->state, sale->window);
    }
    // 15.50 exempt of tax, paid with `cash` in cash.
    void fillSale(const QString &cash = QStringLiteral("20.00"))
    {
        // A resumed sale brings its customer; these tickets name none.
        if (!sale->state->customerId())
            sale->state->setCustomerFromOrder(DemoShop::kCashCustomerId, sale->state->customerNameText(),
                                              sale->state->hasLocationBPartner());
        sale->state->_addCartLine(productLine(fx.anyProduct(), "Arroz", 15.5, 1, exemptTax()));
        sale->state->onPaymentTyped(cashId(), cash);
    }
    // Starts the flow; the test answers its dialogs.
    bool *process()
    {
        auto *done = new bool(!completion);
        if (completion)
            async::spawn(runFlow(completion, done));
        return done;
    }
    void answer(bool yes) { answerOn(sale->window, yes); }

private slots:
    void initTestCase()
    {
        Localization::instance().setLanguage("es");
        Clock::setTimeScale(0.01);
    }

    void init() { setUpCase(); }

    void cleanup()
    {
        sale.reset();
        tearDownCase();
    }

    // The cashier's sale: sent once with the change taken from the cash, the
    // resumed ticket deleted, the change shown, the order stored in the
    // history, the ticket printed on yes, then the screen reset.
    void cashSaleIsSentPrintedAndReset()
    {
        // The change's large type is made without a complaint from the fonts.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QFont::")));
        async::waitFor(HeldTicketStore::instance().save(heldTicket("h-1", Json{{"isRefund", false}})));
        async::waitFor(HeldTicketStore::instance().save(heldTicket("h-other", Json{{"isRefund", false}})));
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        args.heldTicket = Json{{"id", "h-1"}, {"createdAt", "2026-01-01T10:00:00.000"}};
        openSale(args);
        sale->state->setCustomerFromOrder(DemoShop::kCashCustomerId, sale->state->customerNameText(),
                                          sale->state->hasLocationBPartner());
        sale->state->setSelectedCategories({7});
        fillSale();
        QCOMPARE(sale->state->changeAmount(), 4.5);
        QVERIFY(sale->state->isFormValid());

        bool *done = process();
        QuestionCard *confirm = nextQuestion(sale->window);
        QVERIFY(confirm);
        QVERIFY(sale->state->isSubmitting());
        QVERIFY(!POS::documentActions.isEmpty());
        QCOMPARE(
            confirm->findChild<QLabel *>("questionText")->text(),
            QStringLiteral("¿Está seguro de que desea %1 la orden?").arg(POS::documentActions.first().value("name")));
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);

        ChangeCard *change = nextDialog<ChangeCard>(sale->window);
        QVERIFY(change);
        QCOMPARE(change->amountLabel()->text(), QStringLiteral("$4.50"));
        // In large bold type: more than twice the title's size.
        const QFontInfo amountType(change->amountLabel()->font());
        QVERIFY(amountType.bold());
        QVERIFY2(amountType.pixelSize() >= 2 * QFontInfo(WidgetTheme::current().titleLarge).pixelSize(),
                 qPrintable(QString::number(amountType.pixelSize())));
        QCOMPARE(heldIds(), QStringList{"h-other"}); // deleted before the change shows
        QTest::mouseClick(change->closeButton(), Qt::LeftButton);
        answer(true); // print
        QVERIFY(waitUntil([done] { return *done; }));

        const QList<Json> bodies = orderBodies();
        QCOMPARE(bodies.size(), 1);
        const Json payments = bodies[0]["pos-payment"];
        QCOMPARE(payments.size(), size_t(1));
        QCOMPARE(payments[0]["PayAmt"], Json(15.5));
        QCOMPARE(bodies[0]["doc-action"], Json("CO"));
        const qint64 orderId = fx.fake->records("C_Order").back()["id"].get<qint64>();
        QCOMPARE(historyIds, QList<qint64>{orderId});
        QCOMPARE(printer->jobs.size(), 1);
        QVERIFY(printer->jobs[0].pdf.startsWith("%PDF"));
        QVERIFY(share->files.isEmpty());
        QVERIFY(hasToast(sale->window, QStringLiteral("Nueva Orden")));

        OrderNewPageState *s = sale->state;
        QVERIFY(!s->isSubmitting());
        QVERIFY(s->invoiceLines().isEmpty());
        QCOMPARE(s->paymentText(cashId()), QString());
        QVERIFY(!s->activeHeldTicketId());
        QCOMPARE(s->selectedCategories(), QSet<qint64>{7}); // kept after a completion
        QVERIFY(waitUntil([s] { return s->customerId() == DemoShop::kCashCustomerId; }));
        delete done;
    }

    // Without document actions the question names "Procesar" and "DR" is
    // sent; answering Cancel sends nothing and keeps the sale for a retry.
    void confirmationWithoutDocumentActions()
    {
        openSale();
        POS::documentActions.clear();
        sale->state->setDocAction(std::nullopt);
        fillSale(QStringLiteral("15.50"));
        bool *done = process();
        QuestionCard *confirm = nextQuestion(sale->window);
        QCOMPARE(confirm->findChild<QLabel *>("questionText")->text(),
                 QStringLiteral("¿Está seguro de que desea Procesar la orden?"));
        QTest::mouseClick(confirm->noButton(), Qt::LeftButton);
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(orderBodies().size(), 0);
        QCOMPARE(sale->state->invoiceLines().size(), 1);

        *done = false;
        async::spawn(runFlow(completion, done));
        answer(true);
        answer(false); // no ticket
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(orderBodies().size(), 1);
        QCOMPARE(orderBodies()[0]["doc-action"], Json("DR"));
        QCOMPARE(printer->jobs.size(), 0);
        delete done;
    }

    // Stops before anything is sent: no seller; a return of an order that
    // already has one; a return whose check cannot be made.
    void stopsBeforeTheRequest()
    {
        openSale();
        fillSale(QStringLiteral("15.50"));
        sale->state->setSalesRep(std::nullopt);
        bool *done = process();
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(hasToast(sale->window, QStringLiteral("Seleccione un vendedor antes de procesar.")));
        QCOMPARE(orderBodies().size(), 0);
        QVERIFY(!sale->state->isSubmitting());
        delete done;

        // An order with an active return (a return order naming it).
        const qint64 source = fx.fake->insert("C_Order",
                                              {{"DocumentNo", "9001"},
                                               {"C_BPartner_ID", DemoShop::kCashCustomerId},
                                               {"DocStatus", "CO"},
                                               {"IsSOTrx", true},
                                               {"AD_Client_ID", DemoShop::kClientId}});
        fx.fake->insert("C_Order",
                        {{"DocumentNo", "9002"},
                         {"C_BPartner_ID", DemoShop::kCashCustomerId},
                         {"DocStatus", "CO"},
                         {"C_DocTypeTarget_ID", fx.docTypeId("Devolución POS")},
                         {"Ref_Order_ID", source},
                         {"IsSOTrx", true},
                         {"AD_Client_ID", DemoShop::kClientId}});
        OrderNewPageArgs args;
        args.isRefund = true;
        args.sourceOrderId = source;
        args.doctypeID = fx.docTypeId("Devolución POS");
        openSale(args);
        fillSale(QStringLiteral("15.50"));
        done = process();
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(hasToast(sale->window, QStringLiteral("Esta orden ya tiene una devolución activa.")));
        QCOMPARE(orderBodies().size(), 0);
        delete done;

        // The check cannot be made.
        fx.fake->server().route("GET", "/api/v1/models/C_Invoice",
                                [](const FakeRequest &) { return FakeResponse::error(500, "Internal Server Error"); });
        fx.fake->server().route("GET", "/api/v1/models/C_Order",
                                [](const FakeRequest &) { return FakeResponse::error(500, "Internal Server Error"); });
        openSale(args);
        fillSale(QStringLiteral("15.50"));
        done = process();
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(hasToast(sale->window, QStringLiteral("No se pudo verificar el estado de la devolución")));
        QCOMPARE(orderBodies().size(), 0);
        delete done;
    }

    // A refusal keeps the sale as it was; the next press sends again.
    void refusalKeepsTheSale()
    {
        int calls = 0;
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().route("POST", "/api/v1/windows/sales-order", [&calls, fake](const FakeRequest &r) {
            if (++calls == 1)
                return FakeResponse::error(400, "Bad Request", "Período cerrado");
            return fakeorders::createOrder(*fake, r);
        });
        openSale();
        fillSale(QStringLiteral("15.50"));
        bool *done = process();
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(hasToast(sale->window, QStringLiteral("Error al guardar o actualizar la orden.")));
        QCOMPARE(sale->state->invoiceLines().size(), 1);
        QCOMPARE(sale->state->paymentText(cashId()), QStringLiteral("15.50"));
        QVERIFY(!sale->state->isCartLocked());

        *done = false;
        async::spawn(runFlow(completion, done));
        answer(true);
        answer(false);
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(calls, 2);
        QVERIFY(sale->state->invoiceLines().isEmpty());
        delete done;
    }

    // The server's own refusal (a JSON 500) of a sale whose request was on
    // its way when its screen stopped being the one shown: left (the drawer
    // released it), under another screen, or under the choice screen whose
    // Continue began another session before it replaces the screens. The
    // sale may never be seen again, so its held ticket keeps what was sent
    // (its lines, customer and tenders), without the mark of a request on
    // its way, once, in the list of the session it was sent in, and the
    // toast says it waits there; a new sale, a resumed ticket changed before
    // the press and a return alike. The screen keeps the ticket's id: back
    // on it, the cart is there, one ticket, and Procesar books it once and
    // leaves none. A screen still shown has the sale as before: a new sale's
    // ticket goes, a resumed one's is as it was held.
    void aRefusedSaleWhoseScreenWasLeftStaysHeld_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("screen");
        for (const char *kind : {"new sale", "resumed sale", "return"})
            for (const char *how : {"left", "shown", "under another screen", "under the choice screen, Continue"})
                QTest::addRow("%s, screen %s", kind, how) << QString::fromLatin1(kind) << QString::fromLatin1(how);
    }
    void aRefusedSaleWhoseScreenWasLeftStaysHeld()
    {
        QFETCH(QString, kind);
        QFETCH(QString, screen);
        const QString how = screen;
        const bool left = how != QLatin1String("shown");
        // The toasts stay their full time.
        Clock::setTimeScale(1.0);
        const QString ordersPath = QStringLiteral("/api/v1/windows/sales-order");
        FakeIdempiere *fake = fx.fake.get();
        auto refusals = std::make_shared<int>(1);
        fx.fake->server().route("POST", ordersPath, [fake, refusals](const FakeRequest &r) {
            if ((*refusals)-- > 0)
                return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"));
            return fakeorders::createOrder(*fake, r);
        });
        const QString owners = HeldTicketStore::_key();
        const qint64 cash = cashId();
        OrderNewPageArgs args;
        std::optional<HeldTicket> resumed;
        if (kind == QLatin1String("resumed sale")) {
            resumed = storedRiceSale();
            args.heldTicket = resumed->toJson();
        } else if (kind == QLatin1String("return")) {
            args = fx.returnOfACompletedOrder();
        }
        ScreenOnNavigator on;
        QPointer<OrderNewPage> page = on.open(args);
        QVERIFY(page);
        OrderNewPageState &s = page->state();
        // A resumed sale gets a second line before the press.
        fillPage(page, resumed ? QStringLiteral("31.00") : QStringLiteral("15.50"));
        const QList<CartLine> pressed = s.invoiceLines();
        const QString paid = s.paymentText(cash);
        fx.fake->server().holdAnswers("POST", ordersPath);
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        answerOn(on.window.get(), true);
        QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
        const QString ticketId = s.activeHeldTicketId().value_or(QString());
        QVERIFY(!ticketId.isEmpty());
        QPointer<QWidget> cover;
        if (how == QLatin1String("left")) {
            on.nav->replaceAll(new QWidget);
        } else if (how != QLatin1String("shown")) {
            cover = new QWidget;
            async::spawn(on.nav->push(cover));
            QVERIFY(waitUntil([&] { return on.nav->current() == cover.data(); }));
        }
        if (how == QLatin1String("under the choice screen, Continue"))
            SessionState::continueChoice(DemoShop::kClientId, DemoShop::kOtherRoleId, DemoShop::kOrgId);
        QVERIFY(fx.fake->server().releaseOldestAnswer());
        const QString refusal = QStringLiteral("Error al guardar o actualizar la orden.");
        if (left) {
            const QString said = tx(kind == QLatin1String("return") ? QStringLiteral("returnRefusedKeptHeld")
                                                                    : QStringLiteral("saleRefusedKeptHeld"),
                                    {{QStringLiteral("message"), refusal}});
            QVERIFY2(waitUntil([&] { return hasToast(on.window.get(), said); }),
                     qPrintable(toastTexts(on.window.get()).join('|')));
            if (how == QLatin1String("left"))
                QVERIFY(waitUntil([&page] { return page.isNull(); }));
            else
                QVERIFY(waitUntil([&page] { return page && !page->state().isSubmitting(); }));
            if (how == QLatin1String("under the choice screen, Continue")) {
                // The new session replaces the screens; the sale waits in
                // the list it was sent from.
                on.nav->replaceAll(new QWidget);
                QVERIFY(waitUntil([&page] { return page.isNull(); }));
                QVERIFY(HeldTicketStore::_key() != owners);
                QVERIFY(ticketsInList(HeldTicketStore::_key()).isEmpty());
            } else {
                async::waitFor(HeldTicketStore::instance().refresh());
                QCOMPARE(HeldTicketStore::instance().count(), 1);
            }
            const QList<HeldTicket> held = ticketsInList(owners);
            QCOMPARE(held.size(), 1);
            const HeldTicket &kept = held.first();
            QCOMPARE(kept.id(), ticketId);
            QVERIFY(!kept.isPossiblySent());
            QCOMPARE(kept.isReturn(), kind == QLatin1String("return"));
            if (resumed)
                QCOMPARE(kept.createdAt(), resumed->createdAt());
            QList<CartLine> keptLines;
            for (const Json &line : kept.data().at("invoiceLines"))
                keptLines << line;
            QCOMPARE(keptLines, pressed);
            QCOMPARE(json::integer(kept.data(), "customerId"), std::optional<qint64>(DemoShop::kCashCustomerId));
            QCOMPARE(json::text(kept.data().at("payments"), std::to_string(cash).c_str()), paid);
            if (how == QLatin1String("under another screen")) {
                // Back on the sale: the cart as pressed, still its ticket's;
                // Procesar books it once and leaves no ticket.
                on.nav->pop();
                QVERIFY(waitUntil([&] { return on.nav->current() == page.data(); }));
                QCOMPARE(s.invoiceLines(), pressed);
                QCOMPARE(s.activeHeldTicketId(), std::optional<QString>(ticketId));
                fx.fake->server().holdNothing();
                QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
                answerOn(on.window.get(), true);
                answerOn(on.window.get(), false); // no ticket
                QVERIFY(waitUntil([&] {
                    return fx.countTo("POST", ordersPath) == 2 && (!page || !page->state().isSubmitting());
                }));
                QVERIFY(async::waitFor(HeldTicketStore::instance().loadTickets()).isEmpty());
                QCOMPARE(fx.fake->records("C_Order").size(), size_t(kind == QLatin1String("return") ? 2 : 1));
                return;
            }
        } else {
            QVERIFY(waitUntil([&s] { return !s.isSubmitting(); }));
            QVERIFY(hasToast(on.window.get(), refusal));
            QVERIFY(!hasToast(on.window.get(),
                              tx(QStringLiteral("saleRefusedKeptHeld"), {{QStringLiteral("message"), refusal}})));
            QCOMPARE(s.invoiceLines(), pressed);
            QCOMPARE(s.paymentText(cash), paid);
            QVERIFY(!s.isCartLocked());
            const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
            if (resumed) {
                QCOMPARE(held.size(), 1);
                QCOMPARE(held.first().data(), resumed->data());
            } else {
                QVERIFY(held.isEmpty());
            }
        }
        QCOMPARE(fx.countTo("POST", ordersPath), 1);
        QCOMPARE(fx.fake->records("C_Order").size(), size_t(kind == QLatin1String("return") ? 1 : 0));
    }

    // A return of an existing order, completed on the sale screen itself on
    // the navigator: every held return of that order goes (not its sales)
    // and the screen closes with true for the screen that opened it.
    void returnOfAnExistingOrderClosesTheScreen()
    {
        const qint64 source = fx.fake->insert("C_Order",
                                              {{"DocumentNo", "9101"},
                                               {"C_BPartner_ID", DemoShop::kCashCustomerId},
                                               {"DocStatus", "CO"},
                                               {"IsSOTrx", true},
                                               {"AD_Client_ID", DemoShop::kClientId}});
        const Json returnData{{"isRefund", true}, {"sourceOrderId", source}};
        const Json returnAsText{{"isRefund", true}, {"sourceOrderId", QString::number(source).toStdString()}};
        const Json saleOfSource{{"isRefund", false}, {"sourceOrderId", source}};
        async::waitFor(HeldTicketStore::instance().save(heldTicket("r-1", returnData)));
        async::waitFor(HeldTicketStore::instance().save(heldTicket("r-2", returnAsText)));
        async::waitFor(HeldTicketStore::instance().save(heldTicket("s-1", saleOfSource)));
        OrderNewPageArgs args;
        args.isRefund = true;
        args.sourceOrderId = source;
        args.doctypeID = fx.docTypeId("Devolución POS");
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(args);
        QVERIFY(page);
        fillPage(page, QStringLiteral("15.50"));
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        answerOn(screen.window.get(), true); // complete
        answerOn(screen.window.get(), false); // no ticket
        QVERIFY(waitUntil([&screen] { return screen.closed; }));
        QCOMPARE(screen.result, QVariant(true));
        QCOMPARE(screen.nav->current(), screen.opener);
        QCOMPARE(orderBodies().size(), 1);
        QCOMPARE(orderBodies()[0]["Ref_Order_ID"]["id"], Json(source));
        QCOMPARE(heldIds(), QStringList{"s-1"});
        QVERIFY(hasToast(screen.window.get(), QStringLiteral("Nota de crédito")));
    }

    // A return gives back what the sale took. The sale: soap 5.00 and two oils
    // of 6.00 at 7 %, rice 3.23 exempt (21.42), with the global discount of
    // 10.00, the retire discount or both, paid with its net total in cash,
    // booked through the screen. Its return ("Devolución" of the history)
    // carries the order's discount lines: returned whole it books their bases
    // and the order's total to the cent, its prefilled cash covering it at
    // once; a line removed, a quantity lowered, a line from the catalogue
    // (which takes none of the discount) and a hold and resume (from the
    // store, as after a restart) each give back the share of the lines it
    // keeps, within two cents. The discount field and buttons are locked and
    // the summary shows the order's discount. A terminal without the discount
    // settings, or whose discount tax is not the order's, refuses the return
    // with its reason and posts nothing, also filled at full price. A
    // duplicate drops the discount lines. A return resumed with its stored
    // discount reads its order no more; one held by a version that kept
    // neither the discount nor the lines' marks reads it: an order without
    // discount changes nothing, a discounted one is carried as above, its
    // held lines matched to the order's (one removed before the hold keeps
    // none), and while the read fails Process books nothing, says why in
    // both languages and reads again, as the read retry does once the
    // server answers. A return held by its button, or by the drawer before
    // it leaves (its close of the cash then refused), lets go of its order:
    // a product rung next on its screen is booked as a plain return (no
    // order reference, no share of the order's discount) and the screen
    // starts again; the held return stays held and the order still offers
    // its return until the held return, resumed, is booked once with it.
    void aReturnGivesBackWhatTheSaleTook_data()
    {
        QTest::addColumn<QString>("discounts");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("terminal");
        for (const char *discounts : {"global", "retire", "both"})
            QTest::addRow("%s, returned whole", discounts) << discounts << "whole" << "as sold";
        for (const char *step : {"a line removed", "a quantity lowered", "a line from the catalogue",
                                 "held and resumed", "held, resumed and a line removed"})
            QTest::addRow("both, %s", step) << "both" << step << "as sold";
        QTest::newRow("global, a line removed") << "global"
                                                << "a line removed"
                                                << "as sold";
        QTest::newRow("terminal without the discount settings") << "global"
                                                                << "whole"
                                                                << "without discount settings";
        QTest::newRow("terminal with another discount tax") << "both"
                                                            << "whole"
                                                            << "another discount tax";
        QTest::newRow("a duplicate of the sale") << "both"
                                                 << "duplicate"
                                                 << "as sold";
        for (const char *road : {"its button", "the drawer"})
            QTest::addRow("global, held by %s, another product rung on its screen", road)
                << "global" << QStringLiteral("held by %1, another product rung on its screen").arg(road) << "as sold";
        QTest::newRow("none, held by an earlier version") << "none"
                                                          << "held by an earlier version"
                                                          << "as sold";
        QTest::newRow("global, held by an earlier version") << "global"
                                                            << "held by an earlier version"
                                                            << "as sold";
        QTest::newRow("both, held by an earlier version after a line removed")
            << "both"
            << "held by an earlier version after a line removed"
            << "as sold";
        QTest::newRow("both, held by an earlier version, its order's read failing then answering")
            << "both"
            << "held by an earlier version, its read failing"
            << "as sold";
    }
    void aReturnGivesBackWhatTheSaleTook()
    {
        QFETCH(QString, discounts);
        QFETCH(QString, step);
        QFETCH(QString, terminal);
        const QString ordersPath = QStringLiteral("/api/v1/windows/sales-order");
        const qint64 tax7 = fx.taxId("ITBMS 7%");
        const qint64 retire = fx.tenderId("Descuento jubilado");
        const qint64 global = fx.tenderId("Descuento global");
        const std::vector<Json> products = fx.fake->records("M_Product");
        QVERIFY(products.size() > 3);
        auto productId = [&products](size_t i) { return products[i]["id"].get<qint64>(); };
        const bool discounted = discounts != QLatin1String("none");

        // The sale, booked on its own screen.
        {
            ScreenOnNavigator on;
            OrderNewPage *page = on.open(posOrderArgs());
            QVERIFY(page);
            OrderNewPageState &s = page->state();
            s._addCartLine(productLine(productId(0), "Jabón", 5.0, 1, tax7));
            s._addCartLine(productLine(productId(1), "Aceite", 6.0, 2, tax7));
            s._addCartLine(productLine(productId(2), "Arroz", 3.23, 1, exemptTax()));
            QCOMPARE(s.total(), 21.42);
            SalePaymentsCard *payments = page->paymentsCard();
            if (discounts == QLatin1String("retire") || discounts == QLatin1String("both")) {
                QTest::mouseClick(payments->row(retire)->percent, Qt::LeftButton);
                QVERIFY(waitUntil([&s, retire] { return s._controllerAmount(retire) > 0; }));
            }
            if (discounts == QLatin1String("global") || discounts == QLatin1String("both")) {
                QLineEdit *field = payments->row(global)->field->lineEdit();
                field->setFocus();
                QTest::keyClicks(field, QStringLiteral("10.00"));
                // Corrected to what a base in cents reaches on top of the retire discount.
                QVERIFY(s._controllerAmount(global) > 9.9);
            }
            QTest::mouseClick(payments->row(cashId())->fill, Qt::LeftButton);
            QVERIFY(discounted == (s.netTotalAmount() < 21.42));
            pressAndBook(on.window.get(), page);
        }
        const Json order = fx.fake->records("C_Order").back();
        const qint64 orderId = order["id"].get<qint64>();
        const double paid = order["GrandTotal"].get<double>();
        QList<Json> orderDiscounts;
        for (const Json &line : fx.fake->records("C_OrderLine"))
            if (json::refId(line, "C_Order_ID") == orderId && line.value("QtyOrdered", Json(0)) == Json(-1))
                orderDiscounts << line;
        QCOMPARE(orderDiscounts.size(), qsizetype(discounts == QLatin1String("both") ? 2 : discounted ? 1 : 0));
        // The reads of the order as the prefill reads it.
        auto orderReads = [this, orderId] {
            int reads = 0;
            for (const FakeRequest &r : fx.requestsTo("GET", QStringLiteral("/api/v1/models/C_Order")))
                if (r.query("$filter") == QStringLiteral("C_Order_ID eq %1").arg(orderId)
                    && r.query("$expand").startsWith(QLatin1String("C_OrderLine")))
                    ++reads;
            return reads;
        };

        if (terminal == QLatin1String("without discount settings"))
            POS::discountChargeID.reset();
        else if (terminal == QLatin1String("another discount tax"))
            POS::discountTaxID = fx.taxId("ITBMS 10%");

        // The history's "Devolución" of the order, or its duplicate.
        const bool duplicate = step == QLatin1String("duplicate");
        OrderNewPageArgs args = duplicate ? posOrderArgs() : OrderNewPageArgs{};
        args.sourceOrderId = orderId;
        if (!duplicate) {
            args.isRefund = true;
            args.doctypeID = fx.docTypeId("Devolución POS");
        }
        auto screen = std::make_unique<ScreenOnNavigator>();
        OrderNewPage *page = screen->open(args);
        QVERIFY(page);
        OrderNewPageState *s = &page->state();
        const QString paidText = QString::number(paid);
        QVERIFY(waitUntil([s, paidText, this] {
            return s->invoiceLines().size() == 3 && s->paymentText(cashId()) == paidText;
        }));
        QCOMPARE(s->total(), 21.42);

        if (duplicate) {
            // As a sale: the discount lines dropped, nothing carried, nothing locked.
            QVERIFY(!s->carriesOrderDiscount());
            QVERIFY(s->_buildDiscountLines().isEmpty());
            QVERIFY(!page->paymentsCard()->row(global)->field->lineEdit()->isReadOnly());
            QCOMPARE(s->netTotalAmount(), 21.42);
            QTest::mouseClick(page->paymentsCard()->row(cashId())->fill, Qt::LeftButton);
            QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
            answerOn(screen->window.get(), true);
            answerOn(screen->window.get(), false); // no ticket
            QVERIFY(waitUntil([this, s] {
                return fx.countTo("POST", "/api/v1/windows/sales-order") == 2 && s->invoiceLines().isEmpty();
            }));
            const Json body = orderBodies().last();
            QCOMPARE(body["order-line"].size(), std::size_t(3));
            for (const Json &line : body["order-line"])
                QVERIFY(!line.contains("C_Charge_ID"));
            QCOMPARE(fx.fake->records("C_Order").back()["GrandTotal"], Json(21.42));
            return;
        }

        if (terminal != QLatin1String("as sold")) {
            // Refused with its reason, at its share or at full price alike.
            const QString reason = tx(terminal == QLatin1String("another discount tax")
                                          ? QStringLiteral("returnDiscountOtherTax")
                                          : QStringLiteral("returnDiscountNotSetUp"));
            QVERIFY(waitUntil([page, reason] { return page->summaryCard()->readsNotice()->text() == reason; }));
            QVERIFY(page->summaryCard()->readsNotice()->isVisible());
            pressBooksNothingSaying(screen->window.get(), page, reason);
            QTest::mouseClick(page->paymentsCard()->row(cashId())->fill, Qt::LeftButton);
            QCOMPARE(s->paymentText(cashId()), QStringLiteral("21.42"));
            QVERIFY(s->isFormValid());
            Localization::instance().setLanguage("en");
            const QString english = tx(terminal == QLatin1String("another discount tax")
                                           ? QStringLiteral("returnDiscountOtherTax")
                                           : QStringLiteral("returnDiscountNotSetUp"));
            QVERIFY(english != reason && english.startsWith(QStringLiteral("This return cannot be processed")));
            pressBooksNothingSaying(screen->window.get(), page, english);
            Localization::instance().setLanguage("es");
            QCOMPARE(fx.countTo("POST", ordersPath), 1);
            return;
        }

        // Locked: the cashier types, applies and removes no discount of the return's own.
        auto discountsLocked = [&page, retire, global] {
            const SalePaymentsCard *payments = page->paymentsCard();
            QLineEdit *field = payments->row(global)->field->lineEdit();
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("5"));
            return payments->row(global)->field->lineEdit()->isReadOnly() && !payments->row(retire)->percent->isEnabled()
                && payments->row(global)->remove->isHidden() && page->state()._controllerAmount(global) == 0
                && payments->returnedDiscountNote()->isVisible();
        };
        // A return of an order without discount keeps its discount fields open (nothing typed in them).
        auto discountsAsTheOrder = [&page, &discountsLocked, discounted, global] {
            return discounted ? discountsLocked()
                              : !page->paymentsCard()->row(global)->field->lineEdit()->isReadOnly()
                    && !page->state().carriesOrderDiscount();
        };
        QVERIFY(discountsAsTheOrder());

        // The gross of the order's lines the return keeps, and of lines not the order's.
        double keptGross = 21.42;
        double otherGross = 0;
        if (step == QLatin1String("a line removed")) {
            emit page->mainCard()->lineDeleteRequested(1);
            QVERIFY(waitUntil([s] { return s->invoiceLines().size() == 2; }));
            keptGross = 21.42 - 12.84;
        } else if (step == QLatin1String("a quantity lowered")) {
            CartLine oneOil = s->invoiceLines()[1];
            oneOil["quantity"] = 1;
            QVERIFY(async::waitFor(s->_submitLine(oneOil, 1)));
            keptGross = 21.42 - 6.42;
        } else if (step == QLatin1String("a line from the catalogue")) {
            // A product the order did not have.
            Json other;
            for (const Json &product : s->products())
                if (const auto id = json::idOf(product); id && *id != productId(0) && *id != productId(1)
                    && *id != productId(2) && sale::numberOf(product.value("price", Json())).value_or(0) > 0)
                    other = product;
            QVERIFY(other.is_object());
            const double before = s->total();
            QVERIFY(async::waitFor(s->_addProductFromSuggestion(other)));
            otherGross = s->total() - before;
            QVERIFY(otherGross > 0);
        } else if (step.startsWith(QLatin1String("held"))) {
            const bool earlier = step.startsWith(QLatin1String("held by an earlier version"));
            if (earlier && step.endsWith(QLatin1String("a line removed"))) {
                // The oils removed before the hold: soap and rice are matched to the order's.
                emit page->mainCard()->lineDeleteRequested(1);
                QVERIFY(waitUntil([s] { return s->invoiceLines().size() == 2; }));
                keptGross = 21.42 - 12.84;
            }
            const qsizetype heldLines = s->invoiceLines().size();
            if (step.startsWith(QLatin1String("held by the drawer"))) {
                // The drawer's close of the cash, its look-up refused: the
                // drawer holds the sale before it leaves, and the screen stays.
                const auto drawerHooks = qScopeGuard([] { DrawerServices::reset(); });
                wireMenuDrawer();
                fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(QVR_CloseCash)"),
                                             [](const FakeRequest &) { return FakeResponse::error(500, "Error"); });
                QPointer<MenuDrawer> menu = MenuDrawer::openOver(page);
                QVERIFY(waitUntil([&menu] { return menu && menu->isVisible(); }));
                QVERIFY(menu->entryButton(DrawerAction::closeCash));
                QTest::mouseClick(menu->entryButton(DrawerAction::closeCash), Qt::LeftButton);
                QVERIFY(waitUntil([this, &menu] {
                    return fx.countTo("GET", QStringLiteral("/api/v1/models/QVR_CloseCash")) > 0 && menu
                        && !menu->isCashCloseLoading() && !menu->isBusy();
                }));
                MenuDrawer::closeOver(page);
                QVERIFY(waitUntil([&menu] { return !menu; }));
                QCOMPARE(screen->nav->current(), page);
            } else {
                QTest::mouseClick(page->summaryCard()->holdButton(), Qt::LeftButton);
            }
            QVERIFY(waitUntil([s] { return s->invoiceLines().isEmpty(); }));
            // The next sale on the screen types its own discounts.
            QVERIFY(waitUntil([&page, global] {
                return !page->state().carriesOrderDiscount()
                    && !page->paymentsCard()->row(global)->field->lineEdit()->isReadOnly();
            }));
            const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
            QCOMPARE(held.size(), 1);
            Json ticket = held.first().toJson();
            QCOMPARE(ticket["data"].contains("returnedDiscount"), discounted);
            if (step.endsWith(QLatin1String("another product rung on its screen"))) {
                // The screen refers to the order no more: a product the order
                // never had, scanned and paid there, is a plain return.
                QCOMPARE(s->sourceOrderId(), std::optional<qint64>());
                QVERIFY(products.size() > 5);
                const QString code = json::text(products[5], "UPC");
                QLineEdit *field = page->mainCard()->productField()->lineEdit();
                field->setFocus();
                steps::scanCode(code, {.into = field});
                // Without a terminal id the line editor asks for the line first.
                LineEditorDialog *editor = nullptr;
                QVERIFY(waitUntil([&editor, &screen] {
                    editor = screen->window->findChild<LineEditorDialog *>();
                    return editor && editor->isVisible();
                }));
                QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
                QVERIFY(waitUntil([s] { return s->invoiceLines().size() == 1 && s->isTotalKnown(); }));
                QTest::mouseClick(page->paymentsCard()->row(cashId())->fill, Qt::LeftButton);
                QVERIFY(s->isFormValid());
                QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
                answerOn(screen->window.get(), true);
                answerOn(screen->window.get(), false); // no ticket
                QVERIFY(waitUntil([this, s, &ordersPath] {
                    return fx.countTo("POST", ordersPath) == 2 && s->invoiceLines().isEmpty() && !s->isSubmitting();
                }));
                const Json plain = orderBodies().last();
                QVERIFY(!plain.contains("Ref_Order_ID"));
                QCOMPARE(plain["order-line"].size(), std::size_t(1));
                QVERIFY(!plain["order-line"][0].contains("C_Charge_ID"));
                // Started again for the next return, not closed; the held
                // return is still held, and the order still offers its return.
                QVERIFY(!screen->closed);
                QCOMPARE(heldIds(), QStringList{held.first().id()});
                QVERIFY(!async::waitFor(hasActiveReturnForOrder(orderId)));
            }
            if (earlier) {
                // As a version that kept neither the order's discount nor the lines' marks held it.
                ticket["data"].erase("returnedDiscount");
                for (Json &line : ticket["data"]["invoiceLines"])
                    line.erase(sale::kSoldLineKey);
                async::waitFor(HeldTicketStore::instance().save(*HeldTicket::fromJson(ticket)));
            }
            const auto failing = std::make_shared<bool>(step.endsWith(QLatin1String("its read failing")));
            if (*failing)
                fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Order)"),
                                             [this, failing](const FakeRequest &r) {
                                                 if (*failing && r.query("$filter").startsWith("C_Order_ID eq"))
                                                     return FakeResponse::htmlPage(503);
                                                 return fx.fake->genericModelsGet(r);
                                             });
            const int readsBefore = orderReads();
            OrderNewPageArgs resumed = args;
            resumed.heldTicket = ticket;
            screen = std::make_unique<ScreenOnNavigator>();
            page = screen->open(resumed);
            QVERIFY(page);
            s = &page->state();
            QVERIFY(waitUntil([s, heldLines] { return s->invoiceLines().size() == heldLines; }));
            if (*failing) {
                // Presses read it again; the read retry waits for the server below.
                s->setReadRetryInterval(std::chrono::milliseconds(0));
                const QString unread = tx(QStringLiteral("returnDiscountUnread"));
                QVERIFY(waitUntil([page, unread] { return page->summaryCard()->readsNotice()->text() == unread; }));
                QVERIFY(page->summaryCard()->readsNotice()->isVisible());
                const int readsBeforePresses = orderReads();
                pressBooksNothingSaying(screen->window.get(), page, unread);
                Localization::instance().setLanguage("en");
                const QString english = tx(QStringLiteral("returnDiscountUnread"));
                QVERIFY(english != unread && english.startsWith(QStringLiteral("This return cannot be processed yet")));
                pressBooksNothingSaying(screen->window.get(), page, english);
                Localization::instance().setLanguage("es");
                // Each press read the order again.
                QCOMPARE(orderReads() - readsBeforePresses, 2);
                QVERIFY(!s->carriesOrderDiscount());
                QCOMPARE(fx.countTo("POST", ordersPath), 1);
                *failing = false;
                s->setReadRetryInterval(std::chrono::milliseconds(50));
            }
            QVERIFY(waitUntil([s] { return !s->orderDiscountUnread(); }));
            QVERIFY(page->summaryCard()->readsNotice()->isHidden());
            // Only a return held without the order's discount reads the order again.
            const int reads = orderReads() - readsBefore;
            if (!step.endsWith(QLatin1String("its read failing")))
                QCOMPARE(reads, earlier ? 1 : 0);
            QCOMPARE(s->carriesOrderDiscount(), discounted);
            if (heldLines == 3)
                QCOMPARE(s->paymentText(cashId()), paidText);
            QVERIFY(discountsAsTheOrder());
            if (!earlier && step.endsWith(QLatin1String("a line removed"))) {
                emit page->mainCard()->lineDeleteRequested(1);
                QVERIFY(waitUntil([s] { return s->invoiceLines().size() == 2; }));
                keptGross = 21.42 - 12.84;
            }
        }
        const bool whole = keptGross == 21.42 && otherGross == 0;
        if (whole) {
            // The prefilled cash covers the order's net total at once.
            QCOMPARE(s->netTotalAmount(), paid);
            QVERIFY(s->isFormValid());
        } else {
            // A change of the cart empties the payments; "$" fills the share.
            QVERIFY(!s->isFormValid());
            QTest::mouseClick(page->paymentsCard()->row(cashId())->fill, Qt::LeftButton);
        }
        QVERIFY(discountsAsTheOrder());
        // The cashier sees the order's discount given back.
        const double given = sale::r2(s->total() - s->netTotalAmount());
        QVERIFY(discounted == (given > 0));
        const QStringList rows = page->summaryCard()->rowTexts();
        QVERIFY2(discounted == rows.contains(QStringLiteral("Descuento de la orden|-$") + sale::moneyText(given)),
                 qPrintable(rows.join(';')));
        QVERIFY(!discounted || rows.contains(QStringLiteral("Total a pagar|$") + sale::moneyText(s->netTotalAmount())));

        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        answerOn(screen->window.get(), true);
        answerOn(screen->window.get(), false); // no ticket
        QVERIFY(waitUntil([&screen] { return screen->closed; }));
        const bool plainReturnBefore = step.endsWith(QLatin1String("another product rung on its screen"));
        QCOMPARE(fx.countTo("POST", ordersPath), plainReturnBefore ? 3 : 2);
        const Json body = orderBodies().last();
        QCOMPARE(body["Ref_Order_ID"]["id"], Json(orderId));
        if (plainReturnBefore) {
            // One return of the order, booked from its held ticket, which goes with it.
            const QList<Json> bodies = orderBodies();
            QCOMPARE(std::count_if(bodies.cbegin(), bodies.cend(), [](const Json &b) { return b.contains("Ref_Order_ID"); }),
                     std::ptrdiff_t(1));
            QVERIFY(heldIds().isEmpty());
            QVERIFY(async::waitFor(hasActiveReturnForOrder(orderId)));
        }
        QList<Json> returnDiscounts;
        for (const Json &line : body["order-line"])
            if (line.contains("C_Charge_ID"))
                returnDiscounts << line;
        const double refund = fx.fake->records("C_Order").back()["GrandTotal"].get<double>();
        if (whole) {
            QCOMPARE(refund, paid);
            QCOMPARE(returnDiscounts.size(), orderDiscounts.size());
            for (qsizetype i = 0; i < returnDiscounts.size(); ++i) {
                QCOMPARE(returnDiscounts[i]["PriceActual"], orderDiscounts[i]["PriceActual"]);
                QCOMPARE(returnDiscounts[i]["C_Tax_ID"]["id"], Json(json::refId(orderDiscounts[i], "C_Tax_ID").value()));
                QCOMPARE(returnDiscounts[i]["C_Charge_ID"]["id"],
                         Json(json::refId(orderDiscounts[i], "C_Charge_ID").value()));
            }
        } else {
            const double share = paid * keptGross / 21.42 + otherGross;
            QVERIFY2(std::fabs(refund - share) <= 0.02 + 1e-9,
                     qPrintable(QStringLiteral("refund %1, share %2").arg(refund).arg(share)));
        }
    }

    // The cashier picks "Borrador" in the document action: the field shows
    // it, the question names it, and the server gets a draft order.
    void aDraftChosenOnTheScreenIsConfirmedAsADraft()
    {
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(args);
        QVERIFY(page);
        SearchableDropdown *action = page->summaryCard()->documentAction();
        QCOMPARE(action->shownText(), QStringLiteral("Completar"));
        QTest::mouseClick(action, Qt::LeftButton);
        QVERIFY(waitUntil([action] { return action->isMenuOpen(); }));
        QCOMPARE(action->menuTexts(), (QStringList{"Completar", "Borrador", "Preparar", "Anular"}));
        QListWidget *menu = action->menuList();
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(1)).center());
        QVERIFY(waitUntil([action] { return !action->isMenuOpen(); }));
        QCOMPARE(action->shownText(), QStringLiteral("Borrador"));
        QCOMPARE(page->state().docActionCode(), std::optional<QString>("DR"));
        Localization::instance().setLanguage("en");
        QCOMPARE(action->shownText(), QStringLiteral("Draft"));
        Localization::instance().setLanguage("es");

        fillPage(page, QStringLiteral("15.50"));
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *confirm = nextQuestion(screen.window.get());
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel *>("questionText")->text(),
                 QStringLiteral("¿Está seguro de que desea Borrador la orden?"));
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        answerOn(screen.window.get(), false); // no ticket
        QVERIFY(waitUntil([page] { return page->state().invoiceLines().isEmpty() && !page->state().isSubmitting(); }));
        QCOMPARE(orderBodies().size(), 1);
        QCOMPARE(orderBodies()[0]["doc-action"], Json("DR"));
        const Json status = fx.fake->records("C_Order").back()["DocStatus"];
        QCOMPARE(status.is_object() ? status["id"] : status, Json("DR"));
    }

    // A history that opens while a sale is on its way to the store lists it
    // on its first page, also with the history's server away: its store read
    // waits for the sale's write.
    void aHistoryOpenedDuringASaleListsIt()
    {
        OrderHistoryRepository &store = OrderHistoryRepository::instance();
        const Json earlier{
            {"id", 900001}, {"DocumentNo", "A-1"}, {"DocStatus", "CO"}, {"Created", "2026-01-01T10:00:00Z"}};
        async::waitFor(store.writePage(HistorySearchCriteria(), {earlier}, 0, {}, 1));
        auto cleanStore = qScopeGuard([&store] { async::waitFor(store.clearCache()); });
        struct Gate
        {
            bool entered = false;
            record_store::SharedResult<> open;
        } gate;
        setOrderHistoryWriterForTests([&gate](Json order) -> QCoro::Task<> {
            gate.entered = true;
            const record_store::SharedResult<> open = gate.open;
            co_await open;
            co_await OrderHistoryRepository::instance().upsertOrder(order);
        });
        openSale();
        fillSale(QStringLiteral("15.50"));
        bool *done = process();
        answer(true);
        QVERIFY(waitUntil([&gate] { return gate.entered; }));

        HistorySource source = HistorySource::standard(nullptr);
        source.fetchOrders = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<OrderRecord>> {
            throw std::runtime_error("sin conexión");
            co_return PagedResult<OrderRecord>{};
        };
        OrderListState history(source);
        bool loaded = false;
        async::spawn([](OrderListState *list, bool *finished) -> QCoro::Task<> {
            co_await list->loadHistory(true, 0, false);
            *finished = true;
        }(&history, &loaded));
        gate.open.complete();
        answer(false); // no ticket
        QVERIFY(waitUntil([&loaded, done] { return loaded && *done; }));
        const qint64 created = fx.fake->records("C_Order").back()["id"].get<qint64>();
        QList<qint64> listed;
        for (const OrderRecord &order : history.orders())
            listed << order["id"].get<qint64>();
        QCOMPARE(listed, (QList<qint64>{created, 900001}));
        delete done;
    }

    // The title's expected number while its read hangs: the light retries
    // and a press start no second read; the next sale's reset needs a new
    // number, and the hung read's answer, when it comes, is not taken for it.
    void theExpectedNumberIsReadOnceForItsOwnSale()
    {
        using namespace std::chrono_literals;
        const QString taxes = QStringLiteral("/api/v1/models/C_Tax");
        const QString sequence = QStringLiteral("/api/v1/models/AD_Sequence");
        auto failing = std::make_shared<bool>(true);
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Tax)"),
                                     [fake, failing](const FakeRequest &r) {
                                         return *failing ? FakeResponse::dropConnection() : fake->genericModelsGet(r);
                                     });
        fx.fake->server().holdAnswers("GET", sequence);
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(posOrderArgs());
        QVERIFY(page);
        QWidget *window = screen.window.get();
        OrderNewPageState &s = page->state();
        QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
        s._addCartLine(productLine(fx.anyProduct(), "Café", 10.0, 1, fx.taxId("ITBMS 7%")));

        const int taxReads = fx.countTo("GET", taxes);
        s.setReadRetryInterval(50ms);
        QVERIFY(waitUntil([&] { return fx.countTo("GET", taxes) >= taxReads + 2; }));
        s.setReadRetryInterval(0ms);
        // The taxes unread leave the line's tax unknown: the press says so by the product.
        QVERIFY(waitUntil([&s] { return !s.bookingBlockedNotice().isEmpty(); }));
        pressBooksNothingSaying(window, page,
                                tx(QStringLiteral("saleTaxUnknown"), {{QStringLiteral("product"), QStringLiteral("Café")}}));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(fx.countTo("GET", sequence), 1);
        QVERIFY(!s.expectedDocumentNo());

        // The server is back but for that read: the sale is booked, and the
        // next one needs the number after it.
        *failing = false;
        pressBooksNothing(window, page, QStringLiteral("saleReferencesReadAgain"));
        s.onPaymentTyped(cashId(), QStringLiteral("10.70"));
        QVERIFY(s.isFormValid());
        pressAndBook(window, page);
        if (QTest::currentTestFailed())
            return;
        const QString booked = json::text(fx.fake->records("C_Order").back(), "DocumentNo");
        QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 2; }));
        QCOMPARE(fx.countTo("GET", sequence), 2);

        // The hung read's answer (the booked order's number) comes first.
        const qsizetype logged = CurrentLogMessage::log.size();
        const auto dropped = [logged] {
            for (qsizetype i = logged; i < CurrentLogMessage::log.size(); ++i)
                if (CurrentLogMessage::log.at(i).tag == QLatin1String("_loadSequence"))
                    return true;
            return false;
        };
        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QVERIFY(waitUntil([&] { return dropped() || s.expectedDocumentNo().has_value(); }));
        QVERIFY2(!s.expectedDocumentNo(), qPrintable(s.expectedDocumentNo().value_or(QString())));
        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QVERIFY(waitUntil([&] { return s.expectedDocumentNo().has_value(); }));
        QCOMPARE(*s.expectedDocumentNo(), QString::number(booked.toLongLong() + 1));
    }

    // A hung read of the number that fails in the end, after the lists were
    // read again meanwhile, is followed by one more read: the title gets its
    // number without waiting for another failure.
    void aHungNumberReadThatFailsIsReadOnceMore()
    {
        using namespace std::chrono_literals;
        const QString sequence = QStringLiteral("/api/v1/models/AD_Sequence");
        auto failing = std::make_shared<bool>(true);
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().routeRegex("GET", QStringLiteral("/api/v1/models/(C_Tax|AD_Sequence)"),
                                     [fake, failing](const FakeRequest &r) {
                                         return *failing ? FakeResponse::error(500, QStringLiteral("Error"))
                                                         : fake->genericModelsGet(r);
                                     });
        fx.fake->server().holdAnswers("GET", sequence);
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(posOrderArgs());
        QVERIFY(page);
        OrderNewPageState &s = page->state();
        QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
        s._addCartLine(productLine(fx.anyProduct(), "Café", 10.0, 1, fx.taxId("ITBMS 7%")));
        const int taxReads = fx.countTo("GET", QStringLiteral("/api/v1/models/C_Tax"));
        s.setReadRetryInterval(50ms);
        QVERIFY(waitUntil([&] { return fx.countTo("GET", QStringLiteral("/api/v1/models/C_Tax")) >= taxReads + 2; }));
        QCOMPARE(fx.countTo("GET", sequence), 1);

        // The server is back; the hung read's answer, computed while it was
        // away, is a failure.
        *failing = false;
        QVERIFY(waitUntil([&s] { return !s.referencesMissing(); }));
        s.setReadRetryInterval(0ms);
        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
        QCOMPARE(fx.countTo("GET", sequence), 2);
        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QVERIFY(waitUntil([&s] { return s.expectedDocumentNo().has_value(); }));
    }

    // Back office: a sale made on the sale screen opens the detail of the
    // order read back, and the screen is ready for the next sale behind it;
    // a credit note opens nothing. Neither asks to print.
    void backOfficeShowsTheDetailOfASale()
    {
        POS::isPOSMode = false;
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open();
        QVERIFY(page);
        fillPage(page, QStringLiteral("15.50"));
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        answerOn(screen.window.get(), true);
        QVERIFY(waitUntil([&screen] { return qobject_cast<OrderDetailPage *>(screen.nav->current()) != nullptr; }));
        auto *detail = qobject_cast<OrderDetailPage *>(screen.nav->current());
        const Json created = fx.fake->records("C_Order").back();
        QVERIFY(detail->titleText().endsWith(QStringLiteral(" #")
                                             + QString::fromStdString(created["DocumentNo"].get<std::string>())));
        QVERIFY(openQuestions(screen.window.get()).isEmpty());
        screen.nav->pop();
        QCOMPARE(screen.nav->current(), page);
        QVERIFY(waitUntil([page] { return page->state().invoiceLines().isEmpty() && !page->state().isSubmitting(); }));

        OrderNewPageArgs refund;
        refund.isRefund = true;
        ScreenOnNavigator returns;
        OrderNewPage *refundPage = returns.open(refund);
        QVERIFY(refundPage);
        fillPage(refundPage, QStringLiteral("15.50"));
        QTest::mouseClick(refundPage->summaryCard()->processButton(), Qt::LeftButton);
        answerOn(returns.window.get(), true);
        QVERIFY(waitUntil([refundPage] {
            return refundPage->state().invoiceLines().isEmpty() && !refundPage->state().isSubmitting();
        }));
        QCOMPARE(returns.nav->current(), refundPage);
        QVERIFY(openQuestions(returns.window.get()).isEmpty());
        QCOMPARE(printer->jobs.size(), 0);
        QCOMPARE(orderBodies().size(), 2);
    }

    // The screen closed while the order was being sent: the order exists,
    // so its held ticket goes and the history gets it; nothing is shown.
    void screenClosedAfterThePostStillDeletesTheHeldTicket()
    {
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().route("POST", "/api/v1/windows/sales-order", [fake](const FakeRequest &r) {
            FakeResponse answer = fakeorders::createOrder(*fake, r);
            return answer.after(300);
        });
        async::waitFor(HeldTicketStore::instance().save(heldTicket("h-closed", Json{{"isRefund", false}})));
        OrderNewPageArgs args;
        args.heldTicket = Json{{"id", "h-closed"}, {"createdAt", "2026-01-01T10:00:00.000"}};
        openSale(args);
        fillSale(QStringLiteral("15.50"));
        bool *done = process();
        answer(true);
        QVERIFY(waitUntil([this] { return fx.countTo("POST", "/api/v1/windows/sales-order") == 1; }));
        sale->close();
        QVERIFY(waitUntil([done] { return *done; }));
        QVERIFY(waitUntil([] { return heldIds().isEmpty(); }));
        // Read back all the same, so that the history lists it.
        const qint64 created = fx.fake->records("C_Order").back()["id"].get<qint64>();
        QVERIFY(waitUntil([this, created] { return historyIds == QList<qint64>{created}; }));
        delete done;
    }

    // The server stores the order and its answer is lost, or arrives as a
    // 201 whose body cannot be read (cut, a page, empty, or half of it before
    // the connection closed: the status came, so the order is booked); the
    // server's clock may run ahead of or behind the terminal's. The network layer does not send it again, the
    // sale is marked, and the next press finds the order instead of booking
    // it twice: one sale, one order. A return (a credit note of its own)
    // is told as a return.
    void lostAnswerIsLookedUpInsteadOfSentAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("serverSkewSeconds");
        QTest::addColumn<bool>("isReturn");
        QTest::newRow("dropped") << "drop" << 0 << false;
        QTest::newRow("201 cut short") << "cut" << 0 << false;
        QTest::newRow("201 HTML page") << "html" << 0 << false;
        QTest::newRow("201 empty") << "empty" << 0 << false;
        QTest::newRow("201, half a body, then closed") << "half" << 0 << false;
        QTest::newRow("dropped, terminal 10 min ahead") << "drop" << -600 << false;
        QTest::newRow("dropped, terminal 10 min behind") << "drop" << 600 << false;
        QTest::newRow("201 HTML page, terminal 10 min ahead") << "html" << -600 << false;
        QTest::newRow("201 cut short, terminal 10 min behind") << "cut" << 600 << false;
        QTest::newRow("a return, dropped") << "drop" << 0 << true;
        QTest::newRow("a return, 201 HTML page") << "html" << 0 << true;
    }
    void lostAnswerIsLookedUpInsteadOfSentAgain()
    {
        QFETCH(QString, fault);
        QFETCH(int, serverSkewSeconds);
        QFETCH(bool, isReturn);
        fx.fake->server().setClockSkew(std::chrono::seconds(serverSkewSeconds));
        FakeIdempiere *fake = fx.fake.get();
        int posts = 0;
        fx.fake->server().route("POST", "/api/v1/windows/sales-order", [fake, &posts, fault](const FakeRequest &r) {
            FakeResponse answer = fakeorders::createOrder(*fake, r);
            if (++posts > 1)
                return answer;
            if (fault == "drop")
                answer.fault = FakeResponse::Fault::DropConnection;
            else if (fault == "cut")
                answer.body = answer.body.left(answer.body.size() / 2);
            else if (fault == "half")
                answer.fault = FakeResponse::Fault::HalfAnswer;
            else if (fault == "html")
                answer = FakeResponse::raw(201, "<html><body>Gateway</body></html>", "text/html");
            else
                answer.body.clear();
            return answer;
        });
        learnServerConvention(*fx.fake);
        async::waitFor(HeldTicketStore::instance().save(heldTicket("h-lost", Json{{"isRefund", isReturn}})));
        OrderNewPageArgs args;
        args.heldTicket = Json{{"id", "h-lost"}, {"createdAt", "2026-01-01T10:00:00.000"}};
        if (isReturn) {
            args.isRefund = true;
            args.doctypeID = fx.docTypeId("Devolución POS");
            args.orderName = QStringLiteral("Devolución POS");
        }
        openSale(args);
        fillSale(QStringLiteral("15.50"));
        sale->state->_addCartLine(productLine(fx.anyProduct(), "Arroz", 2.25, 2, exemptTax()));
        sale->state->onPaymentTyped(cashId(), QStringLiteral("25.00"));
        bool *done = process();
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(posts, 1);
        QCOMPARE(fx.fake->records("C_Order").size(), size_t(1));
        // What the cashier reads agrees with the notice: no answer, or an
        // answer that could not be read; maybe booked, checked first.
        const bool unreadable = fault != QLatin1String("drop");
        const QString kind = isReturn ? QStringLiteral("return") : QStringLiteral("sale");
        const QString lostKey = kind + (unreadable ? QStringLiteral("SentUnreadable") : QStringLiteral("SentNoAnswer"));
        QVERIFY(hasToast(sale->window, tx(lostKey)));
        QVERIFY(!hasToast(sale->window, QStringLiteral("Excepción inesperada: ")));
        QVERIFY(sale->state->isCartLocked());
        QCOMPARE(sale->state->possiblySent()->booked, unreadable);
        QCOMPARE(sale->state->invoiceLines().size(), 2);
        QCOMPARE(heldIds(), QStringList{"h-lost"});
        const QString lockKey
            = kind + (unreadable ? QStringLiteral("LockedWhileUnreadable") : QStringLiteral("LockedWhileSent"));
        QSignalSpy stateToasts(sale->state, &OrderNewPageState::toastRequested);
        sale->state->onPaymentTyped(cashId(), QStringLiteral("30.00"));
        QCOMPARE(stateToasts.size(), 1);
        QCOMPARE(stateToasts.first().first().toString(), tx(lockKey));
        const HeldTicket lostTicket = async::waitFor(HeldTicketStore::instance().loadTickets()).first();
        struct Said
        {
            const char *language;
            QString silence; // what a missing answer is called
            QString unread; // what an answer that could not be read is called
            QString unreadMark;
            QString sale; // what the sale and the return are called
            QString aReturn;
        };
        const auto spanishAgain = qScopeGuard([] { Localization::instance().setLanguage("es"); });
        for (const Said &said : {Said{"es", "no respondió", "no se pudo leer", "respuesta ilegible", "venta", "devolución"},
                                 Said{"en", "did not answer", "could not be read", "answer unreadable", "sale",
                                      "return"}}) {
            Localization::instance().setLanguage(said.language);
            const QString expected = unreadable ? said.unread : said.silence;
            const QString other = unreadable ? said.silence : said.unread;
            const QString named = isReturn ? said.aReturn : said.sale;
            const QString otherKind = isReturn ? said.sale : said.aReturn;
            const QStringList texts{tx(lostKey), tx(lockKey), sale->state->possiblySentNotice()};
            for (const QString &text : texts)
                QVERIFY2(text.contains(expected) && !text.contains(other) && text.contains(named)
                             && !text.contains(otherKind),
                         qPrintable(text));
            HeldTicketCardList cards;
            cards.setTickets({lostTicket}, {});
            QVERIFY(cards.hasSentMark(0));
            const QStringList badges = cards.badgeTexts(0);
            QCOMPARE(badges.contains(tx(QStringLiteral("heldTicketSentUnreadable"))), unreadable);
            QCOMPARE(badges.contains(tx(QStringLiteral("heldTicketSentNoAnswer"))), !unreadable);
            QVERIFY(tx(QStringLiteral("heldTicketSentUnreadable")).contains(said.unreadMark));
        }
        Localization::instance().setLanguage("es");

        // Straight to the look-up: no second confirmation.
        *done = false;
        async::spawn(runFlow(completion, done));
        ChangeCard *change = nextDialog<ChangeCard>(sale->window);
        QVERIFY(change);
        QTest::mouseClick(change->closeButton(), Qt::LeftButton);
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(posts, 1); // found, not sent again
        QCOMPARE(fx.fake->records("C_Order").size(), size_t(1));
        const qint64 orderId = fx.fake->records("C_Order").back()["id"].get<qint64>();
        QCOMPARE(historyIds, QList<qint64>{orderId});
        QCOMPARE(printer->jobs.size(), 1);
        QVERIFY(heldIds().isEmpty());
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(sale->state->invoiceLines().isEmpty());
        delete done;
    }

    // Held and resumed, a sale whose answer was lost keeps what was sent and
    // is still looked up first; a ticket held by an older version with only
    // the time of sending takes its request from the restored cart; a
    // damaged record is no record.
    void heldSaleKeepsWhatWasSent()
    {
        openSale();
        fillSale(QStringLiteral("15.50"));
        const PossiblySentSale sent = lostNow(sale->state->orderInput(), true);
        sale->state->markPossiblySent(sent);
        const Json data = sale->state->_heldTicketData();
        sale->state->clearPossiblySent();
        sale->state->_applyHeldTicketData(data);
        QVERIFY(sale->state->isCartLocked());
        const PossiblySentSale back = *sale->state->possiblySent();
        QCOMPARE(back.firstSentServerAt.toMSecsSinceEpoch(), sent.firstSentServerAt.toMSecsSinceEpoch());
        QCOMPARE(back.failureSteadyMs, sent.failureSteadyMs);
        QVERIFY(back.booked && !back.out);
        QCOMPARE(back.body, salesOrderBody(sale->state->orderInput()));
        QCOMPARE(back.shape().customerId, DemoShop::kCashCustomerId);
        QCOMPARE(back.shape().lines.size(), 1);
        QCOMPARE(back.shape().totalLines, 15.5);

        const QDateTime at = QDateTime::currentDateTime().addSecs(-30);
        Json legacy = data;
        legacy.erase(kPossiblySentKey);
        legacy[kPossiblySentAtKey] = at.toString(Qt::ISODateWithMs).toStdString();
        sale->state->clearPossiblySent();
        sale->state->_applyHeldTicketData(legacy);
        QVERIFY(sale->state->isCartLocked());
        QCOMPARE(sale->state->possiblySent()->shape().totalLines, 15.5);
        QVERIFY(!sale->state->possiblySent()->booked);

        Json damaged = data;
        damaged[kPossiblySentKey] = Json{{"firstSentAt", "yesterday"}};
        sale->state->clearPossiblySent();
        sale->state->_applyHeldTicketData(damaged);
        QVERIFY(!sale->state->isCartLocked());
    }

    // A possibly-sent sale that no stored order matches is not sent while the
    // server may still be working on it; after that, the same request goes
    // out once more.
    void unmatchedSaleIsSentOnlyAfterTheWorkingTime()
    {
        // The fixture's tear-down gives the clock its real scale back.
        Clock::setTimeScale(0.01);
        learnServerConvention(*fx.fake);
        openSale();
        fillSale(QStringLiteral("15.50"));
        sale->state->markPossiblySent(lostNow(sale->state->orderInput()));
        bool *done = process();
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(orderBodies().size(), 0);
        QVERIFY(!fx.requestsTo("GET", "/api/v1/models/C_Order").isEmpty());

        QTest::qWait(int(api::serverWorkingTime().count()) + 50);
        *done = false;
        async::spawn(runFlow(completion, done));
        answer(false);
        QVERIFY(waitUntil([done] { return *done; }));
        QCOMPARE(orderBodies().size(), 1);
        delete done;
    }

    // The print road: no printer, a printer that does not print, a share that
    // fails once, bytes that cannot be made.
    void printRoadFallsBackToTheShare()
    {
        const QString name = QStringLiteral("Order_1234.pdf");
        int made = 0;
        PdfMaker maker = [&made]() -> QCoro::Task<QByteArray> {
            ++made;
            QByteArray bytes = "%PDF-1.4 ticket " + QByteArray::number(made);
            co_return bytes;
        };
        printer->printers.clear();
        PrintingRoadOutcome outcome = async::waitFor(printOrShareMade(maker, "t", name));
        QVERIFY(outcome.shared);
        QCOMPARE(share->files.size(), 1);
        QCOMPARE(share->files[0].fileName, name);

        printer->printers = {{QStringLiteral("Roll"), true}};
        printer->printSucceeds = false; // "not printed"
        outcome = async::waitFor(printOrShareMade(maker, "t", name));
        QVERIFY(!outcome.printed && outcome.shared);
        QCOMPARE(share->files.size(), 2);
        QCOMPARE(share->files[1].bytes, printer->jobs.last().pdf); // the same bytes

        auto failing = std::make_unique<FailingShare>();
        FailingShare *failingShare = failing.get();
        made = 0;
        outcome = async::waitFor(printOrShareMade(maker, "t", name, *printer, *failing));
        QCOMPARE(made, 2); // new bytes for the second hand-over
        QCOMPARE(failingShare->files, QList<QByteArray>{"%PDF-1.4 ticket 2"});

        made = 0;
        PdfMaker broken = [&made]() -> QCoro::Task<QByteArray> {
            if (++made == 1)
                throw std::runtime_error("layout");
            QByteArray bytes = "%PDF again";
            co_return bytes;
        };
        const int jobsBefore = int(printer->jobs.size());
        outcome = async::waitFor(printOrShareMade(broken, "t", name, *printer, *share));
        QCOMPARE(int(printer->jobs.size()), jobsBefore);
        QCOMPARE(share->files.last().bytes, QByteArray("%PDF again"));
    }

    // With no printer the sale's ticket is shared as "Order_<number>.pdf".
    void ticketWithoutPrinterIsShared()
    {
        printer->printers.clear();
        openSale();
        fillSale(QStringLiteral("15.50"));
        bool *done = process();
        answer(true);
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }));
        const QString number
            = QString::fromStdString(fx.fake->records("C_Order").back()["DocumentNo"].get<std::string>());
        QCOMPARE(share->files.size(), 1);
        QCOMPARE(share->files[0].fileName, "Order_" + number + ".pdf");
        QVERIFY(share->files[0].bytes.startsWith("%PDF"));
        delete done;
    }

    // Against the private CUPS of the run: the ticket is a job of its PDF queue.
    void ticketReachesTheCupsQueue()
    {
        const QString out = qEnvironmentVariable("QUENFOLD_CUPS_OUT");
        if (out.isEmpty() || qEnvironmentVariable("CUPS_SERVER").isEmpty())
            QSKIP("no private CUPS (scripts/test starts one)");
        PrintService::setInstance(std::make_unique<CupsPrintService>());
        const QStringList before = QDir(out).entryList(QDir::Files);
        openSale();
        fillSale(QStringLiteral("15.50"));
        bool *done = process();
        answer(true);
        answer(true);
        QVERIFY(waitUntil([done] { return *done; }, 60000));
        QVERIFY(waitUntil([&] { return QDir(out).entryList(QDir::Files).size() > before.size(); }, 30000));
        QCOMPARE(share->files.size(), 0);
        delete done;
    }
};

QUENFOLD_TEST_MAIN(TestSaleCompletion)
#include "tst_sale_completion.moc"
