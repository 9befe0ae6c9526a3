#pragma once
// Server calls of the product forms: creating a product with its price on
// the default sales price list, creating a category, updating a product and
// its price, and the lookups that fill the forms' choices.
//
// Each call catches its failures, prints one line to the console and gives
// an empty value or a result map {"success": false, "message": text}; only
// productSKUExists lets a failed request reach its caller. The writes give
// the outcome of API/catalogue_write.h, whose result is that map.
#include "API/catalogue_write.h"
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// {"success": bool, "message": text, ...}
#include "API/action_result.h"

// {"id", "name"} entries of the form choices.
using ChoiceList = std::vector<Json>;

// The price rule of both product forms: trimmed, "," read as ".", and it
// must parse as a finite decimal number.
std::optional<double> parseProductPrice(const QString &text);
QString normalizedPriceText(const QString &text);

// What names a product create on disk: its SKU, else its search key (the name).
QString productCreateIdentity(const QString &name, const QString &sku);
// The values a recorded create of that identity sent; none when none is recorded.
std::optional<Json> recordedProductCreate(const QString &name, const QString &sku);

// Creates the product, then its price on the first version of the default
// sales price list, in two steps (API/catalogue_write.h), each recorded on
// disk before it leaves (API/pending_catalogue_write.h) until the product is
// priced or refused:
//  - the product: a recorded create of this identity is settled first, from
//    any form or run: a product it made is read by its id (one the server no
//    longer holds, and no longer lists by its SKU or name, drops the record,
//    and the create goes on as a first one); one whose answer was lost is
//    looked for (by its SKU, or by its search key, beyond the newest id of
//    that identity before the first send); not found, nothing goes out until
//    the server's working time has passed. Else it is created once.
//  - its price: read in its version first (only a product this very send made,
//    whose record stands as it made it, cannot have one), under the same rule;
//    a price recorded or found with another amount than the one typed is
//    shown to the form, locked: nothing is written over it.
// Every request of it, reads included, goes out under the sign-in it began
// with, and its records stay in that session's list (API/catalogue_write.h).
// `madeProductId`: a product the form knows made (an earlier try ended
// without its price), finished from the server whatever the records hold;
// `awaited`: the send the form's earlier try waited on or left possibly done,
// looked for even once another form's answer has settled its record.
QCoro::Task<api::CatalogueOutcome> postProduct(ScreenContext context, QString name, QString sku, QString upc,
                                               QString priceText, QString productType, qint64 categoryId,
                                               qint64 taxCategoryId, std::optional<qint64> madeProductId = std::nullopt,
                                               std::optional<api::PendingCatalogueWrite> awaited = std::nullopt);
// True when some product has this SKU (placed in the filter as typed, quotes doubled).
QCoro::Task<bool> productSKUExists(QString sku);
// The first version in force of the default sales price list, read with
// the sign-in signed in now, or a save's own.
QCoro::Task<std::optional<qint64>> getMPriceListVersionID();
QCoro::Task<std::optional<qint64>> getMPriceListVersionID(api::WriteSession session);
// Creates a category (recorded as a product is, by its name). Its result is
// the outcome's: {"success", "message", "category"}. `awaited`: the send the
// dialog's earlier try waited on or left possibly done, as postProduct's.
QCoro::Task<api::CatalogueOutcome> postProductCategory(ScreenContext context, QString name,
                                                       std::optional<api::PendingCatalogueWrite> awaited
                                                       = std::nullopt);
QCoro::Task<std::optional<ChoiceList>> getMProductCategoryID(ScreenContext context);
QCoro::Task<std::optional<ChoiceList>> getCTaxCategoryID(ScreenContext context);

// Updates the product record, then its price in the price-list version the
// catalogue shows when the edit is pressed
// (ProductRepository::effectivePriceListVersion), creating that price when
// the version has none for the product, all under the sign-in it began with.
// An edit is recorded on disk before it leaves: one whose answer was not the
// server's own may be saved (or land later): PossiblyDone, and the next edit
// of that product waits out the server's working time after it (Waiting).
// Once the product's PUT is done, a price that could not follow ends it
// PartlyDone; whatever became of the price, the catalogue's copies of the
// product are dropped, so that lists and scans show what landed.
// Its result: {"success"} or {"success": false, "message"}.
QCoro::Task<api::CatalogueOutcome> putProduct(ScreenContext context, qint64 productId, QString name, QString sku,
                                              QString upc, QString priceText, QString productType, qint64 categoryId,
                                              qint64 taxCategoryId);

// The product's price record in one price-list version, as read.
struct PriceRecordRead
{
    bool read = false; // false: the read failed, nothing is known
    std::optional<qint64> id; // none: the version has no price for the product
    double priceStd = 0; // its "PriceStd" (none given: 0)
};
QCoro::Task<PriceRecordRead> getMProductPriceID(qint64 productId, qint64 priceListVersionId);

// Bodies of the writes, in the key order the server is sent.
Json productCreateBody(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                       qint64 categoryId, qint64 taxCategoryId);
Json productUpdateBody(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                       qint64 categoryId, qint64 taxCategoryId);

// Drops the cached copies of a product after a write; replaceable in tests.
using ProductInvalidator = std::function<QCoro::Task<>(qint64 productId)>;
void setProductInvalidatorForTests(ProductInvalidator invalidator);
