#pragma once
// What the receipt detail screen is opened with (its route's arguments).
#include "views/Home/order/tickets/invoice_payment_receipt.h"

struct InvoicePaymentDetailsPageArgs
{
    InvoicePaymentReceipt receipt;
};
