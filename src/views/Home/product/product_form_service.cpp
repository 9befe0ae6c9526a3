#include "views/Home/product/product_form_service.h"

#include "API/action_result.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/authorized_request.h"
#include "API/paged_read.h"
#include "platform/clock.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "views/Auth/pos_loader.h"
#include "views/Auth/sign_in.h"
#include "views/Home/product/product_repository.h"

#include <cmath>
#include <stdexcept>

namespace {

using serverread::contentTypeJson;
using serverread::contentTypeUtf8;

Json priceFields(Json body, double price)
{
    body["PriceStd"] = price;
    body["PriceLimit"] = price;
    body["PriceList"] = price;
    return body;
}

QCoro::Task<> repositoryInvalidate(qint64 productId)
{
    co_await ProductRepository::instance().invalidateProduct(productId);
}

ProductInvalidator &invalidator()
{
    static ProductInvalidator current = repositoryInvalidate;
    return current;
}

// The writes are on the server by now: a cache that could not follow is
// logged, never reported as a failed write (a retry would duplicate it).
QCoro::Task<> invalidateAfterWrite(qint64 productId, QString what)
{
    try {
        co_await invalidator()(productId);
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("No se pudo actualizar la caché tras ") + what + QStringLiteral(": ")
                                   + QString::fromUtf8(e.what()));
    }
}

// {"id", "name"} entries of a lookup answer; nothing when it has no list.
std::optional<ChoiceList> choicesOf(const HttpResponse &r, bool categoryNames)
{
    const Json page = serverread::decodeUtf8(r);
    auto it = page.is_object() ? page.find("records") : page.end();
    if (!page.is_object() || it == page.end() || !it->is_array()) {
        CurrentLogMessage::console(QStringLiteral("Error: formato inesperado de la respuesta."));
        return std::nullopt;
    }
    ChoiceList out;
    for (const Json &row : *it) {
        if (!row.is_object())
            continue;
        QString name = json::text(row, "Name");
        if (categoryNames && !row.contains("Name"))
            name = json::text(row, "name");
        out.push_back(Json{{"id", row.value("id", Json())}, {"name", name.toStdString()}});
    }
    return out;
}

QCoro::Task<std::optional<ChoiceList>> lookupChoices(ScreenContext context, QString url, bool categories)
{
    try {
        co_await usuarioAuth(context);
        const QUrl target(url);
        const HttpResponse r = co_await api::authorizedGet(target, contentTypeUtf8);
        if (r.status == 200) {
            const std::optional<ChoiceList> result = choicesOf(r, categories);
            co_return result;
        }
        CurrentLogMessage::console(QStringLiteral("Error: ") + QString::number(r.status) + QStringLiteral(", ")
                                   + r.logText());
    } catch (const std::exception &e) {
        QString prefix = QStringLiteral("Error al obtener impuestos de productos: ");
        if (categories) {
            prefix = QStringLiteral("Error al obtener categorías de productos: ");
        }
        CurrentLogMessage::console(prefix + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

} // namespace

std::optional<double> parseProductPrice(const QString &text) { return readAmount(text); }

QString normalizedPriceText(const QString &text) { return text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')); }

Json productCreateBody(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                       qint64 categoryId, qint64 taxCategoryId)
{
    Json body = Json::object();
    body["Name"] = name.toStdString();
    body["C_UOM_ID"] = 100;
    body["M_Product_Category_ID"] = categoryId;
    body["C_TaxCategory_ID"] = taxCategoryId;
    if (!sku.isEmpty())
        body["SKU"] = sku.toStdString();
    if (!upc.isEmpty())
        body["UPC"] = upc.toStdString();
    body["Value"] = (sku.isEmpty() ? name : sku).toStdString();
    body["IsSold"] = true;
    body["ProductType"] = productType.toStdString();
    return body;
}

Json productUpdateBody(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                       qint64 categoryId, qint64 taxCategoryId)
{
    Json body = Json::object();
    body["Name"] = name.toStdString();
    if (!sku.isEmpty())
        body["SKU"] = sku.toStdString();
    if (!upc.isEmpty())
        body["UPC"] = upc.toStdString();
    body["C_TaxCategory_ID"] = Json{{"id", taxCategoryId}};
    body["M_Product_Category_ID"] = Json{{"id", categoryId}};
    body["ProductType"] = productType.toStdString();
    return body;
}

void setProductInvalidatorForTests(ProductInvalidator replacement)
{
    invalidator() = replacement ? std::move(replacement) : ProductInvalidator(repositoryInvalidate);
}

QCoro::Task<bool> productSKUExists(QString sku)
{
    const query::Url base = query::Url(EndPoints::mProduct()).filter(query::exactTextTerm(QStringLiteral("SKU"), sku));
    if (!query::needsWildcard(sku)) {
        const QUrl target = base.url();
        const HttpResponse r = co_await api::authorizedGet(target, contentTypeJson);
        if (r.status == 200) {
            const auto count = json::integer(serverread::decodeDeclared(r), "row-count");
            co_return count.value_or(0) > 0;
        }
        CurrentLogMessage::console(QString::number(r.status) + QStringLiteral(" ") + r.logText());
        co_return false;
    }
    // The wildcard form finds look-alikes too: only an exact SKU counts.
    query::Url wide = base;
    wide.select(QStringLiteral("SKU"));
    const serverread::PageFetch fetch = [](QUrl url) { return api::authorizedGet(std::move(url), contentTypeJson); };
    const serverread::PageDecode decode = serverread::decodeDeclared;
    const serverread::AllPages all = co_await serverread::readAllPages(wide, fetch, decode);
    if (all.failed) {
        CurrentLogMessage::console(QString::number(all.failed->status) + QStringLiteral(" ") + all.failed->logText());
        co_return false;
    }
    for (const Json &row : all.records)
        if (json::text(row, "SKU") == sku)
            co_return true;
    co_return false;
}

QCoro::Task<std::optional<qint64>> getMPriceListVersionID()
{
    try {
        const QUrl url = query::Url(EndPoints::mPriceList())
                             .filter(QStringLiteral("IsSOPriceList eq true AND IsDefault eq true"))
                             .expand(priceListVersionsExpand())
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, contentTypeJson);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error en getMPriceListVersionID: ") + QString::number(r.status)
                                       + QStringLiteral(", ") + r.logText());
            co_return std::nullopt;
        }
        const Json page = serverread::decodeDeclared(r);
        const Json &first = serverread::firstRecord(page);
        auto versions = first.find("M_PriceList_Version");
        if (versions == first.end() || !versions->is_array() || versions->empty())
            co_return std::nullopt;
        co_return versionInForce(*versions, Clock::now().date());
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Error en getMPriceListVersionID: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<ActionResult> postProduct(ScreenContext context, QString name, QString sku, QString upc, QString priceText,
                                      QString productType, qint64 categoryId, qint64 taxCategoryId)
{
    try {
        co_await usuarioAuth(context);
        if (co_await productSKUExists(sku)) {
            const ActionResult result = failedAction(QStringLiteral("Ya existe un producto con este SKU."));
            co_return result;
        }

        const QUrl productUrl(EndPoints::mProduct());
        const Json productBody = productCreateBody(name, sku, upc, productType, categoryId, taxCategoryId);
        const HttpResponse created = co_await api::authorizedPostJson(productUrl, contentTypeJson, productBody);
        if (created.status != 201) {
            CurrentLogMessage::console(QStringLiteral("Error al crear el producto: ") + QString::number(created.status)
                                       + QStringLiteral(" ") + created.logText());
            const ActionResult result = failedAction(QStringLiteral("Error al crear el producto."));
            co_return result;
        }
        const Json product = serverread::decodeDeclared(created);
        if (!product.is_object() || !product.contains("id") || !product["id"].is_number_integer())
            throw std::runtime_error("la respuesta del producto no trae un id entero");
        const qint64 productId = product["id"].get<qint64>();

        const std::optional<qint64> versionId = co_await getMPriceListVersionID();
        if (!versionId) {
            const ActionResult result
                = failedAction(QStringLiteral("Error al obtener el ID de M_PriceList_Version_ID."));
            co_return result;
        }

        const std::optional<double> price = parseProductPrice(priceText);
        if (!price)
            throw std::runtime_error("precio no numérico: " + priceText.toStdString());
        const Json priceBody
            = priceFields(Json{{"M_Product_ID", productId}, {"M_PriceList_Version_ID", *versionId}}, *price);
        const QUrl priceUrl(EndPoints::mProductPrice());
        const HttpResponse priced = co_await api::authorizedPostJson(priceUrl, contentTypeJson, priceBody);
        if (priced.status != 201) {
            CurrentLogMessage::console(QStringLiteral("Error al crear precio: ") + QString::number(priced.status)
                                       + QStringLiteral(" ") + priced.logText());
            const ActionResult result = failedAction(QStringLiteral("Error al crear el precio."));
            co_return result;
        }
        const QString action = QStringLiteral("crear el producto");
        co_await invalidateAfterWrite(productId, action);
        const Json result{{"success", true}, {"message", "Producto creado con éxito."}, {"product", product}};
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
    }
    const ActionResult result = failedAction(QStringLiteral("Error inesperado al crear el producto."));
    co_return result;
}

QCoro::Task<ActionResult> postProductCategory(ScreenContext context, QString name)
{
    try {
        co_await usuarioAuth(context);
        const Json body{{"Name", name.toStdString()}, {"Value", name.toStdString()}};
        const QUrl url(EndPoints::mProductCategory());
        const HttpResponse r = co_await api::authorizedPostJson(url, contentTypeJson, body);
        if (r.status == 201 || r.status == 200) {
            const Json result{{"success", true},
                              {"message", "Categoría creada con éxito."},
                              {"category", serverread::decodeDeclared(r)}};
            co_return result;
        }
        CurrentLogMessage::console(QStringLiteral("Error al crear la categoría: ") + QString::number(r.status)
                                   + QStringLiteral(" ") + r.logText());
        const ActionResult result = failedAction(QStringLiteral("Error al crear la categoría."));
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general en postProductCategory: ")
                                   + QString::fromUtf8(e.what()));
    }
    const ActionResult result = failedAction(QStringLiteral("Error inesperado al crear la categoría."));
    co_return result;
}

QCoro::Task<std::optional<ChoiceList>> getMProductCategoryID(ScreenContext context)
{
    return lookupChoices(context, EndPoints::mProductCategory(), true);
}

QCoro::Task<std::optional<ChoiceList>> getCTaxCategoryID(ScreenContext context)
{
    return lookupChoices(context, EndPoints::cTaxCategory(), false);
}

QCoro::Task<std::optional<qint64>> getMProductPriceID(qint64 productId)
{
    try {
        const QUrl url = query::Url(EndPoints::mProductPrice())
                             .filter(QStringLiteral("M_Product_ID eq ") + QString::number(productId))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, contentTypeJson);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error al obtener M_ProductPrice_ID: ")
                                       + QString::number(r.status) + QStringLiteral(" - ") + r.logText());
            co_return std::nullopt;
        }
        const Json rows = serverread::records(serverread::decodeDeclared(r));
        if (rows.empty())
            co_return std::nullopt;
        co_return json::integer(rows.front(), "id");
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción en getMProductPriceID: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<ActionResult> putProduct(ScreenContext context, qint64 productId, QString name, QString sku, QString upc,
                                     QString priceText, QString productType, qint64 categoryId, qint64 taxCategoryId)
{
    try {
        // A price that is not a number would zero the product's price: refuse
        // it before anything is written.
        const std::optional<double> price = parseProductPrice(priceText);
        if (!price) {
            CurrentLogMessage::console(QStringLiteral("Precio no válido en putProduct: ") + priceText);
            const ActionResult result = failedAction(QStringLiteral("Precio no válido."));
            co_return result;
        }

        co_await usuarioAuth(context);
        const QUrl productUrl(EndPoints::mProduct() + QStringLiteral("/") + QString::number(productId));
        const Json productBody = productUpdateBody(name, sku, upc, productType, categoryId, taxCategoryId);
        const HttpResponse updated = co_await api::authorizedPutJson(productUrl, contentTypeUtf8, productBody);
        if (updated.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error actualizando producto: ") + updated.logText());
            const ActionResult result = failedAction(QStringLiteral("Error al actualizar producto."));
            co_return result;
        }

        const std::optional<qint64> priceId = co_await getMProductPriceID(productId);
        if (!priceId) {
            const ActionResult result
                = failedAction(QStringLiteral("No se encontró M_ProductPrice para este producto."));
            co_return result;
        }

        const QUrl priceUrl(EndPoints::mProductPrice() + QStringLiteral("/") + QString::number(*priceId));
        const Json priceBody = priceFields(Json::object(), *price);
        const HttpResponse priced = co_await api::authorizedPutJson(priceUrl, contentTypeJson, priceBody);
        if (priced.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error actualizando precio: ") + priced.logText());
            const ActionResult result = failedAction(QStringLiteral("Error al actualizar precio."));
            co_return result;
        }
        const QString action = QStringLiteral("actualizar el producto");
        co_await invalidateAfterWrite(productId, action);
        const Json result{{"success", true}};
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción en putProduct: ") + QString::fromUtf8(e.what()));
        const ActionResult result = failedAction(QStringLiteral("Excepción: ") + QString::fromUtf8(e.what()));
        co_return result;
    }
}
