/*
 * Sets up the held tickets screen as a placeholder with a menu button beside its title, marked as
 * the drawer's heldTickets entry.
 */
#include "views/Home/order/held_ticket_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"

HeldTicketPage::HeldTicketPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("heldTickets"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::heldTickets);
}
