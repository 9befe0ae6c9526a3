#pragma once
// A customer's completed sales invoices that still owe money, read from the
// server with their lines and allocation lines.
#include "shared/session_ui.h"
#include "views/Home/invoice/open_invoice_record.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

namespace invoicepay {

// A customer's open invoices and the server's clock when it answered: the
// Date of the first page's answer (invalid when it had none).
struct OpenInvoicesRead
{
    QList<OpenInvoiceRecord> invoices;
    QDateTime answeredServerAt;
};

// Every page of the customer's completed sales invoices, in the server's
// order, normalised and reduced to those still owing. Logs and raises on any
// failure; never a partial list.
QCoro::Task<OpenInvoicesRead> readOpenCustomerInvoices(qint64 customerId, ScreenContext context);
// The same, the invoices alone.
QCoro::Task<QList<OpenInvoiceRecord>> fetchCompletedCustomerInvoices(qint64 customerId, ScreenContext context);

// The map entries of the list as records, only those with a debt above 0.
QList<OpenInvoiceRecord> normalizeOutstandingCustomerInvoices(const Json &records);
OpenInvoiceRecord normalizeCompletedCustomerInvoice(const Json &record);

// A product identifier without its leading code: "1000_Silla_Roja" ->
// "Silla Roja"; blank -> "Producto".
QString _cleanIdentifier(const Json &value);

} // namespace invoicepay
