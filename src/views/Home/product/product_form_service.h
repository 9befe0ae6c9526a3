#pragma once
// Server calls of the product forms: creating a product with its price on
// the default sales price list, creating a category, updating a product and
// its price, and the lookups that fill the forms' choices.
//
// Each call catches its failures, prints one line to the console and gives
// an empty value or a result map {"success": false, "message": text}; only
// productSKUExists lets a failed request reach its caller.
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

// How a product create ended, for what the form says and keeps.
enum class ProductCreateEnd {
    Created, // the product and its price are on the server
    NotCreated, // nothing was written: refused, or failed before the product left
    PossiblyCreated, // the product create got no answer of the server's own: it may exist
    LookUpFailed, // the look-up before writing again could not be read: nothing was written
    WithoutPrice, // the product is on the server, its price is not (or its answer was lost)
    Waiting, // a look-up found nothing while the earlier send may still land: nothing was sent
    DiffersFromSent, // an earlier send of this identity wrote other values: nothing was sent
};

struct ProductCreateOutcome
{
    // {"success", "message"} and, when created, "product".
    ActionResult result;
    ProductCreateEnd end = ProductCreateEnd::NotCreated;
    // The values the recorded create of this identity sent (the product
    // body), while one is recorded: the form shows and keeps them.
    std::optional<Json> recorded;
    // The price create's answer was lost, or it may still land.
    bool pricePending = false;
    // Waiting: the terminal's time from which the next try may decide.
    QDateTime checksAgainAt;
};

// What names a product create on disk: its SKU, else its search key (the name).
QString productCreateIdentity(const QString &name, const QString &sku);
// The values a recorded create of that identity sent; none when none is recorded.
std::optional<Json> recordedProductCreate(const QString &name, const QString &sku);

// Creates the product, then its price on the first version of the default
// sales price list. A create is recorded on disk before it leaves
// (API/pending_catalogue_write.h) until its product is priced or refused:
// a later create of the same identity, from any form or run, first finishes
// that one. A product whose create answer was lost is looked for (by its
// SKU, or by its search key, beyond the newest id of that identity before the
// first send); not found, nothing goes out until the server's working time
// has passed. A known product gets only its missing price, looked for in its
// version before it is created, under the same rule.
QCoro::Task<ProductCreateOutcome> postProduct(ScreenContext context, QString name, QString sku, QString upc,
                                              QString priceText, QString productType, qint64 categoryId,
                                              qint64 taxCategoryId);
// True when some product has this SKU (placed in the filter as typed, quotes doubled).
QCoro::Task<bool> productSKUExists(QString sku);
QCoro::Task<std::optional<qint64>> getMPriceListVersionID();
QCoro::Task<ActionResult> postProductCategory(ScreenContext context, QString name);
QCoro::Task<std::optional<ChoiceList>> getMProductCategoryID(ScreenContext context);
QCoro::Task<std::optional<ChoiceList>> getCTaxCategoryID(ScreenContext context);

// Updates the product record, then its price in the price-list version the
// catalogue shows (ProductRepository::effectivePriceListVersion), creating
// that price when the version has none for the product.
// An edit is recorded on disk before it leaves: one whose answer was not the
// server's own may be saved (or land later), and the next edit of that
// product waits out the server's working time after it.
struct ProductUpdateOutcome
{
    // {"success"} or {"success": false, "message"}.
    ActionResult result;
    // The changes may be on the server: the form keeps its values.
    bool mayHaveLanded = false;
    // Nothing was sent: an earlier edit may still land until then.
    QDateTime checksAgainAt;
};
QCoro::Task<ProductUpdateOutcome> putProduct(ScreenContext context, qint64 productId, QString name, QString sku,
                                             QString upc, QString priceText, QString productType, qint64 categoryId,
                                             qint64 taxCategoryId);

// The product's price record in one price-list version, as read.
struct PriceRecordRead
{
    bool read = false; // false: the read failed, nothing is known
    std::optional<qint64> id; // none: the version has no price for the product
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
