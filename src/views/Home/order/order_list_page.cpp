/*
 * Sets up the orders placeholder with a menu button beside its title and marks its entry in the
 * drawer.
 */
#include "views/Home/order/order_list_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"

OrderListPage::OrderListPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("myOrders"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::myOrders);
}
