#pragma once
// The payment of a customer's open invoices.
#include "shared/screens/placeholder_screen.h"

class InvoicePaymentPage : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit InvoicePaymentPage(QWidget *parent = nullptr);
};
