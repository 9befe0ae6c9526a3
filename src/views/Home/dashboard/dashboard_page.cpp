#include "views/Home/dashboard/dashboard_page.h"

std::optional<QList<Json>> DashboardPage::salesBySalesRepRows;
std::optional<QList<Json>> DashboardPage::salesPerDayByCategoryRows;

DashboardPage::DashboardPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("placeholderDashboard"), QStringLiteral("placeholderComingSoon"), parent)
{
}
