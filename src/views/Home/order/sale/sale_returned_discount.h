#pragma once
// What a return of a discounted order gives back. The order booked its
// discounts as lines of quantity -1 (the retire discount's first); its
// payments cover the discounted total. A return of it carries those lines:
// returned whole it books the same bases, so its total is the order's to
// the cent; a return of part of it takes the share of the order's discount
// that the order's lines it keeps make of the order, and a line that is not
// the order's takes none. The share follows every change of the cart; the
// cashier neither types nor removes it.
#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/sale_discounts.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

// The key of a return's line that names the order line it came from: its
// place among the order's product lines. A line without it (added from the
// catalogue) is not the order's.
inline constexpr const char *kSoldLineKey = "soldLine";

// A return held without marks (by an earlier version): the order line (its
// place among `soldLines`, the order's product lines) each line of `cart`
// came from. A line fits an order line of the same product at the same price
// sold at least as many times; of those it fits, it takes the first not taken
// by an earlier line, in the order's line order. None for a line that fits none.
QList<std::optional<int>> matchedSoldLines(const QList<CartLine> &cart, const QList<CartLine> &soldLines);

class ReturnedDiscount
{
public:
    // Why the terminal cannot book the order's discount back.
    enum class Refusal
    {
        None,
        // No discount charge, discount tax or its rate.
        NotSetUp,
        // The terminal's discount tax is not the tax of the order's discount lines.
        OtherTax,
    };

    // The next product line of the order, as the return's prefilled line
    // has it (price, quantity, tax), and its tax's rate in percent.
    void addSoldLine(const CartLine &line, double taxRate);
    // A discount line of the order as the server read it back: its base
    // ("PriceActual"), its charge and its tax (with the rate when expanded).
    void addDiscountLine(const Json &orderLine);
    int soldLineCount() const { return int(m_sold.size()); }
    // The order had a discount and lines it applied to.
    bool carriesDiscount() const { return !m_discounts.isEmpty() && !m_sold.isEmpty(); }

    // Kept with a held return; none for a value that is not one.
    Json toJson() const;
    static std::optional<ReturnedDiscount> fromJson(const Json &value);

    Refusal refusalFor(const DiscountSettings &terminal) const;
    // Some line of `cart` is one of the order's.
    bool holdsSoldLines(const QList<CartLine> &cart) const;

    // The order's discount (how much it lowered the order's total) times the
    // gross of the order's lines `cart` keeps, each at most as many as were
    // sold, over the gross of the order's lines. `fallbackRate` is the
    // discount tax's rate when the order's lines do not name it.
    double shareFor(const QList<CartLine> &cart, double fallbackRate) const;

    // The discount entries of a return whose cart is `cart`, simulated on
    // that cart by `onCart` (as DiscountCalculator::buildDiscountLines gives
    // them, with the order's charge under "C_Charge_ID" and no "MethodId"):
    // the order's own bases while every line of the order is kept whole, else
    // the base whose effect is nearest the share, split over the order's
    // discount lines as their bases were. Empty when the terminal refuses
    // them or the cart keeps none of the order's lines.
    QList<Json> discountLines(const QList<CartLine> &cart, const DiscountCalculator &onCart) const;

private:
    struct SoldLine
    {
        double price = 0;
        double quantity = 0;
        Json taxId;
        double rate = 0;
    };
    struct BookedDiscount
    {
        double base = 0;
        std::optional<qint64> chargeId;
        std::optional<qint64> taxId;
        std::optional<double> rate;
    };

    // How many of each sold line `cart` keeps (at most as many as were sold).
    QList<double> keptQuantities(const QList<CartLine> &cart) const;
    // The total, tax included, of the sold lines at these quantities.
    double grossOf(const QList<double> &quantities) const;
    // How much the order's discount lines lowered the order's total.
    double orderDiscount(double fallbackRate) const;
    QList<double> soldQuantities() const;

    QList<SoldLine> m_sold;
    QList<BookedDiscount> m_discounts;
};

} // namespace sale
