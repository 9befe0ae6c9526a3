#pragma once
// The rules of the product picker and of the sale screen's product
// suggestions, apart from their widgets: search text normalisation,
// category matching, the units counted from the cart, the merge of a
// picker's result into the cart, the favourites key and the price text.
#include "platform/json.h"
#include "views/Home/order/sale/cart_line.h"
#include "views/Home/order/sale/tax_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace picker {

// Trimmed, lower-cased, with á é í ó ú ü ñ folded to plain letters.
QString normalizeSearchText(const QString &text);
// Ids of the categories whose normalised name contains the normalised text
// or is contained in it; nothing below 3 normalised characters. Category
// list order, each id once.
QList<qint64> findMatchingCategoryIDs(const QString &text, const QList<Json> &categories);

// A record's or line's product id: "id", else "M_Product_ID"; a map gives
// its "id", a number itself, a text its parsed integer.
std::optional<qint64> productIdOf(const Json &record);

// Records of the pages in order, each id once, records without an id dropped.
QList<Json> mergeById(const QList<QList<Json>> &pages);

// The products chosen, in the order they were first chosen.
struct Selection
{
    QList<qint64> order;
    QHash<qint64, Json> records;
    QHash<qint64, qint64> quantities; // zero entries kept
    QHash<qint64, qint64> initialQuantities;

    void increment(const Json &product);
    void decrement(const Json &product);
    void clear();
    qint64 unitCount() const;
    qint64 units(qint64 id) const { return quantities.value(id, 0); }
    QList<Json> selectedProducts() const;
};

// The cart's units per product (quantities rounded half away from zero;
// lines of 0 or less skipped; the last line's record kept).
Selection selectionFromLines(const QList<CartLine> &lines);

struct ProductSelectionResult
{
    QList<Json> selectedProducts;
    QHash<qint64, qint64> quantities;
    QSet<qint64> selectedCategoryIDs;
};

struct MergedCart
{
    QList<CartLine> lines;
    QList<int> newLineIndexes;
    // Per merged line, the index of the line it is an unchanged copy of; -1
    // for a new or changed line.
    QList<int> unchangedFrom;
};
// Counted products set the quantity of their last line (earlier lines of
// the same product and lines counted down to 0 go); new products are
// appended as lines.
MergedCart mergeSelection(const QList<CartLine> &lines, const ProductSelectionResult &result,
                          const std::optional<TaxRecord> &selectedTax);

// "favorite_products_<namespace>_<price list or 0>".
QString favoritesKey(const QString &catalogNamespace, std::optional<qint64> priceListId);
inline const QString legacyFavoritesKey = QStringLiteral("favorite_products");

// "$" and the record's "price" with two decimals ("$10.00", "$12.50");
// "$0.00" without a price.
QString plainPriceText(const Json &record);

} // namespace picker
