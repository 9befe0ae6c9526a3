#include "views/Home/dashboard/dashboard_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "API/session_state.h"
#include "platform/clock.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "views/Auth/login_page.h"

#include <QKeyEvent>

std::optional<QList<Json>> DashboardPage::salesBySalesRepRows;
std::optional<QList<Json>> DashboardPage::salesPerDayByCategoryRows;

DashboardPage::DashboardPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("placeholderDashboard"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::dashboard);
    setFocusPolicy(Qt::StrongFocus);
}

void DashboardPage::handleBack()
{
    const QDateTime now = Clock::now();
    const bool second = m_lastBack && m_lastBack->msecsTo(now) <= 2000 && m_lastBack->msecsTo(now) >= 0;
    m_lastBack = now;
    if (!second)
        return;
    m_lastBack.reset();
    SessionState::dashboardBackTwice();
    if (Navigator *nav = navigatorFor(this))
        nav->replace(new LoginPage);
}

void DashboardPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        handleBack();
        return;
    }
    PlaceholderScreen::keyPressEvent(event);
}
