// A cashier's walk through the settings of the composed application against
// the demo shop: the organisation form saved with a new ticket line, the
// console emptying the product cache, and a password change that ends on the
// login screen, where only the new password signs in.
#include "API/pos.h"
#include "API/token.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/textfield_theme.h"
#include "support/current_screen.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/sign_in_steps.h"
#include "support/test_environment.h"
#include "API/login_credentials.h"
#include "views/Auth/login_page.h"
#include "views/Auth/login_page_state.h"
#include "views/Home/order/sale/order_new_page.h"
#include "views/Home/product/product_repository.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/debug_page.h"
#include "views/Home/settings/org_settings_card.h"
#include "views/Home/settings/settings_content_page.h"
#include "views/Home/settings/settings_page.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
// The visible question dialog's button with this text.
QPushButton *dialogButton(const QString &text)
{
    // Questions are dialogs or cards over the window: any visible button counts.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == text && b->isVisible())
                    return b;
    return nullptr;
}
} // namespace

class TestSettingsWalkthrough : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // At 0.001 the application's 30 s wait for the record store is 30 ms:
        // stretched by the slowdown, as the sanitizers need.
        Clock::setTimeScale(0.001 * double(testenv::stretched(std::chrono::milliseconds(1)).count()));
        QVERIFY(steps::serveDemoShop(m_fake, 20, 5));
        wireApplicationScreens();
        steps::startSignedOut();
    }

    void cashierEditsSettingsAndChangesThePassword()
    {
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", QString::number(DemoShop::kPosId));
        MainAppOptions options;
        options.loginFactory = [] { return new LoginPage; };
        options.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
        MainApp app(options);
        app.resize(1280, 900);
        app.show();
        Navigator *nav = app.navigator();
        signIn(nav, QString::fromLatin1(DemoShop::kCashierPassword));
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
        QTRY_VERIFY(app.findChildren<QWidget *>("loadingOverlay").isEmpty());

        // Settings, then the organisation form.
        openFromDrawer(nav, DrawerAction::settings);
        QTRY_VERIFY(currentScreen<SettingsPage>(nav));
        auto *settings = currentScreen<SettingsPage>(nav);
        QCOMPARE(settings->entries().size(), 5);
        QTest::mouseClick(settings->entries()[2], Qt::LeftButton); // not available: nothing happens
        QCOMPARE(nav->current(), settings);
        QTest::mouseClick(settings->entries()[0], Qt::LeftButton);
        QTRY_VERIFY(currentScreen<OrgSettingsPage>(nav));
        auto *orgPage = currentScreen<OrgSettingsPage>(nav);
        QCOMPARE(orgPage->title(), QStringLiteral("Perfil de la Organización"));
        OrgSettingsCard *card = orgPage->orgCard();
        QTRY_VERIFY(!card->isBusy());
        QCOMPARE(card->nameField()->text(), QStringLiteral("Tienda Central"));

        // A new footer line through the ticket-lines dialog, then the save.
        QTest::mouseClick(card->ticketLinesField()->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(card->printerConfigDialog() && card->printerConfigDialog()->isVisible());
        QTest::keyClicks(card->lineField(6)->lineEdit(), QStringLiteral("Siguenos en redes"));
        QTest::mouseClick(card->printerConfigDialog()->findChild<QPushButton *>("accept"), Qt::LeftButton);
        QTRY_VERIFY(card->canSave());
        QSignalSpy saved(card, &OrgSettingsCard::saveFinished);
        QTest::mouseClick(card->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(saved.first().first().toBool());
        QCOMPARE(POS::printerFooter3, std::optional<QString>("Siguenos en redes"));
        bool stored = false;
        for (const Json &row : m_fake.records("QVR_POSPrinterConfig"))
            stored = stored || json::text(row, "Footer3") == QStringLiteral("Siguenos en redes");
        QVERIFY(stored);
        nav->pop();
        QTRY_COMPARE(nav->current(), settings);

        // The console opens from the drawer with its cache rows.
        openFromDrawer(nav, DrawerAction::console);
        QTRY_VERIFY(currentScreen<DebugPage>(nav));
        auto *console = currentScreen<DebugPage>(nav);
        QTRY_VERIFY(console->cacheSizeText(DebugPage::Cache::Customers) != QStringLiteral("Calculando…"));

        // The product cache, filled by the sale screen, emptied through its question.
        QTRY_VERIFY(ProductRepository::instance().box() && ProductRepository::instance().box()->length() > 0);
        QTest::mouseClick(console->clearCacheButton(DebugPage::Cache::Products), Qt::LeftButton);
        QPushButton *confirm = nullptr;
        QTRY_VERIFY((confirm = dialogButton(QStringLiteral("Sí"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(ProductRepository::instance().box()->length(), 0);
        QCOMPARE(ProductRepository::instance().memoryPageCount(), 0);

        // The password change, from the settings menu.
        openFromDrawer(nav, DrawerAction::settings);
        QTRY_VERIFY(currentScreen<SettingsPage>(nav));
        QTest::mouseClick(currentScreen<SettingsPage>(nav)->entries()[1], Qt::LeftButton);
        QTRY_VERIFY(currentScreen<SettingsContentPage>(nav));
        auto *passwordPage = currentScreen<SettingsContentPage>(nav);
        QCOMPARE(passwordPage->title(), QStringLiteral("Cambiar contraseña"));
        auto *passwordCard = qobject_cast<ChangePasswordCard *>(passwordPage->card());
        QVERIFY(passwordCard);
        QTest::keyClicks(passwordCard->newPasswordField()->lineEdit(), QStringLiteral("Nueva.2025"));
        QTest::keyClicks(passwordCard->confirmField()->lineEdit(), QStringLiteral("Nueva.2025"));
        QVERIFY(passwordCard->updateButton()->isActive());
        QTest::mouseClick(passwordCard->updateButton(), Qt::LeftButton);
        QPushButton *yes = nullptr;
        QTRY_VERIFY((yes = dialogButton(QStringLiteral("Sí, actualizar"))));
        QTest::mouseClick(yes, Qt::LeftButton);
        QTRY_VERIFY(currentScreen<LoginPage>(nav));
        QCOMPARE(nav->depth(), 1); // no way back
        auto *login = currentScreen<LoginPage>(nav);
        QCOMPARE(login->passwordField()->text(), QString());
        QCOMPARE(LoginCredentials::claveController, QString());
        QVERIFY(!Token::authorization);

        // Only the new password signs in now. The old one's refusal is
        // awaited, however slow the machine: a press meanwhile is not taken.
        const QString tokens = QStringLiteral("/api/v1/auth/tokens");
        const int triesBefore = m_fake.server().countTo("POST", tokens);
        QPointer<LoginPage> refusedOn = currentScreen<LoginPage>(nav);
        signIn(nav, QString::fromLatin1(DemoShop::kCashierPassword), false);
        QTRY_VERIFY(m_fake.server().countTo("POST", tokens) > triesBefore);
        QTRY_VERIFY(refusedOn && !refusedOn->state()->signingIn());
        QCOMPARE(nav->current(), static_cast<QWidget *>(refusedOn.data()));
        signIn(nav, QStringLiteral("Nueva.2025"));
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));
    }

private:
    void signIn(Navigator *nav, const QString &password, bool expectChoice = true)
    {
        auto *login = currentScreen<LoginPage>(nav);
        QVERIFY(login);
        login->userField()->lineEdit()->clear();
        login->passwordField()->lineEdit()->clear();
        const QString user = QString::fromLatin1(DemoShop::kCashierName);
        if (expectChoice)
            QVERIFY(steps::signIn(nav, user, password));
        else
            steps::typeCredentials(login, user, password);
    }

    void openFromDrawer(Navigator *nav, DrawerAction action)
    {
        MenuDrawer *drawer = MenuDrawer::openOver(nav->current());
        QTest::qWait(50);
        QVERIFY(drawer && drawer->entryButton(action));
        QTest::mouseClick(drawer->entryButton(action), Qt::LeftButton);
    }

    FakeIdempiere m_fake;
};

QUENFOLD_TEST_MAIN(TestSettingsWalkthrough)
#include "tst_settings_walkthrough.moc"
