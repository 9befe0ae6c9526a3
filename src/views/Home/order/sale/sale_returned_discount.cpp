/*
 * Works out how much of an order's discount goes back with the lines being returned, and as which
 * discount lines. Sold lines and booked discounts are gathered by addSoldLine and addDiscountLine,
 * or restored by fromJson. A cart line names its sold line by position under kSoldLineKey, so the
 * order of the sold lines must not change. From the cart, keptQuantities gives the returned
 * quantity per sold line, grossOf prices it and shareFor takes the matching part of the discount.
 * discountLines then books the original bases for a full return, or a split of that share
 * otherwise.
 */
#include "views/Home/order/sale/sale_returned_discount.h"

#include "platform/json_read.h"
#include "views/Home/order/sale/sale_money.h"

#include <cmath>

namespace sale {

namespace {

// NaN and infinity count as no number, which keeps them out of the sums and comparisons below.
std::optional<double> finiteNumber(const Json &value)
{
    const std::optional<double> n = numberOf(value);
    return n && std::isfinite(*n) ? n : std::nullopt;
}

// The rate a server tax reference carries when it was expanded.
std::optional<double> expandedRate(const Json &taxReference)
{
    // A bare id has no rate to read; orderDiscount then uses its fallback rate.
    if (!taxReference.is_object())
        return std::nullopt;
    return finiteNumber(json::member(taxReference, "Rate"));
}

// Absent becomes null, which fromJson reads back as absent.
Json optionalNumber(const std::optional<double> &value) { return value ? Json(*value) : Json(); }

} // namespace

// Gives one mark per cart line, in cart order: the index of the first free sold line with the same
// product and price and at least the cart's quantity. With one product at one price sold as lines
// of 1 and 3, a cart line of 2 passes over index 0 and gets 1.
QList<std::optional<int>> matchedSoldLines(const QList<CartLine> &cart, const QList<CartLine> &soldLines)
{
    QList<std::optional<int>> marks;
    QList<bool> taken(soldLines.size(), false);
    for (const CartLine &line : cart) {
        std::optional<int> mark;
        const std::optional<qint64> product = lineProductId(line);
        const std::optional<double> price = finiteNumber(json::member(line, "price"));
        const std::optional<double> quantity = finiteNumber(json::member(line, "quantity"));
        // A cart line lacking product, price or quantity skips the search and stays unmarked.
        for (qsizetype i = 0; product && price && quantity && i < soldLines.size(); ++i) {
            const CartLine &sold = soldLines[i];
            if (taken[i] || lineProductId(sold) != product
                || r2(finiteNumber(json::member(sold, "price")).value_or(0)) != r2(*price)
                || finiteNumber(json::member(sold, "quantity")).value_or(0) < *quantity)
                continue;
            // A sold line is given to one cart line only; a second cart line of that product has
            // to find another.
            taken[i] = true;
            mark = int(i);
            break;
        }
        marks.append(mark);
    }
    return marks;
}

// A line with unreadable numbers is still added, with zeros in their place, because cart lines
// refer to sold lines by position. A negative quantity becomes 0.
void ReturnedDiscount::addSoldLine(const CartLine &line, double taxRate)
{
    SoldLine sold;
    sold.price = finiteNumber(json::member(line, "price")).value_or(0);
    sold.quantity = std::max(0.0, finiteNumber(json::member(line, "quantity")).value_or(0));
    sold.taxId = json::member(line, "C_Tax_ID");
    sold.rate = std::isfinite(taxRate) ? taxRate : 0;
    m_sold.append(sold);
}

// The price alone is the discount's base, PriceActual before PriceEntered; the line's quantity is
// not read. The rate stays absent when the tax reference was not expanded.
void ReturnedDiscount::addDiscountLine(const Json &orderLine)
{
    BookedDiscount discount;
    discount.base = r2(finiteNumber(json::firstPresent(orderLine, {"PriceActual", "PriceEntered"})).value_or(0));
    // A line of nothing lowered nothing.
    if (!(discount.base > 0))
        return;
    discount.chargeId = json::referenceId(json::member(orderLine, "C_Charge_ID"));
    const Json &tax = json::member(orderLine, "C_Tax_ID");
    discount.taxId = json::referenceId(tax);
    discount.rate = expandedRate(tax);
    m_discounts.append(discount);
}

Json ReturnedDiscount::toJson() const
{
    Json sold = Json::array();
    for (const SoldLine &line : m_sold)
        sold.push_back(
            Json{{"price", line.price}, {"quantity", line.quantity}, {"C_Tax_ID", line.taxId}, {"rate", line.rate}});
    Json discounts = Json::array();
    for (const BookedDiscount &d : m_discounts)
        discounts.push_back(Json{{"base", d.base},
                                 {"C_Charge_ID", json::intOrNull(d.chargeId)},
                                 {"C_Tax_ID", json::intOrNull(d.taxId)},
                                 {"rate", optionalNumber(d.rate)}});
    return Json{{"soldLines", sold}, {"discountLines", discounts}};
}

// One unreadable sold line voids the whole value: leaving it out would shift the positions that
// cart lines refer to. A discount line without a base above 0 voids it too, while an unreadable
// rate is tolerated, as 0 on a sold line and as absent on a discount.
std::optional<ReturnedDiscount> ReturnedDiscount::fromJson(const Json &value)
{
    const Json &sold = json::member(value, "soldLines");
    const Json &discounts = json::member(value, "discountLines");
    if (!sold.is_array() || !discounts.is_array())
        return std::nullopt;
    ReturnedDiscount out;
    for (const Json &line : sold) {
        const std::optional<double> price = finiteNumber(json::member(line, "price"));
        const std::optional<double> quantity = finiteNumber(json::member(line, "quantity"));
        if (!price || !quantity)
            return std::nullopt;
        SoldLine kept;
        kept.price = *price;
        kept.quantity = std::max(0.0, *quantity);
        kept.taxId = json::member(line, "C_Tax_ID");
        kept.rate = finiteNumber(json::member(line, "rate")).value_or(0);
        out.m_sold.append(kept);
    }
    for (const Json &line : discounts) {
        const std::optional<double> base = finiteNumber(json::member(line, "base"));
        if (!base || !(*base > 0))
            return std::nullopt;
        BookedDiscount kept;
        kept.base = r2(*base);
        kept.chargeId = json::referenceId(json::member(line, "C_Charge_ID"));
        kept.taxId = json::referenceId(json::member(line, "C_Tax_ID"));
        kept.rate = finiteNumber(json::member(line, "rate"));
        out.m_discounts.append(kept);
    }
    if (!out.carriesDiscount())
        return std::nullopt;
    return out;
}

// Incomplete settings are reported before any tax is compared. After that, a single booked
// discount under another tax id refuses the whole discount.
ReturnedDiscount::Refusal ReturnedDiscount::refusalFor(const DiscountSettings &terminal) const
{
    if (!terminal.complete())
        return Refusal::NotSetUp;
    for (const BookedDiscount &d : m_discounts)
        if (d.taxId != terminal.taxId)
            return Refusal::OtherTax;
    return Refusal::None;
}

// A mark outside the sold lines, or a quantity of zero, does not count as holding one.
bool ReturnedDiscount::holdsSoldLines(const QList<CartLine> &cart) const
{
    for (const double kept : keptQuantities(cart))
        if (kept > 0)
            return true;
    return false;
}

// In the same order as keptQuantities, so that the two lists can be compared entry by entry.
QList<double> ReturnedDiscount::soldQuantities() const
{
    QList<double> out;
    for (const SoldLine &line : m_sold)
        out.append(line.quantity);
    return out;
}

// One entry per sold line, 0 where the cart returns none of it. Cart lines with the same mark are
// added up before the cap: two lines of 2 against 3 sold make 4, kept as 3.
QList<double> ReturnedDiscount::keptQuantities(const QList<CartLine> &cart) const
{
    QList<double> kept(m_sold.size(), 0.0);
    for (const CartLine &line : cart) {
        const std::optional<qint64> index = json::integer(json::member(line, kSoldLineKey));
        // Unmarked cart lines are skipped, and the range check guards the indexing below.
        if (!index || *index < 0 || *index >= m_sold.size())
            continue;
        kept[*index] += std::max(0.0, finiteNumber(json::member(line, "quantity")).value_or(0));
    }
    // More of a product than was sold is not the order's to give back.
    for (qsizetype i = 0; i < kept.size(); ++i)
        kept[i] = std::min(kept[i], m_sold[i].quantity);
    return kept;
}

// Prices the quantities, given in sold-line order, at the sold prices and with the rates kept from
// the order, not the terminal's present ones. Sold lines without a quantity are left out.
double ReturnedDiscount::grossOf(const QList<double> &quantities) const
{
    QList<Json> lines;
    QList<Json> taxes;
    for (qsizetype i = 0; i < m_sold.size() && i < quantities.size(); ++i) {
        if (!(quantities[i] > 0))
            continue;
        const SoldLine &sold = m_sold[i];
        lines.append(Json{{"price", sold.price}, {"quantity", quantities[i]}, {"C_Tax_ID", sold.taxId}});
        taxes.append(Json{{"id", sold.taxId}, {"rate", sold.rate}});
    }
    return CartMoney(lines, taxes).summary().total;
}

// Needs at least one booked discount, because first() is read unchecked; shareFor tests this
// before calling. The bases are summed and valued over the whole order under the first discount's
// charge and tax.
double ReturnedDiscount::orderDiscount(double fallbackRate) const
{
    QList<Json> lines;
    QList<Json> taxes;
    for (const SoldLine &sold : m_sold) {
        lines.append(Json{{"price", sold.price}, {"quantity", sold.quantity}, {"C_Tax_ID", sold.taxId}});
        taxes.append(Json{{"id", sold.taxId}, {"rate", sold.rate}});
    }
    const CartMoney money(lines, taxes);
    const BookedDiscount &first = m_discounts.first();
    const DiscountSettings asBooked{first.chargeId, first.taxId, first.rate.value_or(fallbackRate)};
    const DiscountCalculator onOrder(money.productTaxGroups(), money.summary().subtotal, asBooked);
    double bases = 0;
    for (const BookedDiscount &d : m_discounts)
        bases += d.base;
    return onOrder.effectiveDiscount(r2(bases), 0);
}

// The order's discount in proportion to the gross value returned: with a discount of 20 on a gross
// of 200, returning 50 gives 20 * 50 / 200 = 5.
double ReturnedDiscount::shareFor(const QList<CartLine> &cart, double fallbackRate) const
{
    if (!carriesDiscount())
        return 0;
    const double orderGross = grossOf(soldQuantities());
    // Guards the division below, for instance when the sold quantities are all 0.
    if (!(orderGross > 0))
        return 0;
    return orderDiscount(fallbackRate) * grossOf(keptQuantities(cart)) / orderGross;
}

// Gives no entries without a booked discount, for an empty cart, or when refusalFor objects to the
// terminal's settings.
QList<Json> ReturnedDiscount::discountLines(const QList<CartLine> &cart, const DiscountCalculator &onCart) const
{
    QList<Json> entries;
    const DiscountSettings &terminal = onCart.settings();
    if (!carriesDiscount() || refusalFor(terminal) != Refusal::None || cart.isEmpty())
        return entries;
    QList<double> bases;
    if (keptQuantities(cart) == soldQuantities()) {
        // Returned whole: the order's own lines, so its total is the order's.
        for (const BookedDiscount &d : m_discounts)
            bases.append(d.base);
    } else {
        // shareFor speaks of the discount's effect, while a line books a base, so the share is
        // converted through the cart's own calculator.
        const double share = shareFor(cart, terminal.rate.value_or(0));
        const double total = r2(onCart.baseNearestTo(share));
        double orderBases = 0;
        for (const BookedDiscount &d : m_discounts)
            orderBases += d.base;
        // Each discount line takes its part of the order's bases; the last
        // takes what the rounding of the others left.
        double remaining = total;
        // With a total of 10 and order bases of 30 and 10, the first part is 10 * 30 / 40 = 7.5
        // and the last takes the remaining 2.5. The min keeps a part from exceeding what is left,
        // so remaining does not go below zero.
        for (qsizetype i = 0; i < m_discounts.size(); ++i) {
            const bool last = i + 1 == m_discounts.size();
            const double part = last ? remaining : std::min(r2(total * m_discounts[i].base / orderBases), remaining);
            bases.append(part);
            remaining = r2(remaining - part);
        }
    }
    double applied = 0;
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const double base = bases[i];
        // Parts of nothing are skipped only here, not when bases is filled, so that i still points
        // at the matching entry of m_discounts.
        if (!(base > 0))
            continue;
        // Each line's effect is the drop in the cart's total when its base is added to those
        // before it. If a base of 10 takes the total from 119 to 107.1, the effect is 11.9 and the
        // tax part 1.9.
        const double before = onCart.simulatedTotal(applied);
        applied = applied + base;
        const double effect = r2(before - onCart.simulatedTotal(applied));
        Json entry = Json::object();
        entry["Amount"] = base;
        // The terminal's tax equals the booked one, as refusalFor has checked; the charge is taken
        // from the order's own discount line.
        entry["C_Tax_ID"] = json::intOrNull(terminal.taxId);
        entry["TaxAmount"] = r2(effect - base);
        entry["EffectiveAmount"] = effect;
        entry["C_Charge_ID"] = json::intOrNull(m_discounts[i].chargeId);
        entries.append(std::move(entry));
        applied = r2(applied);
    }
    return entries;
}

} // namespace sale
