/*
 * Derives the amounts and texts of the order detail from raw JSON lines, payments and invoice
 * information, keeping no state. Absent or mistyped values fall back to 0, "---" or an empty
 * result, so one bad member does not stop the page from being built.
 */
#include "views/Home/order/history/order_detail_logic.h"

#include "shared/format/money_text.h"
#include "views/Home/order/history/order_card_logic.h"

#include <cmath>

namespace {

double numberOrZero(const Json &value) { return value.is_number() ? value.get<double>() : 0.0; }

} // namespace

QString detailQuantityText(double quantity)
{
    return fixedDecimals(quantity, quantity == std::floor(quantity) ? 0 : 2);
}

double detailLineDiscount(const Json &line)
{
    const Json &discount = recordMember(line, "Discount");
    if (discount.is_number())
        return discount.get<double>();
    const double actual = numberOrZero(recordMember(line, "PriceActual"));
    const Json &listValue = recordMember(line, "PriceList");
    // A missing list price takes the actual one and so gives 0. With list 200 and actual 150 the
    // result is (1 - 0.75) * 100 = 25; an actual price above the list gives a negative figure.
    const double list = listValue.is_number() ? listValue.get<double>() : actual;
    if (list > 0)
        return (1 - actual / list) * 100;
    return 0;
}

QString detailLineTaxLabel(const Json &line)
{
    const Json &tax = recordMember(line, "C_Tax_ID");
    return recordText(recordMember(tax, "Name")) + QStringLiteral(" (")
        + fixedDecimals(numberOrZero(recordMember(tax, "Rate")), 0) + QStringLiteral("%)");
}

double detailLineTotal(const Json &line)
{
    const double net = numberOrZero(recordMember(line, "LineNetAmt"));
    const double rate = numberOrZero(recordMember(recordMember(line, "C_Tax_ID"), "Rate"));
    // The rate is a percentage: net 50 at rate 7 gives 53.5.
    return net + rate / 100 * net;
}

Json detailPayments(const OrderRecord &order)
{
    for (const char *key : {"C_POSPayment", "payments"}) {
        const Json &list = recordMember(order, key);
        // An empty "C_POSPayment" array is returned as it is; "payments" is consulted just when
        // the first is no array.
        if (list.is_array())
            return list;
    }
    return Json::array();
}

QString detailTenderName(const Json &payment)
{
    const Json &tender = recordMember(payment, "C_POSTenderType_ID");
    if (tender.is_object()) {
        for (const char *key : {"identifier", "name"}) {
            const QString text = recordText(recordMember(tender, key));
            if (!text.isEmpty())
                return text;
        }
        return QStringLiteral("---");
    }
    const QString text = recordText(tender);
    return text.isEmpty() ? QStringLiteral("---") : text;
}

double detailPaymentAmount(const Json &payment)
{
    for (const char *key : {"PayAmt", "Amount"}) {
        const Json &value = recordMember(payment, key);
        if (value.is_number())
            return value.get<double>();
    }
    return 0;
}

TaxSummary detailTaxSummary(const OrderRecord &order)
{
    try {
        // Lines that make the calculation throw cost the page its tax rows, not the whole card.
        return _calculateTaxSummary({order});
    } catch (const std::exception &) {
        return {};
    }
}

ElectronicInvoiceBlock electronicInvoiceBlock(const std::optional<Json> &info)
{
    ElectronicInvoiceBlock block;
    if (!info || !info->is_object())
        return block;
    block.url = recordText(recordMember(*info, "url"));
    block.shown = !block.url.isEmpty();
    const QString code = recordText(recordMember(*info, "responseCode"));
    // recordText makes the number 200 and the text "200" compare alike.
    block.failed = !code.isEmpty() && code != QLatin1String("200");
    block.message = recordText(recordMember(*info, "responseMessage"));
    const Json &id = recordMember(*info, "cInvoiceID");
    if (id.is_number())
        block.invoiceId = json::referenceId(id);
    return block;
}
