/*
 * Turns server rows into tax records with lower-case keys, null for a missing field, and picks or
 * stores them.
 */
#include "views/Home/order/sale/tax_record.h"

namespace sale {

TaxRecord taxFromRow(const Json &row)
{
    TaxRecord t = Json::object();
    t["id"] = row.value("id", Json());
    t["name"] = row.value("Name", Json());
    t["rate"] = row.value("Rate", Json());
    t["istaxexempt"] = row.value("IsTaxExempt", Json());
    t["issalestax"] = row.value("IsSalesTax", Json());
    t["isdefault"] = row.value("IsDefault", Json());
    return t;
}

// The first record marked exactly true wins, else the first in the list; none when it is empty.
std::optional<TaxRecord> defaultTax(const QList<TaxRecord> &taxes)
{
    for (const TaxRecord &t : taxes)
        if (t.is_object() && t.value("isdefault", Json(false)) == Json(true))
            return t;
    if (taxes.isEmpty())
        return std::nullopt;
    return taxes.first();
}

// A category already stored keeps its tax.
void keepTaxesByCategory(const QMap<qint64, TaxRecord> &read)
{
    for (auto it = read.begin(); it != read.end(); ++it)
        if (!POS::principalTaxs.contains(it.key()))
            POS::principalTaxs.insert(it.key(), it.value());
}

} // namespace sale
