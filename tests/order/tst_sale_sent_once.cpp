// Every sale booked exactly once against a fake server that fails the way
// shop networks do: a proxy's 502/504 after the server committed, a commit
// that comes late, an answer lost before or after the commit, an identical
// sale made shortly before, a sale held and resumed, a restart. Each case
// ends with the number of order requests and orders the fake holds. Runs in
// Panama's time zone (UTC-5), where the server's two time conventions differ.
#include "completion_fixture.h"
#include "API/end_points.h"
#include "API/login_credentials.h"
#include "API/pos.h"
#include "API/session_state.h"
#include "API/user_data.h"
#include "API/write_answer.h"
#include "shared/app/app_wiring.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "support/keyboard_steps.h"
#include "support/fake_orders.h"
#include "support/recording_print_service.h"
#include "support/server_dialog_steps.h"
#include "support/test_environment.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/history_sale_args.h"
#include "views/Home/order/sale/booked_orders.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/sale/possibly_sent_order.h"
#include "views/Home/order/sale/sale_completion.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "views/Home/order/sale/line_editor_dialog.h"
#include "views/Home/order/sale/product_picker_grid.h"
#include "views/Home/order/sale/product_selection_popup.h"
#include "views/Home/order/sale/sale_line_list.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_reference_reads.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "views/Home/order/sale/sale_waiting_notice.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <ctime>

using namespace completionfx;
using namespace std::chrono_literals;

namespace {

QCoro::Task<> runSentOnceFlow(SaleCompletion *completion, bool *done)
{
    co_await completion->createInvoice();
    *done = true;
}

QList<HeldTicket> storedHeldTickets() { return async::waitFor(HeldTicketStore::instance().loadTickets()); }

// Every held-ticket list as stored, read raw (sales on their way included):
// its key, then each ticket's id and whether it is on its way, marked as
// possibly sent, or plainly held.
QMap<QString, QStringList> rawHeldLists()
{
    QMap<QString, QStringList> lists;
    const QStringList keys = Preferences::instance().keys();
    for (const QString &key : keys) {
        if (!key.startsWith(QStringLiteral("held_tickets_v1_")))
            continue;
        QStringList tickets;
        const std::optional<QString> text = Preferences::instance().getString(key);
        const std::optional<Json> list = text ? json::tryParse(text->toUtf8()) : std::nullopt;
        if (list && list->is_array())
            for (const Json &element : *list)
                if (const std::optional<HeldTicket> t = HeldTicket::fromJson(element)) {
                    QString how = QStringLiteral("held");
                    if (t->isBeingSent())
                        how = QStringLiteral("on its way");
                    else if (t->isPossiblySent())
                        how = QStringLiteral("marked");
                    tickets << t->id() + QStringLiteral(": ") + how;
                }
        lists.insert(key, tickets);
    }
    return lists;
}

// How a fake answers one order request.
enum class OrderAnswer {
    Commit,
    CommitThen502Html,
    CommitThen504Html,
    CommitThen504Empty,
    CommitThenDrop,
    CommitThenCut201,
    CommitThen201Html,
    DropWithoutCommit,
    GatewayWithoutCommit,
    ServerError500
};

} // namespace

Q_DECLARE_METATYPE(OrderAnswer)

class TestSaleSentOnce : public QObject
{
    Q_OBJECT
    OrderFixture fx;
    std::unique_ptr<SaleScreen> sale;
    SaleCompletion *completion = nullptr;
    // How the next order requests are answered, in order; Commit once they run out.
    QList<OrderAnswer> answers;
    // A request read and kept, to be committed when the test says.
    std::optional<FakeRequest> heldBack;
    int posts = 0;
    std::chrono::seconds serverSkew{0};

    const QDateTime t0{QDate(2026, 12, 15), QTime(22, 10), QTimeZone::utc()}; // 17:10 in Panama

    qint64 cashId() const { return fx.tenderId("Efectivo"); }
    qint64 exemptTax() const { return fx.taxId("Exento"); }
    size_t orders() const { return fx.fake->records("C_Order").size(); }

    void openSale(OrderNewPageArgs args = {})
    {
        sale = std::make_unique<SaleScreen>();
        sale->open(std::move(args));
        QVERIFY(waitUntil([this] { return sale->loaded(); }));
        completion = new SaleCompletion(*sale->state, sale->window);
    }
    // The same coffee to the cash customer: 15.50, exempt, paid exactly in cash.
    void fillCoffee()
    {
        if (!sale->state->customerId())
            sale->state->setCustomerFromOrder(DemoShop::kCashCustomerId, sale->state->customerNameText(),
                                              sale->state->hasLocationBPartner());
        sale->state->_addCartLine(productLine(fx.anyProduct(), "Café", 15.5, 1, exemptTax()));
        sale->state->onPaymentTyped(cashId(), QStringLiteral("15.50"));
        QVERIFY(sale->state->isFormValid());
    }
    // The held sale on a new screen, as the held tickets screen resumes it
    // (locked when its request may have been booked).
    void resumeHeld(const HeldTicket &ticket)
    {
        OrderNewPageArgs args;
        args.heldTicket = ticket.toJson();
        openSale(args);
        async::spawn(sale->state->_restoreHeldTicket(ticket.toJson()));
        QVERIFY(waitUntil([this] { return !sale->state->invoiceLines().isEmpty(); }));
        QCOMPARE(sale->state->isCartLocked(), ticket.isPossiblySent());
    }
    // The returns of an order that the server holds.
    int returnsOf(qint64 sourceOrderId)
    {
        int returns = 0;
        for (const Json &order : fx.fake->records("C_Order"))
            if (json::referenceId(order.value("Ref_Order_ID", Json())) == sourceOrderId)
                ++returns;
        return returns;
    }
    // Return R1 rung and confirmed; its send ends as a gateway's 504 without
    // a commit, or stays out with its answer held. `done` is set when it ends.
    void ringFirstReturn(const OrderNewPageArgs &args, bool answerHeld, bool *&done)
    {
        openSale(args);
        Clock::setTimeScale(1.0);
        fillCoffee();
        answers = {OrderAnswer::GatewayWithoutCommit};
        if (answerHeld)
            fx.fake->server().holdAnswers("POST", QStringLiteral("/api/v1/windows/sales-order"));
        done = startProcess();
        answerQuestion(true);
        bool *const finished = done;
        if (answerHeld)
            QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
        else
            QVERIFY(waitUntil([finished] { return *finished; }));
    }
    bool *startProcess()
    {
        auto *done = new bool(false);
        async::spawn(runSentOnceFlow(completion, done));
        return done;
    }
    void answerQuestion(bool yes)
    {
        QuestionCard *card = nextQuestion(sale->window);
        QVERIFY(card);
        QTest::mouseClick(yes ? card->yesButton() : card->noButton(), Qt::LeftButton);
    }
    // A first press: confirmed, and the flow ends without a print question.
    void pressFirst()
    {
        bool *done = startProcess();
        answerQuestion(true);
        QVERIFY(waitUntil([done] { return *done; }));
        delete done;
    }
    // A press that completes the sale: no confirmation before, the print
    // question after (answered no).
    void pressToComplete()
    {
        bool *done = startProcess();
        answerQuestion(false);
        QVERIFY(waitUntil([done] { return *done; }));
        delete done;
    }
    // A new send that the server accepts: confirmed, then no ticket.
    void confirmAndComplete()
    {
        bool *done = startProcess();
        const QPointer<QuestionCard> confirm = nextQuestion(sale->window);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QuestionCard *print = nextQuestion(sale->window, confirm);
        QVERIFY(print);
        QTest::mouseClick(print->noButton(), Qt::LeftButton);
        QVERIFY(waitUntil([done] { return *done; }));
        delete done;
    }
    // A press that ends without any dialog.
    void pressQuietly()
    {
        bool *done = startProcess();
        QVERIFY(waitUntil([done] { return *done; }));
        delete done;
    }
    void pastTheWorkingTime() { Clock::advance(api::serverWorkingTime() + 1s); }
    // The coffee pressed once and answered as `how` says, the working time at
    // its real length: shrunk, it would pass in the test's own real time on a
    // busy machine, and a press would send.
    void sendCoffeeAtRealTime(OrderAnswer how)
    {
        knowTheServersConvention();
        openSale();
        Clock::setTimeScale(1.0);
        fillCoffee();
        answers = {how};
        pressFirst();
        QCOMPARE(posts, 1);
    }
    // The held tickets screen on `nav`, its one card shown; null when it is not.
    static HeldTicketPage *heldTicketsWithOneCard(Navigator &nav)
    {
        nav.resize(1000, 720);
        nav.show();
        nav.push(new QWidget);
        auto *page = new HeldTicketPage;
        nav.push(page);
        const bool shown = waitUntil(
            [page] {
                return page->loadState() == HeldTicketPage::LoadState::Loaded && page->cardList()->count() == 1
                    && page->cardList()->isVisible() && !page->cardList()->cardRect(0).isEmpty();
            });
        return shown ? page : nullptr;
    }

    // The terminal's clock set right or wrong by `by`; the server's stays.
    void correctTerminalClock(std::chrono::seconds by)
    {
        Clock::correctWallClock(by);
        serverSkew -= by;
        fx.fake->server().setClockSkew(serverSkew);
    }
    // A restart: what the run measured and its steady clock are gone, the
    // preferences stay.
    void restart()
    {
        sale.reset();
        ServerClock::forgetRunForTests();
        Clock::startNewRunForTests();
    }
    // The "m:ss" the notice shows, in seconds; -1 without one.
    int shownElapsedSeconds() const
    {
        static const QRegularExpression elapsed(QStringLiteral("(\\d+):(\\d\\d)"));
        const QRegularExpressionMatch m = elapsed.match(sale->state->possiblySentNotice());
        return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
    }
    // The notice shows `seconds` advanced on the clock, plus what the test
    // itself took in real time (seconds on a busy machine), nothing more.
    bool showsElapsedAbout(int seconds) const
    {
        const int shown = shownElapsedSeconds();
        return shown >= seconds - 1 && shown <= seconds + 10;
    }
    // An order like the one this sale sent, with `change` made to its
    // request, booked by the same user on another till.
    void bookVariant(const std::function<void(Json &)> &change)
    {
        QVERIFY(sale->state->possiblySent());
        Json body = sale->state->possiblySent()->body;
        change(body);
        bookOnAnotherTill(body);
    }
    // The order request `body` booked by the same user on another till.
    void bookOnAnotherTill(const Json &body)
    {
        QCOMPARE(fakeorders::bookAsAnotherTill(*fx.fake, body, Token::authorization->toUtf8()).status, 201);
    }
    QList<Json> orderLinesSent(int post) const
    {
        const QList<FakeRequest> sent = fx.requestsTo("POST", "/api/v1/windows/sales-order");
        const Json body = sent.value(post).json();
        QList<Json> lines;
        for (const Json &line : body["order-line"])
            lines << line;
        return lines;
    }

    // The same coffee on the screen as the application shows it: Process
    // pressed and confirmed, its answer lost as `how` says.
    void sellCoffeeAndLoseTheAnswer(ScreenOnNavigator &screen, OrderNewPage *page, OrderAnswer how)
    {
        OrderNewPageState &s = page->state();
        s._addCartLine(productLine(fx.anyProduct(), "Café", 15.5, 1, exemptTax()));
        s.onPaymentTyped(cashId(), QStringLiteral("15.50"));
        QVERIFY(s.isFormValid());
        answers = {how};
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *confirm = nextQuestion(screen.window.get());
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return s.isCartLocked() && !s.isSubmitting(); }));
    }
    // The server's way of writing time stamps, known as a finished sale teaches it.
    void knowTheServersConvention()
    {
        learnServerConvention(*fx.fake);
        QVERIFY(ServerClock::convention() != ServerClock::Convention::Unknown);
    }
    // The same sale booked `secondsBack` before now by the same user on
    // another terminal.
    void bookIdenticalSaleEarlier(int secondsBack)
    {
        const QDateTime now = Clock::now();
        Clock::setNow(now.addSecs(-secondsBack));
        bookOnAnotherTill(salesOrderBody(sale->state->orderInput()));
        Clock::setNow(now);
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Panama");
        tzset();
        Localization::instance().setLanguage("es");
    }

    void init()
    {
        // Each test's fake may get an earlier one's port: orders booked there
        // (kept per server address) must not be taken for this test's.
        Preferences::instance().clear();
        Clock::setTimeScale(0.01);
        fx.setUpWithEmptyCaches();
        Clock::setNow(t0);
        ServerClock::reset();
        POS::documentActions.clear();
        PrintService::setInstance(std::make_unique<RecordingPrintService>());
        ShareService::setInstance(std::make_unique<RecordingShareService>());
        setOrderHistoryWriterForTests([](const Json &) -> QCoro::Task<> { co_return; });
        for (const HeldTicket &t : storedHeldTickets())
            async::waitFor(HeldTicketStore::instance().deleteTicket(t.id()));
        answers.clear();
        heldBack.reset();
        posts = 0;
        serverSkew = std::chrono::seconds(0);
        FakeIdempiere *fake = fx.fake.get();
        fx.fake->server().route("POST", "/api/v1/windows/sales-order", [this, fake](const FakeRequest &r) {
            ++posts;
            const OrderAnswer how = answers.isEmpty() ? OrderAnswer::Commit : answers.takeFirst();
            switch (how) {
            case OrderAnswer::Commit: return fakeorders::createOrder(*fake, r);
            case OrderAnswer::DropWithoutCommit: heldBack = r; return FakeResponse::dropConnection();
            case OrderAnswer::GatewayWithoutCommit: heldBack = r; return FakeResponse::htmlPage(504);
            case OrderAnswer::ServerError500:
                return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"));
            default: break;
            }
            FakeResponse committed = fakeorders::createOrder(*fake, r);
            switch (how) {
            case OrderAnswer::CommitThen502Html: return FakeResponse::htmlPage(502);
            case OrderAnswer::CommitThen504Html: return FakeResponse::htmlPage(504);
            case OrderAnswer::CommitThen504Empty: return FakeResponse::raw(504, QByteArray(), "text/plain");
            case OrderAnswer::CommitThenDrop: committed.fault = FakeResponse::Fault::DropConnection; return committed;
            case OrderAnswer::CommitThenCut201: return FakeResponse::cutBody(json::parse(committed.body), 201);
            case OrderAnswer::CommitThen201Html: return FakeResponse::raw(201, "<html>Created</html>", "text/html");
            default: return committed;
            }
        });
    }

    void cleanup()
    {
        sale.reset();
        setOrderHistoryWriterForTests(nullptr);
        fx.tearDown();
        Clock::reset();
    }

    // The look-up's window: from shortly before the first send to the last
    // send plus the working time, in the server's convention; both readings
    // while it is unknown, since Panama's wall clock is five hours behind.
    void windowInEachConvention()
    {
        const QUrl url(QStringLiteral("https://erp.example/api/v1/windows/sales-order"));
        HttpResponse dated;
        dated.headers.append({QByteArray("Date"), QByteArray("Tue, 15 Dec 2026 22:10:00 GMT")});
        ServerClock::observe(url, dated);
        PossiblySentSale sent;
        sent.firstSentServerAt = t0;
        sent.lastSentServerAt = t0.addSecs(60);
        const CreatedWindow unknown = createdWindow(sent);
        QVERIFY(unknown.ambiguous);
        QCOMPARE(unknown.from, QStringLiteral("2026-12-15T17:09:45Z"));
        QCOMPARE(unknown.to, QStringLiteral("2026-12-15T22:11:16Z")); // 60 s + 1.2 s working time + 15 s
        ServerClock::learnFromWrite(url, dated, QStringLiteral("2026-12-15T22:10:00Z"));
        const CreatedWindow utc = createdWindow(sent);
        QVERIFY(!utc.ambiguous);
        QCOMPARE(utc.from, QStringLiteral("2026-12-15T22:09:45Z"));
        QCOMPARE(utc.to, QStringLiteral("2026-12-15T22:11:16Z"));
        // A proxy stamping Date a minute off the server widens the window by that gap.
        ServerClock::reset();
        ServerClock::observe(url, dated);
        ServerClock::learnFromWrite(url, dated, QStringLiteral("2026-12-15T17:11:00Z"));
        QCOMPARE(ServerClock::convention(), ServerClock::Convention::LocalWallClock);
        const CreatedWindow local = createdWindow(sent);
        QCOMPARE(local.from, QStringLiteral("2026-12-15T17:08:45Z"));
        QCOMPARE(local.to, QStringLiteral("2026-12-15T17:12:16Z"));
    }

    // The server committed, then the answer was a gateway's page, nothing, a
    // dropped connection or a 201 cut short: the cart locks, the sale is held
    // at once, and the next press takes the committed order.
    void answerAfterTheCommitIsTakenNotSentAgain_data()
    {
        QTest::addColumn<OrderAnswer>("answer");
        QTest::newRow("502 page") << OrderAnswer::CommitThen502Html;
        QTest::newRow("504 page") << OrderAnswer::CommitThen504Html;
        QTest::newRow("504 empty") << OrderAnswer::CommitThen504Empty;
        QTest::newRow("dropped") << OrderAnswer::CommitThenDrop;
        QTest::newRow("201 cut") << OrderAnswer::CommitThenCut201;
    }
    void answerAfterTheCommitIsTakenNotSentAgain()
    {
        QFETCH(OrderAnswer, answer);
        knowTheServersConvention();
        openSale();
        fillCoffee();
        answers = {answer};
        pressFirst();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
        QVERIFY(sale->state->isCartLocked());
        QCOMPARE(storedHeldTickets().size(), 1);
        QVERIFY(storedHeldTickets().first().data().contains(kPossiblySentKey));

        pressToComplete();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(sale->state->invoiceLines().isEmpty());
        QVERIFY(storedHeldTickets().isEmpty());
        QVERIFY(bookedorders::contains(fx.fake->records("C_Order").back()["id"].get<qint64>()));
    }

    // A 504 whose commit comes later: a press before the working time has
    // passed finds nothing and sends nothing; the commit lands; a press after
    // the working time takes it.
    void lateCommitIsWaitedFor()
    {
        sendCoffeeAtRealTime(OrderAnswer::GatewayWithoutCommit);
        QCOMPARE(orders(), size_t(0));

        Clock::advance(1s);
        pressQuietly();
        QCOMPARE(posts, 1);
        QVERIFY(hasToast(sale->window, QStringLiteral("se está comprobando")));
        QCOMPARE(sale->state->sentCheck(), OrderNewPageState::SentCheck::Waiting);
        QVERIFY2(showsElapsedAbout(1), qPrintable(sale->state->possiblySentNotice()));

        Clock::advance(4s);
        QVERIFY(heldBack);
        QCOMPARE(fakeorders::createOrder(*fx.fake, *heldBack).status, 201);
        pastTheWorkingTime();
        pressToComplete();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
    }

    // The server's own JSON error saved nothing: the cart stays free and the
    // next press sends again.
    void serverErrorIsSentAgain()
    {
        openSale();
        fillCoffee();
        answers = {OrderAnswer::ServerError500};
        pressFirst();
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(hasToast(sale->window, QStringLiteral("Error al guardar o actualizar la orden.")));
        confirmAndComplete(); // confirmed again: a new send
        QVERIFY(sale->state->invoiceLines().isEmpty());
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(1));
    }

    // A look-up the server cannot answer sends nothing, before or after the
    // working time.
    void failedLookUpSendsNothing()
    {
        knowTheServersConvention();
        openSale();
        fillCoffee();
        answers = {OrderAnswer::DropWithoutCommit};
        pressFirst();
        fx.fake->server().route("GET", "/api/v1/models/C_Order", [](const FakeRequest &) {
            return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("caído"));
        });
        pressQuietly();
        pastTheWorkingTime();
        pressQuietly();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(0));
        QVERIFY(sale->state->isCartLocked());
        QVERIFY(hasToast(sale->window, QStringLiteral("no se envió nada")));
    }

    // The same sale booked a little earlier by the same user (on another
    // terminal), then this sale's request is read, not committed, and its
    // connection dropped: after the working time the press sends it again.
    void identicalEarlierSaleIsNotTaken_data()
    {
        QTest::addColumn<int>("secondsBack");
        QTest::newRow("2 minutes earlier") << 120;
        QTest::newRow("another terminal a minute earlier") << 60;
    }
    void identicalEarlierSaleIsNotTaken()
    {
        QFETCH(int, secondsBack);
        knowTheServersConvention();
        openSale();
        fillCoffee();
        bookIdenticalSaleEarlier(secondsBack);
        answers = {OrderAnswer::DropWithoutCommit};
        pressFirst();
        QCOMPARE(orders(), size_t(1));
        pastTheWorkingTime();
        pressToComplete();
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(2));
    }

    // The earlier identical sale hours back, the fake speaking UTC or its
    // local wall clock, the convention known or not. Unknown, an order that
    // falls in either reading is shown to the cashier, who sends again.
    void identicalSaleHoursBack_data()
    {
        QTest::addColumn<int>("minutesBack");
        QTest::addColumn<bool>("serverLocal");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("choice");
        for (const int minutes : {60, 300}) {
            for (const bool local : {false, true}) {
                const QByteArray name = QByteArray::number(minutes) + " min back, "
                    + (local ? "local clock" : "UTC");
                QTest::newRow(name + ", known") << minutes << local << true << false;
                // Unknown: the window spans both readings, which in Panama
                // reaches five hours back in UTC texts.
                QTest::newRow(name + ", unknown") << minutes << local << false << !local;
            }
        }
    }
    void identicalSaleHoursBack()
    {
        QFETCH(int, minutesBack);
        QFETCH(bool, serverLocal);
        QFETCH(bool, known);
        QFETCH(bool, choice);
        fx.fake->server().setLocalTimeConvention(serverLocal);
        if (known)
            knowTheServersConvention();
        openSale();
        fillCoffee();
        bookIdenticalSaleEarlier(minutesBack * 60);
        answers = {OrderAnswer::DropWithoutCommit};
        pressFirst();
        pastTheWorkingTime();
        bool *done = startProcess();
        if (choice) {
            auto *card = nextDialog<SentOrderChoiceCard>(sale->window);
            QVERIFY(card);
            QCOMPARE(card->takeButtons().size(), 1);
            QVERIFY(card->sendAgainButton());
            QTest::mouseClick(card->sendAgainButton(), Qt::LeftButton);
        }
        answerQuestion(false);
        QVERIFY(waitUntil([done] { return *done; }));
        delete done;
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(2));
    }

    // After a lost answer the cart cannot change, with the reason shown;
    // the press then takes the booked order.
    void cartIsLockedWhileSent()
    {
        knowTheServersConvention();
        openSale();
        sale->state->setCustomerFromOrder(DemoShop::kCashCustomerId, sale->state->customerNameText(),
                                          sale->state->hasLocationBPartner());
        sale->state->_addCartLine(productLine(fx.anyProduct(), "Café", 20.0, 1, exemptTax()));
        const qint64 global = fx.tenderId("Descuento global");
        sale->state->onPaymentTyped(global, QStringLiteral("2.00"));
        sale->state->_fillRemainingAmount(sale->state->_paymentMethod(cashId()));
        QVERIFY(sale->state->isFormValid());
        answers = {OrderAnswer::CommitThenDrop};
        pressFirst();
        QVERIFY(sale->state->isCartLocked());

        QSignalSpy toasts(sale->state, &OrderNewPageState::toastRequested);
        sale->state->onPaymentTyped(global, QStringLiteral("0.00"));
        QCOMPARE(sale->state->paymentText(global), QStringLiteral("2.00"));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), tx(QStringLiteral("saleLockedWhileSent")));
        QVERIFY(!async::waitFor(sale->state->_deleteLine(0)));
        QCOMPARE(sale->state->invoiceLines().size(), 1);

        pressToComplete();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
    }

    // Lost and not booked, then held; the identical cart is sold and booked;
    // the held sale resumed and pressed after the working time is sent: that
    // order is this terminal's own, never taken for the held one.
    void heldSaleIsNotTakenForTheNextIdenticalSale()
    {
        knowTheServersConvention();
        openSale();
        fillCoffee();
        answers = {OrderAnswer::DropWithoutCommit};
        pressFirst();
        QVERIFY(async::waitFor(sale->state->_putOnHold(false)));
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(waitUntil([this] { return sale->state->customerId().has_value(); }));

        Clock::advance(5s);
        fillCoffee();
        confirmAndComplete();
        QCOMPARE(orders(), size_t(1));

        const QList<HeldTicket> held = storedHeldTickets();
        QCOMPARE(held.size(), 1);
        sale.reset();
        resumeHeld(held.first());
        pastTheWorkingTime();
        pressToComplete();
        QCOMPARE(posts, 3);
        QCOMPARE(orders(), size_t(2));
    }

    // A restart while the sale is possibly sent: the held record and the
    // learned convention come back, and the resumed sale takes its order.
    void restartKeepsThePossiblySentSale()
    {
        knowTheServersConvention();
        openSale();
        fillCoffee();
        answers = {OrderAnswer::CommitThenDrop};
        pressFirst();
        QCOMPARE(orders(), size_t(1));
        sale.reset();
        ServerClock::forgetRunForTests();

        const QList<HeldTicket> held = storedHeldTickets();
        QCOMPARE(held.size(), 1);
        resumeHeld(held.first());
        QVERIFY(ServerClock::convention() != ServerClock::Convention::Unknown);
        pressToComplete();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
        QVERIFY(storedHeldTickets().isEmpty());
    }

    // A ticket whose sale may be booked, resumed while the taxes' read
    // hangs: its lines and mark are on screen at once, a scan meanwhile is
    // refused, a hold keeps the ticket whole, and its press takes the order
    // booked before: sold once.
    void aPossiblySentTicketIsOnScreenAtOnce()
    {
        knowTheServersConvention();
        openSale();
        fillCoffee();
        answers = {OrderAnswer::CommitThenDrop};
        pressFirst();
        QCOMPARE(orders(), size_t(1));
        sale.reset();
        const HeldTicket held = storedHeldTickets().first();
        QVERIFY(held.isPossiblySent());

        fx.fake->server().holdAnswers("GET", QStringLiteral("/api/v1/models/C_Tax"));
        OrderNewPageArgs args;
        args.heldTicket = held.toJson();
        sale = std::make_unique<SaleScreen>();
        sale->open(args);
        async::waitFor(sale->state->_restoreHeldTicket(held.toJson()));
        OrderNewPageState &s = *sale->state;
        QVERIFY(s.isLoadingTaxes());
        QCOMPARE(s.invoiceLines().size(), 1);
        QCOMPARE(s.invoiceLines()[0].value("name", Json()), Json("Café"));
        QVERIFY(s.isCartLocked());
        s._addCartLine(productLine(fx.anyProduct(), "Té", 3.0, 1, exemptTax()));
        QCOMPARE(s.invoiceLines().size(), 1);
        QVERIFY(async::waitFor(s._putOnHold(false)));
        const QList<HeldTicket> kept = storedHeldTickets();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().id(), held.id());
        QVERIFY(kept.first().isPossiblySent());
        QCOMPARE(kept.first().toJson()["data"]["invoiceLines"].size(), std::size_t(1));
        QCOMPARE(kept.first().toJson()["data"]["payments"][std::to_string(cashId())], Json("15.50"));

        sale.reset();
        fx.fake->server().holdNothing();
        while (fx.fake->server().releaseOldestAnswer()) {}
        resumeHeld(kept.first());
        pressToComplete();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
        QVERIFY(storedHeldTickets().isEmpty());
    }

    // Not sure of the server, the cashier logs out and confirms the server
    // dialog with its address and terminal unchanged while a sale waits: its
    // answer was a gateway's page, and the server commits after the dialog.
    // The till booked the identical coffee seconds before, so the look-up
    // needs the orders it booked and the server's convention as well. Signed
    // in again, in the same run or after a restart, the sale screen says a
    // sale waits, the resumed sale is locked and its press takes its order.
    void serverDialogConfirmedUnchangedKeepsTheWaitingSale_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("signed in again") << false;
        QTest::newRow("restarted, then signed in") << true;
    }
    void serverDialogConfirmedUnchangedKeepsTheWaitingSale()
    {
        QFETCH(bool, restarted);
        keepWaitingRecordsOnServerChange();
        knowTheServersConvention();
        openSale();
        fillCoffee();
        confirmAndComplete();
        QCOMPARE(orders(), size_t(1));
        Clock::advance(5s);
        fillCoffee();
        answers = {OrderAnswer::GatewayWithoutCommit};
        pressFirst();
        QVERIFY(sale->state->isCartLocked());
        QVERIFY(heldBack);
        sale.reset();

        const std::optional<QString> address = EndPoints::baseURL;
        const std::optional<qint64> terminal = POS::cPosID;
        QVERIFY(steps::confirmServerDialogUnchanged().endsWith(tx(QStringLiteral("serverSavedKeptWaiting"))));
        QCOMPARE(EndPoints::baseURL, address);
        QCOMPARE(POS::cPosID, terminal);
        QCOMPARE(fakeorders::createOrder(*fx.fake, *heldBack).status, 201);
        if (restarted) {
            restart();
            Preferences::instance().reload();
        }

        openSale();
        QTRY_COMPARE(sale->state->waitingSentSales(), 1);
        const QList<HeldTicket> held = storedHeldTickets();
        QCOMPARE(held.size(), 1);
        sale.reset();
        resumeHeld(held.first());
        QVERIFY(!sale->state->possiblySentNotice().isEmpty());
        pressToComplete();
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(2));
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(storedHeldTickets().isEmpty());
    }

    // A 504 before the commit; the terminal's clock corrected at +1 s (a
    // press follows), or just before the press at +5 s, or 1 h off after a
    // restart (the server's clock stays); the commit lands at +5 s or never. The working time is
    // the shop's two minutes. Nothing is sent before it has passed in real
    // time; the order committed is taken; without one the lock goes after
    // the working time; the elapsed time shown follows real time.
    void clockCorrectionsNeitherSendEarlyNorLockForever_data()
    {
        QTest::addColumn<int>("correction");
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("commits");
        for (const int by : {180, 600, -3600})
            for (const char *when : {"at +1 s", "before the press"})
                for (const bool commits : {true, false})
                    QTest::addRow("%+d s %s, %s", by, when, commits ? "committed at +5 s" : "never committed")
                        << by << QString::fromLatin1(when) << commits;
        for (const int by : {3600, -3600})
            for (const bool commits : {true, false})
                QTest::addRow("restart %+d s, %s", by, commits ? "committed at +5 s" : "never committed")
                    << by << QStringLiteral("restart") << commits;
    }
    void clockCorrectionsNeitherSendEarlyNorLockForever()
    {
        QFETCH(int, correction);
        QFETCH(QString, when);
        QFETCH(bool, commits);
        const std::chrono::seconds by(correction);
        knowTheServersConvention();
        openSale();
        Clock::setTimeScale(1.0);
        const std::chrono::milliseconds working = api::serverWorkingTime();
        QCOMPARE(working, std::chrono::milliseconds(120'000));
        fillCoffee();
        answers = {OrderAnswer::GatewayWithoutCommit};
        pressFirst();
        QCOMPARE(posts, 1);
        QVERIFY(heldBack);

        if (when == QLatin1String("restart")) {
            const QList<HeldTicket> held = storedHeldTickets();
            QCOMPARE(held.size(), 1);
            restart();
            correctTerminalClock(by);
            Clock::advance(1s);
            resumeHeld(held.first());
        } else {
            Clock::advance(1s);
            if (when == QLatin1String("at +1 s"))
                correctTerminalClock(by);
        }
        pressQuietly();
        QCOMPARE(posts, 1);
        QCOMPARE(sale->state->sentCheck(), OrderNewPageState::SentCheck::Waiting);
        QVERIFY2(showsElapsedAbout(1), qPrintable(sale->state->possiblySentNotice()));

        Clock::advance(4s);
        if (commits)
            QCOMPARE(fakeorders::createOrder(*fx.fake, *heldBack).status, 201);
        if (when == QLatin1String("before the press"))
            correctTerminalClock(by);
        if (commits) {
            pressToComplete();
            QCOMPARE(posts, 1);
            QCOMPARE(orders(), size_t(1));
            QVERIFY(!sale->state->isCartLocked());
            return;
        }
        pressQuietly();
        QVERIFY2(showsElapsedAbout(5), qPrintable(sale->state->possiblySentNotice()));
        // Short of the working time by more than a busy machine's own delays:
        // still nothing sent; past it, sent again.
        constexpr std::chrono::seconds kShort = 30s;
        Clock::advance(working - 5s - kShort);
        pressQuietly();
        QCOMPARE(posts, 1);
        QCOMPARE(sale->state->sentCheck(), OrderNewPageState::SentCheck::Waiting);
        Clock::advance(kShort + 1s);
        pressToComplete();
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(1));
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(storedHeldTickets().isEmpty());
    }

    // This sale's request was read and dropped, never committed; 30 s later
    // the same user booked an order like it on another till, with one thing
    // other than this request carried. The press after the working time does
    // not take that order: it sends this one, 2 orders. The sale's own order,
    // its lines given back in another order (or its document type sent by
    // identifier alone), is taken: 1 order.
    void lookUpMatchesOnlyThisRequest_data()
    {
        QTest::addColumn<QString>("differs");
        QTest::addColumn<bool>("byIdentifier");
        QTest::addColumn<int>("ordersAtTheEnd");
        QTest::newRow("organisation") << "organisation" << false << 2;
        QTest::newRow("warehouse") << "warehouse" << false << 2;
        QTest::newRow("document type") << "document type" << false << 2;
        QTest::newRow("document type, sent by identifier") << "document type" << true << 2;
        QTest::newRow("seller") << "seller" << false << 2;
        QTest::newRow("other products, same count and total") << "products" << false << 2;
        QTest::newRow("quantities the other way, same count and total") << "quantities" << false << 2;
        QTest::newRow("its own order, lines in another order") << "" << false << 1;
        QTest::newRow("its own order, document type by identifier") << "" << true << 1;
    }
    void lookUpMatchesOnlyThisRequest()
    {
        QFETCH(QString, differs);
        QFETCH(bool, byIdentifier);
        QFETCH(int, ordersAtTheEnd);
        if (byIdentifier) {
            // A terminal without its document type: the request names it.
            POS::docTypeID.reset();
            fx.fake->insert("C_DocType",
                            {{"Name", "POS Order"},
                             {"DocBaseType", "SOO"},
                             {"DocSubTypeSO", "WR"},
                             {"AD_Client_ID", DemoShop::kClientId}});
        }
        knowTheServersConvention();
        openSale();
        Clock::setTimeScale(1.0);
        const std::vector<Json> products = fx.fake->records("M_Product");
        const qint64 first = json::integer(products[0], "id").value_or(0);
        const qint64 second = json::integer(products[1], "id").value_or(0);
        const qint64 third = json::integer(products[2], "id").value_or(0);
        sale->state->setCustomerFromOrder(DemoShop::kCashCustomerId, sale->state->customerNameText(),
                                          sale->state->hasLocationBPartner());
        // 2 x 5.00 and 1 x 10.00: 20.00 in two lines.
        sale->state->_addCartLine(productLine(first, "Café", 5.0, 2, exemptTax()));
        sale->state->_addCartLine(productLine(second, "Arroz", 10.0, 1, exemptTax()));
        sale->state->onPaymentTyped(cashId(), QStringLiteral("20.00"));
        QVERIFY(sale->state->isFormValid());
        if (byIdentifier)
            QVERIFY(salesOrderBody(sale->state->orderInput())["C_DocTypeTarget_ID"].contains("identifier"));

        if (differs.isEmpty()) {
            fx.fake->onModelsAnswer = [](const QString &table, Json &answer) {
                if (table != QLatin1String("C_Order") || !answer.contains("records"))
                    return;
                for (Json &order : answer["records"])
                    if (order.contains("C_OrderLine"))
                        std::reverse(order["C_OrderLine"].begin(), order["C_OrderLine"].end());
            };
            answers = {OrderAnswer::CommitThenDrop};
            pressFirst();
            pressToComplete();
            fx.fake->onModelsAnswer = nullptr;
            QCOMPARE(posts, 1);
            QCOMPARE(orders(), size_t(ordersAtTheEnd));
            QVERIFY(!sale->state->isCartLocked());
            return;
        }

        answers = {OrderAnswer::DropWithoutCommit};
        pressFirst();
        QCOMPARE(orders(), size_t(0));
        Clock::advance(30s);
        const qint64 otherDocType = fx.docTypeId("Orden de venta");
        bookVariant([&](Json &body) {
            if (differs == QLatin1String("organisation"))
                body["AD_Org_ID"] = Json{{"id", DemoShop::kOtherOrgId}};
            else if (differs == QLatin1String("warehouse"))
                body["M_Warehouse_ID"] = Json{{"id", DemoShop::kOtherWarehouseId}};
            else if (differs == QLatin1String("document type"))
                body["C_DocTypeTarget_ID"] = Json{{"id", otherDocType}};
            else if (differs == QLatin1String("seller"))
                body["SalesRep_ID"] = Json{{"id", DemoShop::kAdminUserId}};
            else if (differs == QLatin1String("products"))
                body["order-line"][0]["M_Product_ID"] = Json{{"id", third}};
            else {
                // 1 x 10.00 and 2 x 5.00.
                for (Json &line : body["order-line"]) {
                    const bool wasTwo = line["QtyOrdered"] == Json(2);
                    line["QtyOrdered"] = line["QtyEntered"] = wasTwo ? 1 : 2;
                    line["PriceActual"] = line["PriceEntered"] = line["PriceList"] = wasTwo ? 10.0 : 5.0;
                }
            }
        });
        QCOMPARE(orders(), size_t(1));
        QCOMPARE(fx.fake->records("C_Order").back()["TotalLines"], Json(20.0));
        pastTheWorkingTime();
        pressToComplete();
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(ordersAtTheEnd));
        // The order sent again is this request, as it was sent.
        QCOMPARE(orderLinesSent(1), orderLinesSent(0));
    }

    // After a lost answer each edit of the sale through its own control, on
    // a terminal and without one, is refused with the reason shown: the
    // cart stays as it was sent, and the press after the working time books
    // it with the lines that were sent.
    void everyEditIsRefusedWhileSent_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("terminal");
        const char *edits[] = {"picker",
                               "scan",
                               "line editor",
                               "delete",
                               "customer removed",
                               "customer picked",
                               "retiree discount",
                               "global discount",
                               "seller",
                               "document action",
                               "tender"};
        for (const bool terminal : {true, false})
            for (const char *edit : edits)
                QTest::addRow("%s, %s", edit, terminal ? "with a terminal" : "without a terminal")
                    << QString::fromLatin1(edit) << terminal;
    }
    void everyEditIsRefusedWhileSent()
    {
        QFETCH(QString, edit);
        QFETCH(bool, terminal);
        if (terminal)
            POS::cPosID = DemoShop::kPosId;
        else
            POS::cPosID.reset();
        knowTheServersConvention();
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(args);
        QVERIFY(page);
        QWidget *window = screen.window.get();
        OrderNewPageState &s = page->state();
        SaleMainCard *card = page->mainCard();
        QVERIFY(waitUntil([&] {
            return card->showsProductsSection() && !s.isLoadingInitialProducts() && !s.isLoadingCategories()
                && s.salesReps().size() > 1 && POS::documentActions.size() > 1;
        }));
        const std::vector<Json> products = fx.fake->records("M_Product");
        s._addCartLine(productLine(json::integer(products[0], "id").value_or(0), "Café", 15.5, 1, exemptTax()));
        s.onPaymentTyped(cashId(), QStringLiteral("15.50"));
        QVERIFY(s.isFormValid());
        answers = {OrderAnswer::DropWithoutCommit};
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        const QPointer<QuestionCard> confirm = nextQuestion(window);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return s.isCartLocked() && !s.isSubmitting(); }));
        QCOMPARE(posts, 1);

        const QList<CartLine> lines = s.invoiceLines();
        const auto customer = s.customerId();
        const QString customerName = s.customerNameText();
        const auto seller = s.salesRepID();
        const auto action = s.docActionCode();
        QStringList amounts;
        for (const auto &f : s.paymentControllers())
            amounts << f.text;
        QSignalSpy toasts(&s, &OrderNewPageState::toastRequested);
        const auto refusedSaid = [&] {
            for (const QList<QVariant> &t : std::as_const(toasts))
                if (t.first().toString() == tx(QStringLiteral("saleLockedWhileSent")))
                    return true;
            return false;
        };

        const auto pickFrom = [](SearchableDropdown *dropdown, const QString &text) {
            QTest::mouseClick(dropdown, Qt::LeftButton);
            QVERIFY(waitUntil([dropdown] { return dropdown->isMenuOpen(); }));
            QListWidget *menu = dropdown->menuList();
            const int row = dropdown->menuTexts().indexOf(text);
            QVERIFY(row >= 0);
            QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(row)).center());
        };
        const auto closeLineEditor = [window] {
            if (auto *editor = window->findChild<LineEditorDialog *>(); editor && editor->isVisible())
                QTest::keyClick(editor, Qt::Key_Escape);
        };
        if (edit == QLatin1String("picker")) {
            QTest::mouseClick(card->multiSelectButton(), Qt::LeftButton);
            ProductSelectionPopup *picker = nullptr;
            QVERIFY(waitUntil([&] { return (picker = ProductSelectionPopup::openOn(window)) != nullptr; }));
            picker->tabs()->setCurrentIndex(ProductPickerState::Products);
            ProductPickerGrid *grid = picker->productGrid();
            const qint64 other = json::integer(products[1], "id").value_or(0);
            QVERIFY(waitUntil(
                [&] { return !picker->state().isLoading && grid->isVisible() && grid->indexOf(other) >= 0; }));
            const QRect c = grid->cardRect(grid->indexOf(other));
            // Scrolled into view first, as the cashier does before clicking it.
            QScrollArea *area = nullptr;
            for (QWidget *w = grid->parentWidget(); w && !area; w = w->parentWidget())
                area = qobject_cast<QScrollArea *>(w);
            QVERIFY(area && area->widget());
            const QPoint centre = grid->mapTo(area->widget(), c.center());
            area->ensureVisible(centre.x(), centre.y(), c.width() / 2, c.height() / 2);
            QTest::mouseClick(grid, Qt::LeftButton, {}, c.bottomLeft() + QPoint(20, -8));
            QVERIFY(waitUntil([&] { return picker->state().selection.unitCount() == 2; }));
            QTest::mouseClick(picker->addButton(), Qt::LeftButton);
        } else if (edit == QLatin1String("scan")) {
            QLineEdit *field = card->productField()->lineEdit();
            field->setFocus();
            steps::scanCode(json::text(products[1], "UPC"), {.into = field});
            if (!terminal) {
                // Without a terminal the line editor opens; its line is refused.
                LineEditorDialog *editor = nullptr;
                QVERIFY(waitUntil(
                    [&] { return (editor = window->findChild<LineEditorDialog *>()) && editor->isVisible(); }));
                QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
            }
        } else if (edit == QLatin1String("line editor")) {
            QTest::mouseClick(card->lineList(), Qt::LeftButton, {},
                              card->lineList()->cardRect(0).bottomLeft() + QPoint(30, -8));
            LineEditorDialog *editor = nullptr;
            QVERIFY(
                waitUntil([&] { return (editor = window->findChild<LineEditorDialog *>()) && editor->isVisible(); }));
            QTest::mouseClick(editor->plusButton(), Qt::LeftButton);
            QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
        } else if (edit == QLatin1String("delete")) {
            SaleLineList *list = card->lineList();
            QTest::mouseClick(list, Qt::LeftButton, {}, list->partRect(0, SaleLineList::DeletePart).center());
        } else if (edit == QLatin1String("customer removed")) {
            QTest::mouseClick(card->customerButton(), Qt::LeftButton);
        } else if (edit == QLatin1String("customer picked")) {
            Json other;
            for (const Json &c : s.customers())
                if (json::integer(c, "id") != customer && c.contains("C_BPartner_Location_ID"))
                    other = c;
            QVERIFY(other.is_object());
            CustomSearchField *field = card->customerField();
            field->lineEdit()->setFocus();
            field->lineEdit()->selectAll();
            field->lineEdit()->insert(json::text(other, "name")); // names carry accents
            QVERIFY(waitUntil([field] { return field->isListOpen() && field->suggestionCount() > 0; }));
            QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        } else if (edit == QLatin1String("retiree discount")) {
            QTest::mouseClick(page->paymentsCard()->row(fx.tenderId("Descuento jubilado"))->percent, Qt::LeftButton);
        } else if (edit == QLatin1String("global discount")) {
            QLineEdit *field = page->paymentsCard()->row(fx.tenderId("Descuento global"))->field->lineEdit();
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("2.00"));
        } else if (edit == QLatin1String("seller")) {
            QString other;
            for (const Json &rep : s.salesReps())
                if (json::integer(rep, "id") != seller)
                    other = json::text(rep, "name");
            pickFrom(card->sellerDropdown(), other);
        } else if (edit == QLatin1String("document action")) {
            QString other;
            for (const auto &a : std::as_const(POS::documentActions))
                if (a.value(QStringLiteral("code")) != action)
                    other = documentActionText(a);
            pickFrom(page->summaryCard()->documentAction(), other);
        } else {
            QLineEdit *field = page->paymentsCard()->row(cashId())->field->lineEdit();
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("20.00"));
        }
        QVERIFY2(waitUntil(refusedSaid), qPrintable(edit));
        closeLineEditor();
        QCoreApplication::processEvents();
        QCOMPARE(s.invoiceLines(), lines);
        QCOMPARE(s.customerId(), customer);
        QCOMPARE(s.salesRepID(), seller);
        QCOMPARE(s.docActionCode(), action);
        QStringList after;
        for (const auto &f : s.paymentControllers())
            after << f.text;
        QCOMPARE(after, amounts);
        // What the controls show is the sale as sent.
        QVERIFY(waitUntil([&] { return card->customerField()->text() == customerName; }));
        QCOMPARE(page->paymentsCard()->row(cashId())->field->lineEdit()->text(), QStringLiteral("15.50"));
        QCOMPARE(card->lineList()->count(), 1);

        Clock::advance(api::serverWorkingTime() + 1s);
        // The refusals' toasts gone first: on a slow machine they may still
        // stand over the button.
        QVERIFY(waitUntil([window] { return toastTexts(window).isEmpty(); }));
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *print = nextQuestion(window, confirm);
        QVERIFY(print);
        QTest::mouseClick(print->noButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !s.isCartLocked() && !s.isSubmitting() && s.invoiceLines().isEmpty(); }));
        QCOMPARE(posts, 2);
        QCOMPARE(orders(), size_t(1));
        QCOMPARE(orderLinesSent(1), orderLinesSent(0));
    }

    // The held tickets screen refuses to delete a sale that may be booked,
    // saying why, and deletes it as any other once the sale is decided. A
    // look-up that finds nothing after the working time sends the request
    // again at once: that send's answer decides the ticket.
    void aTicketWhoseSaleMayBeBookedIsNotDeleted_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("held, never sent") << QStringLiteral("held") << true;
        QTest::newRow("sent, answer lost") << QStringLiteral("lost") << false;
        QTest::newRow("nothing found after the working time, sent again, refused")
            << QStringLiteral("refused") << true;
        QTest::newRow("nothing found after the working time, sent again, lost again")
            << QStringLiteral("lost again") << false;
    }
    void aTicketWhoseSaleMayBeBookedIsNotDeleted()
    {
        QFETCH(QString, story);
        QFETCH(bool, deletes);
        knowTheServersConvention();
        openSale();
        fillCoffee();
        if (story == QLatin1String("held")) {
            QVERIFY(async::waitFor(sale->state->_putOnHold(false)));
        } else {
            answers = {OrderAnswer::DropWithoutCommit};
            pressFirst();
            QVERIFY(sale->state->isCartLocked());
        }
        if (story == QLatin1String("refused") || story == QLatin1String("lost again")) {
            const HeldTicket waiting = storedHeldTickets().first();
            sale.reset();
            resumeHeld(waiting);
            pastTheWorkingTime();
            answers = {story == QLatin1String("refused") ? OrderAnswer::ServerError500 : OrderAnswer::DropWithoutCommit};
            pressQuietly();
            QCOMPARE(posts, 2);
            QCOMPARE(sale->state->isCartLocked(), !deletes);
        }
        sale.reset();
        QCOMPARE(orders(), size_t(0));
        QCOMPARE(storedHeldTickets().size(), 1);
        const QString id = storedHeldTickets().first().id();

        Navigator nav;
        HeldTicketPage *page = heldTicketsWithOneCard(nav);
        QVERIFY(page);
        HeldTicketCardList *cards = page->cardList();
        QCOMPARE(cards->hasSentMark(0), !deletes);
        QTest::mouseClick(cards, Qt::LeftButton, {}, cards->partRect(0, HeldTicketCardList::DeletePart).center());
        if (deletes) {
            QuestionCard *question = nextQuestion(page);
            QVERIFY(question);
            QTest::mouseClick(question->yesButton(), Qt::LeftButton);
            QVERIFY(waitUntil([page] {
                return page->loadState() == HeldTicketPage::LoadState::Loaded && page->cardList()->count() == 0;
            }));
            QVERIFY(storedHeldTickets().isEmpty());
            return;
        }
        QVERIFY(waitUntil([page] { return hasToast(page, tx(QStringLiteral("heldTicketWaitsNoDelete"))); }));
        QVERIFY(openQuestions(page->window()).isEmpty());
        QCOMPARE(page->cardList()->count(), 1);
        // The store itself keeps it: no other road deletes it either.
        QVERIFY(!async::waitFor(HeldTicketStore::instance().deleteTicket(id)));
        QCOMPARE(storedHeldTickets().size(), 1);
        QVERIFY(storedHeldTickets().first().isPossiblySent());
    }

    // A sale the server booked (a 201 it could not read) whose order the
    // look-up does not find stays held until a look-up after the working
    // time (in this run, or on the server's clock a day later) has found
    // nothing: then the held tickets screen deletes it after its own
    // question, and a No keeps it with that result on disk. Before the
    // working time, or with the look-up failing, the delete is refused; an
    // order found is taken, no question asked.
    void aBookedSaleNotFoundMayBeLetGo_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("lookUpFails");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("not found after the working time") << true << "after" << false << "deleted";
        QTest::newRow("not found a day later, after a restart") << true << "a day later" << false << "deleted";
        QTest::newRow("not found after the working time, No") << true << "after" << false << "kept after No";
        QTest::newRow("not found before the working time")
            << true << "before" << false << "heldTicketBookedStillWorking";
        QTest::newRow("look-up failing after the working time")
            << true << "after" << true << "heldTicketBookedCheckFailed";
        QTest::newRow("look-up failing a day later") << true << "a day later" << true << "heldTicketBookedCheckFailed";
        QTest::newRow("found after the working time") << false << "after" << false << "taken";
    }
    void aBookedSaleNotFoundMayBeLetGo()
    {
        QFETCH(bool, hidden);
        QFETCH(QString, when);
        QFETCH(bool, lookUpFails);
        QFETCH(QString, outcome);
        sendCoffeeAtRealTime(OrderAnswer::CommitThen201Html);
        QCOMPARE(orders(), size_t(1));
        QVERIFY(sale->state->possiblySent() && sale->state->possiblySent()->booked);
        sale.reset();
        const Json order = fx.fake->records("C_Order").back();
        const qint64 orderId = order["id"].get<qint64>();
        if (hidden)
            QVERIFY(fx.fake->update("C_Order", orderId, Json{{"IsActive", false}}));
        if (when == QLatin1String("after")) {
            pastTheWorkingTime();
        } else if (when == QLatin1String("a day later")) {
            restart();
            Clock::advance(24h);
        }
        if (lookUpFails)
            fx.fake->server().route("GET", "/api/v1/models/C_Order", [](const FakeRequest &) {
                return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("caído"));
            });

        Navigator nav;
        HeldTicketPage *page = heldTicketsWithOneCard(nav);
        QVERIFY(page);
        HeldTicketCardList *cards = page->cardList();
        QVERIFY(cards->hasSentMark(0));
        const QString id = cards->tickets().first().id();
        QTest::mouseClick(cards, Qt::LeftButton, {}, cards->partRect(0, HeldTicketCardList::DeletePart).center());

        if (outcome == QLatin1String("deleted") || outcome == QLatin1String("kept after No")) {
            const QPointer<QuestionCard> question = nextQuestion(page);
            QVERIFY(question);
            bool saysWhy = false;
            for (const QLabel *label : question->findChildren<QLabel *>())
                saysWhy = saysWhy || label->text() == tx(QStringLiteral("heldTicketBookedNotFoundMessage"));
            QVERIFY(saysWhy);
            const bool yes = outcome == QLatin1String("deleted");
            QTest::mouseClick(yes ? question->yesButton() : question->noButton(), Qt::LeftButton);
            if (yes) {
                QVERIFY(waitUntil([page] {
                    return page->loadState() == HeldTicketPage::LoadState::Loaded && page->cardList()->count() == 0;
                }));
                QVERIFY(storedHeldTickets().isEmpty());
            } else {
                QVERIFY(waitUntil([&question] { return !question || !question->isVisible(); }));
                // What the look-up found is on disk with the ticket.
                Preferences::instance().reload();
                QCOMPARE(storedHeldTickets().size(), 1);
                QVERIFY(storedHeldTickets().first().bookedOrderNotFound());
            }
        } else if (outcome == QLatin1String("taken")) {
            const QString taken = tx(QStringLiteral("heldTicketBookedTaken"),
                                     {{QStringLiteral("number"), json::text(order, "DocumentNo")}});
            QVERIFY(waitUntil([&] { return hasToast(page, taken); }));
            QVERIFY(openQuestions(page->window()).isEmpty());
            QVERIFY(waitUntil(
                [page] { return page->loadState() == HeldTicketPage::LoadState::Loaded && page->cardList()->count() == 0; }));
            QVERIFY(storedHeldTickets().isEmpty());
            QVERIFY(bookedorders::contains(orderId));
        } else {
            QVERIFY(waitUntil([&] { return hasToast(page, tx(outcome)); }));
            QVERIFY(openQuestions(page->window()).isEmpty());
            QCOMPARE(page->cardList()->count(), 1);
            QVERIFY(!storedHeldTickets().first().bookedOrderNotFound());
            QVERIFY(!async::waitFor(HeldTicketStore::instance().deleteTicket(id)));
            QCOMPARE(storedHeldTickets().size(), 1);
        }
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
    }

    // A lost answer, then the sale held from the same screen: the new sale
    // says that a sale waits, whichever way it was held. A return's says a
    // return waits. The notice names what waits, whatever the kind of the
    // screen showing it: a screen of the other kind says the same, and once
    // a sale and a return wait, it names both.
    void theNewSaleSaysTheHeldOneWaits_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("lost"); // "sale", "return", or a sale then a return: "both"
        QTest::newRow("Poner en espera") << QStringLiteral("button") << QStringLiteral("sale");
        QTest::newRow("held before the drawer leaves") << QStringLiteral("drawer") << QStringLiteral("sale");
        QTest::newRow("a return, then a sale's screen") << QStringLiteral("button") << QStringLiteral("return");
        QTest::newRow("a sale, then a return on a return's screen") << QStringLiteral("button") << QStringLiteral("both");
    }
    void theNewSaleSaysTheHeldOneWaits()
    {
        QFETCH(QString, hold);
        QFETCH(QString, lost);
        knowTheServersConvention();
        OrderNewPageArgs returnArgs;
        returnArgs.isRefund = true;
        returnArgs.doctypeID = fx.docTypeId("Devolución POS");
        returnArgs.orderName = QStringLiteral("Devolución POS");
        const bool returnFirst = lost == QLatin1String("return");
        const auto loseAndHold = [this, &hold](ScreenOnNavigator &on, OrderNewPage *page) {
            OrderNewPageState &s = page->state();
            sellCoffeeAndLoseTheAnswer(on, page, OrderAnswer::DropWithoutCommit);
            if (QTest::currentTestFailed())
                return;
            // Its own sale is the one on screen, under its lock notice: the
            // notice tells of the others only.
            QCOMPARE(page->waitingNotice()->isVisible(), HeldTicketStore::instance().waitingTicketIds().size() > 1);
            if (hold == QLatin1String("button"))
                QTest::mouseClick(page->summaryCard()->holdButton(), Qt::LeftButton);
            else
                async::waitFor(HeldTicketStore::instance().activeOrderSaver()());
            QVERIFY(waitUntil([&] { return s.invoiceLines().isEmpty() && !s.isCartLocked(); }));
            QVERIFY(waitUntil([page] { return page->waitingNotice()->isVisible(); }));
        };
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(returnFirst ? returnArgs : OrderNewPageArgs{});
        QVERIFY(page);
        loseAndHold(screen, page);
        if (QTest::currentTestFailed())
            return;
        const QString waits = tx(returnFirst ? QStringLiteral("returnWaitingSent") : QStringLiteral("saleWaitingSent"));
        QCOMPARE(page->waitingNotice()->text()->text(), waits);
        QCOMPARE(posts, 1);
        if (lost == QLatin1String("sale"))
            return;

        ScreenOnNavigator other;
        OrderNewPage *next = other.open(returnFirst ? OrderNewPageArgs{} : returnArgs);
        QVERIFY(next);
        QVERIFY(waitUntil([next] { return next->waitingNotice()->isVisible(); }));
        QCOMPARE(next->waitingNotice()->text()->text(), waits);
        if (lost == QLatin1String("return"))
            return;
        Clock::advance(1s); // a ticket of its own: ids are stamped with the (test's) time
        loseAndHold(other, next);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(posts, 2);
        const auto spanishAgain = qScopeGuard([] { Localization::instance().setLanguage("es"); });
        for (const char *language : {"es", "en"}) {
            Localization::instance().setLanguage(language);
            next->waitingNotice()->refresh();
            const QString both = tx(QStringLiteral("salesAndReturnsWaitingSent"),
                                    {{QStringLiteral("sales"), tx(QStringLiteral("waitingSaleCountOne"))},
                                     {QStringLiteral("returns"), tx(QStringLiteral("waitingReturnCountOne"))}});
            QCOMPARE(next->waitingNotice()->text()->text(), both);
            QVERIFY2(both.startsWith(language == QByteArray("es") ? "1 venta y 1 devolución" : "1 sale and 1 return"),
                     qPrintable(both));
        }
    }

    // A sale waiting for its answer shows no number in the header: the one
    // read is the next, not its own. Resumed after a restart it shows none
    // either; once its order is taken, that order's number.
    void aWaitingSaleShowsNoNumberUntilItsOrderIsTaken()
    {
        knowTheServersConvention();
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        args.orderName = QStringLiteral("Orden POS");
        const QString bare = QStringLiteral("Orden POS: ");
        QString own;
        {
            ScreenOnNavigator screen;
            OrderNewPage *page = screen.open(args);
            QVERIFY(page);
            OrderNewPageState &s = page->state();
            QVERIFY(waitUntil([&] { return s.expectedDocumentNo().has_value(); }));
            own = *s.expectedDocumentNo();
            QCOMPARE(page->saleTitleText(), bare + own);
            sellCoffeeAndLoseTheAnswer(screen, page, OrderAnswer::CommitThenDrop);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(orders(), size_t(1));
            QCOMPARE(json::text(fx.fake->records("C_Order").back(), "DocumentNo"), own);
            QCOMPARE(page->saleTitleText(), bare);
        }
        restart();

        const QList<HeldTicket> held = storedHeldTickets();
        QCOMPARE(held.size(), 1);
        args.heldTicket = held.first().toJson();
        ScreenOnNavigator screen;
        OrderNewPage *page = screen.open(args);
        QVERIFY(page);
        OrderNewPageState &s = page->state();
        QVERIFY(waitUntil([&] { return s.isCartLocked() && s.expectedDocumentNo().has_value(); }));
        const QString next = *s.expectedDocumentNo();
        QVERIFY(next != own);
        QCOMPARE(page->saleTitleText(), bare);

        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *print = nextQuestion(screen.window.get());
        QVERIFY(print);
        QCOMPARE(page->saleTitleText(), bare + own);
        QTest::mouseClick(print->noButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !s.isCartLocked() && s.invoiceLines().isEmpty(); }));
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
        // The next sale: the next number.
        QVERIFY(waitUntil([&] { return page->saleTitleText() == bare + next; }));
    }

    // While a sale is on its way, no sale screen of its type shows a number
    // (the server's next is the one that sale is booked with), nor reads
    // one: not another screen, opened before the send (it hides the number
    // it showed) or meanwhile; not the sending screen once it has moved on
    // to a new sale (held); not a screen of a later run while the sale waits
    // with its held ticket. Once that sale is answered, or its answer was
    // lost and the server's working time has passed, or a press finds its
    // order sooner, each reads and shows the next; never the number the late
    // sale takes. A sale of another client takes none of its numbers.
    void aSaleOnItsWayLeavesOtherScreensWithoutItsNumber_data()
    {
        // Where the title is watched: "another screen"; the sending screen's
        // new sale after "held"; a new screen after a "restart" within the
        // working time; a screen of "another client", or of another client
        // after a restart.
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("openedBefore");
        // "answer" (held back, then released), or a 504 committed late and
        // then the "working time" passing, or its order found by a press on
        // the screen that shows it ("look-up").
        QTest::addColumn<QString>("settles");
        const QString another = QStringLiteral("another screen");
        const QString answer = QStringLiteral("answer");
        const QString working = QStringLiteral("working time");
        const QString lookUp = QStringLiteral("look-up");
        QTest::newRow("answer held, opened meanwhile") << another << false << answer;
        QTest::newRow("answer held, opened before") << another << true << answer;
        QTest::newRow("504 with a late commit, opened meanwhile") << another << false << working;
        QTest::newRow("504 with a late commit, opened before") << another << true << working;
        QTest::newRow("504 with a late commit, its order found") << another << false << lookUp;
        QTest::newRow("504, held on its screen, working time") << QStringLiteral("held") << false << working;
        QTest::newRow("504, held on its screen, resumed and found") << QStringLiteral("held") << false << lookUp;
        QTest::newRow("504, restart, working time") << QStringLiteral("restart") << false << working;
        QTest::newRow("504, restart, resumed and found") << QStringLiteral("restart") << false << lookUp;
        QTest::newRow("504, another client") << QStringLiteral("another client") << false << working;
        QTest::newRow("504, restart, another client")
            << QStringLiteral("another client after a restart") << false << working;
    }
    void aSaleOnItsWayLeavesOtherScreensWithoutItsNumber()
    {
        QFETCH(QString, road);
        QFETCH(bool, openedBefore);
        QFETCH(QString, settles);
        const bool lost = settles != QLatin1String("answer");
        const bool restarts = road.contains(QLatin1String("restart"));
        knowTheServersConvention();
        // The working time at its real length: shrunk, it could pass before
        // the other screen is looked at.
        Clock::setTimeScale(1.0);
        OrderNewPageArgs args;
        args.doctypeID = fx.docTypeId("Orden POS");
        args.orderName = QStringLiteral("Orden POS");
        const QString bare = QStringLiteral("Orden POS: ");
        // Every title the watched screen shows, from the moment it is watched
        // (kept past the screens, which may still say something as they go).
        QStringList titles;
        OrderNewPage *watched = nullptr;
        ScreenOnNavigator first;
        QPointer<OrderNewPage> page = first.open(args);
        QVERIFY(page);
        OrderNewPageState &s = page->state();
        QVERIFY(waitUntil([&] { return s.expectedDocumentNo().has_value(); }));
        const QString taken = *s.expectedDocumentNo();

        ScreenOnNavigator second;
        OrderNewPage *other = nullptr;
        const auto openOther = [&] {
            other = second.open(args);
            QVERIFY(other);
        };
        if (openedBefore) {
            openOther();
            QVERIFY(waitUntil([&] { return other->saleTitleText() == bare + taken; }));
        }
        if (lost) {
            sellCoffeeAndLoseTheAnswer(first, page, OrderAnswer::GatewayWithoutCommit);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(heldBack);
        } else {
            fx.fake->server().holdRequests("POST", QStringLiteral("/api/v1/windows/sales-order"));
            s._addCartLine(productLine(fx.anyProduct(), "Café", 15.5, 1, exemptTax()));
            s.onPaymentTyped(cashId(), QStringLiteral("15.50"));
            QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
            QuestionCard *confirm = nextQuestion(first.window.get());
            QVERIFY(confirm);
            QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
            QVERIFY(waitUntil([this] { return fx.fake->server().heldRequestCount() == 1; }));
        }
        if (openedBefore)
            QCOMPARE(other->saleTitleText(), bare);

        const auto watch = [&](OrderNewPage *screen) {
            watched = screen;
            titles = QStringList{screen->saleTitleText()};
            connect(&screen->state(), &OrderNewPageState::changed, screen, [&titles, screen] {
                if (titles.last() != screen->saleTitleText())
                    titles << screen->saleTitleText();
            });
        };
        if (road == QLatin1String("held")) {
            watch(page);
            QTest::mouseClick(page->summaryCard()->holdButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return s.invoiceLines().isEmpty() && !s.isCartLocked(); }));
        } else {
            if (restarts) {
                // The window closed; the program started again.
                first.window.reset();
                restart();
            }
            if (road.startsWith(QLatin1String("another client")))
                Token::clientId = DemoShop::kOtherClientId;
            if (!openedBefore)
                openOther();
            if (QTest::currentTestFailed())
                return;
            watch(other);
        }
        if (road.startsWith(QLatin1String("another client"))) {
            // Its sequence is another's: the number is read and shown at once.
            QVERIFY2(waitUntil([&] { return other->saleTitleText() == bare + taken; }),
                     qPrintable(other->saleTitleText()));
            QCOMPARE(posts, 1);
            return;
        }
        QCOMPARE(watched->saleTitleText(), bare);
        QVERIFY(!watched->state().expectedDocumentNo());

        if (lost) {
            // The server books the request after its gateway gave up.
            Clock::advance(10s);
            QCOMPARE(fakeorders::createOrder(*fx.fake, *heldBack).status, 201);
            QCOMPARE(watched->saleTitleText(), bare);
            if (settles == QLatin1String("working time")) {
                // A later run counts it on the server's clock, which the
                // Date header gives to the second: a little longer.
                Clock::advance(api::serverWorkingTime() + 3s);
            } else {
                // A press on the screen that shows the sale, within the
                // working time: the look-up takes its order.
                ScreenOnNavigator resumed;
                OrderNewPage *finder = road == QLatin1String("another screen") ? page.data() : nullptr;
                QWidget *finderWindow = first.window.get();
                if (!finder) {
                    const QList<HeldTicket> held = storedHeldTickets();
                    QCOMPARE(held.size(), 1);
                    OrderNewPageArgs resume = args;
                    resume.heldTicket = held.first().toJson();
                    finder = resumed.open(resume);
                    QVERIFY(finder);
                    finderWindow = resumed.window.get();
                }
                QVERIFY(waitUntil([finder] { return finder->state().isCartLocked(); }));
                QTest::mouseClick(finder->summaryCard()->processButton(), Qt::LeftButton);
                QuestionCard *print = nextQuestion(finderWindow);
                QVERIFY(print);
                QTest::mouseClick(print->noButton(), Qt::LeftButton);
                QVERIFY(waitUntil([finder] { return !finder->state().isCartLocked(); }));
            }
        } else {
            QVERIFY(fx.fake->server().releaseOldestRequest());
            QuestionCard *print = nextQuestion(first.window.get());
            QVERIFY(print);
            QTest::mouseClick(print->noButton(), Qt::LeftButton);
        }
        QCOMPARE(orders(), size_t(1));
        const QString booked = json::text(fx.fake->records("C_Order").back(), "DocumentNo");
        QCOMPARE(booked, taken);
        const QString next = QString::number(booked.toLongLong() + 1);
        QVERIFY2(waitUntil([&] { return watched->saleTitleText() == bare + next; }),
                 qPrintable(watched->saleTitleText()));
        // Nothing in between: never the number the first sale was booked with.
        QCOMPARE(titles, (QStringList{bare, bare + next}));
        QCOMPARE(posts, 1);
    }

    // A return whose answer was lost after the server booked it: the press
    // takes it, without asking whether the source order has a return (it
    // has: this one).
    void possiblySentReturnIsTakenOnce()
    {
        knowTheServersConvention();
        openSale(fx.returnOfACompletedOrder());
        fillCoffee();
        answers = {OrderAnswer::CommitThenDrop};
        pressFirst();
        QCOMPARE(orders(), size_t(2));
        pressToComplete();
        QVERIFY(!hasToast(sale->window, QStringLiteral("ya tiene una devolución activa")));
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(2));
        QVERIFY(!sale->state->isCartLocked());
    }

    // Return R1 of an order waits after a 504 (the server kept nothing);
    // return R2 of the same order is booked meanwhile on another till (this
    // till refuses it while R1 waits). Resumed after the
    // working time, R1's press finds nothing like it and would send it
    // again, on its own or by the cashier's "send again": the active-return
    // check a new return gets runs first. The order has R2, so nothing goes
    // out, the cart stays locked, and the held ticket may go after its own
    // question. A check that cannot be made refuses as for a new return, and
    // the ticket keeps waiting.
    void aReturnIsSentAgainOnlyAfterItsOrderIsChecked_data()
    {
        QTest::addColumn<bool>("chooser");
        QTest::addColumn<bool>("checkFails");
        QTest::newRow("sent again on its own") << false << false;
        QTest::newRow("sent again from the chooser") << true << false;
        QTest::newRow("sent again on its own, the check failing") << false << true;
        QTest::newRow("sent again from the chooser, the check failing") << true << true;
    }
    void aReturnIsSentAgainOnlyAfterItsOrderIsChecked()
    {
        QFETCH(bool, chooser);
        QFETCH(bool, checkFails);
        knowTheServersConvention();
        const OrderNewPageArgs args = fx.returnOfACompletedOrder();
        const qint64 source = *args.sourceOrderId;
        openSale(args);
        fillCoffee();
        answers = {OrderAnswer::GatewayWithoutCommit};
        pressFirst();
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), size_t(1));
        QCOMPARE(storedHeldTickets().size(), 1);
        const HeldTicket r1 = storedHeldTickets().first();
        const Json r1Body = sale->state->possiblySent()->body;
        sale.reset();
        Clock::advance(2s);

        // R2, another return of the same order (two coffees), booked on
        // another till; R1 keeps waiting.
        Json r2Body = r1Body;
        for (Json &line : r2Body["order-line"])
            line["QtyOrdered"] = line["QtyEntered"] = 2;
        bookOnAnotherTill(r2Body);
        QCOMPARE(orders(), size_t(2));
        QCOMPARE(storedHeldTickets().size(), 1);
        if (chooser) {
            // Two orders like R1, made elsewhere for no order: the cashier is
            // asked which is R1, and answers that none is.
            Json alike = r1Body;
            alike.erase("Ref_Order_ID");
            bookOnAnotherTill(alike);
            bookOnAnotherTill(alike);
        }
        const size_t ordersBefore = orders();
        if (checkFails)
            fx.fake->server().route("GET", "/api/v1/models/C_Invoice", [](const FakeRequest &) {
                return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("caído"));
            });

        resumeHeld(r1);
        pastTheWorkingTime();
        bool *done = startProcess();
        if (chooser) {
            auto *card = nextDialog<SentOrderChoiceCard>(sale->window);
            QVERIFY(card);
            QVERIFY(card->sendAgainButton());
            QTest::mouseClick(card->sendAgainButton(), Qt::LeftButton);
        }
        QVERIFY(waitUntil([done] { return *done; }));
        delete done;
        QCOMPARE(posts, 1);
        QCOMPARE(orders(), ordersBefore);
        QVERIFY(sale->state->isCartLocked());
        const QString said
            = checkFails ? tx(QStringLiteral("returnValidationError")) : tx(QStringLiteral("returnAlreadyExists"));
        QVERIFY(hasToast(sale->window, said));
        QCOMPARE(sale->state->possiblySent()->otherReturnActive, !checkFails);
        if (!checkFails)
            QVERIFY2(sale->state->possiblySentNotice().contains(QStringLiteral("ya tiene otra devolución activa")),
                     qPrintable(sale->state->possiblySentNotice()));
        sale.reset();

        // What the press found is on disk with the ticket.
        Preferences::instance().reload();
        QCOMPARE(storedHeldTickets().size(), 1);
        QCOMPARE(storedHeldTickets().first().otherReturnActive(), !checkFails);
        Navigator nav;
        HeldTicketPage *page = heldTicketsWithOneCard(nav);
        QVERIFY(page);
        QTest::mouseClick(page->cardList(), Qt::LeftButton, {},
                          page->cardList()->partRect(0, HeldTicketCardList::DeletePart).center());
        if (checkFails) {
            // Said of a return.
            QVERIFY(waitUntil([page] { return hasToast(page, tx(QStringLiteral("heldReturnWaitsNoDelete"))); }));
            QVERIFY(openQuestions(page->window()).isEmpty());
            QCOMPARE(storedHeldTickets().size(), 1);
        } else {
            const QPointer<QuestionCard> question = nextQuestion(page);
            QVERIFY(question);
            bool saysWhy = false;
            for (const QLabel *label : question->findChildren<QLabel *>())
                saysWhy = saysWhy || label->text() == tx(QStringLiteral("heldTicketOtherReturnMessage"));
            QVERIFY(saysWhy);
            QTest::mouseClick(question->yesButton(), Qt::LeftButton);
            QVERIFY(waitUntil(
                [page] { return page->loadState() == HeldTicketPage::LoadState::Loaded && page->cardList()->count() == 0; }));
            QVERIFY(storedHeldTickets().isEmpty());
        }
        // The server holds one return of the order.
        int returns = 0;
        for (const Json &order : fx.fake->records("C_Order"))
            if (json::referenceId(order.value("Ref_Order_ID", Json())) == source)
                ++returns;
        QCOMPARE(returns, 1);
    }

    // Return R1 of an order: Process, and a gateway answers 504 while the
    // server is still at work on it (R1 waits). R2 of the same order, opened
    // as the history's return action opens it, is pressed meanwhile, also
    // while R1's request is still on its way (its ticket not listed yet):
    // nothing goes out, the cashier is told that another return waits, and
    // R2 keeps its lines. The server then commits R1, or never stores it:
    // R1 resumed after the working time is taken, or sent again (its own
    // ticket is no other return) and booked. R2 pressed again is refused by
    // the server's check. The server holds one return of the order. R2 may
    // be rung on the same workstation under another terminal id or by
    // another user of the same server and client, where R1's ticket is not
    // among the held tickets shown: within the server's working time (its
    // real length here) it waits all the same.
    void aSecondReturnIsNotSentWhileTheFirstMayLand_data()
    {
        QTest::addColumn<bool>("commits");
        QTest::addColumn<bool>("onItsWay");
        QTest::addColumn<QString>("r2RungAs"); // "": as R1; "terminal", "user": under another one
        QTest::newRow("R1 committed later") << true << false << QString();
        QTest::newRow("R1 never stored") << false << false << QString();
        QTest::newRow("R2 pressed while R1 is on its way, R1 committed later") << true << true << QString();
        QTest::newRow("R2 rung under another terminal id") << true << false << QStringLiteral("terminal");
        QTest::newRow("R2 rung by another user") << false << false << QStringLiteral("user");
        QTest::newRow("R2 rung by another user while R1 is on its way") << true << true << QStringLiteral("user");
    }
    void aSecondReturnIsNotSentWhileTheFirstMayLand()
    {
        QFETCH(bool, commits);
        QFETCH(bool, onItsWay);
        QFETCH(QString, r2RungAs);
        knowTheServersConvention();
        const OrderNewPageArgs args = fx.returnOfACompletedOrder();
        const qint64 source = *args.sourceOrderId;

        bool *r1Done = nullptr;
        ringFirstReturn(args, onItsWay, r1Done);
        if (QTest::currentTestFailed())
            return;
        if (onItsWay)
            QVERIFY(storedHeldTickets().isEmpty());
        std::unique_ptr<SaleScreen> r1Screen = std::move(sale);
        Clock::advance(2s);

        // R2, as the history's "Devolución" opens it.
        const std::optional<qint64> r1Terminal = POS::cPosID;
        const std::optional<qint64> r1User = UserData::id;
        if (r2RungAs == QLatin1String("terminal"))
            POS::cPosID = r1Terminal.value_or(0) + 1;
        else if (r2RungAs == QLatin1String("user"))
            UserData::id = r1User.value_or(0) + 1;
        openSale(refundOrderArgs(source));
        fillCoffee();
        const QList<CartLine> r2Lines = sale->state->invoiceLines();
        bool *r2Done = startProcess();
        answerQuestion(true);
        QVERIFY(waitUntil([r2Done] { return *r2Done; }));
        delete r2Done;
        QVERIFY(hasToast(sale->window, tx(QStringLiteral("saleOtherReturnWaiting"))));
        QCOMPARE(posts, 1);
        QCOMPARE(sale->state->invoiceLines(), r2Lines);
        QVERIFY(!sale->state->isCartLocked());
        QVERIFY(sale->state->isFormValid());
        if (!r2RungAs.isEmpty()) {
            // R1 is none of this namespace's held tickets; R2 left none either.
            QVERIFY(storedHeldTickets().isEmpty());
            POS::cPosID = r1Terminal;
            UserData::id = r1User;
        }
        if (onItsWay) {
            QVERIFY(fx.fake->server().releaseOldestAnswer());
            QVERIFY(waitUntil([r1Done] { return *r1Done; }));
        }
        delete r1Done;
        QVERIFY(r1Screen->state->isCartLocked());
        // R2 left nothing on disk: only R1 waits.
        QCOMPARE(storedHeldTickets().size(), 1);
        const HeldTicket r1 = storedHeldTickets().first();
        r1Screen.reset();
        std::unique_ptr<SaleScreen> r2Screen = std::move(sale);
        SaleCompletion *r2Completion = completion;

        Clock::advance(3s);
        QVERIFY(heldBack);
        if (commits)
            QCOMPARE(fakeorders::createOrder(*fx.fake, *heldBack).status, 201);
        resumeHeld(r1);
        pastTheWorkingTime();
        pressToComplete();
        QCOMPARE(posts, commits ? 1 : 2);
        QVERIFY(storedHeldTickets().isEmpty());
        QCOMPARE(returnsOf(source), 1);
        sale.reset();

        // R2 pressed again goes through the usual checks: the server's refuses it.
        sale = std::move(r2Screen);
        completion = r2Completion;
        bool *again = startProcess();
        answerQuestion(true);
        QVERIFY(waitUntil([again] { return *again; }));
        delete again;
        QVERIFY(hasToast(sale->window, tx(QStringLiteral("returnAlreadyExists"))));
        QCOMPARE(posts, commits ? 1 : 2);
        QCOMPARE(returnsOf(source), 1);
        QCOMPARE(sale->state->invoiceLines(), r2Lines);
    }

    // The back-office user works in the shop's cashier role (A); the choice
    // remembered for that user is another role (B) of the shop, or of
    // another client. A sale's answer is lost after the server booked it.
    // "Cambiar Rol" opens the choice screen, which preselects B, and it is
    // left by Back, or the window is closed over it: the session is still
    // A's (ids, names, organisations, its held list), the sale waits in A's
    // list, and the token renewed afterwards is A's. Pressed again (after
    // the next start, for the closed window) the sale is taken: one order,
    // no ticket left anywhere.
    void aChoiceOfRoleLeftChangesNothingOfTheSession_data()
    {
        QTest::addColumn<bool>("closeTheWindow");
        QTest::addColumn<qint64>("rememberedClient");
        QTest::addColumn<qint64>("rememberedRole");
        QTest::addColumn<qint64>("rememberedOrganization");
        for (const bool close : {false, true}) {
            const char *left = close ? "window closed" : "Back";
            QTest::addRow("%s, another role of the shop", left)
                << close << DemoShop::kClientId << DemoShop::kAdminRoleId << DemoShop::kOrgId;
            QTest::addRow("%s, a role of another client", left)
                << close << DemoShop::kOtherClientId << DemoShop::kOtherRoleId << DemoShop::kOtherOrgId;
        }
    }
    void aChoiceOfRoleLeftChangesNothingOfTheSession()
    {
        QFETCH(bool, closeTheWindow);
        QFETCH(qint64, rememberedClient);
        QFETCH(qint64, rememberedRole);
        QFETCH(qint64, rememberedOrganization);
        knowTheServersConvention();
        wireMenuDrawer();
        const QString user = QString::fromLatin1(DemoShop::kAdminName);
        LoginCredentials::usuarioController = user;
        LoginCredentials::claveController = QString::fromLatin1(DemoShop::kAdminPassword);
        Token::authorization = fx.fake->signIn(user, DemoShop::kClientId, DemoShop::kCashierRoleId, DemoShop::kOrgId);
        UserData::id = DemoShop::kAdminUserId;
        UserData::rolName = QStringLiteral("La Esquina Cajero");
        UserData::clientName = QStringLiteral("Minisúper La Esquina");
        UserData::organizations = {Json{{"id", DemoShop::kOrgId}, {"name", "Tienda Central"}}};
        POS::cPosID = DemoShop::kPosId;
        Preferences &prefs = Preferences::instance();
        prefs.setInt(QStringLiteral("clientId_") + user, rememberedClient);
        prefs.setInt(QStringLiteral("roleId_") + user, rememberedRole);
        prefs.setInt(QStringLiteral("organizationId_") + user, rememberedOrganization);
        prefs.setString(QStringLiteral("roleName_") + user, QStringLiteral("B"));
        // What the session is and where it keeps its held sales.
        const auto session = [] {
            const Json organizations(std::vector<Json>(UserData::organizations.begin(), UserData::organizations.end()));
            return QStringList{QString::number(Token::clientId.value_or(0)),
                               QString::number(Token::roleId.value_or(0)),
                               QString::number(Token::organizationId.value_or(0)),
                               UserData::rolName.value_or(QString()),
                               UserData::clientName.value_or(QString()),
                               QString::fromUtf8(json::dump(organizations)),
                               HeldTicketStore::_key()};
        };
        const QStringList sessionA = session();
        const QString owners = HeldTicketStore::_key();
        const auto heldLists = [] {
            QMap<QString, QStringList> lists;
            const QMap<QString, QStringList> raw = rawHeldLists();
            for (auto it = raw.begin(); it != raw.end(); ++it)
                if (!it.value().isEmpty())
                    lists.insert(it.key(), it.value());
            return lists;
        };

        ScreenOnNavigator screen;
        QPointer<OrderNewPage> page = screen.open();
        QVERIFY(page);
        QWidget *window = screen.window.get();
        holdOpenSaleOnClose(window);
        sellCoffeeAndLoseTheAnswer(screen, page, OrderAnswer::CommitThen504Html);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(orders(), size_t(1));
        const QString ticketId = page->state().activeHeldTicketId().value_or(QString());
        QVERIFY(!ticketId.isEmpty());
        const QMap<QString, QStringList> markedInA{{owners, {ticketId + QStringLiteral(": marked")}}};
        QCOMPARE(heldLists(), markedInA);

        // "Cambiar Rol": the choice screen preselects the remembered B.
        MenuDrawer *drawer = MenuDrawer::openOver(page);
        QVERIFY(waitUntil([drawer] { return drawer->isVisible(); }));
        QTest::mouseClick(drawer->entryButton(DrawerAction::changeRole), Qt::LeftButton);
        QVERIFY(waitUntil([&screen] { return qobject_cast<ConfigPage *>(screen.nav->current()) != nullptr; }));
        QPointer<ConfigPage> config = qobject_cast<ConfigPage *>(screen.nav->current());
        ConfigPageState *choice = config->state();
        QVERIFY(waitUntil([&] {
            return choice->chosenOrganization() == std::optional<qint64>(rememberedOrganization) && !choice->busy();
        }));
        QCOMPARE(choice->chosenRole(), std::optional<qint64>(rememberedRole));
        QCOMPARE(session(), sessionA);

        if (closeTheWindow) {
            window->close();
            QVERIFY(waitUntil([window] { return !window->isVisible(); }));
        } else {
            QTest::mouseClick(config->backButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return screen.nav->current() == page.data(); }));
        }
        QCOMPARE(session(), sessionA);
        QCOMPARE(heldLists(), markedInA);

        // Every token ends on the server: the next request renews the session.
        fx.fake->revokeTokens();
        const int signIns = fx.countTo("POST", "/api/v1/auth/tokens");
        if (closeTheWindow) {
            // The next start, in role A.
            screen.window.reset();
            restart();
            Preferences::instance().reload();
            const QList<HeldTicket> left = storedHeldTickets();
            QCOMPARE(left.size(), 1);
            resumeHeld(left.first());
            pressToComplete();
        } else {
            QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
            QuestionCard *print = nextQuestion(window);
            QVERIFY(print);
            QTest::mouseClick(print->noButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !page->state().isCartLocked() && page->state().invoiceLines().isEmpty(); }));
        }
        const QList<FakeRequest> tokens = fx.requestsTo("POST", "/api/v1/auth/tokens");
        QVERIFY(tokens.size() > signIns);
        for (qsizetype i = signIns; i < tokens.size(); ++i) {
            const Json parameters = tokens[i].json().value("parameters", Json::object());
            QCOMPARE(json::integer(parameters, "clientId"), std::optional<qint64>(DemoShop::kClientId));
            QCOMPARE(json::integer(parameters, "roleId"), std::optional<qint64>(DemoShop::kCashierRoleId));
            QCOMPARE(json::integer(parameters, "organizationId"), std::optional<qint64>(DemoShop::kOrgId));
        }
        QCOMPARE(session(), sessionA);
        QCOMPARE(orders(), size_t(1));
        QCOMPARE(heldLists(), (QMap<QString, QStringList>{}));
    }

    // Return R1 of an order, rung by the cashier, waits for its answer: its
    // request on its way, or answered by a gateway's 504 without the server
    // storing it. Another user signed in on the same workstation rings R2 of
    // the order; R1 is none of that user's held tickets, and only the
    // cashier can settle it. While R1's request is out, even past the
    // working time, and within the working time after its lost answer, R2 is
    // refused without asking the server. After it the server's active-return
    // check decides: R1 landing late is seen there and R2 is refused; with
    // R1 never stored R2 is booked, and R1 pressed later by the cashier finds
    // R2 in that check and sends nothing.
    void anotherOwnersReturnBlocksOnlyWhileItMayLand_data()
    {
        QTest::addColumn<bool>("r1Out");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("r1LandsLate");
        QTest::newRow("R1 on its way") << true << false << false;
        QTest::newRow("R1 on its way past the working time") << true << true << false;
        QTest::newRow("R1 without answer, within the working time") << false << false << false;
        QTest::newRow("R1 without answer, past the working time, never stored") << false << true << false;
        QTest::newRow("R1 without answer, past the working time, stored late") << false << true << true;
    }
    void anotherOwnersReturnBlocksOnlyWhileItMayLand()
    {
        QFETCH(bool, r1Out);
        QFETCH(bool, late); // R2 pressed past the working time after R1's last send
        QFETCH(bool, r1LandsLate);
        knowTheServersConvention();
        const OrderNewPageArgs args = fx.returnOfACompletedOrder();
        const qint64 source = *args.sourceOrderId;

        // R1, the cashier's.
        bool *r1Done = nullptr;
        ringFirstReturn(args, r1Out, r1Done);
        if (QTest::currentTestFailed())
            return;
        std::unique_ptr<SaleScreen> r1Screen = std::move(sale);
        if (late)
            pastTheWorkingTime();
        QVERIFY(heldBack);
        if (r1LandsLate)
            QCOMPARE(fakeorders::createOrder(*fx.fake, *heldBack).status, 201);

        // R2, by another user of the workstation.
        const QString cashierToken = Token::authorization.value_or(QString());
        Token::authorization = fx.fake->signIn(DemoShop::kAdminName);
        UserData::id = DemoShop::kAdminUserId;
        openSale(refundOrderArgs(source));
        fillCoffee();
        const bool r2Booked = late && !r1Out && !r1LandsLate;
        bool *r2Done = startProcess();
        answerQuestion(true);
        if (r2Booked)
            answerQuestion(false); // no ticket
        QVERIFY(waitUntil([r2Done] { return *r2Done; }));
        delete r2Done;
        QCOMPARE(posts, r2Booked ? 2 : 1);
        QCOMPARE(returnsOf(source), r1LandsLate || r2Booked ? 1 : 0);
        if (!r2Booked) {
            const QString said = r1LandsLate ? tx(QStringLiteral("returnAlreadyExists"))
                                             : tx(QStringLiteral("saleOtherReturnWaiting"));
            QVERIFY(hasToast(sale->window, said));
            QVERIFY(!sale->state->invoiceLines().isEmpty());
        }
        sale.reset();

        // The cashier again.
        Token::authorization = cashierToken;
        UserData::id = DemoShop::kCashierUserId;
        if (r1Out) {
            QVERIFY(fx.fake->server().releaseOldestAnswer());
            QVERIFY(waitUntil([r1Done] { return *r1Done; }));
        }
        delete r1Done;
        QVERIFY(r1Screen->state->isCartLocked());
        r1Screen.reset();
        if (!r2Booked)
            return;
        const QList<HeldTicket> held = storedHeldTickets();
        QCOMPARE(held.size(), 1);
        resumeHeld(held.first());
        pressQuietly();
        QVERIFY(hasToast(sale->window, tx(QStringLiteral("returnAlreadyExists"))));
        QCOMPARE(posts, 2);
        QCOMPARE(returnsOf(source), 1);
        QVERIFY(sale->state->possiblySent()->otherReturnActive);
    }

    // A sale screen keeps the held tickets' list of the session it was
    // opened in. The session changes under it (another role chosen, another
    // user signed in) while it still holds a rung sale, or a sale whose
    // answer was lost after the commit: its hold, and the look-up that takes
    // the booked order, write to that list alone; the new session's list,
    // count and waiting ids stay as they were.
    void aSaleScreenWritesToTheListItWasOpenedIn_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("meanwhile");
        // Another user's sign-in replaces the screens: only a hold can still
        // reach the sale screen then; a press is that user's own, elsewhere.
        QTest::newRow("hold, role change") << QStringLiteral("hold") << QStringLiteral("role change");
        QTest::newRow("hold, another user") << QStringLiteral("hold") << QStringLiteral("another user");
        QTest::newRow("look-up takes the order, role change")
            << QStringLiteral("look-up takes the order") << QStringLiteral("role change");
    }
    void aSaleScreenWritesToTheListItWasOpenedIn()
    {
        QFETCH(QString, road);
        QFETCH(QString, meanwhile);
        knowTheServersConvention();
        const QString owners = HeldTicketStore::_key();
        openSale();
        fillCoffee();
        if (road != QLatin1String("hold")) {
            answers = {OrderAnswer::CommitThen504Html};
            pressFirst();
            QVERIFY(sale->state->isCartLocked());
        }
        const QString ticketId = sale->state->activeHeldTicketId().value_or(QStringLiteral("none yet"));

        if (meanwhile == QLatin1String("role change")) {
            Token::roleId = DemoShop::kOtherRoleId;
        } else {
            Token::roleId = DemoShop::kAdminRoleId;
            UserData::id = DemoShop::kAdminUserId;
        }
        QVERIFY(HeldTicketStore::_key() != owners);
        async::waitFor(HeldTicketStore::instance().save(
            HeldTicket(QStringLiteral("theirs"), heldTimeNow(), heldTimeNow(), Json{{"isRefund", false}})));
        const int count = HeldTicketStore::instance().count();
        const QStringList waiting = HeldTicketStore::instance().waitingTicketIds();
        QMap<QString, QStringList> expected = rawHeldLists();

        if (road == QLatin1String("hold")) {
            QVERIFY(async::waitFor(sale->state->_putOnHold(false)));
            const QStringList held = rawHeldLists().value(owners);
            QCOMPARE(held.size(), 1);
            QVERIFY(held.first().endsWith(QStringLiteral(": held")));
            expected[owners] = held;
        } else {
            pressToComplete();
            QCOMPARE(posts, 1);
            QCOMPARE(orders(), size_t(1));
            QVERIFY(sale->state->invoiceLines().isEmpty());
            QCOMPARE(expected.value(owners), QStringList{ticketId + QStringLiteral(": marked")});
            expected.remove(owners);
        }
        QMap<QString, QStringList> lists = rawHeldLists();
        if (lists.value(owners).isEmpty())
            lists.remove(owners);
        QCOMPARE(lists, expected);
        QCOMPARE(HeldTicketStore::instance().count(), count);
        QCOMPARE(HeldTicketStore::instance().waitingTicketIds(), waiting);
    }

    // The cashier's sale, new or resumed from a held ticket, pressed; the
    // server books it at once and its answer is held back. Meanwhile the
    // session ends as the menu ends it (a log-out, a change of role, or a
    // log-out and another user's sign-in: the screens go, so the sale's is
    // left), and then the answer comes: booked, a gateway's page after the
    // commit, or the server's own refusal. Its writes go to the cashier's
    // list, where its ticket was saved before the send, and to no other:
    // it ends with no ticket, the ticket marked as possibly sent, or the
    // sale kept as sent; the count and the waiting ids of the session signed
    // in meanwhile stay its own. After a restart the cashier signs in and
    // presses what is left past the working time: one order on the server.
    void aSaleAnsweredInAnotherSessionIsWrittenWhereItWasSaved_data()
    {
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<OrderAnswer>("answer");
        const QList<QPair<const char *, OrderAnswer>> answered{{"booked", OrderAnswer::Commit},
                                                               {"504 after the commit", OrderAnswer::CommitThen504Html},
                                                               {"refused", OrderAnswer::ServerError500}};
        for (const bool resumed : {false, true})
            for (const char *meanwhile : {"log-out", "role change", "another user"})
                for (const auto &[how, answer] : answered)
                    QTest::addRow("%s, %s, %s", resumed ? "resumed" : "new", meanwhile, how)
                        << resumed << QString::fromLatin1(meanwhile) << answer;
    }
    void aSaleAnsweredInAnotherSessionIsWrittenWhereItWasSaved()
    {
        QFETCH(bool, resumed);
        QFETCH(QString, meanwhile);
        QFETCH(OrderAnswer, answer);
        knowTheServersConvention();
        const QString owners = HeldTicketStore::_key();
        const QString cashierToken = Token::authorization.value_or(QString());
        const qint64 cash = cashId();
        OrderNewPageArgs args;
        if (resumed) {
            const Json line = productLine(fx.anyProduct(), "Café", 15.5, 1, exemptTax());
            const Json data{{"isRefund", false},
                            {"customerId", DemoShop::kCashCustomerId},
                            {"customerName", "Consumidor Final"},
                            {"invoiceLines", Json::array({line})},
                            {"payments", Json{{std::to_string(cash), "15.50"}}}};
            const HeldTime held = heldTimeNow();
            const HeldTicket ticket(QStringLiteral("held-coffee"), held, held, data);
            async::waitFor(HeldTicketStore::instance().save(ticket));
            args.heldTicket = ticket.toJson();
        }
        ScreenOnNavigator screen;
        QPointer<OrderNewPage> page = screen.open(args);
        QVERIFY(page);
        OrderNewPageState &s = page->state();
        if (!resumed) {
            s._addCartLine(productLine(fx.anyProduct(), "Café", 15.5, 1, exemptTax()));
            s.onPaymentTyped(cash, QStringLiteral("15.50"));
        }
        QVERIFY(waitUntil([&s] { return s.isFormValid(); }));
        answers = {answer};
        fx.fake->server().holdAnswers("POST", QStringLiteral("/api/v1/windows/sales-order"));
        QTest::mouseClick(page->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *confirm = nextQuestion(screen.window.get());
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
        const QString ticketId = s.activeHeldTicketId().value_or(QString());
        QVERIFY(!ticketId.isEmpty());

        // The session ends as the menu ends it; the screens go.
        SessionState::logOut();
        if (meanwhile == QLatin1String("role change")) {
            Token::authorization = cashierToken;
            UserData::id = DemoShop::kCashierUserId;
            SessionState::continueChoice(DemoShop::kClientId, DemoShop::kOtherRoleId, DemoShop::kOrgId);
        } else if (meanwhile == QLatin1String("another user")) {
            Token::authorization = fx.fake->signIn(DemoShop::kAdminName);
            Token::clientId = DemoShop::kClientId;
            Token::roleId = DemoShop::kAdminRoleId;
            Token::organizationId = DemoShop::kOrgId;
            UserData::id = DemoShop::kAdminUserId;
        }
        screen.nav->replaceAll(new QWidget);
        QVERIFY(HeldTicketStore::_key() != owners);
        if (meanwhile != QLatin1String("log-out"))
            async::waitFor(HeldTicketStore::instance().save(
                HeldTicket(QStringLiteral("theirs"), heldTimeNow(), heldTimeNow(), Json{{"isRefund", false}})));
        async::waitFor(HeldTicketStore::instance().refresh());
        const int count = HeldTicketStore::instance().count();
        const QStringList waiting = HeldTicketStore::instance().waitingTicketIds();
        QMap<QString, QStringList> expected = rawHeldLists();
        QCOMPARE(expected.value(owners), QStringList{ticketId + QStringLiteral(": on its way")});

        QVERIFY(fx.fake->server().releaseOldestAnswer());
        QVERIFY(waitUntil([&page] { return page.isNull(); }));
        if (answer == OrderAnswer::Commit)
            expected.remove(owners);
        else if (answer == OrderAnswer::CommitThen504Html)
            expected[owners] = QStringList{ticketId + QStringLiteral(": marked")};
        else
            expected[owners] = QStringList{ticketId + QStringLiteral(": held")};
        QMap<QString, QStringList> lists = rawHeldLists();
        if (lists.value(owners).isEmpty())
            lists.remove(owners);
        QCOMPARE(lists, expected);
        QCOMPARE(HeldTicketStore::instance().count(), count);
        QCOMPARE(HeldTicketStore::instance().waitingTicketIds(), waiting);
        QCOMPARE(orders(), size_t(answer == OrderAnswer::ServerError500 ? 0 : 1));

        // A restart; the cashier signs in and presses what was left past the
        // working time.
        restart();
        Preferences::instance().reload();
        signInAsDemoCashier(fx.fake->baseUrl(), cashierToken, fx.taxId("ITBMS 7%"), fx.docTypeId("Orden POS"),
                            fx.docTypeId("Devolución POS"));
        QCOMPARE(HeldTicketStore::_key(), owners);
        const QList<HeldTicket> left = storedHeldTickets();
        QCOMPARE(left.size(), answer == OrderAnswer::Commit ? 0 : 1);
        if (!left.isEmpty()) {
            resumeHeld(left.first());
            pastTheWorkingTime();
            if (answer == OrderAnswer::ServerError500) {
                // Sent through the whole flow; its answer is still held back.
                bool *done = startProcess();
                answerQuestion(true);
                QVERIFY(waitUntil([this] { return fx.fake->server().heldAnswerCount() == 1; }));
                QVERIFY(fx.fake->server().releaseOldestAnswer());
                answerQuestion(false); // no ticket
                QVERIFY(waitUntil([done] { return *done; }));
                delete done;
            } else {
                pressToComplete();
            }
        }
        QCOMPARE(orders(), size_t(1));
        QVERIFY(storedHeldTickets().isEmpty());
    }
};

QUENFOLD_TEST_MAIN(TestSaleSentOnce)
#include "tst_sale_sent_once.moc"
