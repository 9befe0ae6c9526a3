#pragma once
// The flat product record that the sale screen, the picker and the history
// read, and the page of them. Both server reads (the search view and the
// product table) are turned into this one shape.
#include "platform/json.h"

#include <QList>
#include <QString>
#include <optional>

// A string-keyed map of JSON values ("id", "name", "price", "tax", ...).
using ProductRecord = Json;

struct ProductPage
{
    static constexpr int kPageSize = 100;

    QList<ProductRecord> records;
    // The server's total for the query, not the size of this page.
    qint64 rowCount = 0;
    qint64 pageIndex = 0;
    int pageSize = kPageSize;
    // Rebuilt from the local store rather than read from the server.
    bool fromCache = false;

    ProductPage copyWith(QList<ProductRecord> newRecords, std::optional<bool> newFromCache = std::nullopt) const;
};

namespace product {

// A reference map gives its "id"; any other value is taken as it is.
Json referenceValue(const Json &value);
// A number as floating point; text is parsed; anything else gives 0.
double number(const Json &value);
// The per-warehouse stock of a view row: a map, or a JSON text of a map.
Json stockByWarehouse(const Json &row);
// The quantity of `warehouse` in a stock map (text key first, then integer key).
double stockOf(const Json &stockMap, qint64 warehouse);

// The terminal's warehouse, else the session's, else 0.
qint64 currentWarehouse();
// Local time without zone, milliseconds always, microseconds when set.
QString isoNow();

// One view row as a record, or null when the row must be dropped. A page
// read passes one `validatedAt` time for all its rows (reading the local
// time costs more than normalising a row).
std::optional<ProductRecord> normalizeViewProduct(const Json &row, qint64 priceListVersion, qint64 warehouse,
                                                  const QString &validatedAt = isoNow());
// One product-table row (with its price rows and, maybe, storage rows).
std::optional<ProductRecord> normalizeProduct(const Json &row, qint64 priceListVersion, bool withStock,
                                              qint64 warehouse, const QString &validatedAt = isoNow());

} // namespace product
