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

// Creates the product, then its price on the first version of the default
// sales price list.
QCoro::Task<ActionResult> postProduct(ScreenContext context, QString name, QString sku, QString upc, QString priceText,
                                      QString productType, qint64 categoryId, qint64 taxCategoryId);
// True when some product has this SKU (placed in the filter as typed, quotes doubled).
QCoro::Task<bool> productSKUExists(QString sku);
QCoro::Task<std::optional<qint64>> getMPriceListVersionID();
QCoro::Task<ActionResult> postProductCategory(ScreenContext context, QString name);
QCoro::Task<std::optional<ChoiceList>> getMProductCategoryID(ScreenContext context);
QCoro::Task<std::optional<ChoiceList>> getCTaxCategoryID(ScreenContext context);

// Updates the product record, then its first price record.
QCoro::Task<ActionResult> putProduct(ScreenContext context, qint64 productId, QString name, QString sku, QString upc,
                                     QString priceText, QString productType, qint64 categoryId, qint64 taxCategoryId);
QCoro::Task<std::optional<qint64>> getMProductPriceID(qint64 productId);

// Bodies of the writes, in the key order the server is sent.
Json productCreateBody(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                       qint64 categoryId, qint64 taxCategoryId);
Json productUpdateBody(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                       qint64 categoryId, qint64 taxCategoryId);

// Drops the cached copies of a product after a write; replaceable in tests.
using ProductInvalidator = std::function<QCoro::Task<>(qint64 productId)>;
void setProductInvalidatorForTests(ProductInvalidator invalidator);
