/*
 * Works out the picker's data without any widget, mostly over loosely typed JSON records. A
 * Selection starts from the cart's lines, is counted up and down, and goes back into the cart
 * through mergeSelection. What ties these together is the quantities map: a zero means the product
 * was counted down and its lines go, while a missing key means its lines stay untouched.
 * productIdOf decides which records are the same product, and a record it finds no id for is
 * skipped.
 */
#include "views/Home/order/sale/product_picker_logic.h"

#include "shared/format/money_text.h"

#include "views/Home/order/sale/sale_money.h"

#include <cmath>

namespace picker {

QString normalizeSearchText(const QString &text)
{
    QString out = text.trimmed().toLower();
    // Lower-casing comes first, so the table needs no capitals: "Ñ" becomes "ñ" and then "n". Both
    // sides of a comparison have to be normalised this way to match.
    static const std::pair<QChar, QChar> folds[] = {
        {QChar(0x00E1), QLatin1Char('a')}, {QChar(0x00E9), QLatin1Char('e')}, {QChar(0x00ED), QLatin1Char('i')},
        {QChar(0x00F3), QLatin1Char('o')}, {QChar(0x00FA), QLatin1Char('u')}, {QChar(0x00FC), QLatin1Char('u')},
        {QChar(0x00F1), QLatin1Char('n')},
    };
    for (const auto &[from, to] : folds)
        out.replace(from, to);
    return out;
}

QList<qint64> findMatchingCategoryIDs(const QString &text, const QList<Json> &categories)
{
    QList<qint64> ids;
    const QString needle = normalizeSearchText(text);
    if (needle.size() < 3)
        return ids;
    for (const Json &category : categories) {
        const QString name = normalizeSearchText(json::text(category, "name"));
        // Matches in both directions: "beb" lies within "bebidas", and "bebidas frias" contains
        // it. An empty name is ruled out first, because every text contains the empty string.
        if (name.isEmpty() || !(name.contains(needle) || needle.contains(name)))
            continue;
        std::optional<qint64> id = json::integer(category, "id");
        // Falls back to an id stored as text, so " 12 " gives 12. A category with no readable id
        // is left out.
        if (!id) {
            bool ok = false;
            const qint64 parsed = json::text(category, "id").trimmed().toLongLong(&ok);
            if (ok)
                id = parsed;
        }
        if (id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

std::optional<qint64> productIdOf(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find("id");
    // A null "id" counts as missing. Once "id" holds a value there is no way back to
    // "M_Product_ID", even if that value turns out unreadable.
    if (it == record.end() || it->is_null())
        it = record.find("M_Product_ID");
    if (it == record.end() || it->is_null())
        return std::nullopt;
    Json value = *it;
    if (value.is_object()) {
        const auto inner = value.find("id");
        if (inner == value.end())
            return std::nullopt;
        value = *inner;
    }
    if (value.is_number_integer())
        return json::integer(value);
    bool ok = false;
    const QString text
        = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
    // A decimal number is turned down rather than rounded: 7.0 is written "7.0", which does not
    // parse as an integer.
    const qint64 parsed = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

QList<Json> mergeById(const QList<QList<Json>> &pages)
{
    QList<Json> merged;
    QSet<qint64> seen;
    for (const QList<Json> &page : pages)
        for (const Json &record : page) {
            // Passes on nothing but "id", so productIdOf cannot fall back to "M_Product_ID". Pages
            // with ids 1, 2 and 2, 3 give 1, 2, 3, with the first copy of 2.
            const auto id = productIdOf(record.is_object() && record.contains("id") ? Json{{"id", record["id"]}}
                                                                                    : Json::object());
            if (!id || seen.contains(*id))
                continue;
            seen.insert(*id);
            merged.append(record);
        }
    return merged;
}

void Selection::increment(const Json &product)
{
    const auto id = productIdOf(product);
    if (!id)
        return;
    // Has to be asked before the insert below, since a record's presence is what marks the product
    // as already in order.
    if (!records.contains(*id))
        order.append(*id);
    // The newest copy of the record replaces the older one, while the product keeps its place in
    // order.
    records.insert(*id, product);
    quantities.insert(*id, quantities.value(*id, 0) + 1);
}

void Selection::decrement(const Json &product)
{
    const auto id = productIdOf(product);
    if (!id)
        return;
    const qint64 next = quantities.value(*id, 0) - 1;
    // The zero is stored, not removed, because mergeSelection drops a cart line just when it finds
    // an entry here. Counting below zero stops at zero.
    quantities.insert(*id, std::max<qint64>(next, 0));
    if (next <= 0) {
        records.remove(*id);
        order.removeAll(*id);
    }
}

void Selection::clear()
{
    // Walks order before it is emptied, leaving a zero for each chosen product so that its cart
    // lines go on merging. initialQuantities is left alone.
    for (const qint64 id : std::as_const(order))
        quantities.insert(id, 0);
    order.clear();
    records.clear();
}

qint64 Selection::unitCount() const
{
    qint64 sum = 0;
    for (const qint64 q : quantities)
        sum += q;
    return sum;
}

QList<Json> Selection::selectedProducts() const
{
    QList<Json> out;
    for (const qint64 id : order)
        out.append(records.value(id));
    return out;
}

Selection selectionFromLines(const QList<CartLine> &lines)
{
    Selection s;
    for (const CartLine &line : lines) {
        const auto id = productIdOf(line);
        if (!id)
            continue;
        const double raw = sale::numberOf(line.value("quantity", Json())).value_or(0);
        // 2.5 counts as 3 and 0.4 as 0. Infinity and NaN count as 0, since they cannot be
        // converted to an integer.
        const qint64 units = std::isfinite(raw) ? qint64(std::round(raw)) : 0;
        if (units <= 0)
            continue;
        // Lines of the same product add up: 2 and 3 give 5. A skipped line makes no entry, so a
        // product with no other line stays out of the merge.
        s.quantities.insert(*id, s.quantities.value(*id, 0) + units);
        s.initialQuantities.insert(*id, s.initialQuantities.value(*id, 0) + units);
        if (!s.records.contains(*id))
            s.order.append(*id);
        s.records.insert(*id, line);
    }
    return s;
}

MergedCart mergeSelection(const QList<CartLine> &lines, const ProductSelectionResult &result,
                          const std::optional<TaxRecord> &selectedTax)
{
    MergedCart out;
    QSet<qint64> merged;
    QList<CartLine> kept;
    QList<int> keptFrom;
    // Runs backwards so that the first line met of a product is its last in the cart; prepending
    // restores the order. For lines A 2, B 1, A 3 with A counted at 5 and B without an entry, the
    // result is B 1, A 5, and unchangedFrom is 1, -1.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const CartLine &line = lines[i];
        const auto id = productIdOf(line);
        if (!id || !result.quantities.contains(*id)) {
            kept.prepend(line);
            keptFrom.prepend(int(i));
            continue;
        }
        const qint64 q = result.quantities.value(*id);
        if (q > 0 && !merged.contains(*id)) {
            CartLine changed = line;
            changed["quantity"] = q;
            kept.prepend(changed);
            keptFrom.prepend(-1);
            merged.insert(*id);
        }
    }
    out.lines = kept;
    out.unchangedFrom = keptFrom;
    // Products whose line was already updated are in merged and are passed over, so just those
    // without a line are appended.
    for (const Json &record : result.selectedProducts) {
        const auto id = json::integer(record, "id");
        if (!id || merged.contains(*id))
            continue;
        const qint64 q = result.quantities.value(*id, 0);
        if (q <= 0)
            continue;
        out.lines.append(sale::cartLineFromProduct(record, q, selectedTax));
        out.unchangedFrom.append(-1);
        out.newLineIndexes.append(int(out.lines.size()) - 1);
        merged.insert(*id);
    }
    return out;
}

QString favoritesKey(const QString &catalogNamespace, std::optional<qint64> priceListId)
{
    return QStringLiteral("favorite_products_") + catalogNamespace + QLatin1Char('_')
        + QString::number(priceListId.value_or(0));
}

QString plainPriceText(const Json &record)
{
    const auto it = record.is_object() ? record.find("price") : Json::const_iterator();
    // The type is tested again before the iterator is compared, because the default one made for a
    // non-object belongs to no container.
    if (!record.is_object() || it == record.end() || it->is_null())
        return QStringLiteral("$0.00");
    const auto value = sale::numberOf(*it);
    if (!value || !std::isfinite(*value))
        return QStringLiteral("$0.00");
    // Money in a list reads with two decimals ("$7.10", not "$7.1").
    return QLatin1Char('$') + moneyText(*value);
}

} // namespace picker
