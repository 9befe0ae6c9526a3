/*
 * Holds the cart's lines with a parallel list of revisions, and builds a line from a product
 * record. Each mutating method raises the change counter and keeps both lists the same length,
 * index for index. Revisions come from one rising counter, so an equal revision means a line was
 * not handed out for editing or replaced in between. The sale functions work out price, discount
 * and tax when a product becomes a line.
 */
#include "views/Home/order/sale/cart_line.h"

#include "API/pos.h"
#include "platform/json_read.h"
#include "views/Home/order/sale/sale_money.h"

// The line counts as changed as soon as it is handed out, even if the caller writes nothing.
// Writing later through a kept reference would go unnoticed, and inserting or removing lines can
// leave it dangling.
CartLine &CartLines::edit(qsizetype index)
{
    ++m_changes;
    m_revisions[index] = ++m_lastRevision;
    return m_lines[index];
}

void CartLines::append(CartLine line)
{
    ++m_changes;
    m_lines.append(std::move(line));
    m_revisions.append(++m_lastRevision);
}

void CartLines::insert(qsizetype index, CartLine line)
{
    ++m_changes;
    m_lines.insert(index, std::move(line));
    m_revisions.insert(index, ++m_lastRevision);
}

void CartLines::removeAt(qsizetype index)
{
    ++m_changes;
    m_lines.removeAt(index);
    m_revisions.removeAt(index);
}

// The last revision is not reset, so lines added afterwards never repeat a number used before.
void CartLines::clear()
{
    ++m_changes;
    m_lines.clear();
    m_revisions.clear();
}

void CartLines::assign(QList<CartLine> lines)
{
    ++m_changes;
    m_lines = std::move(lines);
    m_revisions.clear();
    m_revisions.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        m_revisions.append(++m_lastRevision);
}

// unchangedFrom gives, for each new line, the index of the old line it equals, or -1. With old
// revisions 4 and 7, the last being 7, and unchangedFrom {1, -1}, the new ones are 7 and 8. A
// missing or out-of-range entry counts as changed.
void CartLines::assign(QList<CartLine> lines, const QList<int> &unchangedFrom)
{
    ++m_changes;
    QList<quint64> revisions;
    revisions.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int from = unchangedFrom.value(i, -1);
        revisions.append(from >= 0 && from < m_revisions.size() ? m_revisions[from] : ++m_lastRevision);
    }
    // The old revisions are read in the loop above, so they may be replaced only now.
    m_lines = std::move(lines);
    m_revisions = std::move(revisions);
}

namespace sale {

CartLine cartLineFromProduct(const ProductRecord &product, qint64 quantity, const std::optional<Json> &defaultTax)
{
    CartLine line = product.is_object() ? product : Json::object();
    const double price = r2(firstNumber(product, {"price", "Price"}).value_or(0));
    const double list = r2(firstNumber(product, {"PriceList", "priceList", "price"}).value_or(0));
    line["quantity"] = quantity;
    line["price"] = price;
    line["PriceList"] = list;
    // A list price of 100 and a price of 80 give 20; a price above the list gives a negative
    // discount. The test for a positive list avoids dividing by zero.
    line["Discount"] = list > 0 ? r2((1 - price / list) * 100) : 0.0;

    line["C_Tax_ID"] = taxIdForLine(product, defaultTax);

    const auto description = product.find("Description");
    line["Description"] = description != product.end() && description->is_string() ? *description : Json("");
    line["catalogPriceAtAdd"] = price;
    line["priceSyncState"] = json::boolean(product, "fromCache") ? "pending" : "valid";
    return line;
}

// The first source that yields an id wins: the line's own tax, the session's tax for its category,
// the record's "tax", then the default. Null means none did.
Json taxIdForLine(const Json &line, const std::optional<Json> &defaultTax)
{
    if (!line.is_object())
        return Json();
    if (!lineWithoutTax(line))
        return line.at("C_Tax_ID");
    // The session's taxes by category come before the record's own "tax",
    // which a cached product took from the taxes of the day it was read.
    if (const std::optional<qint64> category = json::refId(line, "C_TaxCategory_ID");
        category && POS::principalTaxs.contains(*category)) {
        const Json id = POS::principalTaxs.value(*category).value("id", Json());
        // A category entry without an id does not end the search; the record's own tax is tried
        // next.
        if (!id.is_null())
            return id;
    }
    const auto tax = line.find("tax");
    if (tax != line.end() && tax->is_object() && !tax->value("id", Json()).is_null())
        return tax->at("id");
    if (defaultTax && defaultTax->is_object())
        return defaultTax->value("id", Json());
    return Json();
}

std::optional<qint64> lineProductId(const CartLine &line)
{
    const auto it = line.find("id");
    if (it == line.end())
        return std::nullopt;
    return json::integer(*it);
}

QString priceSyncState(const CartLine &line) { return json::text(line, "priceSyncState"); }

} // namespace sale
