#include "views/Home/invoice/invoice_payment_details_page.h"

#include "shared/app/navigator.h"

#include <QKeyEvent>
#include <QLabel>

InvoicePaymentDetailsPage::InvoicePaymentDetailsPage(InvoicePaymentReceipt receipt, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("invoicePayments"), QStringLiteral("placeholderComingSoon"), parent),
      m_receipt(std::move(receipt))
{
    titleLabel()->setText(QStringLiteral("Recibo #") + m_receipt.displayDocumentNo());
}

void InvoicePaymentDetailsPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        if (Navigator *nav = navigatorKey().currentState(); nav && nav->current() == this)
            nav->pop();
        return;
    }
    PlaceholderScreen::keyPressEvent(event);
}
