#include "views/Home/report/close_cash_logic.h"

#include "shared/app/navigator.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/screens/placeholder_screen.h"

// Until the cash close itself is built, the start opens its screen's stand-in
// and waits until it is closed, like the start of a new close.
QCoro::Task<> _handleCloseCashLogic(QPointer<MenuDrawer> drawer)
{
    if (!drawer)
        co_return;
    drawer->setCashCloseLoading(true);
    try {
        if (Navigator *nav = drawer->navigator())
            co_await nav->push(new PlaceholderScreen(QStringLiteral("closeCash"), QStringLiteral("placeholderComingSoon")));
    } catch (...) {
    }
    if (drawer)
        drawer->setCashCloseLoading(false);
}
