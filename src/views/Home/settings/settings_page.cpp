#include "views/Home/settings/settings_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"
#include "views/Home/settings/change_password_card.h"
#include "views/Home/settings/org_settings_card.h"

#include <QBoxLayout>

SettingsPage::SettingsPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("settings"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::settings);
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) {
        // Before the closing stretch.
        const int at = column->count() - 1;
        column->insertWidget(at, new ChangePasswordCard(this));
        column->insertWidget(at, new OrgSettingsCard(this));
    }
}
