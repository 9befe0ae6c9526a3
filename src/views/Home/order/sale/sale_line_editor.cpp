/*
 * Prepares the values a line editor opens with and turns the confirmed ones back into a cart line.
 * lineEditorStart() reads the product or cart line once; its result must be handed on to
 * editedLine(), which takes the list price and the starting price from it to decide whether the
 * price was changed by hand. In between, typed quantities are parsed and price and discount are
 * computed from each other. The functions keep no state between calls.
 */
#include "views/Home/order/sale/sale_line_editor.h"

#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/sale_money.h"

#include <cmath>

namespace sale {

namespace {

QString valueText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return QString();
}

} // namespace

// 200 with 15 percent off gives 170; calcDiscount(200, 170) leads back to 15.
double calcPrice(double listPrice, double discountPercent) { return listPrice * (1 - discountPercent / 100); }

double calcDiscount(double listPrice, double price)
{
    // Keeps the division below away from zero. A price above the list price gives a negative
    // discount: list 200, price 250 gives -25.
    if (listPrice <= 0)
        return 0;
    return (1 - price / listPrice) * 100;
}

double r2local(double x) { return r2(x); }

std::optional<qint64> typedQuantity(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    if (value < 1)
        return std::nullopt;
    return value;
}

QString steppedQuantity(const QString &text, int delta)
{
    bool ok = false;
    qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        value = 1;
    // "abc" counts as 1, so a step of +1 gives "2"; "1" with -1 would reach 0 and stays "1".
    const qint64 next = value + delta;
    if (next < 1)
        return text;
    return QString::number(next);
}

LineEditorStart lineEditorStart(const Json &source, bool isEdit, const std::optional<TaxRecord> &selectedTax,
                                bool posMode, bool modifyPrice)
{
    LineEditorStart start;
    start.isEdit = isEdit;
    start.priceEditable = posMode ? modifyPrice : true;
    start.taxId = taxIdForLine(source, selectedTax);
    start.listPrice = firstNumber(source, {"PriceList", "priceList", "price"}).value_or(0);
    start.startPrice = isEdit ? firstNumber(source, {"price", "PriceActual"}).value_or(0)
                              : firstNumber(source, {"price"}).value_or(0);
    // An edited line keeps its stored discount; a new one derives it: list 100 and price 80 give
    // 20.
    start.startDiscount
        = isEdit ? firstNumber(source, {"Discount"}).value_or(0) : calcDiscount(start.listPrice, start.startPrice);
    const QString name = json::text(source, "name");
    start.title = name.isEmpty() ? QStringLiteral("Producto") : name;
    const auto quantity = source.find("quantity");
    start.quantityText
        = isEdit && quantity != source.end() && !quantity->is_null() ? valueText(*quantity) : QStringLiteral("1");
    start.priceText = start.startPrice == 0 ? QString() : moneyText(start.startPrice);
    const auto price = source.find("price");
    // A price of 0 leaves priceText empty; only a numeric 0 in "price" fills the hint, not a
    // missing price.
    if (price != source.end() && price->is_number() && price->get<double>() == 0)
        start.priceHint = valueText(*price);
    start.discountText = start.startDiscount == 0 ? QString() : moneyText(start.startDiscount);
    const auto description = source.find("Description");
    start.descriptionText = isEdit && description != source.end() ? valueText(*description) : QString();
    return start;
}

CartLine editedLine(const Json &source, const LineEditorStart &start, qint64 quantity, double price, double discount,
                    const Json &taxId, const QString &description, const std::optional<TaxRecord> &selectedTax)
{
    // Starting from a copy keeps the keys that are not written below.
    CartLine line = source.is_object() ? source : Json::object();
    const double roundedPrice = r2local(price);
    line["quantity"] = quantity;
    line["price"] = roundedPrice;
    line["C_Tax_ID"] = taxId.is_null() ? taxIdForLine(source, selectedTax) : taxId;
    line["Description"] = description.toStdString();
    line["PriceList"] = r2local(start.listPrice);
    line["Discount"] = r2local(discount);
    // Once set, this price survives later edits; only a missing or null one takes the starting
    // price.
    const auto atAdd = source.find("catalogPriceAtAdd");
    line["catalogPriceAtAdd"] = atAdd != source.end() && !atAdd->is_null() ? *atAdd : Json(start.startPrice);
    bool manual = false;
    // An override stays set even if the price returns to its start. Otherwise both sides are
    // rounded, so decimals lost in rounding do not count as a change.
    if (json::boolean(source, "manualPriceOverride"))
        manual = true;
    else if (start.priceEditable)
        manual = roundedPrice != r2local(start.startPrice);
    line["manualPriceOverride"] = manual;
    const auto state = source.find("priceSyncState");
    if (state != source.end() && !state->is_null())
        line["priceSyncState"] = *state;
    else
        line["priceSyncState"] = json::boolean(source, "fromCache") ? "pending" : "valid";
    return line;
}

} // namespace sale
