/*
 * Turns the gross discounts a cashier asks for into tax-exclusive bases in whole cents. The
 * calculator works by simulation: it computes the sale's total with and without a base, and the
 * difference is what the customer really gains, tax rounding included. A search around an estimate
 * picks the base, and buildDiscountLines repeats this per tender type, each on top of the bases
 * already applied. The calculator changes nothing after construction, so a changed cart or setting
 * needs a new one.
 */
#include "views/Home/order/sale/sale_discounts.h"

#include "API/pos.h"

#include <cmath>

namespace sale {

DiscountSettings DiscountSettings::fromPos()
{
    return {POS::discountChargeID, POS::discountTaxID, POS::discountTaxRate};
}

double keepBetween(double x, double lo, double hi)
{
    if (hi < lo)
        return lo;
    return x < lo ? lo : (x > hi ? hi : x);
}

// Two passes keep the list's own order within each kind. The order matters to buildDiscountLines,
// where earlier bases change the rounding of later ones.
QList<PaymentMethodRecord> orderedDiscountMethods(const QList<PaymentMethodRecord> &methods)
{
    QList<PaymentMethodRecord> out;
    for (const auto &m : methods)
        if (flag(m, "isRetireDiscount"))
            out.append(m);
    for (const auto &m : methods)
        if (flag(m, "isGlobalDiscount"))
            out.append(m);
    return out;
}

DiscountCalculator::DiscountCalculator(TaxGroups groups, double subtotal, DiscountSettings settings)
    : m_groups(std::move(groups))
    , m_subtotal(subtotal)
    , m_settings(settings)
{}

// Tax is rounded per group before it is summed. With a subtotal of 100 in one group at 16 %, the
// discount's own, a base of 10 leaves 90, tax 14.40 and a total of 104.40 instead of 116.
double DiscountCalculator::simulatedTotal(double base) const
{
    // The groups are not copied: the discount tax's group is read with its
    // changed base in place, and appended at the end when the cart has none.
    double tax = 0;
    bool seen = false;
    for (const auto &[id, group] : m_groups) {
        double b = group.base;
        double rate = group.rate;
        if (m_settings.taxId && id == *m_settings.taxId) {
            seen = true;
            b = r2(b - base);
            // The terminal's rate, when set, replaces the group's, also for a base of 0, so totals
            // before and after a discount are comparable.
            if (m_settings.rate)
                rate = *m_settings.rate;
        }
        tax += r2(b * rate / 100.0);
    }
    // No line carries the discount's tax, so the discount forms a group of its own with a negative
    // base and negative tax.
    if (m_settings.taxId && !seen)
        tax += r2(r2(0 - base) * m_settings.rate.value_or(0) / 100.0);
    return r2(m_subtotal - base + r2(tax));
}

double DiscountCalculator::effectiveDiscount(double base, double applied) const
{
    return r2(simulatedTotal(applied) - simulatedTotal(applied + base));
}

std::optional<qint64> DiscountCalculator::estimatedCents(double gross) const
{
    // Written as a negated comparison so that NaN is turned away too.
    if (!(gross > 0) || !m_settings.rate)
        return std::nullopt;
    const double factor = *m_settings.rate / 100.0 + 1;
    // A rate of -100 % or less has no base for any amount.
    if (!(factor > 0))
        return std::nullopt;
    const double estimate = std::floor(gross / factor * 100.0);
    // Below this limit a double still holds whole numbers exactly, and the cast and the ten cents
    // added by the searches can't overflow.
    if (!std::isfinite(estimate) || std::fabs(estimate) > 9e15)
        return std::nullopt;
    return static_cast<qint64>(estimate);
}

// Tries the 21 bases within ten cents of the estimate, since rounding can shift the best one. For
// 10.00 at 16 % on a single group of 100, the estimate is 862 cents: 8.62 takes off exactly 10.00,
// while 8.63 takes off 10.01 and is refused.
double DiscountCalculator::baseForGross(double gross, double applied) const
{
    const std::optional<qint64> estimate = estimatedCents(gross);
    if (!estimate)
        return 0;
    const qint64 e = *estimate;
    const double before = simulatedTotal(applied);
    double best = 0;
    double bestEffect = 0;
    for (qint64 i = e - 10; i <= e + 10; ++i) {
        if (i < 0)
            continue;
        const double candidate = r2(double(i) / 100.0);
        const double effect = r2(before - simulatedTotal(applied + candidate));
        if (effect <= gross && effect > bestEffect) {
            best = candidate;
            bestEffect = effect;
        }
    }
    return best;
}

double DiscountCalculator::baseNearestTo(double gross) const
{
    const std::optional<qint64> estimate = estimatedCents(gross);
    if (!estimate)
        return 0;
    const double before = simulatedTotal(0);
    double best = 0;
    // The gap of no discount at all, so a base is taken only if it comes nearer than 0 would.
    double bestGap = gross;
    for (qint64 i = *estimate - 10; i <= *estimate + 10; ++i) {
        if (i <= 0)
            continue;
        const double candidate = r2(double(i) / 100.0);
        const double gap = std::fabs(r2(before - simulatedTotal(candidate)) - gross);
        // Differences of cents: a hair's difference of binary fractions is no nearer.
        if (gap < bestGap - 1e-9) {
            best = candidate;
            bestGap = gap;
        }
    }
    return best;
}

// Not every amount can be reached: on a single group of 100 at 16 %, a request of 10.04 becomes
// 10.03, because the base 8.65 gives 10.03 and 8.66 already 10.05.
double DiscountCalculator::normalizedAmount(double gross) const
{
    if (!m_settings.complete() || !(gross > 0))
        return 0;
    return effectiveDiscount(baseForGross(gross, 0), 0);
}

QList<Json> DiscountCalculator::buildDiscountLines(const QList<PaymentMethodRecord> &orderedMethods,
                                                   const std::function<double(qint64)> &amountOf,
                                                   bool cartHasLines) const
{
    QList<Json> lines;
    if (!m_settings.complete() || !cartHasLines)
        return lines;
    double applied = 0;
    for (const PaymentMethodRecord &method : orderedMethods) {
        const auto id = json::integer(method.value("id", Json()));
        if (!id)
            continue;
        const double gross = amountOf(*id);
        if (!(gross > 0))
            continue;
        const double base = baseForGross(gross, applied);
        // A request too small for any base adds no line and leaves the applied sum as it was.
        if (!(base > 0))
            continue;
        const double before = simulatedTotal(applied);
        applied = applied + base;
        const double effect = r2(before - simulatedTotal(applied));
        Json entry = Json::object();
        entry["Amount"] = base;
        entry["C_Tax_ID"] = *m_settings.taxId;
        // The tax is the remainder of the effect, so Amount and TaxAmount add up to
        // EffectiveAmount: 8.62 and 1.38 for an effect of 10.00.
        entry["TaxAmount"] = r2(effect - base);
        entry["EffectiveAmount"] = effect;
        entry["MethodId"] = *id;
        lines.append(std::move(entry));
        // Rounded after each line so that binary fractions don't pile up in the sum the next
        // search starts from.
        applied = r2(applied);
    }
    return lines;
}

// An entry without a readable id matches no tender type, and a type without entries gives 0.
double reachedDiscount(const QList<Json> &discountLines, qint64 methodId)
{
    double sum = 0;
    for (const Json &entry : discountLines)
        if (json::integer(entry.value("MethodId", Json())) == methodId)
            sum += entry.value("EffectiveAmount", 0.0);
    return r2(sum);
}

double discountBaseSum(const QList<Json> &discountLines)
{
    double sum = 0;
    for (const Json &entry : discountLines)
        sum += entry.value("Amount", 0.0);
    return sum;
}

} // namespace sale
