#include "views/Home/product/product_form_service.h"

#include "API/action_result.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/authorized_request.h"
#include "API/paged_read.h"
#include "API/write_answer.h"
#include "API/pending_catalogue_write.h"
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

// The products whose `column` is exactly `value` (the wildcard form of the
// filter finds look-alikes too), in id order, read as rows. Throws when the
// server cannot be read: a failed read never counts as "not there".
QCoro::Task<std::vector<Json>> productsWhere(QString column, QString value)
{
    const QString filter = query::exactTextTerm(column, value);
    const query::Url base = query::Url(EndPoints::mProduct()).filter(filter).orderBy(QStringLiteral("M_Product_ID"));
    const serverread::PageFetch fetch = [](QUrl url) { return api::authorizedGet(std::move(url), contentTypeJson); };
    const serverread::PageDecode decode = lookUpPage;
    const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
    if (all.failed)
        throw std::runtime_error(serverread::statusAndLogText(*all.failed).toStdString());
    const QByteArray key = column.toUtf8();
    std::vector<Json> rows;
    for (const Json &row : all.records)
        if (row.is_object() && json::integer(row, "id") && json::text(row, key.constData()) == value)
            rows.push_back(row);
    co_return rows;
}

qint64 newestIdAmong(const std::vector<Json> &rows)
{
    qint64 newest = 0;
    for (const Json &row : rows)
        newest = std::max(newest, json::integer(row, "id").value_or(0));
    return newest;
}

// One product a create of this identity left (a record beyond the newest
// that stood before its first send); the oldest of them when a second send
// made two.
std::optional<Json> productBeyond(const std::vector<Json> &rows, const api::PendingCatalogueWrite &write)
{
    for (const Json &row : rows)
        if (write.mayBe(json::integer(row, "id").value_or(0)))
            return row;
    return std::nullopt;
}

ActionResult createdProductResult(const Json &product)
{
    return Json{{"success", true}, {"message", "Producto creado con éxito."}, {"product", product}};
}

// The saved product's record by its id; throws when it cannot be read.
QCoro::Task<Json> productById(qint64 id)
{
    const QUrl url(EndPoints::mProduct() + QStringLiteral("/") + QString::number(id));
    const HttpResponse r = co_await api::authorizedGet(url, contentTypeJson);
    Json product;
    if (r.status == 200)
        product = serverread::decodeDeclared(r);
    if (!json::integer(product, "id"))
        throw std::runtime_error(serverread::statusAndLogText(r).toStdString());
    co_return product;
}

const QString kWaitingProductText = QStringLiteral(
    "El producto puede aparecer aún en el servidor: no se envió nada. Se comprobará de nuevo desde las ");
const QString kWaitingPriceText = QStringLiteral(
    "El precio puede aparecer aún en el servidor: no se envió nada. Se comprobará de nuevo desde las ");

ActionResult waitingResult(const QString &text, const QDateTime &from)
{
    return failedAction(text + from.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("."));
}

} // namespace

QString productCreateIdentity(const QString &name, const QString &sku)
{
    return sku.isEmpty() ? QStringLiteral("value:") + name : QStringLiteral("sku:") + sku;
}

std::optional<Json> recordedProductCreate(const QString &name, const QString &sku)
{
    const api::PendingCatalogueWrites writes;
    const std::optional<api::PendingCatalogueWrite> write
        = writes.find(api::catalogue::kProduct, productCreateIdentity(name, sku));
    if (!write)
        return std::nullopt;
    return write->sentValues;
}

QCoro::Task<ProductCreateOutcome> postProduct(ScreenContext context, QString name, QString sku, QString upc,
                                              QString priceText, QString productType, qint64 categoryId,
                                              qint64 taxCategoryId)
{
    ProductCreateOutcome out;
    const api::PendingCatalogueWrites writes;
    const QString identity = productCreateIdentity(name, sku);
    const Json productBody = productCreateBody(name, sku, upc, productType, categoryId, taxCategoryId);
    QString column = QStringLiteral("SKU");
    QString value = sku;
    if (sku.isEmpty()) {
        column = QStringLiteral("Value");
        value = name;
    }
    Json product;
    bool createdNow = false;
    try {
        co_await usuarioAuth(context);

        // What an earlier send of this identity left (from any form, in any
        // run) is settled before anything goes out, and only for the values
        // it sent: the form is shown them first.
        std::optional<api::PendingCatalogueWrite> pending = writes.find(api::catalogue::kProduct, identity);
        if (pending && pending->sentValues != productBody) {
            out.end = ProductCreateEnd::DiffersFromSent;
            out.recorded = pending->sentValues;
            out.result = failedAction(QStringLiteral("El producto ya se envió con otros datos."));
            co_return out;
        }
        if (pending && pending->madeId) {
            product = co_await productById(*pending->madeId);
        } else {
            std::vector<Json> rows;
            api::ReadTime read = api::ReadTime::startingNow();
            try {
                rows = co_await productsWhere(column, value);
            } catch (const std::exception &e) {
                // Before a first send it is any failure of the create.
                if (!pending)
                    throw;
                CurrentLogMessage::console(QStringLiteral("Error al buscar el producto: ") + QString::fromUtf8(e.what()));
                out.end = ProductCreateEnd::LookUpFailed;
                out.recorded = pending->sentValues;
                out.result = failedAction(QStringLiteral("No se pudo comprobar si el producto ya se había creado."));
                co_return out;
            }
            read.answeredNow();
            qint64 floor = newestIdAmong(rows);
            if (pending) {
                const std::optional<Json> found = productBeyond(rows, *pending);
                const api::PendingDecision decision = writes.decide(*pending, found.has_value(), read);
                if (decision.step == api::PendingDecision::Step::take) {
                    product = *found;
                    writes.made(*pending, json::integer(product, "id").value_or(0));
                } else if (decision.step == api::PendingDecision::Step::wait) {
                    out.end = ProductCreateEnd::Waiting;
                    out.recorded = pending->sentValues;
                    out.checksAgainAt = decision.checksAgainAt;
                    out.result = waitingResult(kWaitingProductText, decision.checksAgainAt);
                    co_return out;
                }
                floor = pending->newestIdBefore;
            } else if (!sku.isEmpty() && !rows.empty()) {
                out.result = failedAction(QStringLiteral("Ya existe un producto con este SKU."));
                co_return out;
            }

            if (!product.is_object()) {
                const std::optional<api::PendingCatalogueWrite> sending
                    = writes.sending(api::catalogue::kProduct, identity, floor, productBody);
                if (!sending) {
                    out.result = failedAction(QStringLiteral("No se pudo guardar el registro local: no se envió nada."));
                    co_return out;
                }
                const QUrl productUrl(EndPoints::mProduct());
                HttpResponse created;
                bool answered = true;
                try {
                    created = co_await api::authorizedPostJson(productUrl, contentTypeJson, productBody);
                } catch (const std::exception &e) {
                    if (!http::writeMayHaveRun(e)) {
                        writes.answered(*sending, true);
                        throw;
                    }
                    answered = false;
                    CurrentLogMessage::console(QStringLiteral("Error al crear el producto: sin respuesta, ")
                                               + QString::fromUtf8(e.what()));
                }
                api::WriteVerdict verdict = api::WriteVerdict::PossiblyDone;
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
                    writes.answered(*sending, true);
                    out.result = failedAction(QStringLiteral("Error al crear el producto."));
                    co_return out;
                }
                if (verdict == api::WriteVerdict::PossiblyDone) {
                    product = Json();
                    writes.answered(*sending, false);
                    out.end = ProductCreateEnd::PossiblyCreated;
                    out.recorded = productBody;
                    out.result = failedAction(QStringLiteral("Error al crear el producto."));
                    co_return out;
                }
                // Kept until its price is written, whatever ends this try.
                writes.made(*sending, json::integer(product, "id").value_or(0));
                createdNow = true;
            }
        }
        const qint64 productId = json::integer(product, "id").value_or(0);
        out.recorded = productBody;

        // From here on the product exists: whatever fails leaves it to be
        // finished by the next try, from this form or another.
        out.end = ProductCreateEnd::WithoutPrice;
        const std::optional<qint64> versionId = co_await getMPriceListVersionID();
        if (!versionId) {
            out.result = failedAction(QStringLiteral("Error al obtener el ID de M_PriceList_Version_ID."));
            co_return out;
        }

        const std::optional<double> price = parseProductPrice(priceText);
        if (!price)
            throw std::runtime_error("precio no numérico: " + priceText.toStdString());

        const QString priceIdentity = QString::number(productId) + QLatin1Char('/') + QString::number(*versionId);
        const std::optional<api::PendingCatalogueWrite> pendingPrice
            = writes.find(api::catalogue::kProductPrice, priceIdentity);
        // A product met again may have its price already: the answer of its
        // price create may have been lost after the write.
        bool hasPrice = false;
        if (!createdNow || pendingPrice) {
            api::ReadTime read = api::ReadTime::startingNow();
            const PriceRecordRead existing = co_await getMProductPriceID(productId, *versionId);
            if (!existing.read) {
                out.end = ProductCreateEnd::LookUpFailed;
                out.result = failedAction(QStringLiteral("No se pudo comprobar si el precio ya se había creado."));
                co_return out;
            }
            read.answeredNow();
            hasPrice = existing.id.has_value();
            if (pendingPrice && !hasPrice) {
                const api::PendingDecision decision = writes.decide(*pendingPrice, false, read);
                if (decision.step == api::PendingDecision::Step::wait) {
                    out.end = ProductCreateEnd::Waiting;
                    out.pricePending = true;
                    out.checksAgainAt = decision.checksAgainAt;
                    out.result = waitingResult(kWaitingPriceText, decision.checksAgainAt);
                    co_return out;
                }
            }
        }

        if (!hasPrice) {
            const Json priceBody
                = priceFields(Json{{"M_Product_ID", productId}, {"M_PriceList_Version_ID", *versionId}}, *price);
            const std::optional<api::PendingCatalogueWrite> sending
                = writes.sending(api::catalogue::kProductPrice, priceIdentity, 0, priceBody);
            if (!sending) {
                out.result = failedAction(QStringLiteral("No se pudo guardar el registro local: no se envió nada."));
                co_return out;
            }
            const QUrl priceUrl(EndPoints::mProductPrice());
            HttpResponse priced;
            bool answered = true;
            try {
                priced = co_await api::authorizedPostJson(priceUrl, contentTypeJson, priceBody);
            } catch (const std::exception &e) {
                CurrentLogMessage::console(QStringLiteral("Error al crear precio: ") + QString::fromUtf8(e.what()));
                answered = false;
                if (!http::writeMayHaveRun(e)) {
                    writes.answered(*sending, true);
                    out.result = failedAction(QStringLiteral("Error al crear el precio."));
                    co_return out;
                }
            }
            api::WriteVerdict verdict = api::WriteVerdict::PossiblyDone;
            if (answered)
                verdict = api::writeVerdict(priced);
            if (verdict != api::WriteVerdict::Done) {
                if (answered)
                    CurrentLogMessage::console(QStringLiteral("Error al crear precio: ")
                                               + QString::number(priced.status) + QStringLiteral(" ")
                                               + priced.logText());
                writes.answered(*sending, verdict == api::WriteVerdict::NotSaved);
                out.pricePending = verdict == api::WriteVerdict::PossiblyDone;
                out.result = failedAction(QStringLiteral("Error al crear el precio."));
                co_return out;
            }
        }
        writes.remove(api::catalogue::kProductPrice, priceIdentity);
        writes.remove(api::catalogue::kProduct, identity);
        const QString action = QStringLiteral("crear el producto");
        co_await invalidateAfterWrite(productId, action);
        out.end = ProductCreateEnd::Created;
        out.recorded.reset();
        out.result = createdProductResult(product);
        co_return out;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
    }
    // What this or an earlier try left stays recorded, to be finished or
    // looked for.
    const std::optional<api::PendingCatalogueWrite> left = writes.find(api::catalogue::kProduct, identity);
    out.end = ProductCreateEnd::NotCreated;
    out.recorded.reset();
    if (left) {
        out.end = left->madeId ? ProductCreateEnd::WithoutPrice : ProductCreateEnd::PossiblyCreated;
        out.recorded = left->sentValues;
    }
    out.result = failedAction(QStringLiteral("Error inesperado al crear el producto."));
    co_return out;
}

namespace {

// The categories named exactly `name`, in id order; throws when the server
// cannot be read.
QCoro::Task<std::vector<Json>> categoriesNamed(QString name)
{
    const QString filter = query::exactTextTerm(QStringLiteral("Name"), name);
    const query::Url base
        = query::Url(EndPoints::mProductCategory()).filter(filter).orderBy(QStringLiteral("M_Product_Category_ID"));
    const serverread::PageFetch fetch = [](QUrl url) { return api::authorizedGet(std::move(url), contentTypeJson); };
    const serverread::PageDecode decode = lookUpPage;
    const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
    if (all.failed)
        throw std::runtime_error(serverread::statusAndLogText(*all.failed).toStdString());
    std::vector<Json> rows;
    for (const Json &row : all.records)
        if (row.is_object() && json::integer(row, "id") && json::text(row, "Name") == name)
            rows.push_back(row);
    co_return rows;
}

ActionResult createdCategoryResult(const Json &category)
{
    return Json{{"success", true}, {"message", "Categoría creada con éxito."}, {"category", category}};
}

} // namespace

QCoro::Task<ActionResult> postProductCategory(ScreenContext context, QString name)
{
    const api::PendingCatalogueWrites writes;
    try {
        co_await usuarioAuth(context);
        const Json body{{"Name", name.toStdString()}, {"Value", name.toStdString()}};
        const std::optional<api::PendingCatalogueWrite> pending = writes.find(api::catalogue::kCategory, name);
        qint64 floor = 0;
        // The server holds no rule against two categories of one name, so a
        // look-up runs only after a send of that name whose answer was lost;
        // the floor is read before every first send all the same.
        api::ReadTime read = api::ReadTime::startingNow();
        const std::vector<Json> rows = co_await categoriesNamed(name);
        read.answeredNow();
        floor = newestIdAmong(rows);
        if (pending) {
            std::optional<Json> found;
            for (const Json &row : rows)
                if (!found && pending->mayBe(json::integer(row, "id").value_or(0)))
                    found = row;
            const api::PendingDecision decision = writes.decide(*pending, found.has_value(), read);
            if (decision.step == api::PendingDecision::Step::take) {
                writes.remove(api::catalogue::kCategory, name);
                const ActionResult result = createdCategoryResult(*found);
                co_return result;
            }
            if (decision.step == api::PendingDecision::Step::wait) {
                ActionResult result = failedAction(QStringLiteral("La categoría puede aparecer aún en el servidor."));
                result["pending"] = "waiting";
                result["checksAgainAt"] = decision.checksAgainAt.toLocalTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
                co_return result;
            }
            floor = pending->newestIdBefore;
        }
        const std::optional<api::PendingCatalogueWrite> sending
            = writes.sending(api::catalogue::kCategory, name, floor, body);
        if (!sending) {
            const ActionResult result
                = failedAction(QStringLiteral("No se pudo guardar el registro local: no se envió nada."));
            co_return result;
        }
        const QUrl url(EndPoints::mProductCategory());
        QCoro::Task<HttpResponse> post = api::authorizedPostJson(url, contentTypeJson, body);
        HttpResponse r;
        bool answered = true;
        try {
            r = co_await std::move(post);
        } catch (const std::exception &e) {
            if (!http::writeMayHaveRun(e)) {
                writes.answered(*sending, true);
                throw;
            }
            answered = false;
            CurrentLogMessage::console(QStringLiteral("Error al crear la categoría: sin respuesta, ")
                                       + QString::fromUtf8(e.what()));
        }
        api::WriteVerdict verdict = api::WriteVerdict::PossiblyDone;
        Json category;
        if (answered) {
            verdict = api::writeVerdict(r);
            if (verdict == api::WriteVerdict::Done) {
                category = serverread::decodeDeclared(r);
                if (!json::integer(category, "id"))
                    verdict = api::WriteVerdict::PossiblyDone;
            }
            if (verdict != api::WriteVerdict::Done)
                CurrentLogMessage::console(QStringLiteral("Error al crear la categoría: ") + QString::number(r.status)
                                           + QStringLiteral(" ") + r.logText());
        }
        writes.answered(*sending, verdict != api::WriteVerdict::PossiblyDone);
        if (verdict == api::WriteVerdict::Done) {
            const ActionResult result = createdCategoryResult(category);
            co_return result;
        }
        ActionResult result = failedAction(QStringLiteral("Error al crear la categoría."));
        if (verdict == api::WriteVerdict::PossiblyDone) {
            result = failedAction(QStringLiteral("La categoría puede haberse creado."));
            result["pending"] = "mayExist";
        }
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general en postProductCategory: ")
                                   + QString::fromUtf8(e.what()));
    }
    ActionResult result = failedAction(QStringLiteral("Error inesperado al crear la categoría."));
    if (writes.find(api::catalogue::kCategory, name))
        result["pending"] = "mayExist";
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

namespace {

const QString kProductMayBeUpdatedText = QStringLiteral("Los cambios del producto pueden haberse guardado.");

// How one write of an edit was answered: the server's readable answer, its
// refusal, or anything else (it may be done). Throws what no answer at all
// that never left throws.
QCoro::Task<api::WriteVerdict> editWriteVerdict(QCoro::Task<HttpResponse> sent, QString what)
{
    try {
        const HttpResponse r = co_await std::move(sent);
        const api::WriteVerdict verdict = api::writeVerdict(r);
        if (verdict != api::WriteVerdict::Done)
            CurrentLogMessage::console(what + QString::number(r.status) + QStringLiteral(" ") + r.logText());
        co_return verdict;
    } catch (const std::exception &e) {
        if (!http::writeMayHaveRun(e))
            throw;
        CurrentLogMessage::console(what + QString::fromUtf8(e.what()));
    }
    co_return api::WriteVerdict::PossiblyDone;
}

} // namespace

QCoro::Task<ProductUpdateOutcome> putProduct(ScreenContext context, qint64 productId, QString name, QString sku,
                                             QString upc, QString priceText, QString productType, qint64 categoryId,
                                             qint64 taxCategoryId)
{
    ProductUpdateOutcome out;
    const api::PendingCatalogueWrites writes;
    const QString identity = QString::number(productId);
    std::optional<api::PendingCatalogueWrite> edit;
    try {
        // A price that is not a number would zero the product's price: refuse
        // it before anything is written.
        const std::optional<double> price = parseProductPrice(priceText);
        if (!price) {
            CurrentLogMessage::console(QStringLiteral("Precio no válido en putProduct: ") + priceText);
            out.result = failedAction(QStringLiteral("Precio no válido."));
            co_return out;
        }

        co_await usuarioAuth(context);
        // An earlier edit of this product whose answer was lost may still
        // land: nothing goes out before the server's working time after it
        // has passed, so that it never lands over this one.
        if (const std::optional<api::PendingCatalogueWrite> earlier = writes.find(api::catalogue::kProductEdit, identity)) {
            const api::PendingDecision decision = writes.decideEdit(*earlier);
            if (decision.step == api::PendingDecision::Step::wait) {
                out.mayHaveLanded = true;
                out.checksAgainAt = decision.checksAgainAt;
                out.result = failedAction(QStringLiteral("Los cambios anteriores aún pueden llegar al servidor: no se "
                                                         "envió nada. Se podrá guardar desde las ")
                                          + decision.checksAgainAt.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                                          + QStringLiteral("."));
                co_return out;
            }
        }

        const QUrl productUrl(EndPoints::mProduct() + QStringLiteral("/") + QString::number(productId));
        const Json productBody = productUpdateBody(name, sku, upc, productType, categoryId, taxCategoryId);
        Json sentValues = productBody;
        sentValues["price"] = *price;
        edit = writes.sending(api::catalogue::kProductEdit, identity, 0, sentValues);
        if (!edit) {
            out.result = failedAction(QStringLiteral("No se pudo guardar el registro local: no se envió nada."));
            co_return out;
        }
        QCoro::Task<HttpResponse> productPut = api::authorizedPutJson(productUrl, contentTypeUtf8, productBody);
        const QString productWhat = QStringLiteral("Error actualizando producto: ");
        const api::WriteVerdict updated = co_await editWriteVerdict(std::move(productPut), productWhat);
        if (updated != api::WriteVerdict::Done) {
            const bool unsure = updated == api::WriteVerdict::PossiblyDone;
            writes.answered(*edit, !unsure);
            out.mayHaveLanded = unsure;
            QString text = QStringLiteral("Error al actualizar producto.");
            if (unsure)
                text = kProductMayBeUpdatedText;
            out.result = failedAction(text);
            co_return out;
        }

        // The price the catalogue shows is the one of its version: that
        // record is edited, or created there when the version has none.
        const std::optional<qint64> ownPriceList; // the catalogue's own, as the list reads it
        const std::optional<qint64> versionId
            = co_await ProductRepository::instance().effectivePriceListVersion(ownPriceList);
        if (!versionId) {
            writes.answered(*edit, true);
            out.result = failedAction(QStringLiteral("No se encontró la versión de lista de precios del catálogo."));
            co_return out;
        }
        const QString priceIdentity = QString::number(productId) + QLatin1Char('/') + QString::number(*versionId);
        const std::optional<api::PendingCatalogueWrite> pendingPrice
            = writes.find(api::catalogue::kProductPrice, priceIdentity);
        api::ReadTime priceRead = api::ReadTime::startingNow();
        const PriceRecordRead priceRecord = co_await getMProductPriceID(productId, *versionId);
        if (!priceRecord.read) {
            writes.answered(*edit, true);
            out.result = failedAction(QStringLiteral("No se pudo leer el precio del producto."));
            co_return out;
        }
        priceRead.answeredNow();

        api::WriteVerdict priced = api::WriteVerdict::Done;
        if (priceRecord.id) {
            const QUrl priceUrl(EndPoints::mProductPrice() + QStringLiteral("/") + QString::number(*priceRecord.id));
            const Json priceBody = priceFields(Json::object(), *price);
            QCoro::Task<HttpResponse> pricePut = api::authorizedPutJson(priceUrl, contentTypeJson, priceBody);
            const QString priceWhat = QStringLiteral("Error actualizando precio: ");
            priced = co_await editWriteVerdict(std::move(pricePut), priceWhat);
        } else {
            // The price record an edit creates follows the create rule: a
            // lost answer is waited out before a second one goes.
            if (pendingPrice) {
                const api::PendingDecision decision = writes.decide(*pendingPrice, false, priceRead);
                if (decision.step == api::PendingDecision::Step::wait) {
                    writes.answered(*edit, true);
                    out.mayHaveLanded = true;
                    out.checksAgainAt = decision.checksAgainAt;
                    out.result = waitingResult(kWaitingPriceText, decision.checksAgainAt);
                    co_return out;
                }
            }
            const QUrl priceUrl(EndPoints::mProductPrice());
            const Json priceBody
                = priceFields(Json{{"M_Product_ID", productId}, {"M_PriceList_Version_ID", *versionId}}, *price);
            const std::optional<api::PendingCatalogueWrite> priceSending
                = writes.sending(api::catalogue::kProductPrice, priceIdentity, 0, priceBody);
            if (!priceSending) {
                writes.answered(*edit, true);
                out.result = failedAction(QStringLiteral("No se pudo guardar el registro local: no se envió nada."));
                co_return out;
            }
            QCoro::Task<HttpResponse> pricePost = api::authorizedPostJson(priceUrl, contentTypeJson, priceBody);
            const QString priceWhat = QStringLiteral("Error al crear precio: ");
            priced = co_await editWriteVerdict(std::move(pricePost), priceWhat);
            writes.answered(*priceSending, priced != api::WriteVerdict::PossiblyDone);
        }
        if (priceRecord.id)
            writes.remove(api::catalogue::kProductPrice, priceIdentity);
        writes.answered(*edit, priced != api::WriteVerdict::PossiblyDone);
        if (priced != api::WriteVerdict::Done) {
            out.mayHaveLanded = priced == api::WriteVerdict::PossiblyDone;
            QString text = QStringLiteral("Error al actualizar precio.");
            if (out.mayHaveLanded)
                text = kProductMayBeUpdatedText;
            else if (!priceRecord.id)
                text = QStringLiteral("Error al crear el precio.");
            out.result = failedAction(text);
            co_return out;
        }
        const QString action = QStringLiteral("actualizar el producto");
        co_await invalidateAfterWrite(productId, action);
        out.result = Json{{"success", true}};
        co_return out;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción en putProduct: ") + QString::fromUtf8(e.what()));
        // Nothing of it left without an answer, or it was answered above.
        if (edit && writes.find(api::catalogue::kProductEdit, identity) == edit)
            writes.answered(*edit, true);
        out.result = failedAction(QStringLiteral("Excepción: ") + QString::fromUtf8(e.what()));
        co_return out;
    }
}
