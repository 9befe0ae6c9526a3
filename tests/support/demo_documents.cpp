/*
 * Builds document lines whose net amounts hit a wanted total to the cent, from products and prices
 * read out of the fake server. A pool of products of one tax rate is gathered first, then searched
 * for one, two or three products that fit, with an adjusted price as the fallback. Invoices start
 * from a total with tax, so that is turned into a net amount before the same search runs. Amounts
 * stay whole cents until a line is written, which lets the search compare sums exactly.
 */
#include "support/demo_documents.h"

#include "support/demo_shop.h"
#include "support/fake_orders.h"

#include <QHash>
#include <cmath>

namespace {

// One choice of the search: a quantity of one product of the pool.
struct LineChoice
{
    // Position in the pool, not the product's id.
    int product = 0;
    int quantity = 0;
    qint64 cents = 0;
};

// The search gives up after this many tries and takes the agreed price.
constexpr qint64 kDocumentSearchBudget = 2'000'000;
// Bounds the search: 60 products give at most 480 choices, which make 114,960 pairs, well below
// the budget above.
constexpr int kDocumentMostUnits = 8;

qint64 documentRowId(const Json &row) { return json::integer(row, "id").value_or(0); }

// A row without the reference matches no id, because an empty optional is unequal to any value.
bool documentRefersTo(const Json &row, const char *column, qint64 id) { return json::refId(row, column) == id; }

// `priceCents` may differ from the product's own price, which still goes into "PriceList". The net
// amount is multiplied in cents and divided once, so no rounding builds up over the quantity.
Json documentOrderLine(const DemoProduct &product, int quantity, qint64 priceCents)
{
    const double price = double(priceCents) / 100.0;
    const double qty = quantity;
    return Json{{"M_Product_ID", product.productId},
                {"QtyOrdered", qty},
                {"QtyEntered", qty},
                {"PriceActual", price},
                {"PriceEntered", price},
                {"PriceList", double(product.priceCents) / 100.0},
                {"C_Tax_ID", product.taxId},
                {"LineNetAmt", double(priceCents * quantity) / 100.0}};
}

// Up to three choices of different products whose amounts add up to `target`.
std::vector<LineChoice> documentExactChoice(const std::vector<LineChoice> &choices, qint64 target)
{
    // Lets the last product of a pair or triple be looked up by the amount still needed, so three
    // products cost only a walk over pairs.
    QHash<qint64, int> byCents; // the first choice of each amount
    for (int i = 0; i < int(choices.size()); ++i)
        if (!byCents.contains(choices[size_t(i)].cents))
            byCents.insert(choices[size_t(i)].cents, i);
    for (const LineChoice &one : choices)
        if (one.cents == target)
            return {one};
    for (const LineChoice &a : choices) {
        const int b = byCents.value(target - a.cents, -1);
        if (b >= 0 && choices[size_t(b)].product != a.product)
            return {a, choices[size_t(b)]};
    }
    qint64 tries = 0;
    for (size_t i = 0; i < choices.size(); ++i)
        for (size_t j = i + 1; j < choices.size(); ++j) {
            // Counted before the pair is judged, so skipped pairs use up the budget too and the
            // running time stays bounded.
            if (++tries > kDocumentSearchBudget)
                return {};
            const LineChoice &a = choices[i];
            const LineChoice &b = choices[j];
            // What a third product would have to bring. At zero or below, the pair alone already
            // reaches the total and no third line can fit.
            const qint64 rest = target - a.cents - b.cents;
            if (a.product == b.product || rest <= 0)
                continue;
            const int c = byCents.value(rest, -1);
            if (c >= 0 && choices[size_t(c)].product != a.product && choices[size_t(c)].product != b.product)
                return {a, b, choices[size_t(c)]};
        }
    return {};
}

} // namespace

QList<DemoProduct> demoProductsTaxedAt(const FakeIdempiere &fake, double rate, int limit)
{
    // The first tax row of a category wins, so a category stands for a single rate here.
    QHash<qint64, std::pair<qint64, double>> taxOfCategory; // category -> tax id, rate
    for (const Json &tax : fake.records(QStringLiteral("C_Tax")))
        if (const auto category = json::refId(tax, "C_TaxCategory_ID"); category && !taxOfCategory.contains(*category))
            taxOfCategory.insert(*category, {documentRowId(tax), json::number(tax, "Rate").value_or(0)});
    QList<DemoProduct> out;
    for (const Json &price : fake.records(QStringLiteral("M_ProductPrice"))) {
        if (out.size() >= limit)
            break;
        if (!documentRefersTo(price, "M_PriceList_Version_ID", DemoShop::kPriceListVersionId))
            continue;
        const auto product = json::refId(price, "M_Product_ID");
        const auto category = product
            ? json::refId(fake.record(QStringLiteral("M_Product"), *product), "C_TaxCategory_ID")
            : std::nullopt;
        // Rounded, not cut off: 19.99 * 100 comes out just below 1999 in floating point.
        const qint64 cents = std::llround(json::number(price, "PriceStd").value_or(0) * 100.0);
        // Prices of zero must stay out of the pool, since demoLinesAddingUpTo divides by the
        // price.
        if (!category || !taxOfCategory.contains(*category) || cents <= 0)
            continue;
        const auto [taxId, taxRate] = taxOfCategory.value(*category);
        if (taxRate == rate)
            out.append({*product, cents, taxId, taxRate});
    }
    return out;
}

QList<qint64> demoCustomerIds(const FakeIdempiere &fake)
{
    QList<qint64> out;
    const std::vector<Json> locations = fake.records(QStringLiteral("C_BPartner_Location"));
    for (const Json &partner : fake.records(QStringLiteral("C_BPartner"))) {
        const qint64 id = documentRowId(partner);
        if (partner.value("IsCustomer", false) != true || partner.value("IsEmployee", false) == true
            || id == DemoShop::kCashCustomerId)
            continue;
        for (const Json &location : locations)
            if (documentRefersTo(location, "C_BPartner_ID", id)) {
                // Added at the first address found, so a customer with several addresses is listed
                // once.
                out.append(id);
                break;
            }
    }
    return out;
}

std::vector<Json> demoLinesAddingUpTo(const QList<DemoProduct> &pool, qint64 netCents, int variant)
{
    if (pool.isEmpty() || netCents <= 0)
        return {};
    const int n = int(pool.size());
    // The search returns its first hit, so the starting product decides which lines come out. In a
    // pool of ten, variants 0, 1 and 2 start at 0, 7 and 4. `variant` must not be negative, as the
    // remainder would then be a negative index.
    const int start = (variant * 7) % n;
    std::vector<LineChoice> choices;
    for (int k = 0; k < n; ++k) {
        const int product = (start + k) % n;
        for (int quantity = 1; quantity <= kDocumentMostUnits; ++quantity)
            if (pool[product].priceCents * quantity <= netCents)
                choices.push_back({product, quantity, pool[product].priceCents * quantity});
    }
    std::vector<Json> lines;
    const std::vector<LineChoice> exact = documentExactChoice(choices, netCents);
    for (const LineChoice &c : exact)
        lines.push_back(documentOrderLine(pool[c.product], c.quantity, pool[c.product].priceCents));
    if (!lines.empty())
        return lines;
    // Few products: as many units of one as fit below the total, and one
    // unit of the next at the price that makes the rest.
    const DemoProduct &first = pool[start];
    // The 1 taken off keeps at least one cent for the last line even when the price divides the
    // total. With 1000 cents and a price of 300, three units leave 100. If the first product costs
    // too much, units is 0 and the last line carries the whole total.
    const int units = int(std::min<qint64>(kDocumentMostUnits, (netCents - 1) / first.priceCents));
    qint64 rest = netCents;
    if (units > 0) {
        lines.push_back(documentOrderLine(first, units, first.priceCents));
        rest -= first.priceCents * units;
    }
    // In a pool of one product the index wraps, and both lines sell that product.
    lines.push_back(documentOrderLine(pool[(start + 1) % n], 1, rest));
    return lines;
}

std::optional<qint64> demoNetOfGross(qint64 grossCents, double rate)
{
    const qint64 basisPoints = std::llround(rate * 100.0);
    // The division lands near the answer, and the loop tests its neighbours with the real
    // rounding. At 7 %, 2500 gives the guess 2336, whose tax is 164, which fits. A gross of 8 has
    // no answer: net 7 stays 7 and net 8 becomes 9.
    const qint64 guess = std::llround(double(grossCents) * 10000.0 / double(10000 + basisPoints));
    for (qint64 net = guess - 2; net <= guess + 2; ++net)
        if (net > 0 && net + (net * basisPoints + 5000) / 10000 == grossCents)
            return net;
    return std::nullopt;
}

DemoInvoiceLines demoInvoiceLinesOfGross(const FakeIdempiere &fake, const QList<DemoProduct> &taxed,
                                         const QList<DemoProduct> &exempt, qint64 grossCents, int variant)
{
    std::vector<Json> orderLines;
    if (!taxed.isEmpty())
        if (const auto net = demoNetOfGross(grossCents, taxed.first().rate))
            orderLines = demoLinesAddingUpTo(taxed, *net, variant);
    // Also taken when there are no taxed products. Exempt lines carry no tax, so the gross is used
    // as their net amount. With both pools empty the invoice gets no lines.
    if (orderLines.empty())
        orderLines = demoLinesAddingUpTo(exempt, grossCents, variant);
    DemoInvoiceLines out;
    out.totalLines = fakeorders::orderTotals(fake, orderLines).totalLines;
    for (const Json &line : orderLines)
        out.lines.push_back(fakeorders::invoiceLineOf(line));
    return out;
}
