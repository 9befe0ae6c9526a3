#include "views/Home/invoice/invoice_payment_page.h"

#include "shared/menu_drawer/menu_drawer.h"
#include "shared/menu_drawer/menu_drawer_button.h"

InvoicePaymentPage::InvoicePaymentPage(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("invoicePayment"), QStringLiteral("placeholderComingSoon"), parent)
{
    installMenuButtonBeside(this, titleLabel());
    MenuDrawer::markScreen(this, DrawerAction::invoicePayment);
}
