#pragma once
// The printed invoice-payment receipt: a roll form (one page, at least the
// height computed from the receipt, taller when the content needs it) and a
// US Letter form over as many pages as it needs. Fixed Spanish texts.
#include "platform/pdf/pdf_blocks.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <vector>

QCoro::Task<QByteArray> generateInvoicePaymentPOSTicket(InvoicePaymentReceipt receipt);
QCoro::Task<QByteArray> generateInvoicePaymentReceipt(InvoicePaymentReceipt receipt);

// The blocks both forms share, in the roll or the letter sizes.
std::vector<pdf::BlockPtr> _body(const InvoicePaymentReceipt &receipt, bool roll);
// The roll page's computed height in points: 9 mm per invoice and per
// payment, 6 mm per non-empty merchant value (e-mail included), 32 mm with a
// logo, plus 190 mm.
double invoicePaymentRollHeight(const InvoicePaymentReceipt &receipt);
QByteArray buildInvoicePaymentPOSTicket(const InvoicePaymentReceipt &receipt);
QByteArray buildInvoicePaymentReceipt(const InvoicePaymentReceipt &receipt);
