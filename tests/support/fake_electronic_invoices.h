#pragma once
// Electronic invoices on the fake server: C_Invoice rows of an order with
// their FE_InvoiceResponseLog rows, read with $expand=FE_InvoiceResponseLog
// as the real server answers them.
#include "support/fake_idempiere.h"

// Declares the response-log table (a child of C_Invoice). With `autoInvoice`,
// the first invoice read of a completed order that has none makes its
// invoice with one authorised response log (the demo shop's tickets then
// carry the electronic-invoice block).
void installFakeElectronicInvoices(FakeIdempiere &fake, bool autoInvoice = false);

// An invoice of the order with one authorised response log row (id `logId`,
// else the next) whose QR text is `qrUrl`; gives the invoice id. When the
// order is on the server the invoice is the order's whole: its customer,
// totals and lines, and paid by the order's payments.
qint64 addElectronicInvoice(FakeIdempiere &fake, qint64 orderId, const QString &documentNo, const QString &qrUrl,
                            qint64 logId = 0);
