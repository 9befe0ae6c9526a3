/*
 * Signs in by typing and clicking on the real widgets, so a test starts from the state a user
 * would reach. A test serves the shop, resets the process to signed out, shows the login screen
 * and passes its navigator to signIn, which works through both screens. The waits run the event
 * loop, so server answers arrive meanwhile, and a step that doesn't come in time gives false to
 * the caller.
 */
#include "support/sign_in_steps.h"

#include "API/login_credentials.h"
#include "platform/http_settings.h"
#include "platform/preferences.h"
#include "shared/app/navigator.h"
#include "shared/localization/localization.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "support/current_screen.h"
#include "support/demo_shop.h"
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "views/Auth/config_page.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/login_page.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

namespace steps {

namespace {

// A step of the sign-in waits this long at the most: the shop's reads on a
// busy machine, or under the sanitizers.
constexpr int kSignInStepMs = 20000;

bool pickFromList(SearchableDropdown *menu, const QString &text)
{
    menu->openMenu();
    if (!QTest::qWaitFor([&] { return menu->isMenuOpen(); }, 5000))
        return false;
    // A text the list lacks gives -1, so the caller hears false instead of another row being
    // picked.
    const int row = menu->menuTexts().indexOf(text);
    if (row < 0)
        return false;
    menu->menuList()->setCurrentRow(row);
    QTest::keyClick(menu->menuList(), Qt::Key_Return);
    return true;
}

} // namespace

bool serveDemoShop(FakeIdempiere &fake, int products, int customers)
{
    HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    if (!fake.start())
        return false;
    // The payment address is built from the server's base URL, so the server has to be started
    // first.
    DemoShop::seed(fake, DemoShopOptions{products, customers, fake.baseUrl() + "/yappy"});
    return true;
}

void startSignedOut()
{
    resetSessionState();
    Preferences::instance().clear();
    Localization::instance().setLanguage("es");
    // These typed texts are shared and outlive a login screen, so an earlier test's user would
    // otherwise still be there.
    LoginCredentials::usuarioController.clear();
    LoginCredentials::claveController.clear();
}

void typeCredentials(LoginPage *login, const QString &user, const QString &password)
{
    QTest::keyClicks(login->userField()->lineEdit(), user);
    QTest::keyClicks(login->passwordField()->lineEdit(), password);
    QTest::keyClick(login->passwordField()->lineEdit(), Qt::Key_Return);
}

bool chooseDemoShopBackOffice(ConfigPage *config)
{
    ConfigPageState *state = config->state();
    // The chain keeps the order: companies arrive before one is picked, and roles are awaited only
    // after that pick.
    return QTest::qWaitFor([&] { return state->clients().size() == 2; }, kSignInStepMs)
        && pickFromList(config->companyChoice(), QStringLiteral("Minisúper La Esquina"))
        && QTest::qWaitFor([&] { return state->roles().size() == 2 && !state->busy(); }, kSignInStepMs)
        && pickFromList(config->roleChoice(), QStringLiteral("La Esquina Administrador"));
}

bool signIn(Navigator *nav, const QString &user, const QString &password)
{
    auto *login = currentScreen<LoginPage>(nav);
    if (!login)
        return false;
    typeCredentials(login, user, password);
    if (!QTest::qWaitFor([&] { return currentScreen<ConfigPage>(nav) != nullptr; }, kSignInStepMs))
        return false;
    auto *config = currentScreen<ConfigPage>(nav);
    // Only the back-office user picks by hand; for others the wait below expects the choice to
    // complete by itself.
    if (user == QLatin1String(DemoShop::kAdminName) && !chooseDemoShopBackOffice(config))
        return false;
    if (!QTest::qWaitFor([&] { return config->state()->choiceComplete() && !config->state()->busy(); }, kSignInStepMs))
        return false;
    QTest::mouseClick(config->continueButton(), Qt::LeftButton);
    QWidget *window = nav->window();
    // Both conditions are needed, since the choice screen can be gone while an overlay still
    // covers the next one.
    return QTest::qWaitFor(
        [&] {
            return window->findChildren<QWidget *>("loadingOverlay").isEmpty()
                && currentScreen<ConfigPage>(nav) == nullptr;
        },
        kSignInStepMs);
}

} // namespace steps
