#include "shared/app/app_wiring.h"

#include "shared/app/keyboard_behaviour.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/menu_drawer/drawer_destinations.h"
#include "shared/session_change_hooks.h"
#include "shared/widgets/print_dialogs.h"
#include "views/Auth/config_page.h"
#include "views/Auth/login_page.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_sync_controller.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_sync_controller.h"
#include "views/Home/settings/settings_content_page.h"
#include "shared/app/navigator.h"
#include "views/Home/dashboard/password_warning_dialog.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/close_cash_print_carta_funtions.h"
#include "views/Home/report/close_cash_print_pos_funtions.h"

void wireApplicationScreens()
{
    // Enter presses the focused button on every screen.
    installKeyboardBehaviour();
    // The screens the menu drawer opens, and what its log-out stops first.
    auto &destinations = DrawerDestinations::instance();
    destinations.login = [] { return new LoginPage; };
    destinations.config = [](const Json &clients) {
        QList<Json> list;
        if (clients.is_array())
            for (const auto &client : clients)
                list.append(client);
        return new ConfigPage(list);
    };
    destinations.productList = [] { return new ProductListPage; };
    destinations.customerList = [] { return new BPartnerListPage; };
    destinations.stopSynchronisations = {[] { SessionChangeHooks::runAll(); }};
    // A new sign-in or a log-out stops the catalogue synchronisations first.
    SessionChangeHooks::add([]() -> QCoro::Task<> {
        ProductSyncController::instance().cancelForSessionChange();
        BPartnerSyncController::instance().cancelForSessionChange();
        co_return;
    });
    // A session that ends after a connection failure returns to the login screen.
    SessionUi::setCurrent(std::make_unique<NavigatorSessionUi>([] { return new LoginPage; }));
    // Printing through CUPS with the system print dialog; sharing by the save dialog.
    installDesktopPrintAndShare();
    // The cash-close detail prints the roll and the Letter report.
    CloseCashDetailPage::layouts = {generateCloseCashPOSTicket, generateCloseCashCartaTicket};
    // The dashboard's password warning leads to the password change.
    PasswordWarningDialog::openChangePassword = [](QWidget *) {
        if (Navigator *nav = navigatorKey().currentState())
            nav->push(makeChangePasswordPage());
    };
}
