#pragma once
// The detail screen of one invoice-payment receipt.
#include "shared/screens/placeholder_screen.h"
#include "views/Home/order/invoice_payment_receipt.h"

class InvoicePaymentDetailsPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit InvoicePaymentDetailsPage(InvoicePaymentReceipt receipt, QWidget *parent = nullptr);
    const InvoicePaymentReceipt &receipt() const { return m_receipt; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    InvoicePaymentReceipt m_receipt;
};
