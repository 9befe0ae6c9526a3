/*
 * Turns the typed tender texts and the cart into the form's verdict and the order request's
 * entries. The functions keep no state: fields, tender records and lines come in as arguments, and
 * a field finds its record by id through paymentMethodById. Field texts are read with the same
 * parse and cent rounding throughout, so the check, the fill and the request agree to the cent. A
 * change as checkForm works it out is what paymentEntries takes back out of the cash tenders.
 */
#include "views/Home/order/sale/sale_payments.h"

#include "views/Home/order/sale/sale_discounts.h"
#include "views/Home/order/sale/sale_money.h"
#include "platform/json_read.h"
#include <algorithm>

namespace sale {

double controllerAmount(const QString &text) { return r2(parseAmount(text)); }

PaymentMethodRecord paymentMethodById(const QList<PaymentMethodRecord> &methods, qint64 id)
{
    for (const auto &m : methods)
        if (m.is_object() && json::integer(m.value("id", Json())) == id)
            return m;
    return Json::object();
}

FormCheck checkForm(const FormInputs &in)
{
    double paid = 0;
    double cash = 0;
    for (const PaymentField &field : *in.fields) {
        const PaymentMethodRecord method = paymentMethodById(*in.methods, field.id);
        if (!isDiscountMethod(method))
            paid += controllerAmount(field.text);
        if (isCashMethod(method))
            cash += r2(parseAmount(field.text));
    }
    // The sums are rounded again because adding cents as doubles drifts: 0.1 + 0.2 is slightly
    // more than 0.3 and would show as an excess.
    paid = r2(paid);
    cash = r2(cash);
    const double net = in.net;
    // Net 10 with 5 by card and 20 in cash gives an excess of 15, which the cash covers, so the
    // change is 15. With 20 by card and 5 in cash the excess is again 15, but cash falls short: no
    // change, and checked payments are invalid.
    const double excess = r2(paid - net);
    const bool covered = paid >= net;
    const bool cashCovers = excess > 0 ? cash >= excess : true;
    const double change = covered && cashCovers && excess > 0 ? excess : 0;

    bool anyChanged = false;
    for (const CartLine &line : *in.lines)
        if (priceSyncState(line) == QLatin1String("changed")) {
            anyChanged = true;
            break;
        }
    const bool base = in.customerChosen && !in.lines->isEmpty() && !anyChanged;
    FormCheck check;
    const bool paymentsChecked = in.posMode && (!in.methods->isEmpty() || in.tenderTypesUnread);
    check.valid = !in.totalUnknown && (paymentsChecked ? base && covered && cashCovers : base);
    check.change = change > 0 && !in.totalUnknown ? change : 0;
    return check;
}

double remainingFor(qint64 id, const QList<PaymentField> &fields, const QList<PaymentMethodRecord> &methods, double net)
{
    double others = 0;
    for (const PaymentField &field : fields)
        if (field.id != id && !isDiscountMethod(paymentMethodById(methods, field.id)))
            others += controllerAmount(field.text);
    // Net 50 with 20 on the other tenders leaves 30; with 60 on them the result is 0, not -10.
    return r2(keepBetween(net - others, 0, net));
}

namespace {

double money(const Json &value) { return r2(numberOf(value).value_or(0)); }

} // namespace

QList<Json> orderLineEntries(const QList<CartLine> &lines)
{
    QList<Json> entries;
    entries.reserve(lines.size());
    for (const CartLine &line : lines) {
        Json e = Json::object();
        e["M_Product_ID"] = line.value("id", Json());
        e["Quantity"] = line.value("quantity", Json());
        e["Price"] = money(json::firstPresent(line, {"price"}));
        // A line without a list price sends its own price as the list price.
        e["PriceList"] = money(json::firstPresent(line, {"PriceList", "priceList", "price"}));
        e["C_Tax_ID"] = line.value("C_Tax_ID", Json());
        const Json description = line.value("Description", Json());
        e["Description"] = description.is_string() ? description : Json("");
        entries.append(std::move(e));
    }
    return entries;
}

QList<Json> paymentEntries(const QList<PaymentField> &fields, const QList<PaymentMethodRecord> &methods,
                           double changeAmount, const std::optional<QString> &qrTransactionId)
{
    QList<Json> entries;
    double remainingChange = r2(changeAmount);
    for (const PaymentField &field : fields) {
        const PaymentMethodRecord method = paymentMethodById(methods, field.id);
        if (isDiscountMethod(method))
            continue;
        double amount = controllerAmount(field.text);
        // Written as a negation so that a NaN amount is dropped along with zero and negative ones.
        if (!(amount > 0))
            continue;
        // Change of 7 over cash tenders of 5 and 10: the first falls to 0 and is dropped below,
        // the second gives the other 2 and is sent as 8.
        if (isCashMethod(method) && remainingChange > 0) {
            const double taken = std::min(amount, remainingChange);
            amount = r2(amount - taken);
            remainingChange = r2(remainingChange - taken);
        }
        if (!(amount > 0))
            continue;
        Json e = Json::object();
        e["PayAmt"] = amount;
        e["C_POSTenderType_ID"] = field.id;
        if (isQrMethod(method) && qrTransactionId && !qrTransactionId->isEmpty())
            e["RoutingNo"] = qrTransactionId->toStdString();
        entries.append(std::move(e));
    }
    return entries;
}

} // namespace sale
