// A user's walk through the composed application against the demo shop:
// sign-in, the drawer, products (list, paging, detail), customers, the
// console and the log-out. Set QUENFOLD_WALKTHROUGH_SHOTS to a folder to get
// a picture of each step.
#include "API/token.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/server_clock.h"
#include "API/write_answer.h"
#include "support/fake_orders.h"
#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/format/money_text.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_services.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/logout_confirm_dialog.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "shared/session_change_hooks.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/custom_search_field.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "support/current_screen.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/sign_in_steps.h"
#include "support/keyboard_steps.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/login_page.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/question_dialog.h"
#include "views/Home/bpartner/bpartner_create_page.h"
#include "views/Home/bpartner/bpartner_detail_page.h"
#include "views/Home/bpartner/bpartner_form_view.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/graphic_pie_metric_card.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/report_widgets.h"
#include "views/Home/invoice/invoice_payment_dialog.h"
#include "views/Home/invoice/invoice_payment_page.h"
#include "views/Home/invoice/invoice_payment_state.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/sale/order_new_page.h"
#include "shared/widgets/app_bar.h"
#include "views/Home/order/held/held_ticket_cards.h"
#include "views/Home/order/held/held_ticket_page.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/sale/sale_completion_dialogs.h"
#include "views/Home/order/sale/sale_money.h"
#include "views/Home/order/sale/sale_payments_card.h"
#include "support/fake_yappy.h"
#include "views/Home/order/sale/line_editor_dialog.h"
#include "views/Home/order/sale/product_picker_grid.h"
#include "views/Home/order/sale/product_selection_popup.h"
#include "views/Home/order/sale/sale_line_list.h"
#include "views/Home/order/sale/sale_main_card.h"
#include "views/Home/order/sale/sale_summary_card.h"
#include "views/Home/order/sale/sale_waiting_notice.h"
#include "shared/widgets/custom_search_field.h"
#include "views/Home/product/product_category_dialog.h"
#include "views/Home/product/product_create_page.h"
#include "views/Home/product/product_detail_page.h"
#include "views/Home/product/product_screen_parts.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_sync_controller.h"
#include "shared/widgets/button_primary.h"
#include "views/Home/settings/debug_page.h"

#include <algorithm>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Writes down each toast as its host receives it.
class ToastLog : public QObject
{
    Q_OBJECT
public:
    explicit ToastLog(QWidget *host)
        : QObject(host)
    {
        host->installEventFilter(this);
    }
    QStringList messages;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            if (auto *toast = qobject_cast<ToastWidget *>(static_cast<QChildEvent *>(event)->child()))
                messages << toast->message();
        return false;
    }
};
} // namespace

class TestAppWalkthrough : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // At 0.01 the application's 30 s wait for the record store is 300 ms:
        // stretched by the slowdown, as the sanitizers need.
        Clock::setTimeScale(0.01 * double(testenv::stretched(std::chrono::milliseconds(1)).count()));
        QVERIFY(steps::serveDemoShop(m_fake, 130, 12));
        seedASaleOfNow();
        m_yappy = std::make_unique<FakeYappy>(m_fake.server());
        m_yappy->completeAfterPolls = 3;
        wireApplicationScreens(); // composed as the program composes it
        m_shots = qEnvironmentVariable("QUENFOLD_WALKTHROUGH_SHOTS");
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);
    }

    void init() { steps::startSignedOut(); }

    void walksThroughTheApplication_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<bool>("dark");
        QTest::newRow("cashier") << "cajero"
                                 << "Caja.2024"
                                 << "1000000" << false;
        QTest::newRow("back office, dark") << "gerente"
                                           << "Oficina.2024"
                                           << "" << true;
    }

    void walksThroughTheApplication()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, terminal);
        QFETCH(bool, dark);
        m_prefix = user;
        appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", terminal);

        MainAppOptions options;
        options.loginFactory = [] { return new LoginPage; };
        options.installOverlays = [] { installSyncOverlays(); };
        MainApp app(options);
        app.resize(1366, 768);
        app.show();
        startToastLog(&app);
        Navigator *nav = app.navigator();

        auto *login = currentScreen<LoginPage>(nav);
        QVERIFY(login);
        shot(&app, "01-login");
        steps::typeCredentials(login, user, password);

        QTRY_VERIFY(currentScreen<ConfigPage>(nav));
        auto *config = currentScreen<ConfigPage>(nav);
        if (user == "gerente")
            QVERIFY(steps::chooseDemoShopBackOffice(config));
        QTRY_VERIFY(config->state()->choiceComplete());
        QTRY_VERIFY(!config->state()->busy());
        shot(&app, "02-choice");
        QTest::mouseClick(config->continueButton(), Qt::LeftButton);

        if (user == "cajero")
            QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
        else
            QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        QTRY_VERIFY(app.findChildren<QWidget *>("loadingOverlay").isEmpty());
        QWidget *home = nav->current();
        QTest::qWait(50);
        shot(&app, "03-home");
        if (user == "cajero")
            sellAtTheCounter(&app, currentScreen<OrderNewPage>(nav));
        if (user == "gerente") {
            // The back office starts on the dashboard with both charts.
            auto *dashboard = currentScreen<DashboardPage>(nav);
            QTRY_VERIFY(!dashboard->isLoading());
            QVERIFY(dashboard->barCard() && dashboard->pieCard());
            QTRY_VERIFY(!dashboard->barCard()->isLoading() && !dashboard->barCard()->data().isEmpty());
            QTRY_VERIFY(!dashboard->pieCard()->isLoading() && !dashboard->pieCard()->data().isEmpty());
            QCOMPARE(dashboard->barCard()->areaShown(), QStringLiteral("chart"));
            shot(&app, "03b-dashboard");
        }

        MenuDrawer *drawer = openDrawer(home);
        QVERIFY(drawer);
        shot(&app, "04-drawer");

        // Products: the first page of the demo catalogue, a second page, a detail.
        QVERIFY(drawer->entryButton(DrawerAction::products));
        QTest::mouseClick(drawer->entryButton(DrawerAction::products), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<ProductListPage>(nav));
        if (user == "cajero") {
            // The open sale was held before the drawer left it, and said so.
            QTRY_COMPARE(HeldTicketStore::instance().count(), 2);
            QTRY_COMPARE(toastTexts(&app).count(tx("heldTicketSaved")) >= 1, true);
        }
        auto *products = currentScreen<ProductListPage>(nav);
        QTRY_VERIFY(!products->state().firstLoading() && !products->cards().isEmpty());
        QCOMPARE(products->state().rowCount(), qint64(130));
        QCOMPARE(products->state().pageCount(), 2);
        QTest::qWait(50);
        shot(&app, "05-products");
        QVERIFY(products->pagination()->nextButton()->isEnabled());
        QTest::mouseClick(products->pagination()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(products->state().pageIndex(), 1);
        QTRY_VERIFY(!products->state().pageLoading());
        QCOMPARE(products->cards().size(), 30);
        shot(&app, "06-products-page2");

        ProductCard *card = products->cards().first();
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(currentScreen<ProductDetailPage>(nav));
        auto *detail = currentScreen<ProductDetailPage>(nav);
        QTRY_VERIFY(!detail->nameField()->text().isEmpty());
        QTest::qWait(100);
        shot(&app, "07-product-detail");
        QTest::mouseClick(detail->findChild<AppBar *>()->backButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->current(), products);
        // The list leads with the drawer's menu button; its back action
        // (Alt+Left) leads to the dashboard, which replaces it.
        QVERIFY(products->menuButton() && products->menuButton()->isVisible());
        QTest::keyClick(products, Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        home = nav->current();

        // Customers.
        drawer = openDrawer(home);
        QVERIFY(drawer);
        QTest::mouseClick(drawer->entryButton(DrawerAction::customers), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<BPartnerListPage>(nav));
        auto *customers = currentScreen<BPartnerListPage>(nav);
        QTRY_VERIFY(!customers->state().firstLoad() && !customers->state().records().empty());
        QVERIFY(customers->menuButton() && customers->menuButton()->isVisible());
        QTest::qWait(50);
        shot(&app, "08-customers");
        QTest::keyClick(customers, Qt::Key_Escape);
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        home = nav->current();

        // The console.
        drawer = openDrawer(home);
        QVERIFY(drawer);
        QVERIFY(drawer->entryButton(DrawerAction::console));
        QTest::mouseClick(drawer->entryButton(DrawerAction::console), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<DebugPage>(nav));
        QTest::qWait(50);
        shot(&app, "09-console");
        // The console leads with the drawer's menu: what it was opened over is gone.
        QCOMPARE(nav->depth(), 1);
        home = dashboardFromDrawer(nav);
        QVERIFY(home);

        if (user == "cajero") {
            payTwoInvoices(&app, nav, home);
            if (QTest::currentTestFailed())
                return;
            home = nav->current();
            closeTheTill(&app, nav, home);
            if (QTest::currentTestFailed())
                return;
            home = nav->current();
            completeAHeldSale(&app, nav, home);
            if (QTest::currentTestFailed())
                return;
            home = nav->current();
        }

        // Log-out, confirmed.
        drawer = openDrawer(home);
        QVERIFY(drawer);
        QTest::mouseClick(drawer->entryButton(DrawerAction::logout), Qt::LeftButton);
        LogoutConfirmDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = app.findChild<LogoutConfirmDialog *>()) && confirm->isVisible());
        QCOMPARE(confirm->window(), static_cast<QWidget *>(&app)); // a card in the window
        shot(&app, "10-logout-confirm");
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        // Log-out replaces only the top screen; those beneath stay.
        QTRY_VERIFY(currentScreen<LoginPage>(nav));
        QVERIFY(!Token::authorization);
        shot(&app, "11-logged-out");
        appThemeNotifier().setValue(AppThemes::lightTheme());
    }

    // The cashier sells the same coffee twice to the cash customer on the
    // real screen; the server reads the second request, does not commit it
    // and drops the connection. The cart locks and says why; a press before
    // the working time has passed sends nothing; the press after it sends the
    // sale again: two orders, both on the history.
    void sellsTheSameSaleTwiceWhenAnAnswerIsLost()
    {
        m_prefix = "sent-once";
        auto app = signIn("cajero", "Caja.2024", "1000000");
        QVERIFY(app);
        // A working time longer than this test's own steps on a busy machine
        // (shrunk to about a second, it would pass before the early press);
        // the clock is moved past it rather than waited for.
        Preferences::instance().setInt(api::kServerWorkingSecondsKey, 6000);
        Navigator *nav = app->navigator();
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
        OrderNewPage *sale = currentScreen<OrderNewPage>(nav);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        QTRY_VERIFY_WITH_TIMEOUT(s.customerId() && !s.isLoadingInitialProducts() && !s.isLoadingPaymentMethods()
                                     && card->showsProductsSection(),
                                 90000);
        const QString code = json::text(m_fake.records("M_Product").front(), "UPC");
        const qint64 cash = cashMethodOf(s);
        QVERIFY(cash > 0);

        auto dropNext = std::make_shared<bool>(false);
        FakeIdempiere *fake = &m_fake;
        m_fake.server().route("POST", "/api/v1/windows/sales-order", [fake, dropNext](const FakeRequest &r) {
            if (*dropNext) {
                *dropNext = false;
                return FakeResponse::dropConnection();
            }
            return fakeorders::createOrder(*fake, r);
        });
        const int ordersBefore = int(m_fake.records("C_Order").size());
        sellOneInCash(app.get(), sale, code, cash);
        declineTheTicket(app.get());
        QTRY_VERIFY_WITH_TIMEOUT(s.invoiceLines().isEmpty() && !s.isSubmitting(), 20000);
        QCOMPARE(int(m_fake.records("C_Order").size()), ordersBefore + 1);

        *dropNext = true;
        sellOneInCash(app.get(), sale, code, cash);
        QTRY_VERIFY_WITH_TIMEOUT(s.isCartLocked() && !s.isSubmitting(), 30000);
        QCOMPARE(int(m_fake.records("C_Order").size()), ordersBefore + 1);
        QLabel *notice = sale->summaryCard()->sentNotice();
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("bloqueado")));
        shot(app.get(), "sent-once-locked");
        // A scan now changes nothing, and says why.
        steps::scanCode(code, {.into = card->productField()->lineEdit()});
        QTRY_VERIFY(toastTexts(app.get()).contains(tx("saleLockedWhileSent")));
        QCOMPARE(s.invoiceLines().size(), 1);

        // Before the working time: looked up, nothing sent.
        const int postsBefore = m_fake.server().countTo("POST", "/api/v1/windows/sales-order");
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.sentCheck() == OrderNewPageState::SentCheck::Waiting && !s.isSubmitting(), 30000);
        QCOMPARE(m_fake.server().countTo("POST", "/api/v1/windows/sales-order"), postsBefore);

        Clock::advance(api::serverWorkingTime() + std::chrono::milliseconds(100));
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        declineTheTicket(app.get());
        QTRY_VERIFY_WITH_TIMEOUT(s.invoiceLines().isEmpty() && !s.isCartLocked() && !s.isSubmitting(), 20000);
        QCOMPARE(m_fake.server().countTo("POST", "/api/v1/windows/sales-order"), postsBefore + 1);
        QCOMPARE(int(m_fake.records("C_Order").size()), ordersBefore + 2);

        // Both on the history.
        const qint64 first = json::integer(m_fake.records("C_Order")[size_t(ordersBefore)], "id").value_or(0);
        const qint64 second = json::integer(m_fake.records("C_Order").back(), "id").value_or(0);
        MenuDrawer *drawer = openDrawer(sale);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::myOrders));
        QTest::mouseClick(drawer->entryButton(DrawerAction::myOrders), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<OrderListPage>(nav));
        auto *history = currentScreen<OrderListPage>(nav);
        const auto listed = [history](qint64 id) {
            for (const OrderRecord &o : history->state().orders())
                if (json::integer(o, "id") == id)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(first) && listed(second), 20000);
        shot(app.get(), "sent-once-history");
    }

    // A sale whose answer is lost after the server booked it; the till quits
    // and starts again. The sale screen says a sale is waiting and leads to
    // the held tickets, where its card carries the mark; resumed, its press
    // takes the order the server booked: one order for the sale.
    void aLostSaleWaitsThroughARestart()
    {
        m_prefix = "lost-restart";
        auto app = signIn("cajero", "Caja.2024", "1000000");
        QVERIFY(app);
        const auto openSale = [&app]() -> OrderNewPage * {
            Navigator *nav = app->navigator();
            if (!QTest::qWaitFor([nav] { return currentScreen<OrderNewPage>(nav) != nullptr; }, 30000))
                return nullptr;
            OrderNewPage *sale = currentScreen<OrderNewPage>(nav);
            const OrderNewPageState &s = sale->state();
            if (!QTest::qWaitFor(
                    [&] {
                        return s.customerId() && !s.isLoadingInitialProducts() && !s.isLoadingPaymentMethods()
                            && sale->mainCard()->showsProductsSection();
                    },
                    90000))
                return nullptr;
            return sale;
        };
        OrderNewPage *sale = openSale();
        QVERIFY(sale);
        QVERIFY(!sale->waitingNotice()->isVisible());
        // A product the other walks do not sell: their orders of minutes ago
        // are no candidates (the preferences that name them as booked are
        // cleared between the walks).
        const QString code = json::text(m_fake.records("M_Product")[9], "UPC");
        QVERIFY(!code.isEmpty());
        const qint64 cash = cashMethodOf(sale->state());
        QVERIFY(cash > 0);
        int posts = 0;
        auto dropNext = std::make_shared<bool>(false);
        FakeIdempiere *fake = &m_fake;
        m_fake.server().route("POST", "/api/v1/windows/sales-order", [fake, dropNext, &posts](const FakeRequest &r) {
            ++posts;
            FakeResponse created = fakeorders::createOrder(*fake, r);
            if (*dropNext)
                created.fault = FakeResponse::Fault::DropConnection;
            *dropNext = false;
            return created;
        });
        // A first sale teaches the till how the server writes its times.
        const int ordersBefore = int(m_fake.records("C_Order").size());
        sellOneInCash(app.get(), sale, code, cash);
        declineTheTicket(app.get());
        QTRY_VERIFY_WITH_TIMEOUT(sale->state().invoiceLines().isEmpty() && !sale->state().isSubmitting(), 20000);

        *dropNext = true;
        sellOneInCash(app.get(), sale, code, cash);
        QTRY_VERIFY_WITH_TIMEOUT(sale->state().isCartLocked() && !sale->state().isSubmitting(), 30000);
        QTRY_VERIFY(toastTexts(app.get()).contains(tx("saleSentNoAnswer")));
        QVERIFY(!toastTexts(app.get()).contains(QStringLiteral("Error al guardar o actualizar la orden.")));
        QCOMPARE(int(m_fake.records("C_Order").size()), ordersBefore + 2);
        QCOMPARE(posts, 2);
        shot(app.get(), "lost-locked");

        // The till quits and starts again: only the preferences are left.
        app.reset();
        resetSessionState();
        ServerClock::forgetRunForTests();
        Clock::startNewRunForTests();
        Preferences::instance().reload();
        app = signIn("cajero", "Caja.2024", "1000000");
        QVERIFY(app);
        sale = openSale();
        QVERIFY(sale);
        QTRY_VERIFY(sale->waitingNotice()->isVisible());
        QCOMPARE(sale->waitingNotice()->text()->text(), tx("saleWaitingSent"));
        QVERIFY(!sale->state().isCartLocked());
        shot(app.get(), "lost-waiting");

        Navigator *nav = app->navigator();
        QTest::mouseClick(sale->waitingNotice()->openButton(), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<HeldTicketPage>(nav));
        auto *held = currentScreen<HeldTicketPage>(nav);
        HeldTicketCardList *cards = held->cardList();
        QTRY_VERIFY(cards->count() == 1 && !cards->cardRect(0).isEmpty());
        QVERIFY(cards->hasSentMark(0));
        QTRY_VERIFY(cards->visibleRegion().intersects(cards->partRect(0, HeldTicketCardList::BadgePart + 3)));
        shot(app.get(), "lost-held-card");
        // The sale the notice was opened from is gone: the one on top is the resumed one.
        QCOMPARE(nav->depth(), 1);
        QTest::mouseClick(cards, Qt::LeftButton, {}, cards->partRect(0, HeldTicketCardList::ResumePart).center());
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
        OrderNewPage *resumed = currentScreen<OrderNewPage>(nav);
        QTRY_VERIFY_WITH_TIMEOUT(resumed->state().isCartLocked(), 30000);
        QTRY_VERIFY(resumed->summaryCard()->sentNotice()->isVisible());
        QVERIFY(!resumed->waitingNotice()->isVisible()); // its own sale is the one on screen
        QTest::mouseClick(resumed->summaryCard()->processButton(), Qt::LeftButton);
        declineTheTicket(app.get());
        QTRY_VERIFY_WITH_TIMEOUT(!resumed->state().isCartLocked() && resumed->state().invoiceLines().isEmpty(), 30000);
        QCOMPARE(posts, 2);
        QCOMPARE(int(m_fake.records("C_Order").size()), ordersBefore + 2);
        QCOMPARE(HeldTicketStore::instance().count(), 0);
    }

    // The back office keeps its catalogue through the real screens and their
    // real confirmation cards, by mouse and by keyboard, and the server gets
    // every write.
    void maintainsTheCatalogueThroughTheRealDialogs()
    {
        m_prefix = "catalogue";
        auto app = signIn("gerente", "Oficina.2024", "");
        QVERIFY(app);
        Navigator *nav = app->navigator();
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));

        // The dashboard's menu button opens the drawer.
        QTest::mouseClick(nav->current()->findChild<MenuDrawerButton *>(), Qt::LeftButton);
        MenuDrawer *drawer = nullptr;
        QTRY_VERIFY((drawer = nav->current()->findChild<MenuDrawer *>()) != nullptr);
        QTest::mouseClick(drawer->entryButton(DrawerAction::products), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<ProductListPage>(nav));
        auto *products = currentScreen<ProductListPage>(nav);
        QTRY_VERIFY(!products->state().firstLoading() && !products->cards().isEmpty());
        QVERIFY(products->menuButton()->isVisible());

        // A category: speed dial, the name typed, Enter for Save, yes on the card.
        const qsizetype categoriesBefore
            = m_fake.server().requestsTo("POST", "/api/v1/models/M_Product_Category").size();
        QTest::mouseClick(products->dialButton(), Qt::LeftButton);
        QTRY_VERIFY(products->createCategoryButton()->isVisible());
        QTest::mouseClick(products->createCategoryButton(), Qt::LeftButton);
        CreateCategoryDialog *category = nullptr;
        QTRY_VERIFY((category = app->findChild<CreateCategoryDialog *>()) && category->isVisible());
        QTest::keyClicks(category->nameField()->lineEdit(), "Congelados");
        QTest::keyClick(category->nameField()->lineEdit(), Qt::Key_Return);
        QuestionCard *question = waitForQuestion(app.get());
        QVERIFY(question);
        shot(app.get(), "01-category-question");
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);
        QTRY_COMPARE(m_fake.server().requestsTo("POST", "/api/v1/models/M_Product_Category").size(),
                     categoriesBefore + 1);
        QCOMPARE(m_fake.server().requestsTo("POST", "/api/v1/models/M_Product_Category").last().json()["Name"],
                 Json("Congelados"));
        QTRY_VERIFY(!app->findChild<CreateCategoryDialog *>());

        // A product: the choices show what will be saved; yes by Enter.
        QTest::mouseClick(products->dialButton(), Qt::LeftButton);
        QTRY_VERIFY(products->createProductButton()->isVisible());
        QTest::mouseClick(products->createProductButton(), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<ProductNewPage>(nav));
        auto *newProduct = currentScreen<ProductNewPage>(nav);
        QTRY_VERIFY(newProduct->taxDropdown()->isVisible());
        QTest::keyClicks(newProduct->nameField()->editor(), "Helado de coco");
        steps::pickByKeyboard(newProduct->typeDropdown(), "Servicio");
        QCOMPARE(newProduct->typeDropdown()->shownText(), QStringLiteral("Servicio"));
        QLineEdit *categoryEdit = newProduct->categoryField()->lineEdit();
        categoryEdit->setFocus();
        QTest::keyClicks(categoryEdit, "Bebidas");
        QTRY_VERIFY(newProduct->categoryField()->suggestionCount() > 0);
        QTest::keyClick(categoryEdit, Qt::Key_Down);
        QTest::keyClick(categoryEdit, Qt::Key_Return);
        QCOMPARE(categoryEdit->text(), QStringLiteral("Bebidas"));
        steps::pickByKeyboard(newProduct->taxDropdown(), "ITBMS 7%");
        QCOMPARE(newProduct->taxDropdown()->shownText(), QStringLiteral("ITBMS 7%"));
        QTest::keyClicks(newProduct->priceField()->editor(), "2.75");
        QTRY_VERIFY(newProduct->saveButton()->isActive());
        shot(app.get(), "02-new-product");
        const qsizetype productsBefore = m_fake.server().requestsTo("POST", "/api/v1/models/M_Product").size();
        QTest::mouseClick(newProduct->saveButton(), Qt::LeftButton);
        question = waitForQuestion(app.get());
        QVERIFY(question);
        shot(app.get(), "03-product-question");
        QTest::keyClick(question->yesButton(), Qt::Key_Return);
        QTRY_COMPARE(m_fake.server().requestsTo("POST", "/api/v1/models/M_Product").size(), productsBefore + 1);
        const Json created = m_fake.server().requestsTo("POST", "/api/v1/models/M_Product").last().json();
        QCOMPARE(created["Name"], Json("Helado de coco"));
        QCOMPARE(created["ProductType"], Json("S"));
        QTRY_COMPARE(nav->current(), products);

        // A price edit through the detail screen.
        QTRY_VERIFY(!products->state().pageLoading() && !products->cards().isEmpty());
        QTest::mouseClick(products->cards().first(), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<ProductDetailPage>(nav));
        auto *detail = currentScreen<ProductDetailPage>(nav);
        QTRY_VERIFY(detail->taxDropdown()->isVisible() && detail->categoryDropdown()->isVisible());
        // A record that lacks a choice gets one, and the field shows it.
        if (detail->categoryDropdown()->shownText().isEmpty())
            steps::pickByKeyboard(detail->categoryDropdown(), "Bebidas");
        if (detail->taxDropdown()->shownText().isEmpty())
            steps::pickByKeyboard(detail->taxDropdown(), "ITBMS 7%");
        QVERIFY(!detail->categoryDropdown()->shownText().isEmpty());
        QVERIFY(!detail->taxDropdown()->shownText().isEmpty());
        const qint64 productId = json::integer(products->state().records().front(), "id").value_or(0);
        retype(detail->priceField(), "9.99");
        QTRY_VERIFY(detail->saveButton()->isVisible());
        QTest::mouseClick(detail->saveButton(), Qt::LeftButton);
        question = waitForQuestion(app.get());
        QVERIFY(question);
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(
            !m_fake.server().requestsTo("PUT", "/api/v1/models/M_Product/" + QString::number(productId)).isEmpty());
        QTRY_COMPARE(nav->current(), products);
        const QList<FakeRequest> prices = m_fake.server().requests();
        bool priceSent = false;
        for (const FakeRequest &r : prices)
            if (r.method == "PUT" && r.path.startsWith("/api/v1/models/M_ProductPrice/"))
                priceSent = r.json()["PriceStd"] == Json(9.99);
        QVERIFY(priceSent);
        // The list read again shows the new price: it went to the version the list shows.
        const auto shownPrice = [products, productId] {
            const auto &records = products->state().records();
            const QList<ProductCard *> cards = products->cards();
            for (qsizetype i = 0; i < qsizetype(records.size()) && i < cards.size(); ++i)
                if (json::integer(records[i], "id") == productId)
                    return cards[i]->priceText();
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownPrice(), QStringLiteral("9.99"), 20000);

        // Customers: a new one through the add button, keyboard choices and
        // Enter on the card; then an edit of its name.
        QTest::keyClick(products, Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        drawer = openDrawer(nav->current());
        QTest::mouseClick(drawer->entryButton(DrawerAction::customers), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<BPartnerListPage>(nav));
        auto *customers = currentScreen<BPartnerListPage>(nav);
        QTRY_VERIFY(!customers->state().firstLoad());
        QTest::mouseClick(customers->addButton(), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<BPartnerNewPage>(nav));
        auto *newCustomer = currentScreen<BPartnerNewPage>(nav);
        QVariant newClosedWith;
        connect(newCustomer, &BPartnerNewPage::closed, this,
                [&newClosedWith](const QVariant &v) { newClosedWith = v; });
        BPartnerFormView *form = newCustomer->form();
        QTRY_VERIFY(!form->groupsShimmering() && !form->taxTypesShimmering());
        QTest::keyClicks(form->nameField()->editor(), "Abril Navarro");
        QTest::keyClicks(form->addressField()->editor(), "Calle 12, Penonome");
        steps::pickByKeyboard(form->groupDropdown(), "Mayoristas");
        steps::pickByKeyboard(form->taxTypeDropdown(), "RUC");
        QCOMPARE(form->groupDropdown()->shownText(), QStringLiteral("Mayoristas"));
        QCOMPARE(form->taxTypeDropdown()->shownText(), QStringLiteral("RUC"));
        QTRY_VERIFY(newCustomer->saveButton()->isActive());
        shot(app.get(), "04-new-customer");
        QTest::mouseClick(newCustomer->saveButton(), Qt::LeftButton);
        question = waitForQuestion(app.get());
        QVERIFY(question);
        shot(app.get(), "05-customer-question");
        QTest::keyClick(question->yesButton(), Qt::Key_Return);
        QTRY_VERIFY(!m_fake.server().requestsTo("POST", "/api/v1/models/C_BPartner").isEmpty());
        const Json customer = m_fake.server().requestsTo("POST", "/api/v1/models/C_BPartner").last().json();
        QCOMPARE(customer["Name"], Json("Abril Navarro"));
        QTRY_COMPARE(nav->current(), customers);
        QTRY_VERIFY(newClosedWith.isValid());
        QCOMPARE(newClosedWith.value<Json>().value("created", false), true);
        // The list shows the new customer when searched for.
        QTRY_VERIFY(!customers->state().pageLoading());
        customers->searchField()->setText(QString());
        QTest::keyClicks(customers->searchField()->editor(), "Abril Navarro");
        QTest::keyClick(customers->searchField()->editor(), Qt::Key_Return);
        QTRY_VERIFY(!customers->state().pageLoading() && !customers->state().records().empty());
        QCOMPARE(json::text(customers->state().records().front(), "name"), QStringLiteral("Abril Navarro"));

        QWidget *row = customers->list()->findChild<QLabel *>(QStringLiteral("customerName"))->parentWidget();
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(currentScreen<BPartnerDetailPage>(nav));
        auto *editCustomer = currentScreen<BPartnerDetailPage>(nav);
        QVariant closedWith;
        connect(editCustomer, &BPartnerDetailPage::closed, this, [&closedWith](const QVariant &v) { closedWith = v; });
        QTRY_VERIFY(editCustomer->saveButton()->isVisible());
        QCOMPARE(editCustomer->form()->groupDropdown()->shownText(), QStringLiteral("Mayoristas"));
        retype(editCustomer->form()->nameField(), "Abril Navarro de Leon");
        QTest::mouseClick(editCustomer->saveButton(), Qt::LeftButton);
        question = waitForQuestion(app.get());
        QVERIFY(question);
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->current(), customers);
        bool updated = false;
        for (const FakeRequest &r : m_fake.server().requests())
            if (r.method == "PUT" && r.path.startsWith("/api/v1/models/C_BPartner/"))
                updated = r.json()["Name"] == Json("Abril Navarro de Leon");
        QVERIFY(updated);
        QCOMPARE(closedWith.value<Json>(), (Json{{"created", true}, {"bpartner", "Abril Navarro de Leon"}}));
        shot(app.get(), "06-customer-edited");
    }

    // A server address that is no URL: the sign-in sends nothing, says so,
    // and the program lives on; the server dialog refuses such an address.
    void signInWithAnAddressThatIsNoUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no scheme") << "demo.local:8443";
        QTest::newRow("empty") << "";
        QTest::newRow("free text") << "esto no es una url";
    }

    void signInWithAnAddressThatIsNoUrl()
    {
        QFETCH(QString, address);
        Preferences::instance().setString("baseURL", address);
        const qsizetype before = m_fake.server().requestsTo("POST", "/api/v1/auth/tokens").size();
        MainAppOptions options;
        options.loginFactory = [] { return new LoginPage; };
        MainApp app(options);
        app.resize(1366, 768);
        app.show();
        auto *login = currentScreen<LoginPage>(app.navigator());
        QVERIFY(login);
        steps::typeCredentials(login, "gerente", "Oficina.2024");
        QTRY_VERIFY(toastTexts(&app).contains(tx("invalidServerUrl")));
        QTest::qWait(100);
        QCOMPARE(currentScreen<LoginPage>(app.navigator()), login);
        QCOMPARE(m_fake.server().requestsTo("POST", "/api/v1/auth/tokens").size(), before);

        // The server dialog: the same address is refused with the message,
        // nothing is stored, and the dialog stays open.
        Preferences::instance().setString("usuario", "gerente");
        ModalOverlay *dialog = login->_showBaseURLDialog();
        auto *url = dialog->findChild<TextfieldTheme *>("serverAddressField");
        url->lineEdit()->clear();
        // At a person's pace: a scanner's Return answers no card.
        steps::typeAsPerson(address.isEmpty() ? " " : address, 50, url->lineEdit());
        QTest::keyClick(url->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(dialog->findChild<QLabel *>("serverAddressError")->isVisible());
        QVERIFY(!dialog->isDismissed());
        QCOMPARE(Preferences::instance().getString("usuario"), std::optional<QString>("gerente"));
        shot(&app, "bad-address-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        Preferences::instance().clear();
    }

private:
    // The cashier opens invoice payments from the drawer, pays two open
    // invoices of a seeded customer with the real dialog, fields and
    // question cards, declines the print and finds the receipt on the first
    // card of the history.
    void payTwoInvoices(QWidget *app, Navigator *nav, QWidget *home)
    {
        MenuDrawer *drawer = openDrawer(home);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::invoicePayment));
        QTest::mouseClick(drawer->entryButton(DrawerAction::invoicePayment), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<InvoicePaymentPage>(nav));
        auto *page = currentScreen<InvoicePaymentPage>(nav);
        QTRY_VERIFY(!page->state().loadingPaymentMethods() && !page->state().loadingSalesReps());
        QVERIFY(!page->state().paymentMethods().isEmpty());
        if (!page->state().selectedSalesRepId())
            steps::pickByKeyboard(page->sellerDropdown(),
                                  page->sellerDropdown()->textOf(page->state().salesReps().first()));
        QVERIFY(page->state().selectedSalesRepId());
        shot(app, "09a-invoice-payment");

        // A customer of the demo with two or more invoices, chosen by its
        // name and Enter.
        QMap<qint64, int> invoicesOf;
        for (const Json &invoice : m_fake.records("C_Invoice"))
            if (const auto customer = json::refId(invoice, "C_BPartner_ID"))
                ++invoicesOf[*customer];
        QLineEdit *field = page->customerField()->lineEdit();
        bool found = false;
        for (const Json &partner : m_fake.records("C_BPartner")) {
            const qint64 id = json::integer(partner, "id").value_or(0);
            if (invoicesOf.value(id) < 2 || invoicesOf.value(id) > 10)
                continue;
            field->setFocus();
            // Names carry accents the key simulator cannot type: pasted.
            field->selectAll();
            field->insert(json::text(partner, "Name"));
            QTest::keyClick(field, Qt::Key_Return);
            if (!QTest::qWaitFor(
                    [&] { return page->state().selectedCustomerId() == id && !page->state().loadingInvoices(); }, 5000))
                continue;
            if (page->invoiceEntries().size() >= 2) {
                found = true;
                break;
            }
        }
        QVERIFY2(found, "no demo customer with two open invoices");

        // Two invoices, each paid in full through its dialog (Enter submits).
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(page->invoiceEntries()[i], Qt::LeftButton);
            InvoicePaymentDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = app->findChild<InvoicePaymentDialog *>()) != nullptr);
            const Json invoice = page->state().invoices()[i];
            QVERIFY(dialog->amountField()->lineEdit()->hasFocus());
            // At a person's pace: a scanner's Return submits no amount.
            steps::typeAsPerson(fixedDecimals(invoiceScreenAmount(invoice.value("outstandingDebt", Json())), 2), 50,
                                dialog->amountField()->lineEdit());
            if (i == 0)
                shot(app, "09b-invoice-dialog");
            QTest::keyClick(dialog->amountField()->lineEdit(), Qt::Key_Return);
            QTRY_COMPARE(page->state().selectedInvoices().size(), qsizetype(i + 1));
            QTRY_VERIFY(!app->findChild<InvoicePaymentDialog *>());
        }
        // The first payment method takes what remains.
        const qint64 method = json::integer(page->state().paymentMethods().first(), "id").value_or(0);
        QTest::mouseClick(page->fillButton(method), Qt::LeftButton);
        QTRY_VERIFY(page->processButton() && page->processButton()->isActive());
        shot(app, "09c-invoice-payment-filled");
        const double allocated = page->state()._allocatedValue();

        QTest::mouseClick(page->processButton(), Qt::LeftButton);
        QuestionCard *question = waitForQuestion(app);
        QVERIFY(question);
        QTest::mouseClick(question->yesButton(), Qt::LeftButton);
        question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QuestionCard *c : openQuestions(app))
                    if (c->findChild<QLabel *>("questionTitle")->text() == QStringLiteral("Confirmar impresión"))
                        question = c;
                return question != nullptr;
            }(),
            20000);
        QTest::mouseClick(question->noButton(), Qt::LeftButton);
        // Reset for the next payment (the toast is gone at this test speed).
        QTRY_VERIFY(!page->state().processing() && page->state().selectedInvoices().isEmpty());
        QVERIFY(!page->state().selectedCustomerId());
        shot(app, "09d-invoice-payment-done");
        // The screen leads with the drawer's menu: what it was opened over is gone.
        QCOMPARE(nav->depth(), 1);

        // The history leads with the receipt.
        qint64 allocation = 0;
        for (const Json &a : m_fake.records("C_AllocationHdr"))
            allocation = std::max(allocation, json::integer(a, "id").value_or(0));
        QVERIFY(allocation > 0);
        drawer = openDrawer(page);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::myOrders));
        QTest::mouseClick(drawer->entryButton(DrawerAction::myOrders), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<OrderListPage>(nav));
        auto *history = currentScreen<OrderListPage>(nav);
        HistoryCardList *cards = history->cardList();
        QTRY_VERIFY_WITH_TIMEOUT(
            cards->count() > 0 && std::holds_alternative<InvoicePaymentReceipt>(cards->items().first()), 20000);
        // The first card, above every order, is the receipt.
        const InvoicePaymentReceipt receipt = std::get<InvoicePaymentReceipt>(cards->items().first());
        QCOMPARE(receipt.allocationId, allocation);
        QVERIFY(qAbs(receipt.totalApplied() - allocated) < 0.005);
        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(cards)->child(0);
        QVERIFY(first->text(QAccessible::Name)
                    .contains(tx(QStringLiteral("receiptNumber"),
                                 {{QStringLiteral("number"), receipt.displayDocumentNo()}})));
        shot(app, "09e-history-receipt");
        history->goBack();
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav) || currentScreen<DashboardPage>(nav));
    }

    // The cashier starts a close from the drawer, closes it and prints the
    // roll report (no printer here: it goes to the share folder).
    void closeTheTill(QWidget *app, Navigator *nav, QWidget *home)
    {
        QTemporaryDir shareDir;
        qputenv("QUENFOLD_SHARE_DIR", shareDir.path().toUtf8());
        if (!CloseCashDetailPage::layouts.roll)
            CloseCashDetailPage::layouts.roll
                = [](CloseCashRecord) -> QCoro::Task<QByteArray> { co_return minimalPdf(); };
        MenuDrawer *drawer = openDrawer(home);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::closeCash));
        QTest::mouseClick(drawer->entryButton(DrawerAction::closeCash), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<CloseCashDetailPage>(nav));
        auto *detail = currentScreen<CloseCashDetailPage>(nav);
        QTRY_VERIFY(!detail->state().isLoading());
        QVERIFY(!detail->state().message());
        QVERIFY(detail->closeButton());
        shot(app, "09b-close-cash");
        QTest::mouseClick(detail->closeButton(), Qt::LeftButton);
        QuestionDialog *ask = nullptr;
        QTRY_VERIFY((ask = app->findChild<QuestionDialog *>()) && ask->isVisible());
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(detail->state().processed() && !detail->state().isLoading());
        QVERIFY(!detail->closeButton());
        shot(app, "09c-close-cash-closed");
        // With the private CUPS of the test run the report goes to its PDF
        // queue; without a scheduler it is shared into the share folder.
        const QString cupsOut = qEnvironmentVariable("QUENFOLD_CUPS_OUT");
        const auto printedFiles
            = [cupsOut] { return cupsOut.isEmpty() ? 0 : int(QDir(cupsOut).entryList(QDir::Files).size()); };
        const int printedBefore = printedFiles();
        QTest::mouseClick(detail->rollButton(), Qt::LeftButton);
        ask = nullptr;
        QTRY_VERIFY([&] {
            for (QuestionDialog *d : app->findChildren<QuestionDialog *>())
                if (d->isVisible())
                    ask = d;
            return ask != nullptr;
        }());
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        const QString expected = QStringLiteral("Cierre de Caja_%1.pdf").arg(*detail->state().closeId());
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(QDir(shareDir.path()).filePath(expected)) || printedFiles() > printedBefore, 40000);
        qunsetenv("QUENFOLD_SHARE_DIR");
        // The detail leads with the drawer's menu: what it was opened over is gone.
        QCOMPARE(nav->depth(), 1);
    }

    // The newest held sale resumed from the drawer's held tickets, paid in
    // part by QR (the fake service confirms after a few polls) and in cash
    // with change, processed and its ticket printed (a job in the PDF queue
    // of the run's CUPS, else a shared file); the held ticket is gone.
    void completeAHeldSale(QWidget *app, Navigator *nav, QWidget *home)
    {
        QTemporaryDir shareDir;
        qputenv("QUENFOLD_SHARE_DIR", shareDir.path().toUtf8());
        const int heldBefore = HeldTicketStore::instance().count();
        QVERIFY(heldBefore >= 1);
        MenuDrawer *drawer = openDrawer(home);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::heldTickets));
        QTest::mouseClick(drawer->entryButton(DrawerAction::heldTickets), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<HeldTicketPage>(nav));
        auto *held = currentScreen<HeldTicketPage>(nav);
        HeldTicketCardList *cards = held->cardList();
        QTRY_VERIFY_WITH_TIMEOUT(cards->count() == heldBefore && !cards->cardRect(0).isEmpty(), 20000);
        shot(app, "09d-held-tickets");
        const QString resumedId = cards->tickets().first().id();
        QTest::mouseClick(cards, Qt::LeftButton, {}, cards->partRect(0, HeldTicketCardList::ResumePart).center());
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
        auto *sale = currentScreen<OrderNewPage>(nav);
        OrderNewPageState &s = sale->state();
        QTRY_VERIFY_WITH_TIMEOUT(!s.invoiceLines().isEmpty() && s.referenceLoadsDone() && s.customerId()
                                     && s.activeHeldTicketId() == resumedId && s.total() > 0,
                                 20000);

        qint64 cash = 0;
        qint64 qr = 0;
        for (const Json &m : s.paymentMethods()) {
            const QString name = json::text(m, "name");
            if (name == QLatin1String("Efectivo"))
                cash = json::integer(m, "id").value_or(0);
            if (name.contains(QLatin1String("yappy"), Qt::CaseInsensitive))
                qr = json::integer(m, "id").value_or(0);
        }
        QVERIFY(cash && qr);
        const SalePaymentsCard::Row *qrRow = sale->paymentsCard()->row(qr);
        const SalePaymentsCard::Row *cashRow = sale->paymentsCard()->row(cash);
        QVERIFY(qrRow && cashRow && qrRow->qr);

        // One dollar by QR: the code shows and the payment arrives.
        clickAmount(qrRow->field->lineEdit());
        QTest::keyClicks(qrRow->field->lineEdit(), "1.00");
        QTRY_VERIFY(qrRow->qr->isVisible());
        QTest::mouseClick(qrRow->qr, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.lockedPayments().contains(qr), 30000);
        QVERIFY(s.yappyTransactionId());
        QTRY_VERIFY(toastTexts(app).contains(QStringLiteral("Pago recibido correctamente")));

        // The rest in cash, five dollars over: change.
        const QString cashText = sale::moneyText(sale::r2(s.netTotalAmount() - 1.0 + 5.0));
        clickAmount(cashRow->field->lineEdit());
        QTest::keyClicks(cashRow->field->lineEdit(), cashText);
        QTRY_VERIFY(s.isFormValid());
        QCOMPARE(s.changeAmount(), 5.0);
        shot(app, "09e-sale-paid");

        const QString cupsOut = qEnvironmentVariable("QUENFOLD_CUPS_OUT");
        const auto printedFiles
            = [cupsOut] { return cupsOut.isEmpty() ? 0 : int(QDir(cupsOut).entryList(QDir::Files).size()); };
        const int printedBefore = printedFiles();
        const int ordersBefore = int(m_fake.records("C_Order").size());
        QTRY_VERIFY(sale->state().expectedDocumentNo().has_value());
        const QString titleBefore = sale->saleTitleText();
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *confirm = waitForQuestion(app, 30000);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
        ChangeCard *change = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (ModalOverlay *o : ModalOverlay::openOn(app))
                    if (auto *c = qobject_cast<ChangeCard *>(o->content()))
                        change = c;
                return change != nullptr;
            }(),
            30000);
        QCOMPARE(change->amountLabel()->text(), QStringLiteral("$5.00"));
        shot(app, "09f-change");
        QTest::mouseClick(change->closeButton(), Qt::LeftButton);
        QuestionCard *print = waitForQuestion(app, 30000);
        QVERIFY(print);
        QCOMPARE(print->findChild<QLabel *>("questionTitle")->text(), tx("confirmPrintTicket"));
        QTest::mouseClick(print->yesButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_fake.records("C_Order").size()), ordersBefore + 1, 20000);
        const Json order = m_fake.records("C_Order").back();
        // The title announced the number the server gave.
        QVERIFY2(titleBefore.endsWith(": " + json::text(order, "DocumentNo")), qPrintable(titleBefore));
        const QString expected = "Order_" + QString::fromStdString(order["DocumentNo"].get<std::string>()) + ".pdf";
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(QDir(shareDir.path()).filePath(expected)) || printedFiles() > printedBefore, 40000);
        QTRY_VERIFY_WITH_TIMEOUT(s.invoiceLines().isEmpty() && !s.isSubmitting(), 20000);
        // The QR payment went with the order, and the resumed ticket is gone.
        bool routed = false;
        for (const Json &p : m_fake.records("C_POSPayment"))
            if (json::referenceId(p.value("C_Order_ID", Json())) == json::integer(order, "id")
                && p.contains("RoutingNo"))
                routed = true;
        QVERIFY(routed);
        QCOMPARE(HeldTicketStore::instance().count(), heldBefore - 1);
        qunsetenv("QUENFOLD_SHARE_DIR");

        scanFourAndSell(app, sale);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(HeldTicketStore::instance().count(), heldBefore - 1);

        // Back to the list (the back action), which no longer shows it.
        QTest::keyClick(sale, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(nav->current(), static_cast<QWidget *>(held));
        QTRY_COMPARE(held->cardList()->count(), heldBefore - 1);
        // The list leads with the drawer's menu: what it was opened over is gone.
        QCOMPARE(nav->depth(), 1);
    }

    // Right after a completed sale, and right after the seller list closed,
    // the scanner's keys land in the product field: four scans of one
    // product whose tax rounds apart line by line. Escape in the seller list
    // keeps the sale; the order the server makes totals what the screen
    // asked for.
    void scanFourAndSell(QWidget *app, OrderNewPage *sale)
    {
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        QTRY_VERIFY_WITH_TIMEOUT(
            s.invoiceLines().isEmpty() && !s.isSubmitting() && s.customerId() && card->showsProductsSection(), 20000);
        QLineEdit *productEdit = card->productField()->lineEdit();
        QTRY_VERIFY(productEdit->hasFocus());
        Json scanned;
        for (const Json &p : m_fake.records("M_Product")) {
            const qint64 id = json::integer(p, "id").value_or(0);
            double price = 0;
            for (const Json &pp : m_fake.records("M_ProductPrice"))
                if (json::referenceId(pp.value("M_Product_ID", Json())) == id)
                    price = json::number(pp, "PriceStd").value_or(0);
            double rate = -1;
            for (const Json &t : m_fake.records("C_Tax"))
                if (json::referenceId(t.value("C_TaxCategory_ID", Json()))
                    == json::referenceId(p.value("C_TaxCategory_ID", Json())))
                    rate = json::number(t, "Rate").value_or(-1);
            if (rate == 7 && sale::r2(4 * price * 0.07) != sale::r2(4 * sale::r2(price * 0.07))) {
                scanned = p;
                break;
            }
        }
        QVERIFY(scanned.is_object());
        const QString code = json::text(scanned, "UPC");
        for (int i = 1; i <= 4; ++i) {
            if (i == 2) {
                // The seller list opened and closed with Escape; Escape again
                // changes nothing, and the next scans go to the products.
                SearchableDropdown *seller = card->sellerDropdown();
                QTest::mouseClick(seller, Qt::LeftButton);
                QTRY_VERIFY(seller->isMenuOpen());
                QTest::keyClick(seller->menuList(), Qt::Key_Escape);
                QTRY_VERIFY(!seller->isMenuOpen());
                // The window manager gives the window back its activation after a popup.
                app->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(app));
                QTRY_VERIFY(productEdit->hasFocus());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                QTest::qWait(100);
                QCOMPARE(s.invoiceLines().size(), 1);
                QVERIFY(sale->isVisible());
            }
            steps::scanCode(code);
            QTRY_COMPARE_WITH_TIMEOUT(int(s.invoiceLines().size()), i, steps::kScannedLineWaitMs);
            QCOMPARE(sale::lineProductId(s.invoiceLines().back()), json::integer(scanned, "id"));
            QTRY_VERIFY(productEdit->hasFocus() && productEdit->text().isEmpty());
        }
        QVERIFY(!card->productField()->isListOpen());
        shot(app, "09g-four-scans");

        // Paid exactly in cash and processed: the order's total is the screen's.
        const double total = s.total();
        QCOMPARE(s.netTotalAmount(), total);
        const int ordersBefore = int(m_fake.records("C_Order").size());
        payInCashAndProcess(app, sale, cashMethodOf(s));
        declineTheTicket(app);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_fake.records("C_Order").size()), ordersBefore + 1, 20000);
        const Json order = m_fake.records("C_Order").back();
        qInfo("four scans of %s: screen total %.2f, order GrandTotal %.2f", qPrintable(json::text(scanned, "Name")),
              total, json::number(order, "GrandTotal").value_or(-1));
        QCOMPARE(json::number(order, "GrandTotal").value_or(-1), total);
        QTRY_VERIFY_WITH_TIMEOUT(s.invoiceLines().isEmpty() && !s.isSubmitting(), 20000);
    }

    // The id of the sale's cash payment method; 0 when it has none.
    static qint64 cashMethodOf(const OrderNewPageState &s)
    {
        qint64 cash = 0;
        for (const Json &m : s.paymentMethods())
            if (json::text(m, "name") == QLatin1String("Efectivo"))
                cash = json::integer(m, "id").value_or(0);
        return cash;
    }

    // One of `code` scanned into the empty sale, paid in cash and processed.
    static void sellOneInCash(QWidget *app, OrderNewPage *sale, const QString &code, qint64 cash)
    {
        QTRY_VERIFY(sale->mainCard()->productField()->lineEdit()->hasFocus());
        steps::scanCode(code);
        QTRY_COMPARE_WITH_TIMEOUT(int(sale->state().invoiceLines().size()), 1, steps::kScannedLineWaitMs);
        payInCashAndProcess(app, sale, cash);
    }

    // The sale's total typed into its cash row, Process pressed and confirmed.
    static void payInCashAndProcess(QWidget *app, OrderNewPage *sale, qint64 cash)
    {
        OrderNewPageState &s = sale->state();
        clickAmount(sale->paymentsCard()->row(cash)->field->lineEdit());
        QTest::keyClicks(sale->paymentsCard()->row(cash)->field->lineEdit(), sale::moneyText(s.total()));
        QTRY_VERIFY(s.isFormValid());
        QTest::mouseClick(sale->summaryCard()->processButton(), Qt::LeftButton);
        QuestionCard *confirm = waitForQuestion(app, 30000);
        QVERIFY(confirm);
        QTest::mouseClick(confirm->yesButton(), Qt::LeftButton);
    }

    // No ticket printed, once the sale asks.
    static void declineTheTicket(QWidget *app)
    {
        QuestionCard *print = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QuestionCard *c : openQuestions(app))
                    if (c->findChild<QLabel *>("questionTitle")->text() == tx("confirmPrintTicket"))
                        print = c;
                return print != nullptr;
            }(),
            30000);
        QTest::mouseClick(print->noButton(), Qt::LeftButton);
    }

    // A click into an amount field: a zero there is selected, to be typed over.
    static void clickAmount(QLineEdit *field)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([field] { return field->hasFocus(); }, 2000));
        if (sale::parseAmount(field->text()) == 0 && !field->text().isEmpty())
            QVERIFY(QTest::qWaitFor([field] { return field->hasSelectedText(); }, 2000));
    }

    static QByteArray minimalPdf()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Cierre de Caja"));
        painter.end();
        return buffer.data();
    }

    std::unique_ptr<MainApp> signIn(const QString &user, const QString &password, const QString &terminal)
    {
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", terminal);
        MainAppOptions options;
        options.loginFactory = [] { return new LoginPage; };
        options.installOverlays = [] { installSyncOverlays(); };
        auto app = std::make_unique<MainApp>(options);
        app->resize(1366, 768);
        app->show();
        startToastLog(app.get());
        // Window shortcuts (F2) act in the active window.
        app->activateWindow();
        (void)QTest::qWaitForWindowActive(app.get());
        if (!steps::signIn(app->navigator(), user, password))
            return nullptr;
        return app;
    }

    // A completed sale of the shop: the back office's charts, which sum the
    // shop's orders, have a day and a month to show whichever row runs.
    void seedASaleOfNow()
    {
        qint64 posOrder = 0;
        for (const Json &type : m_fake.records("C_DocType"))
            if (json::text(type, "Name") == QLatin1String("Orden POS"))
                posOrder = json::integer(type, "id").value_or(0);
        const Json product = m_fake.records("M_Product").front();
        const std::string created = m_fake.server().nowText().toStdString();
        const qint64 sale = m_fake.insert("C_Order",
                                          {{"AD_Client_ID", DemoShop::kClientId},
                                           {"AD_Org_ID", DemoShop::kOrgId},
                                           {"IsSOTrx", true},
                                           {"DocStatus", "CO"},
                                           {"DocumentNo", "E2E-0001"},
                                           {"C_DocType_ID", posOrder},
                                           {"C_DocTypeTarget_ID", posOrder},
                                           {"C_BPartner_ID", DemoShop::kCashCustomerId},
                                           {"SalesRep_ID", DemoShop::kCashierUserId},
                                           {"Created", created},
                                           {"TotalLines", 10.0},
                                           {"GrandTotal", 10.7}});
        m_fake.insert("C_OrderLine",
                      {{"C_Order_ID", sale},
                       {"AD_Org_ID", DemoShop::kOrgId},
                       {"Line", 10},
                       {"M_Product_ID", product["id"]},
                       {"QtyOrdered", 2.0},
                       {"PriceActual", 5.0},
                       {"LineNetAmt", 10.0},
                       {"Created", created}});
    }

    // Selects the field's text with Ctrl+A and types over it.
    static void retype(TextfieldTheme *field, const QString &text)
    {
        QWidget *editor = field->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }

    // A product found by its bar code, two more through the picker, a line
    // edited, the sale held by its button, and a new sale left on the screen
    // for the drawer's navigation to hold.
    void sellAtTheCounter(QWidget *window, OrderNewPage *sale)
    {
        QVERIFY(sale);
        OrderNewPageState &s = sale->state();
        SaleMainCard *card = sale->mainCard();
        QTRY_VERIFY_WITH_TIMEOUT(s.customerId() && !s.isLoadingInitialProducts() && !s.isLoadingCategories()
                                     && card->showsProductsSection(),
                                 90000);

        // As a scanner does: the code and Enter at once; the line is the
        // code's product, not whatever an earlier keystroke listed first.
        const auto addByBarCode = [&](int productIndex) {
            const Json product = m_fake.records("M_Product")[productIndex];
            const QString code = json::text(product, "UPC");
            QLineEdit *field = card->productField()->lineEdit();
            QTest::qWait(50);
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            const int before = int(s.invoiceLines().size());
            steps::scanCode(code, {.into = field});
            QTRY_COMPARE_WITH_TIMEOUT(int(s.invoiceLines().size()), before + 1, steps::kScannedLineWaitMs);
            QCOMPARE(sale::lineProductId(s.invoiceLines().back()), json::integer(product, "id"));
            QTRY_VERIFY(card->productField()->text().isEmpty());
        };
        addByBarCode(3);
        shot(window, "05-sale-barcode");
        // A scan right after a dialog closed, wherever the keys are: a
        // product not in the sale yet, its code and Enter at once.
        const auto scanRightAfter = [&] {
            Json product;
            for (const Json &p : m_fake.records("M_Product")) {
                const auto id = json::integer(p, "id");
                const bool inSale = std::any_of(s.invoiceLines().begin(), s.invoiceLines().end(),
                                                [&](const Json &l) { return sale::lineProductId(l) == id; });
                if (!inSale && !json::text(p, "UPC").isEmpty()) {
                    product = p;
                    break;
                }
            }
            QVERIFY(product.is_object());
            QTRY_VERIFY(card->productField()->lineEdit()->hasFocus());
            const int before = int(s.invoiceLines().size());
            steps::scanCode(json::text(product, "UPC"));
            QTRY_COMPARE_WITH_TIMEOUT(int(s.invoiceLines().size()), before + 1, steps::kScannedLineWaitMs);
            QCOMPARE(sale::lineProductId(s.invoiceLines().back()), json::integer(product, "id"));
        };

        // Two products through the picker.
        QTest::mouseClick(card->multiSelectButton(), Qt::LeftButton);
        ProductSelectionPopup *picker = nullptr;
        QTRY_VERIFY((picker = ProductSelectionPopup::openOn(window)));
        picker->tabs()->setCurrentIndex(ProductPickerState::Products);
        ProductPickerGrid *grid = picker->productGrid();
        QTRY_VERIFY_WITH_TIMEOUT(!picker->state().isLoading && grid->isVisible() && grid->count() > 3, 20000);
        QCOMPARE(picker->state().selection.unitCount(), 1); // the line already in the sale
        QList<qint64> ids;
        const auto inCart = sale::lineProductId(s.invoiceLines().first());
        for (int i = 0; i < grid->count(); ++i)
            if (grid->productId(i) != inCart.value_or(0))
                ids << grid->productId(i);
        // Each tap redraws the grid: the card is looked up again every time.
        for (const qint64 id : {ids[0], ids[1]}) {
            const QRect c = grid->cardRect(grid->indexOf(id));
            QVERIFY(c.isValid());
            QTest::mouseClick(grid, Qt::LeftButton, {}, c.bottomLeft() + QPoint(20, -8));
        }
        QTRY_COMPARE(picker->state().selection.unitCount(), 3);
        shot(window, "06-picker");
        QTest::mouseClick(picker->addButton(), Qt::LeftButton);
        QTRY_COMPARE(s.invoiceLines().size(), 3);
        scanRightAfter();
        if (QTest::currentTestFailed())
            return;

        // The first line edited: one unit more.
        QTest::mouseClick(card->lineList(), Qt::LeftButton, {},
                          card->lineList()->cardRect(0).bottomLeft() + QPoint(30, -8));
        LineEditorDialog *editor = nullptr;
        QTRY_VERIFY((editor = sale->window()->findChild<LineEditorDialog *>()) && editor->isVisible());
        QTest::mouseClick(editor->plusButton(), Qt::LeftButton);
        shot(window, "07-line-editor");
        QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(s.invoiceLines().first()["quantity"], Json(2));
        scanRightAfter();
        if (QTest::currentTestFailed())
            return;

        // The last line goes by its delete button.
        SaleLineList *lines = card->lineList();
        const qint64 kept = sale::lineProductId(s.invoiceLines()[3]).value_or(0);
        QTRY_COMPARE(lines->count(), 5);
        QTest::mouseClick(lines, Qt::LeftButton, {}, lines->partRect(4, SaleLineList::DeletePart).center());
        QTRY_COMPARE(s.invoiceLines().size(), 4);
        QCOMPARE(sale::lineProductId(s.invoiceLines()[3]), kept);
        QTRY_COMPARE(lines->count(), 4);

        // Held by the button: the screen starts a new sale.
        QTRY_VERIFY(sale->summaryCard()->holdButton()->isEnabled());
        shot(window, "08-sale-filled");
        QTest::mouseClick(sale->summaryCard()->holdButton(), Qt::LeftButton);
        QTRY_COMPARE(HeldTicketStore::instance().count(), 1);
        QTRY_VERIFY(s.invoiceLines().isEmpty());
        QTRY_VERIFY(toastTexts(window).contains(tx("heldTicketSaved")));

        // A new sale that the drawer's next navigation holds.
        QTRY_VERIFY_WITH_TIMEOUT(s.customerId() && card->showsProductsSection(), 90000);
        addByBarCode(5);
    }

    static QuestionCard *waitForQuestion(QWidget *window, int ms = 20000)
    {
        QuestionCard *card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const QList<QuestionCard *> open = openQuestions(window);
                card = open.isEmpty() ? nullptr : open.last();
                return card && card->isVisible();
            },
            ms);
        return card;
    }

    // Every toast the window has shown since its log started, and those
    // on screen now: at the test's time scale a toast lives milliseconds.
    static QStringList toastTexts(QWidget *window)
    {
        ToastHost *host = ToastHost::forWindow(window->window());
        auto *log = host->findChild<ToastLog *>(QString(), Qt::FindDirectChildrenOnly);
        QStringList out = log ? log->messages : QStringList();
        for (ToastWidget *t : host->toasts())
            out << t->message();
        return out;
    }

    static void startToastLog(QWidget *window)
    {
        ToastHost *host = ToastHost::forWindow(window->window());
        if (!host->findChild<ToastLog *>(QString(), Qt::FindDirectChildrenOnly))
            new ToastLog(host);
    }

    MenuDrawer *openDrawer(QWidget *screen)
    {
        MenuDrawer *drawer = MenuDrawer::openOver(screen);
        QTest::qWait(50);
        return drawer;
    }

    // The drawer's dashboard over the screen on top; that dashboard, or null.
    QWidget *dashboardFromDrawer(Navigator *nav)
    {
        MenuDrawer *drawer = openDrawer(nav->current());
        if (!drawer || !drawer->entryButton(DrawerAction::dashboard))
            return nullptr;
        QTest::mouseClick(drawer->entryButton(DrawerAction::dashboard), Qt::LeftButton);
        (void)QTest::qWaitFor([nav] { return currentScreen<DashboardPage>(nav) != nullptr; }, 20000);
        return currentScreen<DashboardPage>(nav);
    }

    void shot(QWidget *w, const QString &name)
    {
        if (m_shots.isEmpty())
            return;
        QCoreApplication::processEvents();
        w->grab().save(QDir(m_shots).filePath(m_prefix + "-" + name + ".png"));
    }

    FakeIdempiere m_fake;
    std::unique_ptr<FakeYappy> m_yappy;
    QString m_shots;
    QString m_prefix;
};

QUENFOLD_TEST_MAIN(TestAppWalkthrough)
#include "tst_app_walkthrough.moc"
