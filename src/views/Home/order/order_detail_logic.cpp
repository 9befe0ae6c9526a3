/*
 * Derives the texts and figures of an order's detail view from JSON whose fields may be absent or
 * of another type. Fields are looked up through member, which yields null instead of throwing, and
 * each function then picks its own fallback. No state is kept between calls.
 */
#include "views/Home/order/order_detail_logic.h"

#include "shared/format/money_text.h"
#include "views/Home/order/order_card_logic.h"

#include <cmath>

namespace {

// Returns a reference into `object` or to one shared null, so the object must outlive the result.
// Calls can be nested, because looking inside a null gives null again.
const Json &member(const Json &object, const char *key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

double numberOf(const Json &value)
{
    return value.is_number() ? value.get<double>() : 0.0;
}

} // namespace

QString detailQuantityText(double quantity)
{
    // A quantity of 3 is shown without decimals, 2.5 with two.
    return fixedDecimals(quantity, quantity == std::floor(quantity) ? 0 : 2);
}

double detailLineDiscount(const Json &line)
{
    const Json &discount = member(line, "Discount");
    // A numeric discount on the line wins, even 0. Otherwise it comes from the prices: 75 actual
    // against 100 list gives 25. A missing list price counts as the actual one and gives 0, and
    // the check on `list` keeps the division away from zero.
    if (discount.is_number())
        return discount.get<double>();
    const double actual = numberOf(member(line, "PriceActual"));
    const Json &listValue = member(line, "PriceList");
    const double list = listValue.is_number() ? listValue.get<double>() : actual;
    if (list > 0)
        return (1 - actual / list) * 100;
    return 0;
}

QString detailLineTaxLabel(const Json &line)
{
    const Json &tax = member(line, "C_Tax_ID");
    return recordText(member(tax, "Name")) + QStringLiteral(" (") + fixedDecimals(numberOf(member(tax, "Rate")), 0)
           + QStringLiteral("%)");
}

double detailLineTotal(const Json &line)
{
    const double net = numberOf(member(line, "LineNetAmt"));
    const double rate = numberOf(member(member(line, "C_Tax_ID"), "Rate"));
    // A net of 200 at a rate of 7 gives 214; without a rate the net comes back as it is.
    return net + rate / 100 * net;
}

Json detailPayments(const OrderRecord &order)
{
    // The first key holding an array wins, even an empty one, and the second is then not
    // consulted.
    for (const char *key : {"C_POSPayment", "payments"}) {
        const Json &list = member(order, key);
        if (list.is_array())
            return list;
    }
    return Json::array();
}

QString detailTenderName(const Json &payment)
{
    const Json &tender = member(payment, "C_POSTenderType_ID");
    // An object is named by its identifier, then its name; a plain value serves as the name
    // itself.
    if (tender.is_object()) {
        for (const char *key : {"identifier", "name"}) {
            const QString text = recordText(member(tender, key));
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
        const Json &value = member(payment, key);
        if (value.is_number())
            return value.get<double>();
    }
    return 0;
}

TaxSummary detailTaxSummary(const OrderRecord &order)
{
    // A summary that cannot be calculated comes back empty, so the exception does not reach the
    // code showing the order.
    try {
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
    block.url = recordText(member(*info, "url"));
    block.shown = !block.url.isEmpty();
    const QString code = recordText(member(*info, "responseCode"));
    // A missing code is no failure; only a code other than 200 is.
    block.failed = !code.isEmpty() && code != QLatin1String("200");
    block.message = recordText(member(*info, "responseMessage"));
    const Json &id = member(*info, "cInvoiceID");
    if (id.is_number_integer())
        block.invoiceId = id.get<qint64>();
    return block;
}
