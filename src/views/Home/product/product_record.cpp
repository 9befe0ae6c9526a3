/*
 * Turns server product rows of two shapes into one flat JSON record, with the small conversions
 * this needs. Both normalisers give no record when the row is not an object or when a needed id or
 * price row cannot be read. Otherwise they build the record key by key, so that missing optional
 * fields become null, 0 or an empty text. A view row brings its stock as a map by warehouse, while
 * a table row has its storage rows summed. The tax and the table row's stock handling depend on
 * the shared POS state at the time of the call.
 */
#include "views/Home/product/product_record.h"

#include "API/pos.h"
#include "API/token.h"
#include "platform/clock.h"
#include "platform/json_read.h"

#include <cmath>
#include <cstdio>

// Leaving out newFromCache keeps this page's own flag. The server's total is carried over, so it
// may differ from the number of records passed in.
ProductPage ProductPage::copyWith(QList<ProductRecord> newRecords, std::optional<bool> newFromCache) const
{
    ProductPage page;
    page.records = std::move(newRecords);
    page.rowCount = rowCount;
    page.pageIndex = pageIndex;
    page.pageSize = kPageSize;
    page.fromCache = newFromCache.value_or(fromCache);
    return page;
}

namespace product {

namespace {
// A missing key and a JSON null give the same null, so readers of the record have one case to
// handle.
Json textOrNull(const Json &row, const char *key)
{
    auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return nullptr;
    return json::textOf(*it).toStdString();
}
} // namespace

Json referenceValue(const Json &value) { return json::referenceValue(value); }

double number(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return 0;
    bool ok = false;
    // The whole text must parse: " 12.5 " gives 12.5 after trimming, while "12 pcs" gives 0.
    const double d = json::textOf(value).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

Json stockByWarehouse(const Json &row)
{
    Json raw;
    // The second spelling is looked at when the first key is absent, not when the first is there
    // but null.
    if (row.contains("qtyavailablebywarehouse"))
        raw = row["qtyavailablebywarehouse"];
    else if (row.contains("QtyAvailableByWarehouse"))
        raw = row["QtyAvailableByWarehouse"];
    if (raw.is_object())
        return raw;
    if (raw.is_string()) {
        const QByteArray text = QByteArray::fromStdString(raw.get<std::string>());
        if (!text.trimmed().isEmpty()) {
            // Text that does not decode to a map falls through to the empty map below, so callers
            // can look up a warehouse without checking the type.
            auto decoded = json::tryParse(text);
            if (decoded && decoded->is_object())
                return *decoded;
        }
    }
    return Json::object();
}

double stockOf(const Json &stockMap, qint64 warehouse)
{
    // Maps decoded from JSON only have text keys; a server that sends the
    // integer form still ends up under the same decimal text.
    auto it = stockMap.find(std::to_string(warehouse));
    if (it != stockMap.end() && !it->is_null())
        return number(*it);
    return 0;
}

qint64 currentWarehouse()
{
    // A terminal warehouse that is set wins even when its value is 0; the session is asked when
    // none is set.
    if (POS::warehouseID)
        return *POS::warehouseID;
    return Token::warehouseId.value_or(0);
}

QString isoNow()
{
    // Written by hand: a format string goes through the locale's calendar,
    // which cost more than the rest of storing a product during a sync.
    const QDateTime now = Clock::now();
    const QDate date = now.date();
    const QTime time = now.time();
    char text[32];
    // The parts are zero-padded: 5 March 2024, 9:07:03 and 40 ms gives 2024-03-05T09:07:03.040.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second(), time.msec());
    return QString::fromLatin1(text);
}

namespace {
Json taxFor(std::optional<qint64> taxCategory)
{
    // An unknown tax category leaves the tax null; the record still carries the category's id.
    if (taxCategory && POS::principalTaxs.contains(*taxCategory))
        return POS::principalTaxs.value(*taxCategory);
    return nullptr;
}
} // namespace

std::optional<ProductRecord> normalizeViewProduct(const Json &row, qint64 priceListVersion, qint64 warehouse,
                                                  const QString &validatedAt)
{
    if (!row.is_object())
        return std::nullopt;
    const auto productId = json::referenceId(row.value("M_Product_ID", Json()));
    const auto taxCategory = json::referenceId(row.value("C_TaxCategory_ID", Json()));
    const auto rowVersion = json::referenceId(row.value("M_PriceList_Version_ID", Json()));
    // A row that names no version is accepted and stamped with the requested one. When version 12
    // is asked for, rows with 12 or without a version pass and a row with 15 is dropped.
    if (!productId || !taxCategory || (rowVersion && *rowVersion != priceListVersion))
        return std::nullopt;
    const Json stock = stockByWarehouse(row);
    const Json stamp = validatedAt.toStdString();
    const auto productPrice = json::referenceId(row.value("M_ProductPrice_ID", Json()));
    const auto category = json::referenceId(row.value("M_Product_Category_ID", Json()));
    ProductRecord r = Json::object();
    r["id"] = *productId;
    r["productPriceID"] = productPrice ? Json(*productPrice) : Json();
    r["name"]
        = row.contains("Name") && !row["Name"].is_null() ? Json(json::textOf(row["Name"]).toStdString()) : Json("");
    r["value"] = textOrNull(row, "Value");
    r["sku"] = textOrNull(row, "SKU");
    r["upc"] = textOrNull(row, "UPC");
    r["category"] = category ? Json(*category) : Json();
    r["price"] = number(row.value("PriceStd", Json()));
    r["priceList"] = number(row.value("PriceList", Json()));
    r["C_TaxCategory_ID"] = *taxCategory;
    r["tax"] = taxFor(taxCategory);
    r["ProductType"] = referenceValue(row.value("ProductType", Json()));
    r["QtyAvailable"] = stockOf(stock, warehouse);
    r["stockByWarehouse"] = stock;
    r["stockLoading"] = false;
    // Price and stock came in the same row, so they share one time.
    r["priceValidatedAt"] = stamp;
    r["stockValidatedAt"] = stamp;
    r["priceListVersionID"] = priceListVersion;
    r["fromCache"] = false;
    return r;
}

std::optional<ProductRecord> normalizeProduct(const Json &row, qint64 priceListVersion, bool withStock,
                                              qint64 warehouse, const QString &validatedAt)
{
    if (!row.is_object())
        return std::nullopt;
    Json prices = Json::array();
    // Entries that are not objects are left out here, so a row with nothing but such entries
    // counts as having no price and is dropped below.
    if (row.contains("M_ProductPrice") && row["M_ProductPrice"].is_array())
        for (const Json &p : row["M_ProductPrice"])
            if (p.is_object())
                prices.push_back(p);
    const auto taxCategory = json::referenceId(row.value("C_TaxCategory_ID", Json()));
    const auto id = json::referenceId(row.value("id", Json()));
    if (prices.empty() || !taxCategory || !id)
        return std::nullopt;
    const Json &price = prices[0];
    // Outside POS mode, or when storage was not asked for, the quantity stays null. That means
    // "not read", which differs from a 0 that was summed.
    const bool stockRead = POS::isPOSMode && withStock;
    Json qty = nullptr;
    if (stockRead) {
        double sum = 0;
        if (row.contains("M_Storage") && row["M_Storage"].is_array())
            for (const Json &s : row["M_Storage"]) {
                if (!s.is_object() || !s.contains("M_Locator_ID") || !s["M_Locator_ID"].is_object())
                    continue;
                const Json &locator = s["M_Locator_ID"];
                if (json::referenceId(locator.value("M_Warehouse_ID", Json())) != warehouse)
                    continue;
                // Available is on hand less reserved, added up over the locators of this
                // warehouse: 10 less 3 in one and 5 less 0 in another gives 12.
                sum += number(s.value("QtyOnHand", Json())) - number(s.value("QtyReserved", Json()));
            }
        qty = sum;
    }
    const auto category = json::referenceId(row.value("M_Product_Category_ID", Json()));
    const QString &stamp = validatedAt;
    ProductRecord r = Json::object();
    r["id"] = *id;
    r["name"]
        = row.contains("Name") && !row["Name"].is_null() ? Json(json::textOf(row["Name"]).toStdString()) : Json("");
    r["value"] = textOrNull(row, "Value");
    r["sku"] = textOrNull(row, "SKU");
    r["upc"] = textOrNull(row, "UPC");
    r["category"] = category ? Json(*category) : Json();
    r["price"] = number(price.value("PriceStd", Json()));
    r["priceList"] = number(price.value("PriceList", Json()));
    r["C_TaxCategory_ID"] = *taxCategory;
    r["tax"] = taxFor(taxCategory);
    r["ProductType"] = referenceValue(row.value("ProductType", Json()));
    r["QtyAvailable"] = qty;
    // Marks a quantity that a second read with stock is still to bring.
    r["stockLoading"] = POS::isPOSMode && !withStock;
    r["priceValidatedAt"] = stamp.toStdString();
    r["stockValidatedAt"] = withStock ? Json(stamp.toStdString()) : Json();
    r["priceListVersionID"] = priceListVersion;
    r["fromCache"] = false;
    return r;
}

} // namespace product
