#pragma once
// Money of the open sale: the one rounding rule, amount texts read and
// written without the locale, and the totals and tax groups of a cart.
// Amounts are doubles from the cart to the request body; they meet only
// r2 and the texts below (never float, never a 6-digit number text).
#include "platform/json.h"
#include "shared/format/money_text.h"

#include <QList>
#include <QString>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace sale {

// Money rounding to cents: roundMoney of money_text.h (1.005 gives 1.01).
double r2(double x);

// The typed-amount reader and the money text of money_text.h, by the names
// the sale code uses.
using ::moneyText;
using ::parseAmount;

// A JSON value read as a number: numbers as they are, text parsed like an
// amount, anything else absent.
std::optional<double> numberOf(const Json &value);
// The number of the first key that is present, not null and readable.
std::optional<double> firstNumber(const Json &record, std::initializer_list<const char *> keys);

// One tax group of the discount simulation.
struct TaxGroup
{
    double base = 0;
    double rate = 0;
};
// Tax id -> group, in the order the ids first occur in the cart.
using TaxGroups = std::vector<std::pair<qint64, TaxGroup>>;

// Label -> tax, in the order the labels first occur.
using GroupedTaxes = std::vector<std::pair<QString, double>>;

struct SummaryTotals
{
    double subtotal = 0;
    double iva = 0;
    double total = 0;
};

// A line's tax among `taxes`: none for a line without a tax id, and for one
// whose tax id is not among them.
const Json *taxOfLine(const Json &line, const QList<Json> &taxes);
// The line carries a tax id that `taxes` do not hold: the order request
// sends that id and the server books its tax, which the screen cannot show.
bool lineTaxUnknown(const Json &line, const QList<Json> &taxes);
// The first such line of a cart; none when every line's tax is known.
std::optional<int> firstLineWithUnknownTax(const QList<Json> &lines, const QList<Json> &taxes);
// The line carries no tax id.
bool lineWithoutTax(const Json &line);
// The first line without a tax id (none when every line has one).
std::optional<int> firstLineWithoutTax(const QList<Json> &lines);

// The totals of a cart against a tax list. Lines and taxes are read as
// they are at construction; the object is cheap and meant to be thrown away.
class CartMoney
{
public:
    CartMoney(const QList<Json> &lines, const QList<Json> &taxes);

    // subtotal, the per-line tax sum and the total on the grouped tax sum.
    SummaryTotals summary() const;
    GroupedTaxes groupedTaxTotals() const;
    double totalTaxAmount() const;
    TaxGroups productTaxGroups() const;
    double lineDiscountTotal() const;

    // "<name> (<rate with 2 decimals>%)"; `noTaxName` when the tax has no name.
    static QString taxLabel(const Json *tax, const QString &noTaxName);

private:
    const Json *taxOf(const Json &line) const;

    const QList<Json> &m_lines;
    const QList<Json> &m_taxes;
};

} // namespace sale
