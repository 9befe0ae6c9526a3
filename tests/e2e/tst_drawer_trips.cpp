// A day of trips through the drawer, in small, on the composed application
// against the demo shop: the screens that can never be shown again (those
// beneath the history, a list or the dashboard) are released, so the live
// screens stay as many however often the drawer is used; every sale the
// drawer left is held first, a sale still on its way finishes as for a
// closed screen, and what can still come back (the history beneath a sale
// opened from the drawer) comes back as it was.
#include "API/pos.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/textfield_theme.h"
#include "support/current_screen.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/fake_orders.h"
#include "support/keyboard_steps.h"
#include "support/recording_print_service.h"
#include "support/sign_in_steps.h"
#include "support/test_environment.h"
#include "views/Auth/login_page.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/history/order_list_state.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "views/Home/order/sale/sale_waiting_notice.h"
#include "views/Home/product/product_list_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

class TestDrawerTrips : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Not much faster than real time: the history store must open within its limit.
        Clock::setTimeScale(0.1);
        QVERIFY(steps::serveDemoShop(m_fake, 20, 5));
        wireApplicationScreens();
    }

    void init()
    {
        steps::startSignedOut();
        m_fake.server().clearRequests();
        m_fake.server().holdNothing();
    }

    // Sale screen, a line scanned, the drawer's "Mis órdenes", then its
    // "Orden POS": fifty times.
    void saleAndHistoryTripsLeaveAsManyScreens()
    {
        auto app = signIn("cajero", "Caja.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QList<QPointer<QWidget>> pages{nav->current()};
        int liveAfterSecond = -1;
        int depthAfterSecond = -1;
        OrderListPage *history = nullptr;
        const QString code = json::text(m_fake.records("M_Product")[2], "UPC");
        for (int trip = 1; trip <= 50; ++trip) {
            OrderNewPage *sale = readySale(nav);
            QVERIFY2(sale, qPrintable(QStringLiteral("trip %1").arg(trip)));
            addALine(sale, code);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(sale->state().invoiceLines().size(), 1);

            QVERIFY(pressEntry(sale, DrawerAction::myOrders));
            QTRY_VERIFY(currentScreen<OrderListPage>(nav));
            history = currentScreen<OrderListPage>(nav);
            pages << history;
            // The drawer held the sale before it left it.
            QTRY_COMPARE(HeldTicketStore::instance().count(), trip);
            QTRY_VERIFY_WITH_TIMEOUT(!history->shimmerShown(), 20000);
            if (trip == 50) {
                // The last history is left with a filter typed in: it is to come back as it was.
                QTest::keyClicks(history->localFilterField()->lineEdit(), QStringLiteral("zz"));
                QCOMPARE(history->state().localFilterText(), QStringLiteral("zz"));
            }

            QVERIFY(pressEntry(history, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")));
            QTRY_VERIFY(currentScreen<OrderNewPage>(nav) && currentScreen<OrderNewPage>(nav) != sale);
            pages << nav->current();
            if (trip == 2) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                liveAfterSecond = liveCount(pages);
                depthAfterSecond = nav->depth();
                QCOMPARE(depthAfterSecond, 2); // the history and the sale opened over it
            }
        }
        QTRY_COMPARE(liveCount(pages), liveAfterSecond);
        QCOMPARE(nav->depth(), depthAfterSecond);
        QCOMPARE(liveCount(pages), nav->depth());
        QCOMPARE(int(app->findChildren<OrderNewPage *>().size() + app->findChildren<OrderListPage *>().size()),
                 liveAfterSecond);
        // Every sale the drawer left is kept as a held ticket.
        QCOMPARE(HeldTicketStore::instance().count(), 50);
        QCOMPARE(int(async::waitFor(HeldTicketStore::instance().loadTickets()).size()), 50);

        // The sale's back action shows the history it was opened over, as it was.
        OrderNewPage *sale = readySale(nav);
        QVERIFY(sale);
        const int cards = history->cardList()->count();
        QTest::keyClick(sale, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(nav->current(), static_cast<QWidget *>(history));
        QCOMPARE(history->state().localFilterText(), QStringLiteral("zz"));
        QCOMPARE(history->localFilterField()->text(), QStringLiteral("zz"));
        QCOMPARE(history->cardList()->count(), cards);
        QCOMPARE(HeldTicketStore::instance().count(), 50);
    }

    // The back office: the dashboard, the drawer's products, then its
    // dashboard: fifty times.
    void dashboardAndProductsTripsLeaveAsManyScreens()
    {
        auto app = signIn("gerente", "Oficina.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        QList<QPointer<QWidget>> pages{nav->current()};
        int liveAfterSecond = -1;
        for (int trip = 1; trip <= 50; ++trip) {
            QWidget *dashboard = nav->current();
            QVERIFY(pressEntry(dashboard, DrawerAction::products));
            QTRY_VERIFY(currentScreen<ProductListPage>(nav));
            pages << nav->current();
            QVERIFY(pressEntry(nav->current(), DrawerAction::dashboard));
            QTRY_VERIFY(currentScreen<DashboardPage>(nav) && nav->current() != dashboard);
            pages << nav->current();
            if (trip == 2) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                liveAfterSecond = liveCount(pages);
                QCOMPARE(nav->depth(), 1); // the dashboard never closes onto what lay beneath it
            }
        }
        QTRY_COMPARE(liveCount(pages), liveAfterSecond);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(liveCount(pages), 1);
        // The list's back still leads to a dashboard.
        QVERIFY(pressEntry(nav->current(), DrawerAction::products));
        QTRY_VERIFY(currentScreen<ProductListPage>(nav));
        QTest::keyClick(nav->current(), Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        QCOMPARE(nav->depth(), 1);
    }

    // The drawer's roads through the held tickets and from one sale to a
    // new one, each repeated over five held tickets: the screens they leave
    // go (the held tickets and the other screens led by the drawer's menu
    // release what lies beneath them; a new sale takes the place of the sale
    // it was opened from), so the navigator's depth and the live widgets
    // after the last repeat are as after the second, and every sale the
    // drawer left is held.
    void drawerRoadsKeepNoScreenTheyLeave_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("repeats");
        QTest::newRow("sale and the held tickets") << "sale, held tickets, new sale" << 10;
        QTest::newRow("resumed and held again") << "held tickets, resume, hold" << 10;
        QTest::newRow("a new sale over a sale") << "new sale over a sale" << 10;
    }

    void drawerRoadsKeepNoScreenTheyLeave()
    {
        QFETCH(QString, road);
        QFETCH(int, repeats);
        auto app = signIn("cajero", "Caja.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        const QString code = json::text(m_fake.records("M_Product")[3], "UPC");
        // Five held tickets, each a sale held with its button.
        for (int i = 0; i < 5; ++i) {
            OrderNewPage *sale = readySale(nav);
            QVERIFY(sale);
            addALine(sale, code);
            if (QTest::currentTestFailed())
                return;
            QTest::mouseClick(sale->summaryCard()->holdButton(), Qt::LeftButton);
            QTRY_COMPARE(HeldTicketStore::instance().count(), i + 1);
            QTRY_VERIFY(sale->state().invoiceLines().isEmpty());
        }
        int depthAfterSecond = -1;
        int widgetsAfterSecond = -1;
        int screensAfterSecond = -1;
        const auto liveScreens = [&app] {
            return int(app->findChildren<OrderNewPage *>().size() + app->findChildren<HeldTicketPage *>().size());
        };
        for (int repeat = 1; repeat <= repeats; ++repeat) {
            const QString where = QStringLiteral("%1, repeat %2").arg(road).arg(repeat);
            OrderNewPage *sale = readySale(nav);
            QVERIFY2(sale, qPrintable(where));
            if (road == QLatin1String("held tickets, resume, hold")) {
                QVERIFY(pressEntry(sale, DrawerAction::heldTickets));
                QTRY_VERIFY(currentScreen<HeldTicketPage>(nav));
                auto *held = currentScreen<HeldTicketPage>(nav);
                QTRY_VERIFY(held->loadState() == HeldTicketPage::LoadState::Loaded && held->cardList()->count() == 5);
                HeldTicketCardList *cards = held->cardList();
                QTRY_VERIFY(cards->isVisible() && !cards->cardRect(0).isEmpty());
                const QString resumed = cards->tickets().first().id();
                QTest::mouseClick(cards, Qt::LeftButton, {},
                                  cards->partRect(0, HeldTicketCardList::ResumePart).center());
                QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
                OrderNewPage *again = readySale(nav);
                QVERIFY2(again, qPrintable(where));
                QTRY_VERIFY(!again->state().invoiceLines().isEmpty());
                QCOMPARE(again->state().activeHeldTicketId(), std::optional<QString>(resumed));
                QTest::mouseClick(again->summaryCard()->holdButton(), Qt::LeftButton);
                QTRY_VERIFY(again->state().invoiceLines().isEmpty());
                QCOMPARE(HeldTicketStore::instance().count(), 5);
            } else {
                addALine(sale, code);
                if (QTest::currentTestFailed())
                    return;
                if (road == QLatin1String("sale, held tickets, new sale")) {
                    QVERIFY(pressEntry(sale, DrawerAction::heldTickets));
                    QTRY_VERIFY(currentScreen<HeldTicketPage>(nav));
                    auto *held = currentScreen<HeldTicketPage>(nav);
                    QTRY_COMPARE(HeldTicketStore::instance().count(), 5 + repeat);
                    QTRY_COMPARE(held->cardList()->count(), 5 + repeat);
                    QVERIFY(pressEntry(held, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")));
                } else {
                    QVERIFY(pressEntry(sale, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")));
                }
                QTRY_VERIFY(currentScreen<OrderNewPage>(nav) && currentScreen<OrderNewPage>(nav) != sale);
                QTRY_COMPARE(HeldTicketStore::instance().count(), 5 + repeat);
            }
            QTRY_VERIFY(readySale(nav));
            if (repeat == 2) {
                QTRY_COMPARE(liveScreens(), nav->depth());
                depthAfterSecond = nav->depth();
                screensAfterSecond = liveScreens();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                widgetsAfterSecond = int(QApplication::allWidgets().size());
            }
        }
        QCOMPARE(nav->depth(), depthAfterSecond);
        QTRY_COMPARE(liveScreens(), screensAfterSecond);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A toast or a drawer still fading may be alive at one count and not the other.
        QTRY_VERIFY2(std::abs(int(QApplication::allWidgets().size()) - widgetsAfterSecond) <= 30,
                     qPrintable(QStringLiteral("%1 widgets after the second, %2 after the last")
                                    .arg(widgetsAfterSecond)
                                    .arg(QApplication::allWidgets().size())));
        const int held = road == QLatin1String("held tickets, resume, hold") ? 5 : 5 + repeats;
        QCOMPARE(int(async::waitFor(HeldTicketStore::instance().loadTickets()).size()), held);
    }

    // The sale's notice of a sale that waits for its answer opens the held
    // tickets, which release what lies beneath them: a sale with a line is
    // held first.
    void theWaitingNoticeHoldsTheSaleBeforeTheHeldTickets()
    {
        auto app = signIn("cajero", "Caja.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QPointer<OrderNewPage> sale = readySale(nav);
        QVERIFY(sale);
        const HeldTime now = heldTimeNow();
        async::waitFor(HeldTicketStore::instance().save(
            HeldTicket(QStringLiteral("sent"), now, now,
                       Json{{"orderName", "Orden POS"}, {kPossiblySentKey, Json{{"out", false}, {"run", "an earlier run"}}}})));
        QTRY_VERIFY(sale->waitingNotice()->isVisible());
        addALine(sale, json::text(m_fake.records("M_Product")[5], "UPC"));
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(sale->waitingNotice()->openButton(), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<HeldTicketPage>(nav));
        auto *held = currentScreen<HeldTicketPage>(nav);
        QTRY_COMPARE(HeldTicketStore::instance().count(), 2);
        QTRY_COMPARE(held->cardList()->count(), 2);
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(!sale);
        const QList<HeldTicket> stored = async::waitFor(HeldTicketStore::instance().loadTickets());
        int withTheLine = 0;
        for (const HeldTicket &ticket : stored)
            if (ticket.data().value("invoiceLines", Json::array()).size() == 1)
                ++withTheLine;
        QCOMPARE(withTheLine, 1);
    }

    // A sale pressed, its request on its way, and the drawer's history
    // opened meanwhile: the sale screen leaves the navigator at once and is
    // deleted once its request has said how it ended, over the history.
    // Booked, the order is on the history, its change shown and its ticket
    // offered (Yes prints it); without an answer, its held ticket is kept
    // and listed; refused by the server itself (a JSON 500), its held ticket
    // keeps the sale as it was sent, listed, and the toast says it waits
    // there.
    void aSaleOnItsWayFinishesAfterItsScreenIsReleased_data()
    {
        QTest::addColumn<QString>("answer"); // "booked", "none", "refused"
        QTest::addColumn<QString>("overpaid"); // cash given beyond the total
        QTest::newRow("booked") << QStringLiteral("booked") << QString();
        QTest::newRow("booked with change") << QStringLiteral("booked") << QStringLiteral("5.00");
        QTest::newRow("no answer") << QStringLiteral("none") << QString();
        QTest::newRow("refused") << QStringLiteral("refused") << QString();
    }

    void aSaleOnItsWayFinishesAfterItsScreenIsReleased()
    {
        QFETCH(QString, answer);
        QFETCH(QString, overpaid);
        const bool answered = answer == QLatin1String("booked");
        auto printing = std::make_unique<RecordingPrintService>();
        RecordingPrintService *printer = printing.get();
        PrintService::setInstance(std::move(printing));
        auto app = signIn("cajero", "Caja.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QPointer<OrderNewPage> sale = readySale(nav);
        QVERIFY(sale);
        FakeIdempiere *fake = &m_fake;
        m_fake.server().route("POST", "/api/v1/windows/sales-order", [fake, answer](const FakeRequest &r) {
            if (answer == QLatin1String("none"))
                return FakeResponse::dropConnection();
            if (answer == QLatin1String("refused"))
                return FakeResponse::error(500, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"));
            return fakeorders::createOrder(*fake, r);
        });
        m_fake.server().holdAnswers("POST", "/api/v1/windows/sales-order");
        const int ordersBefore = int(m_fake.records("C_Order").size());
        addALine(sale, json::text(m_fake.records("M_Product")[4], "UPC"));
        if (QTest::currentTestFailed())
            return;
        payInCashAndProcess(app.get(), sale, overpaid);
        const QList<CartLine> sentLines = sale->state().invoiceLines();
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.server().heldAnswerCount() == 1, 20000);
        QVERIFY(sale->state().isSubmitting());

        // A sale being sent is not held; the history goes over it.
        QVERIFY(pressEntry(sale, DrawerAction::myOrders));
        QTRY_VERIFY(currentScreen<OrderListPage>(nav));
        QCOMPARE(nav->depth(), 1);
        QTest::qWait(100);
        QVERIFY(sale); // alive until its request has finished
        QVERIFY(!sale->isVisible());
        QCOMPARE(HeldTicketStore::instance().count(), 0);

        QVERIFY(m_fake.server().releaseOldestAnswer());
        if (answered) {
            // Over the history: the change, when there is one, then the
            // ticket's question; Yes prints it.
            if (!overpaid.isEmpty()) {
                ChangeCard *change = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((change = openCard<ChangeCard>(app.get())) != nullptr, 20000);
                QVERIFY(currentScreen<OrderListPage>(nav));
                QVERIFY(change->isVisible());
                QVERIFY(sale);
                QTest::mouseClick(change->closeButton(), Qt::LeftButton);
            }
            QuestionCard *ticket = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((ticket = openCard<QuestionCard>(app.get())) != nullptr, 20000);
            QVERIFY(ticket->isVisible());
            QVERIFY(currentScreen<OrderListPage>(nav));
            const bool print = !overpaid.isEmpty();
            QTest::mouseClick(print ? ticket->yesButton() : ticket->noButton(), Qt::LeftButton);
            if (print) {
                QTRY_COMPARE(printer->jobs.size(), 1);
                QVERIFY(printer->jobs.first().pdf.startsWith("%PDF"));
            }
        }
        if (answer == QLatin1String("refused")) {
            // Said over the history.
            const QString said
                = tx(QStringLiteral("saleRefusedKeptHeld"),
                     {{QStringLiteral("message"), QStringLiteral("Error al guardar o actualizar la orden.")}});
            QTRY_VERIFY_WITH_TIMEOUT(toastShown(app.get(), said), 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!sale, 20000);
        QVERIFY(currentScreen<OrderListPage>(nav));
        if (answered) {
            QTRY_COMPARE(int(m_fake.records("C_Order").size()), ordersBefore + 1);
            const qint64 booked = json::integer(m_fake.records("C_Order").back(), "id").value_or(0);
            auto *history = currentScreen<OrderListPage>(nav);
            const auto listed = [history, booked] {
                for (const OrderRecord &o : history->state().orders())
                    if (json::integer(o, "id") == booked)
                        return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(listed(), 20000);
            QCOMPARE(HeldTicketStore::instance().count(), 0);
        } else if (answer == QLatin1String("none")) {
            QTRY_COMPARE(HeldTicketStore::instance().count(), 1);
            QCOMPARE(HeldTicketStore::instance().waitingTicketIds().size(), 1);
        } else {
            QTRY_COMPARE(HeldTicketStore::instance().count(), 1);
            QVERIFY(HeldTicketStore::instance().waitingTicketIds().isEmpty());
            const QList<HeldTicket> held = async::waitFor(HeldTicketStore::instance().loadTickets());
            QCOMPARE(held.size(), 1);
            QVERIFY(!held.first().isPossiblySent());
            QList<CartLine> keptLines;
            for (const Json &line : held.first().data().at("invoiceLines"))
                keptLines << line;
            QCOMPARE(keptLines, sentLines);
            QCOMPARE(int(m_fake.records("C_Order").size()), ordersBefore);
        }
        m_fake.server().route("POST", "/api/v1/windows/sales-order",
                              [fake](const FakeRequest &r) { return fakeorders::createOrder(*fake, r); });
    }

    // A sale opened from a sale's drawer takes its place: the first, its
    // line held, is gone, and the new one is the one the drawer holds
    // before a list goes over it.
    void aSaleOpenedFromASaleTakesItsPlace()
    {
        auto app = signIn("cajero", "Caja.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QPointer<OrderNewPage> first = readySale(nav);
        QVERIFY(first);
        addALine(first, json::text(m_fake.records("M_Product")[6], "UPC"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(pressEntry(first, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")));
        QTRY_VERIFY(!first);
        OrderNewPage *second = readySale(nav);
        QVERIFY(second);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(HeldTicketStore::instance().count(), 1);

        addALine(second, json::text(m_fake.records("M_Product")[7], "UPC"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(pressEntry(second, DrawerAction::products));
        QTRY_VERIFY(currentScreen<ProductListPage>(nav));
        QTRY_COMPARE(HeldTicketStore::instance().count(), 2);
        QCOMPARE(nav->depth(), 1);
    }

    // A sale opened from the drawer while another is on its way shows no
    // number: the server's next one is the one the sale on its way is then
    // booked with. Once that sale is answered, it reads and shows the next.
    void aSaleOpenedWhileAnotherIsOnItsWayTakesTheNumberAfterIt()
    {
        PrintService::setInstance(std::make_unique<RecordingPrintService>());
        auto app = signIn("cajero", "Caja.2024");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QPointer<OrderNewPage> first = readySale(nav);
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->state().expectedDocumentNo().has_value(), 20000);
        const QString firstShown = *first->state().expectedDocumentNo();
        FakeIdempiere *fake = &m_fake;
        m_fake.server().route("POST", "/api/v1/windows/sales-order",
                              [fake](const FakeRequest &r) { return fakeorders::createOrder(*fake, r); });
        // The server starts on the sale only when the test lets it.
        m_fake.server().holdRequests("POST", "/api/v1/windows/sales-order");
        addALine(first, json::text(m_fake.records("M_Product")[3], "UPC"));
        if (QTest::currentTestFailed())
            return;
        payInCashAndProcess(app.get(), first);
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.server().heldRequestCount() == 1, 20000);

        QVERIFY(pressEntry(first, DrawerAction::docTypeOrder, QStringLiteral("Orden POS")));
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav) && currentScreen<OrderNewPage>(nav) != first);
        QPointer<OrderNewPage> second = readySale(nav);
        QVERIFY(second);
        QVERIFY(first); // alive, hidden, until its request has finished
        const QString title = QStringLiteral("Orden POS: ");
        QStringList titles{second->saleTitle()->fullText()};
        connect(&second->state(), &OrderNewPageState::changed, second, [&titles, second] {
            const QString now = second->saleTitle()->fullText();
            if (titles.last() != now)
                titles << now;
        });
        QCOMPARE(titles.first(), title);
        QVERIFY(!second->state().expectedDocumentNo());

        QVERIFY(m_fake.server().releaseOldestRequest());
        // The ticket's question of the first sale, over the second: No.
        QuestionCard *ticket = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ticket = openCard<QuestionCard>(app.get())) != nullptr, 20000);
        QTest::mouseClick(ticket->noButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!first, 20000);
        const QString booked = json::text(m_fake.records("C_Order").back(), "DocumentNo");
        QCOMPARE(booked, firstShown);
        const QString next = QString::number(booked.toLongLong() + 1);
        QTRY_COMPARE_WITH_TIMEOUT(second->saleTitle()->fullText(), title + next, 20000);
        QCOMPARE(titles, (QStringList{title, title + next}));
        QCOMPARE(*second->state().expectedDocumentNo(), next);
        QCOMPARE(currentScreen<OrderNewPage>(nav), second.data());
    }

private:
    std::unique_ptr<MainApp> signIn(const QString &user, const QString &password)
    {
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", user == "cajero" ? QString::number(DemoShop::kPosId) : QString());
        MainAppOptions options;
        options.loginFactory = [] { return new LoginPage; };
        options.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
        auto app = std::make_unique<MainApp>(options);
        app->resize(1366, 768);
        app->show();
        app->activateWindow();
        (void)QTest::qWaitForWindowActive(app.get());
        if (!steps::signIn(app->navigator(), user, password))
            return nullptr;
        return app;
    }

    // The sale on top once its lists are read; nullptr otherwise.
    static OrderNewPage *readySale(Navigator *nav)
    {
        if (!QTest::qWaitFor([nav] { return currentScreen<OrderNewPage>(nav) != nullptr; }, 20000))
            return nullptr;
        OrderNewPage *sale = currentScreen<OrderNewPage>(nav);
        const OrderNewPageState &s = sale->state();
        if (!QTest::qWaitFor(
                [&] {
                    return s.customerId() && !s.isLoadingInitialProducts() && !s.isLoadingPaymentMethods()
                        && s.referenceLoadsDone() && sale->mainCard()->showsProductsSection();
                },
                60000))
            return nullptr;
        return sale;
    }

    // A bar code scanned into the sale's product field; a scan whose search
    // failed fails at once, with the toast it gave.
    static void addALine(OrderNewPage *sale, const QString &code)
    {
        QLineEdit *field = sale->mainCard()->productField()->lineEdit();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const int before = int(sale->state().invoiceLines().size());
        const QString searchFailed = tx(QStringLiteral("productSearchFailed")).arg(code);
        QWidget *window = sale->window();
        steps::scanCode(code, {.into = field});
        QTRY_VERIFY_WITH_TIMEOUT(int(sale->state().invoiceLines().size()) > before || toastShown(window, searchFailed),
                                 steps::kScannedLineWaitMs);
        QVERIFY2(!toastShown(window, searchFailed), qPrintable(QStringLiteral("the scan said: ") + searchFailed));
        QCOMPARE(int(sale->state().invoiceLines().size()), before + 1);
    }

    // The drawer opened over `screen` and the entry of `action` (of the
    // document type labelled `label`) pressed; false when it has none.
    static bool pressEntry(QWidget *screen, DrawerAction action, const QString &label = QString())
    {
        MenuDrawer *drawer = MenuDrawer::openOver(screen);
        if (!QTest::qWaitFor([drawer] { return drawer->isVisible(); }, 5000))
            return false;
        for (DrawerEntryButton *entry : drawer->entryButtons())
            if (entry->item().action == action && (label.isEmpty() || entry->item().label() == label)) {
                QTest::mouseClick(entry, Qt::LeftButton);
                return true;
            }
        return false;
    }

    // A toast over `window` shows `text`.
    static bool toastShown(QWidget *window, const QString &text)
    {
        if (ToastHost *host = ToastHost::forWindow(window))
            for (ToastWidget *toast : host->toasts())
                if (toast->message() == text)
                    return true;
        return false;
    }

    static int liveCount(const QList<QPointer<QWidget>> &pages)
    {
        return int(std::count_if(pages.begin(), pages.end(), [](const QPointer<QWidget> &p) { return !p.isNull(); }));
    }

    // The newest open dialog over `window` holding a `Card`; nullptr when none.
    template<typename Card>
    static Card *openCard(QWidget *window)
    {
        const QList<ModalOverlay *> open = ModalOverlay::openOn(window);
        return open.isEmpty() ? nullptr : qobject_cast<Card *>(open.last()->content());
    }

    // The sale's total (and `overpaid` beyond it) typed into its cash row,
    // Process pressed and confirmed.
    static void payInCashAndProcess(QWidget *app, OrderNewPage *sale, const QString &overpaid = QString())
    {
        OrderNewPageState &s = sale->state();
        qint64 cash = 0;
        for (const Json &m : s.paymentMethods())
            if (json::text(m, "name") == QLatin1String("Efectivo"))
                cash = json::integer(m, "id").value_or(0);
        QVERIFY(cash > 0);
        QLineEdit *field = sale->paymentsCard()->row(cash)->field->lineEdit();
        QTest::mouseClick(field, Qt::LeftButton);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        double given = s.total();
        if (!overpaid.isEmpty())
            given += overpaid.toDouble();
        QTest::keyClicks(field, sale::moneyText(given));
        QTRY_VERIFY(s.isFormValid());
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *confirm = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QuestionCard *> open = openQuestions(app);
                confirm = open.isEmpty() ? nullptr : open.last();
                return confirm && confirm->isVisible();
            }(),
            20000);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
    }

    FakeIdempiere m_fake;
};

QUENFOLD_TEST_MAIN(TestDrawerTrips)
#include "tst_drawer_trips.moc"
