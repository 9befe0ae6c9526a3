#include "views/Home/dashboard/dashboard_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"

std::optional<QList<Json>> DashboardPage::salesBySalesRepRows;
std::optional<QList<Json>> DashboardPage::salesPerDayByCategoryRows;

DashboardPage::DashboardPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("placeholderDashboard"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::dashboard);
}
