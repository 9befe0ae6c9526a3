/*
 * Turns cart lines and tax records held as JSON into the amounts of a sale: subtotal, tax, total,
 * tax groups and discount. Loose values pass through the number readers first, so a missing or
 * oddly typed field becomes a fallback instead of an error. Each line is then joined to its tax
 * record by C_Tax_ID, and the sums are built on that pair. Nothing is cached: each total walks the
 * lines again, and the summary's total takes its tax from the grouped totals.
 */
#include "views/Home/order/sale/sale_money.h"

#include "shared/localization/localization.h"

#include <algorithm>
#include <cmath>

namespace sale {

double r2(double x) { return roundMoney(x); }

// Text always gives a number here, whatever parseAmount makes of it; only other types, such as
// booleans, give none.
std::optional<double> numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return parseAmount(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

// The order of the keys is their priority: a missing, null or non-numeric value passes the search
// on to the next key, while a zero ends it.
std::optional<double> firstNumber(const Json &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = record.find(key);
        if (it != record.end() && !it->is_null())
            if (const auto n = numberOf(*it))
                return n;
    }
    return std::nullopt;
}

namespace {

double numberOr(const Json &line, const char *key, double fallback)
{
    const auto it = line.find(key);
    if (it == line.end() || it->is_null())
        return fallback;
    return numberOf(*it).value_or(fallback);
}

double priceOf(const Json &line) { return numberOr(line, "price", 0); }
// A line without a quantity counts as one piece, whereas a line without a price counts as 0.
double quantityOf(const Json &line) { return numberOr(line, "quantity", 1); }

// The rate of a tax record as a real; text is read, anything else is 0.
double rateOf(const Json *tax)
{
    if (!tax)
        return 0;
    const auto it = tax->find("rate");
    if (it == tax->end())
        return 0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string())
        return parseAmount(QString::fromStdString(it->get<std::string>()));
    if (it->is_boolean())
        return 0;
    return 0;
}

} // namespace

CartMoney::CartMoney(const QList<Json> &lines, const QList<Json> &taxes)
    : m_lines(lines)
    , m_taxes(taxes)
{}

// The result points into `taxes`, so it holds only while that list lives unchanged. The first
// record with the id wins.
const Json *taxOfLine(const Json &line, const QList<Json> &taxes)
{
    const auto it = line.find("C_Tax_ID");
    if (it == line.end() || it->is_null())
        return nullptr;
    const auto id = json::integer(*it);
    if (!id)
        return nullptr;
    for (const Json &tax : taxes)
        if (tax.is_object() && tax.contains("id") && json::integer(tax.at("id")) == id)
            return &tax;
    return nullptr;
}

// True when an id is present but leads to no record, also when it can't be read as an integer. A
// missing or null id is the separate case of lineWithoutTax.
bool lineTaxUnknown(const Json &line, const QList<Json> &taxes)
{
    const auto it = line.find("C_Tax_ID");
    return it != line.end() && !it->is_null() && !taxOfLine(line, taxes);
}

std::optional<int> firstLineWithUnknownTax(const QList<Json> &lines, const QList<Json> &taxes)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lineTaxUnknown(lines[i], taxes))
            return i;
    return std::nullopt;
}

bool lineWithoutTax(const Json &line)
{
    const auto it = line.find("C_Tax_ID");
    return it == line.end() || it->is_null();
}

std::optional<int> firstLineWithoutTax(const QList<Json> &lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lineWithoutTax(lines[i]))
            return i;
    return std::nullopt;
}

const Json *CartMoney::taxOf(const Json &line) const { return taxOfLine(line, m_taxes); }

// A record without a text name takes `noTaxName` but keeps its own rate in the label.
QString CartMoney::taxLabel(const Json *tax, const QString &noTaxName)
{
    QString name = noTaxName;
    if (tax) {
        const auto it = tax->find("name");
        if (it != tax->end() && it->is_string())
            name = QString::fromStdString(it->get<std::string>());
    }
    return name + QStringLiteral(" (") + moneyText(rateOf(tax)) + QStringLiteral("%)");
}

SummaryTotals CartMoney::summary() const
{
    double subtotalSum = 0;
    double taxSum = 0;
    for (const Json &line : m_lines) {
        const double amount = r2(r2(priceOf(line)) * r2(quantityOf(line)));
        subtotalSum += amount;
        // Tax is rounded line by line here, but only per group in groupedTaxTotals. With rounding
        // to cents, three lines of 0.10 at 7% give an iva of 0.03 and a grouped tax of 0.02, so
        // the total is 0.32.
        const double lineTax = r2(r2(rateOf(taxOf(line))) / 100.0 * amount);
        taxSum += lineTax;
    }
    SummaryTotals totals;
    totals.subtotal = r2(subtotalSum);
    totals.iva = r2(taxSum);
    totals.total = r2(totals.subtotal + totalTaxAmount());
    return totals;
}

GroupedTaxes CartMoney::groupedTaxTotals() const
{
    GroupedTaxes groups;
    const QString noTax = tx(QStringLiteral("noTax"));
    for (const Json &line : m_lines) {
        const Json *tax = taxOf(line);
        const QString label = taxLabel(tax, noTax);
        const double lineTax = (priceOf(line) * quantityOf(line)) * (rateOf(tax) / 100.0);
        // The label is the key, so taxes with equal name and shown rate share a group, and lines
        // with no tax or an unknown one fall together at rate 0.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == label; });
        if (it == groups.end())
            groups.emplace_back(label, lineTax);
        else
            it->second += lineTax;
    }
    // Rounding waits until the sums are complete, so fractions of a cent from single lines still
    // add up.
    for (auto &group : groups)
        group.second = r2(group.second);
    return groups;
}

double CartMoney::totalTaxAmount() const
{
    double sum = 0;
    for (const auto &group : groupedTaxTotals())
        sum += group.second;
    return r2(sum);
}

TaxGroups CartMoney::productTaxGroups() const
{
    TaxGroups groups;
    for (const Json &line : m_lines) {
        const auto it = line.find("C_Tax_ID");
        if (it == line.end() || !it->is_number())
            continue;
        const qint64 id = it->is_number_integer() ? it->get<qint64>() : qint64(std::trunc(it->get<double>()));
        const double base = r2(priceOf(line) * quantityOf(line));
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == id; });
        if (group == groups.end()) {
            // The first line with an id sets the group's rate; an id without a record still gets a
            // group, at rate 0.
            groups.emplace_back(id, TaxGroup{0, rateOf(taxOf(line))});
            // The search had stopped at the end, so the iterator must be moved to the new group
            // before its base is added to.
            group = groups.end() - 1;
        }
        group->second.base = r2(group->second.base + base);
    }
    return groups;
}

double CartMoney::lineDiscountTotal() const
{
    double sum = 0;
    for (const Json &line : m_lines) {
        const double price = priceOf(line);
        const double list = numberOr(line, "PriceList", price);
        // A negative list price leaves no range to keep the discount in.
        if (!(list > 0))
            continue;
        // A price above the list price gives no discount, and a negative price gives at most the
        // list price. List 10, price 8 and quantity 3 add 6.
        const double discount = std::clamp(list - price, 0.0, list);
        sum += r2(discount * quantityOf(line));
    }
    return r2(sum);
}

} // namespace sale
