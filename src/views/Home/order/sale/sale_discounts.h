#pragma once
// The retire and global discounts of a sale. The cashier asks for a gross
// amount (tax included); the order carries a tax-exclusive base in whole
// cents as a line of quantity -1, so the base whose effect on the simulated
// total is the largest one not above the request is searched around an
// estimate.
#include "views/Home/order/sale/payment_method_record.h"
#include "views/Home/order/sale/sale_money.h"

#include <QList>
#include <functional>
#include <optional>

namespace sale {

// The terminal's discount charge, its tax and that tax's rate.
struct DiscountSettings
{
    std::optional<qint64> chargeId;
    std::optional<qint64> taxId;
    std::optional<double> rate;

    static DiscountSettings fromPos();
    bool complete() const { return chargeId && taxId && rate; }
};

// x kept between lo and hi; lo when the range is empty (hi below lo).
double keepBetween(double x, double lo, double hi);

// Retire discount tender types first, then the global ones, each in list order.
QList<PaymentMethodRecord> orderedDiscountMethods(const QList<PaymentMethodRecord> &methods);

class DiscountCalculator
{
public:
    DiscountCalculator(TaxGroups groups, double subtotal, DiscountSettings settings);

    // The total after a discount of base x on the discount tax's group.
    double simulatedTotal(double base) const;
    double effectiveDiscount(double base, double applied) const;
    // The base of largest effect not above `gross` on top of `applied`; 0 for none.
    double baseForGross(double gross, double applied) const;
    // The gross amount a request can really reach; 0 without the settings.
    double normalizedAmount(double gross) const;
    // The base, with nothing applied before, whose effect is nearest `gross`
    // (above or below it; the smaller base on a tie); 0 for none. A share
    // of a discount already granted is given back as closely as cents allow.
    double baseNearestTo(double gross) const;

    // {"Amount", "C_Tax_ID", "TaxAmount", "EffectiveAmount", "MethodId"} per
    // discount tender with an amount, retire first, each searched on top of
    // the bases before it. Empty without the settings or without lines.
    QList<Json> buildDiscountLines(const QList<PaymentMethodRecord> &orderedMethods,
                                   const std::function<double(qint64)> &amountOf, bool cartHasLines) const;

    const DiscountSettings &settings() const { return m_settings; }

private:
    // The base in cents a gross amount comes from at the discount tax's
    // rate, rounded down; none without a rate or an amount above 0.
    std::optional<qint64> estimatedCents(double gross) const;

    TaxGroups m_groups;
    double m_subtotal;
    DiscountSettings m_settings;
};

// Sum of "EffectiveAmount" of the entries of one tender type, rounded.
double reachedDiscount(const QList<Json> &discountLines, qint64 methodId);
// Sum of "Amount" (the bases) of all entries, unrounded.
double discountBaseSum(const QList<Json> &discountLines);

} // namespace sale
