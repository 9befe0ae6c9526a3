/*
 * Keeps one process-wide table of factories that build the screens the drawer opens, filled with
 * placeholder screens on first use.
 */
#include "shared/menu_drawer/drawer_destinations.h"

#include "shared/placeholder_login_page.h"
#include "shared/screens/placeholder_screen.h"

namespace {

DrawerDestinations standIns()
{
    DrawerDestinations d;
    d.login = [] { return new PlaceholderLoginPage; };
    d.config = [](const Json &) {
        return new PlaceholderScreen(QStringLiteral("changeRole"), QStringLiteral("placeholderComingSoon"));
    };
    d.productList = [] {
        return new PlaceholderScreen(QStringLiteral("products"), QStringLiteral("placeholderComingSoon"));
    };
    d.customerList = [] {
        return new PlaceholderScreen(QStringLiteral("customers"), QStringLiteral("placeholderComingSoon"));
    };
    return d;
}

} // namespace

DrawerDestinations &DrawerDestinations::instance()
{
    static DrawerDestinations destinations = standIns();
    return destinations;
}

void DrawerDestinations::reset()
{
    // Assigns into the existing object, so references handed out earlier stay valid; the list of
    // synchronisation hooks becomes empty.
    instance() = standIns();
}
