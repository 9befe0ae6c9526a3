#pragma once
// The figures the order detail screen derives from its order record, apart
// from its widgets.
#include "platform/json.h"
#include "views/Home/order/tickets/my_order_print_generator.h"

#include <QString>
#include <optional>

// A window this wide or wider gets the wide layout.
inline constexpr int kDetailWideWidth = 600;
inline bool isWideDetailWindow(int windowWidth) { return windowWidth >= kDetailWideWidth; }

// "2" for a whole quantity, "1.50" otherwise.
QString detailQuantityText(double quantity);
// "Discount" when the line has it; else from the list price ("PriceList",
// else "PriceActual") when above 0; else 0.
double detailLineDiscount(const Json &line);
// "Name (7%)" of the line's tax.
QString detailLineTaxLabel(const Json &line);
// LineNetAmt plus its tax, not rounded.
double detailLineTotal(const Json &line);

// "C_POSPayment", else "payments", else none.
Json detailPayments(const OrderRecord &order);
// The tender type's identifier, else its name, else "---"; a plain value as text.
QString detailTenderName(const Json &payment);
// "PayAmt", else "Amount", else 0.
double detailPaymentAmount(const Json &payment);

// The per-rate summary of the order's lines; empty for lines it cannot read.
TaxSummary detailTaxSummary(const OrderRecord &order);

// What the electronic-invoice block shows.
struct ElectronicInvoiceBlock
{
    bool shown = false; // information arrived with a non-empty url
    bool failed = false; // a response code other than "" and "200"
    QString message; // the response message when failed
    QString url;
    std::optional<qint64> invoiceId;
};
ElectronicInvoiceBlock electronicInvoiceBlock(const std::optional<Json> &info);
