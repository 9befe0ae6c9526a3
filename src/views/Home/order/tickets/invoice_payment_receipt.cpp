/*
 * Works out a receipt's shown number, its applied total and the text of its amounts from plain
 * values.
 */
#include "views/Home/order/tickets/invoice_payment_receipt.h"

#include "shared/format/money_text.h"

QString InvoicePaymentReceipt::displayDocumentNo() const
{
    if (documentNo) {
        const QString trimmed = documentNo->trimmed();
        // A number made only of spaces counts as missing.
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString::number(allocationId);
}

double InvoicePaymentReceipt::totalApplied() const
{
    double total = 0;
    for (const auto &invoice : invoices)
        total += invoice.appliedAmount;
    return total;
}

QString _money(double amount) { return QStringLiteral("B/.") + moneyText(amount); }
