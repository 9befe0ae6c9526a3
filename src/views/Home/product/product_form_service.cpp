#include "views/Home/product/product_form_service.h"

#include "API/action_result.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/authorized_request.h"
#include "API/paged_read.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/query.h"
#include "platform/server_clock.h"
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

namespace {

// A page of a look-up before a write: an answer whose rows cannot be read
// throws, so that it never reads as "not there" and a write goes out twice.
Json lookUpPage(const HttpResponse &r)
{
    const Json page = serverread::decodeDeclared(r);
    serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
    return page;
}

// The product a create whose answer was lost left on the server, looked for
// by what that create sent: its SKU, or without one its search key among the
// products created since it first left (an older product of the same name
// is another). Throws when the server cannot be read.
QCoro::Task<std::optional<Json>> findSentProduct(ProductCreateTrail trail)
{
    QString column = QStringLiteral("Value");
    QString value = trail.sentValue;
    QString filter;
    if (!trail.sentSku.isEmpty()) {
        column = QStringLiteral("SKU");
        value = trail.sentSku;
        filter = query::exactTextTerm(column, value);
    } else {
        filter = query::exactTextTerm(column, value) + QStringLiteral(" AND Created ge '")
            + api::createdSinceText(trail.firstSentServerAt) + QStringLiteral("'");
    }
    const query::Url base = query::Url(EndPoints::mProduct()).filter(filter).orderBy(QStringLiteral("Created"));
    const serverread::PageFetch fetch = [](QUrl url) { return api::authorizedGet(std::move(url), contentTypeJson); };
    const serverread::PageDecode decode = lookUpPage;
    const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
    if (all.failed)
        throw std::runtime_error(serverread::statusAndLogText(*all.failed).toStdString());
    // The wildcard form of the filter finds look-alikes too.
    const QByteArray key = column.toUtf8();
    for (const Json &row : all.records)
        if (row.is_object() && json::integer(row, "id") && json::text(row, key.constData()) == value)
            co_return row;
    co_return std::nullopt;
}

ActionResult createdProductResult(const Json &product)
{
    return Json{{"success", true}, {"message", "Producto creado con éxito."}, {"product", product}};
}

} // namespace

QCoro::Task<ProductCreateOutcome> postProduct(ScreenContext context, QString name, QString sku, QString upc,
                                              QString priceText, QString productType, qint64 categoryId,
                                              qint64 taxCategoryId, ProductCreateTrail trail)
{
    ProductCreateOutcome out;
    out.trail = std::move(trail);
    try {
        co_await usuarioAuth(context);

        // A create whose answer was lost is looked for before anything else,
        // so that no check refuses the record that is its own.
        if (!out.trail.productKnown() && out.trail.possiblyCreated()) {
            std::optional<Json> found;
            try {
                const ProductCreateTrail sent = out.trail;
                found = co_await findSentProduct(sent);
            } catch (const std::exception &e) {
                CurrentLogMessage::console(QStringLiteral("Error al buscar el producto ya enviado: ")
                                           + QString::fromUtf8(e.what()));
                out.end = ProductCreateEnd::LookUpFailed;
                out.result = failedAction(QStringLiteral("No se pudo comprobar si el producto ya se había creado."));
                co_return out;
            }
            if (found) {
                out.trail.product = *found;
                out.trail.firstSentServerAt = QDateTime();
            }
        }

        bool createdNow = false;
        if (!out.trail.productKnown()) {
            if (co_await productSKUExists(sku)) {
                out.trail = ProductCreateTrail();
                out.result = failedAction(QStringLiteral("Ya existe un producto con este SKU."));
                co_return out;
            }

            const QUrl productUrl(EndPoints::mProduct());
            const Json productBody = productCreateBody(name, sku, upc, productType, categoryId, taxCategoryId);
            const QDateTime sentAt = ServerClock::now();
            HttpResponse created;
            bool answered = true;
            try {
                created = co_await api::authorizedPostJson(productUrl, contentTypeJson, productBody);
            } catch (const std::exception &e) {
                if (!http::writeMayHaveRun(e))
                    throw;
                answered = false;
                CurrentLogMessage::console(QStringLiteral("Error al crear el producto: sin respuesta, ")
                                           + QString::fromUtf8(e.what()));
            }
            api::WriteVerdict verdict = api::WriteVerdict::PossiblyDone;
            Json product;
            if (answered) {
                verdict = api::writeVerdict(created);
                if (verdict == api::WriteVerdict::Done) {
                    try {
                        product = serverread::decodeDeclared(created);
                    } catch (const std::exception &) {
                        product = Json();
                    }
                    // A saved record that cannot be read, or has no id, cannot be
                    // finished: it is looked up as after a lost answer.
                    if (!json::integer(product, "id"))
                        verdict = api::WriteVerdict::PossiblyDone;
                }
                if (verdict != api::WriteVerdict::Done)
                    CurrentLogMessage::console(QStringLiteral("Error al crear el producto: ")
                                               + QString::number(created.status) + QStringLiteral(" ")
                                               + created.logText());
            }
            if (verdict == api::WriteVerdict::NotSaved) {
                out.trail = ProductCreateTrail();
                out.result = failedAction(QStringLiteral("Error al crear el producto."));
                co_return out;
            }
            if (verdict == api::WriteVerdict::PossiblyDone) {
                // The earliest send bounds the look-up; the codes are this send's.
                if (!out.trail.possiblyCreated())
                    out.trail.firstSentServerAt = sentAt;
                out.trail.sentSku = sku;
                out.trail.sentValue = json::text(productBody, "Value");
                out.end = ProductCreateEnd::PossiblyCreated;
                out.result = failedAction(QStringLiteral("Error al crear el producto."));
                co_return out;
            }
            out.trail = ProductCreateTrail();
            out.trail.product = product;
            createdNow = true;
        }
        const qint64 productId = json::integer(out.trail.product, "id").value_or(0);

        // From here on the product exists: whatever fails leaves it to be
        // finished by the next try.
        out.end = ProductCreateEnd::WithoutPrice;
        if (!out.trail.priceListVersionId) {
            out.trail.priceListVersionId = co_await getMPriceListVersionID();
            if (!out.trail.priceListVersionId) {
                out.result = failedAction(QStringLiteral("Error al obtener el ID de M_PriceList_Version_ID."));
                co_return out;
            }
        }
        const qint64 versionId = *out.trail.priceListVersionId;

        const std::optional<double> price = parseProductPrice(priceText);
        if (!price)
            throw std::runtime_error("precio no numérico: " + priceText.toStdString());

        // A product met again may have its price already: the answer of its
        // price create may have been lost after the write.
        bool hasPrice = false;
        if (!createdNow) {
            const PriceRecordRead existing = co_await getMProductPriceID(productId, versionId);
            if (!existing.read) {
                out.end = ProductCreateEnd::LookUpFailed;
                out.result = failedAction(QStringLiteral("No se pudo comprobar si el precio ya se había creado."));
                co_return out;
            }
            hasPrice = existing.id.has_value();
        }

        if (!hasPrice) {
            const Json priceBody
                = priceFields(Json{{"M_Product_ID", productId}, {"M_PriceList_Version_ID", versionId}}, *price);
            const QUrl priceUrl(EndPoints::mProductPrice());
            HttpResponse priced;
            try {
                priced = co_await api::authorizedPostJson(priceUrl, contentTypeJson, priceBody);
            } catch (const std::exception &e) {
                CurrentLogMessage::console(QStringLiteral("Error al crear precio: ") + QString::fromUtf8(e.what()));
                out.result = failedAction(QStringLiteral("Error al crear el precio."));
                co_return out;
            }
            if (api::writeVerdict(priced) != api::WriteVerdict::Done) {
                CurrentLogMessage::console(QStringLiteral("Error al crear precio: ") + QString::number(priced.status)
                                           + QStringLiteral(" ") + priced.logText());
                out.result = failedAction(QStringLiteral("Error al crear el precio."));
                co_return out;
            }
        }
        const QString action = QStringLiteral("crear el producto");
        co_await invalidateAfterWrite(productId, action);
        out.end = ProductCreateEnd::Created;
        out.result = createdProductResult(out.trail.product);
        out.trail = ProductCreateTrail();
        co_return out;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
    }
    // What an earlier try left stays to be finished or looked for.
    if (out.trail.productKnown())
        out.end = ProductCreateEnd::WithoutPrice;
    else if (out.trail.possiblyCreated())
        out.end = ProductCreateEnd::PossiblyCreated;
    else
        out.end = ProductCreateEnd::NotCreated;
    out.result = failedAction(QStringLiteral("Error inesperado al crear el producto."));
    co_return out;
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

QCoro::Task<PriceRecordRead> getMProductPriceID(qint64 productId, qint64 priceListVersionId)
{
    PriceRecordRead out;
    try {
        const QUrl url = query::Url(EndPoints::mProductPrice())
                             .filter(QStringLiteral("M_Product_ID eq %1 AND M_PriceList_Version_ID eq %2")
                                         .arg(productId)
                                         .arg(priceListVersionId))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, contentTypeJson);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error al obtener M_ProductPrice_ID: ")
                                       + QString::number(r.status) + QStringLiteral(" - ") + r.logText());
            co_return out;
        }
        const Json rows = serverread::strictRecords(serverread::decodeDeclared(r), serverread::AbsentRecords::EmptyUnlessNull);
        for (const Json &row : rows) {
            const std::optional<qint64> id = json::integer(row, "id");
            if (id) {
                out.id = id;
                break;
            }
        }
        out.read = true;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción en getMProductPriceID: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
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

        // The price the catalogue shows is the one of its version: that
        // record is edited, or created there when the version has none.
        const std::optional<qint64> ownPriceList; // the catalogue's own, as the list reads it
        const std::optional<qint64> versionId
            = co_await ProductRepository::instance().effectivePriceListVersion(ownPriceList);
        if (!versionId) {
            const ActionResult result
                = failedAction(QStringLiteral("No se encontró la versión de lista de precios del catálogo."));
            co_return result;
        }
        const PriceRecordRead priceRecord = co_await getMProductPriceID(productId, *versionId);
        if (!priceRecord.read) {
            const ActionResult result = failedAction(QStringLiteral("No se pudo leer el precio del producto."));
            co_return result;
        }

        if (priceRecord.id) {
            const QUrl priceUrl(EndPoints::mProductPrice() + QStringLiteral("/") + QString::number(*priceRecord.id));
            const Json priceBody = priceFields(Json::object(), *price);
            const HttpResponse priced = co_await api::authorizedPutJson(priceUrl, contentTypeJson, priceBody);
            if (priced.status != 200) {
                CurrentLogMessage::console(QStringLiteral("Error actualizando precio: ") + priced.logText());
                const ActionResult result = failedAction(QStringLiteral("Error al actualizar precio."));
                co_return result;
            }
        } else {
            // A lost answer here is harmless: the next save finds the record and edits it.
            const QUrl priceUrl(EndPoints::mProductPrice());
            const Json priceBody
                = priceFields(Json{{"M_Product_ID", productId}, {"M_PriceList_Version_ID", *versionId}}, *price);
            const HttpResponse priced = co_await api::authorizedPostJson(priceUrl, contentTypeJson, priceBody);
            if (api::writeVerdict(priced) != api::WriteVerdict::Done) {
                CurrentLogMessage::console(QStringLiteral("Error al crear precio: ") + QString::number(priced.status)
                                           + QStringLiteral(" ") + priced.logText());
                const ActionResult result = failedAction(QStringLiteral("Error al crear el precio."));
                co_return result;
            }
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
