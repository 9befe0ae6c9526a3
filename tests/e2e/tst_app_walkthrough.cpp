// A user's walk through the composed application against the demo shop:
// sign-in, the drawer, products (list, paging, detail), customers, the
// console and the log-out. Set QUENFOLD_WALKTHROUGH_SHOTS to a folder to get
// a picture of each step.
#include "API/token.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_destinations.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/logout_confirm_dialog.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/session_change_hooks.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "theme/app_themes.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/login_credentials.h"
#include "views/Auth/login_page.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/graphic_pie_metric_card.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/report_widgets.h"
#include "views/Home/order/order_new_page.h"
#include "views/Home/product/product_detail_page.h"
#include "views/Home/product/product_screen_parts.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_sync_controller.h"
#include "views/Home/product/sync_progress_card.h"
#include "shared/widgets/button_primary.h"
#include "views/Home/settings/debug_page.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
template<typename Screen>
Screen *currentScreen(Navigator *nav)
{
    return nav ? qobject_cast<Screen *>(nav->current()) : nullptr;
}
} // namespace

class TestAppWalkthrough : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        Clock::setTimeScale(0.001);
        QVERIFY(m_fake.start());
        DemoShop::seed(m_fake, DemoShopOptions{130, 12, m_fake.baseUrl() + "/yappy"});
        wireApplicationScreens();   // composed as the program composes it
        m_shots = qEnvironmentVariable("QUENFOLD_WALKTHROUGH_SHOTS");
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);
    }

    void init()
    {
        resetSessionState();
        Preferences::instance().clear();
        Localization::instance().setLanguage("es");
        LoginCredentials::usuarioController.clear();
        LoginCredentials::claveController.clear();
    }

    void walksThroughTheApplication_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<bool>("dark");
        QTest::newRow("cashier") << "cajero" << "Caja.2024" << "1000000" << false;
        QTest::newRow("back office, dark") << "gerente" << "Oficina.2024" << "" << true;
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
        Navigator *nav = app.navigator();

        auto *login = currentScreen<LoginPage>(nav);
        QVERIFY(login);
        shot(&app, "01-login");
        QTest::keyClicks(login->userField()->lineEdit(), user);
        QTest::keyClicks(login->passwordField()->lineEdit(), password);
        QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);

        QTRY_VERIFY(currentScreen<ConfigPage>(nav));
        auto *config = currentScreen<ConfigPage>(nav);
        if (user == "gerente") {
            QTRY_COMPARE(config->state()->clients().size(), 2);
            SearchableDropdown *company = config->companyChoice();
            company->openMenu();
            QTRY_VERIFY(company->isMenuOpen());
            const int row = company->menuTexts().indexOf("Distribuidora Istmo");
            QVERIFY(row >= 0);
            company->menuList()->setCurrentRow(row);
            QTest::keyClick(company->menuList(), Qt::Key_Return);
        }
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
        QTest::mouseClick(detail->findChild<ProductAppBar *>()->leadingButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->current(), products);
        // The list's back action leads to the dashboard, which replaces it.
        QTest::mouseClick(products->findChild<ProductAppBar *>()->leadingButton(), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
        home = nav->current();

        // Customers.
        drawer = openDrawer(home);
        QVERIFY(drawer);
        QTest::mouseClick(drawer->entryButton(DrawerAction::customers), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<BPartnerListPage>(nav));
        auto *customers = currentScreen<BPartnerListPage>(nav);
        QTRY_VERIFY(!customers->state().firstLoad && !customers->state().records.empty());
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
        nav->pop();
        QTRY_COMPARE(nav->current(), home);

        if (user == "cajero")
            closeTheTill(&app, nav, home);

        // Log-out, confirmed.
        drawer = openDrawer(home);
        QVERIFY(drawer);
        QTest::mouseClick(drawer->entryButton(DrawerAction::logout), Qt::LeftButton);
        QDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = app.findChild<LogoutConfirmDialog *>()) && confirm->isVisible());
        shot(confirm->window() == &app ? static_cast<QWidget *>(&app) : confirm, "10-logout-confirm");
        confirm->accept();
        // Log-out replaces only the top screen; those beneath stay.
        QTRY_VERIFY(currentScreen<LoginPage>(nav));
        QVERIFY(!Token::authorization);
        shot(&app, "11-logged-out");
        appThemeNotifier().setValue(AppThemes::lightTheme());
    }

private:
    // The cashier starts a close from the drawer, closes it and prints the
    // roll report (no printer here: it goes to the share folder).
    void closeTheTill(QWidget *app, Navigator *nav, QWidget *home)
    {
        QTemporaryDir shareDir;
        qputenv("QUENFOLD_SHARE_DIR", shareDir.path().toUtf8());
        if (!CloseCashDetailPage::layouts.roll)
            CloseCashDetailPage::layouts.roll = [](CloseCashRecord) -> QCoro::Task<QByteArray> { co_return minimalPdf(); };
        MenuDrawer *drawer = openDrawer(home);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::closeCash));
        QTest::mouseClick(drawer->entryButton(DrawerAction::closeCash), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<CloseCashDetailPage>(nav));
        auto *detail = currentScreen<CloseCashDetailPage>(nav);
        QTRY_VERIFY(!detail->state().loading);
        QVERIFY(!detail->state().message);
        QVERIFY(detail->closeButton());
        shot(app, "09b-close-cash");
        QTest::mouseClick(detail->closeButton(), Qt::LeftButton);
        QuestionDialog *ask = nullptr;
        QTRY_VERIFY((ask = app->findChild<QuestionDialog *>()) && ask->isVisible());
        QTest::mouseClick(ask->yesButton(), Qt::LeftButton);
        QTRY_VERIFY(detail->state().processed() && !detail->state().loading);
        QVERIFY(!detail->closeButton());
        shot(app, "09c-close-cash-closed");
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
        QTRY_VERIFY(QFile::exists(QDir(shareDir.path()).filePath(expected)));
        qunsetenv("QUENFOLD_SHARE_DIR");
        nav->pop();
        QTRY_COMPARE(nav->current(), home);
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

    MenuDrawer *openDrawer(QWidget *screen)
    {
        MenuDrawer *drawer = MenuDrawer::openOver(screen);
        QTest::qWait(50);
        return drawer;
    }

    void shot(QWidget *w, const QString &name)
    {
        if (m_shots.isEmpty())
            return;
        QCoreApplication::processEvents();
        w->grab().save(QDir(m_shots).filePath(m_prefix + "-" + name + ".png"));
    }

    FakeIdempiere m_fake;
    QString m_shots;
    QString m_prefix;
};

QUENFOLD_TEST_MAIN(TestAppWalkthrough)
#include "tst_app_walkthrough.moc"
