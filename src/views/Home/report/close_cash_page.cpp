#include "views/Home/report/close_cash_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"

CloseCashPage::CloseCashPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("mycloseCashs"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::myCloseCashs);
}
