#include "views/Home/product/product_form_service.h"

#include "API/action_result.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/authorized_request.h"
#include "API/paged_read.h"
#include "API/write_answer.h"
#include "API/pending_catalogue_write.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/query.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "views/Auth/pos_loader.h"
#include "views/Auth/sign_in.h"
#include "views/Home/product/product_repository.h"

#include <algorithm>
#include <cmath>
#include <iterator>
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
    return getMPriceListVersionID(api::WriteSession::signedIn());
}

QCoro::Task<std::optional<qint64>> getMPriceListVersionID(api::WriteSession session)
{
    try {
        const QUrl url = query::Url(EndPoints::mPriceList())
                             .filter(QStringLiteral("IsSOPriceList eq true AND IsDefault eq true"))
                             .expand(priceListVersionsExpand())
                             .url();
        const HttpResponse r = co_await session.get(url, contentTypeJson);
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

using api::CatalogueOutcome;
using End = api::CatalogueOutcome::End;
using Begun = api::SaveBegun::Next;

// A page of a look-up before a write: an answer whose rows cannot be read
// throws, so that it never reads as "not there" and a write goes out twice.
Json lookUpPage(const HttpResponse &r)
{
    const Json page = serverread::decodeDeclared(r);
    serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
    return page;
}

// The records of `model` whose `column` is exactly `value` (the wildcard form
// of the filter finds look-alikes too), in id order, read under the save's
// sign-in. Throws when the server cannot be read: a failed read never counts
// as "not there".
QCoro::Task<std::vector<Json>> recordsNamed(api::WriteSession session, QString model, QString keyColumn, QString column,
                                            QString value)
{
    const QString filter = query::exactTextTerm(column, value);
    const query::Url base = query::Url(model).filter(filter).orderBy(keyColumn);
    const serverread::PageFetch fetch = [session](QUrl url) { return session.get(std::move(url), contentTypeJson); };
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

// One record a create of this identity left (beyond the newest that stood
// before its first send); the oldest of them when a second send made two.
std::optional<Json> recordBeyond(const std::vector<Json> &rows, const api::PendingCatalogueWrite &write)
{
    for (const Json &row : rows)
        if (write.mayBe(json::integer(row, "id").value_or(0)))
            return row;
    return std::nullopt;
}

// The look-up of a create's identity among `rows`, read just now.
api::IdentityLookUp lookUpAmong(const std::vector<Json> &rows, const std::optional<api::PendingCatalogueWrite> &write)
{
    api::IdentityLookUp out;
    out.newestId = newestIdAmong(rows);
    if (write)
        out.found = recordBeyond(rows, *write);
    return out;
}

api::IdentityLookUp failedLookUp(const std::exception &e)
{
    CurrentLogMessage::console(QStringLiteral("Error al buscar lo ya enviado: ") + QString::fromUtf8(e.what()));
    api::IdentityLookUp out;
    out.failed = true;
    return out;
}

CatalogueOutcome noticeOutcome(End end, const QString &notice)
{
    CatalogueOutcome out;
    out.end = end;
    out.notice = notice;
    return out;
}

CatalogueOutcome refusedOutcome(End end, const QString &message)
{
    CatalogueOutcome out;
    out.end = end;
    out.result = failedAction(message);
    return out;
}

// The preferences did not take the record: nothing was sent.
const QString kSendNotRecorded = QStringLiteral("catalogueSendNotRecorded");

// Two amounts the same to the cent.
bool sameAmount(double a, double b) { return std::llround(a * 100) == std::llround(b * 100); }

// The amount a price write sent (or a price record holds): 0 when none is given.
double priceStdOf(const Json &values)
{
    const Json &amount = json::member(values, "PriceStd");
    return amount.is_number() ? amount.get<double>() : 0.0;
}

// What a product create of the form's values sends and is looked up by.
struct ProductCreate
{
    QString identity;
    Json body;
    QString column; // "SKU", else "Value"
    QString value;
    bool bySku = false;
};

ProductCreate productCreateOf(const QString &name, const QString &sku, const QString &upc, const QString &productType,
                              qint64 categoryId, qint64 taxCategoryId)
{
    ProductCreate create;
    create.identity = productCreateIdentity(name, sku);
    create.body = productCreateBody(name, sku, upc, productType, categoryId, taxCategoryId);
    create.bySku = !sku.isEmpty();
    create.column = create.bySku ? QStringLiteral("SKU") : QStringLiteral("Value");
    create.value = create.bySku ? sku : name;
    return create;
}

QCoro::Task<std::vector<Json>> productsWhere(api::WriteSession session, QString column, QString value)
{
    return recordsNamed(std::move(session), EndPoints::mProduct(), QStringLiteral("M_Product_ID"), std::move(column),
                        std::move(value));
}

// A product read by its id: the record, or the server's own word that it
// holds none; anything else throws.
struct ProductById
{
    std::optional<Json> product;
    bool notFound = false;
};

QCoro::Task<ProductById> productById(api::WriteSession session, qint64 id)
{
    const QUrl url(EndPoints::mProduct() + QStringLiteral("/") + QString::number(id));
    const HttpResponse r = co_await session.get(url, contentTypeJson);
    ProductById out;
    // A proxy's 404 page says nothing of the product.
    if (r.status == 404 && api::isServerErrorAnswer(r)) {
        out.notFound = true;
        co_return out;
    }
    Json product;
    if (r.status == 200)
        product = serverread::decodeDeclared(r);
    if (!json::integer(product, "id"))
        throw std::runtime_error(serverread::statusAndLogText(r).toStdString());
    out.product = product;
    co_return out;
}

// A product set inactive on the server is out of every list and sale, as a
// deleted one: only "IsActive" read as false says so (a record without it
// is active).
bool inactiveProduct(const Json &product)
{
    const Json &active = json::member(product, "IsActive");
    return active.is_boolean() && !active.get<bool>();
}

// Looks up what an earlier create of this identity made: the product it is
// known to have made by its id, else a product beyond its floor; an inactive
// one is never taken. A made product is gone when the server reads it
// inactive by that id, or says it holds none by that id and its readable
// look-up no longer lists it; what the look-up still lists of the identity
// then stands as any product of it does.
QCoro::Task<api::IdentityLookUp> lookUpProduct(api::WriteSession session, ProductCreate create,
                                               std::optional<api::PendingCatalogueWrite> write)
{
    try {
        std::optional<qint64> made;
        if (write)
            made = write->madeId;
        bool madeInactive = false;
        if (made) {
            const ProductById byId = co_await productById(session, *made);
            if (byId.product && !inactiveProduct(*byId.product)) {
                api::IdentityLookUp out;
                out.found = byId.product;
                co_return out;
            }
            madeInactive = byId.product.has_value();
        }
        const std::vector<Json> rows = co_await productsWhere(session, create.column, create.value);
        std::vector<Json> active;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(active),
                     [](const Json &row) { return !inactiveProduct(row); });
        api::IdentityLookUp out = lookUpAmong(active, write);
        out.newestId = newestIdAmong(rows);
        if (made) {
            out.found.reset();
            const bool listed = std::any_of(rows.begin(), rows.end(),
                                            [&](const Json &row) { return json::integer(row, "id") == made; });
            if (listed && !madeInactive)
                throw std::runtime_error("el producto no se lee por su id pero se lista");
            out.recordGone = true;
        }
        co_return out;
    } catch (const std::exception &e) {
        const api::IdentityLookUp out = failedLookUp(e);
        co_return out;
    }
}

ActionResult createdProductResult(const Json &product)
{
    return Json{{"success", true}, {"message", "Producto creado con éxito."}, {"product", product}};
}

// Nothing was sent: an earlier send of this identity may still land. The
// form shows what that send wrote, keeps its copy, and checks again at
// `checksAgainAt`.
CatalogueOutcome productWaitingOn(const api::PendingCatalogueWrite &earlier, const QDateTime &checksAgainAt)
{
    CatalogueOutcome out = noticeOutcome(End::Waiting, QStringLiteral("productMayStillAppear"));
    out.checksAgainAt = checksAgainAt;
    out.recorded = earlier.sentValues;
    out.madeId = earlier.madeId;
    out.awaited = earlier;
    return out;
}

// Before a product's record: a product made gone takes its prices' records
// with it, and a SKU another product holds stops the create.
QCoro::Task<api::BeforeRecord> beforeProductRecord(api::PendingCatalogueWrites writes, bool bySku,
                                                   api::CreateGoesOut goesOut)
{
    api::BeforeRecord out;
    out.floor = goesOut.floor;
    if (goesOut.goneId)
        writes.removeStartingWith(api::catalogue::kProductPrice, api::catalogue::pricesOfProduct(*goesOut.goneId));
    if (goesOut.identityTaken && bySku)
        out.stop = refusedOutcome(End::NotDone, QStringLiteral("Ya existe un producto con este SKU."));
    co_return out;
}

// The product of a create: found, or made once.
struct ProductStep
{
    // The product on the server, to be priced.
    std::optional<Json> product;
    // The record as this very send stored it made (none: taken, or another
    // form settled or replaced the record meanwhile).
    std::optional<api::PendingCatalogueWrite> madeNow;
    // How the create ended, when there is no product.
    CatalogueOutcome outcome;
};

QCoro::Task<ProductStep> theProduct(api::CatalogueSave save, ProductCreate create, std::optional<qint64> knownMadeId,
                                    std::optional<api::PendingCatalogueWrite> awaited)
{
    const api::PendingCatalogueWrites &writes = save.records();
    ProductStep out;
    api::CreateOfKind ofKind;
    ofKind.kind = api::catalogue::kProduct;
    ofKind.identity = create.identity;
    ofKind.values = create.body;
    ofKind.awaited = awaited;
    // A product the form knows made whose record another form's settling
    // took off the list is read from the server all the same.
    ofKind.knownMadeId = knownMadeId;
    const api::WriteSession session = save.session();
    ofKind.lookUp = [session, create](std::optional<api::PendingCatalogueWrite> write) {
        return lookUpProduct(session, create, std::move(write));
    };
    const bool bySku = create.bySku;
    ofKind.beforeRecord
        = [writes, bySku](api::CreateGoesOut goesOut) { return beforeProductRecord(writes, bySku, goesOut); };
    QCoro::Task<api::SaveBegun> beginning = save.beginCreate(ofKind);
    const api::SaveBegun begun = co_await std::move(beginning);
    switch (begun.next) {
    case Begun::take: {
        const Json product = *begun.found;
        const std::optional<qint64> id = json::integer(product, "id");
        if (begun.record->madeId != id)
            writes.made(*begun.record, id.value_or(0));
        out.product = product;
        co_return out;
    }
    case Begun::checkFailed:
        if (!begun.record)
            throw std::runtime_error("no se pudo buscar el producto antes de crearlo");
        // What an earlier send of this identity left stays as it is; the
        // form shows what it sent.
        out.outcome = productWaitingOn(*begun.record, begun.checksAgainAt);
        out.outcome.end = End::CheckFailed;
        out.outcome.notice = QStringLiteral("productLookUpFailed");
        co_return out;
    case Begun::differs:
        out.outcome = productWaitingOn(*begun.record, begun.checksAgainAt);
        out.outcome.end = End::DiffersFromSent;
        out.outcome.notice = QStringLiteral("productSentWithOtherValues");
        co_return out;
    case Begun::wait: out.outcome = productWaitingOn(*begun.record, begun.checksAgainAt); co_return out;
    case Begun::stopped: out.outcome = *begun.stop; co_return out;
    case Begun::notRecorded: out.outcome = noticeOutcome(End::NotDone, kSendNotRecorded); co_return out;
    case Begun::send: break;
    }

    const api::PendingCatalogueWrite record = *begun.record;
    const api::CatalogueRequest request{QByteArrayLiteral("POST"),
                                        QUrl(EndPoints::mProduct()),
                                        contentTypeJson,
                                        create.body,
                                        QStringLiteral("Error al crear el producto: "),
                                        true};
    const api::SentCatalogueWrite sent = co_await save.send(record, request, api::RecordRole::moreFollow);
    if (sent.verdict == api::WriteVerdict::Done) {
        // Kept until its price is written, whatever ends this try.
        out.product = sent.saved;
        out.madeNow = writes.made(record, json::integer(sent.saved, "id").value_or(0));
        co_return out;
    }
    out.outcome = refusedOutcome(End::NotDone, QStringLiteral("Error al crear el producto."));
    if (sent.verdict == api::WriteVerdict::PossiblyDone) {
        out.outcome.end = End::PossiblyDone;
        out.outcome.notice = QStringLiteral("productMayExist");
        out.outcome.recorded = create.body;
        out.outcome.awaited = writes.storedAs(record);
    }
    co_return out;
}

// The writes are on the server: the catalogue's copies of the product go,
// so that lists and scans show what landed. A save whose session has ended
// leaves the catalogue of the session signed in now alone.
QCoro::Task<> productLanded(api::CatalogueSave save, qint64 productId, QString what)
{
    if (save.sessionEnded()) {
        CurrentLogMessage::console(QStringLiteral("La sesión de ") + what
                                   + QStringLiteral(" terminó: la caché del catálogo se lee de nuevo más tarde."));
        co_return;
    }
    co_await invalidateAfterWrite(productId, what);
}

// The product and its price are on the server: nothing of the create waits.
QCoro::Task<CatalogueOutcome> pricedProduct(api::CatalogueSave save, QString identity, Json product,
                                            QString priceIdentity)
{
    save.records().remove(api::catalogue::kProductPrice, priceIdentity);
    save.records().remove(api::catalogue::kProduct, identity);
    const qint64 productId = json::integer(product, "id").value_or(0);
    const QString action = QStringLiteral("crear el producto");
    co_await productLanded(save, productId, action);
    CatalogueOutcome out;
    out.end = End::Done;
    out.result = createdProductResult(product);
    co_return out;
}

// The product's price record in one price-list version, read under the
// save's sign-in.
QCoro::Task<PriceRecordRead> priceRecordIn(api::WriteSession session, qint64 productId, qint64 priceListVersionId)
{
    PriceRecordRead out;
    try {
        const QUrl url = query::Url(EndPoints::mProductPrice())
                             .filter(QStringLiteral("M_Product_ID eq %1 AND M_PriceList_Version_ID eq %2")
                                         .arg(productId)
                                         .arg(priceListVersionId))
                             .url();
        const HttpResponse r = co_await session.get(url, contentTypeJson);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error al obtener M_ProductPrice_ID: ")
                                       + QString::number(r.status) + QStringLiteral(" - ") + r.logText());
            co_return out;
        }
        const Json rows
            = serverread::strictRecords(serverread::decodeDeclared(r), serverread::AbsentRecords::EmptyUnlessNull);
        for (const Json &row : rows) {
            const std::optional<qint64> id = json::integer(row, "id");
            if (id) {
                out.id = id;
                out.priceStd = priceStdOf(row);
                break;
            }
        }
        out.read = true;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción en getMProductPriceID: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
}

// The look-up of a price: the price record of the product in the version,
// found with its id and amount.
QCoro::Task<api::IdentityLookUp> lookUpPrice(api::WriteSession session, qint64 productId, qint64 versionId)
{
    const PriceRecordRead read = co_await priceRecordIn(std::move(session), productId, versionId);
    api::IdentityLookUp out;
    out.failed = !read.read;
    if (read.id)
        out.found = Json{{"id", *read.id}, {"PriceStd", read.priceStd}};
    co_return out;
}

// The price of a product in a version, as the one sequence creates it: the
// record of an earlier price send of it is consulted, the price read (the
// look-up) unless `knownAbsent` says none can be there, and a price found
// is taken (`sentSame`: an earlier send's values the save may stand on).
api::CreateOfKind priceCreate(const api::CatalogueSave &save, qint64 productId, qint64 versionId, double price,
                              std::function<bool(const Json &)> sentSame, std::function<bool()> knownAbsent)
{
    api::CreateOfKind ofKind;
    ofKind.kind = api::catalogue::kProductPrice;
    ofKind.identity = api::catalogue::priceIdentity(productId, versionId);
    ofKind.values = priceFields(Json{{"M_Product_ID", productId}, {"M_PriceList_Version_ID", versionId}}, price);
    ofKind.sentSame = std::move(sentSame);
    ofKind.knownAbsent = std::move(knownAbsent);
    const api::WriteSession session = save.session();
    ofKind.lookUp = [session, productId, versionId](std::optional<api::PendingCatalogueWrite>) {
        return lookUpPrice(session, productId, versionId);
    };
    return ofKind;
}

api::CatalogueRequest pricePost(const Json &body)
{
    return api::CatalogueRequest{QByteArrayLiteral("POST"), QUrl(EndPoints::mProductPrice()), contentTypeJson, body,
                                 QStringLiteral("Error al crear precio: ")};
}

// The product's price: read first (unless this very send made the product
// and its record stands as it made it), then written once.
QCoro::Task<CatalogueOutcome> itsPrice(api::CatalogueSave save, ProductCreate create, Json product,
                                       std::optional<api::PendingCatalogueWrite> madeNow, QString priceText)
{
    const api::PendingCatalogueWrites &writes = save.records();
    const qint64 productId = json::integer(product, "id").value_or(0);
    // From here on the product exists: whatever fails leaves it to be
    // finished by the next try, from this form or another.
    CatalogueOutcome out;
    out.end = End::PartlyDone;
    out.notice = QStringLiteral("productWithoutPrice");
    out.recorded = create.body;
    out.madeId = productId;
    const api::WriteSession session = save.session();
    QCoro::Task<std::optional<qint64>> readingVersion = getMPriceListVersionID(session);
    const std::optional<qint64> versionId = co_await std::move(readingVersion);
    if (!versionId) {
        out.result = failedAction(QStringLiteral("Error al obtener el ID de M_PriceList_Version_ID."));
        co_return out;
    }
    const std::optional<double> price = parseProductPrice(priceText);
    if (!price)
        throw std::runtime_error("precio no numérico: " + priceText.toStdString());

    writes.dropOutlivedPrices(productId, *versionId);
    const QString priceIdentity = api::catalogue::priceIdentity(productId, *versionId);
    // The server holds one price, of an amount the user typed and was told
    // of: a price sent, or found, with another amount is shown, never
    // written over.
    const double typed = *price;
    const auto sameAmountSent = [typed](const Json &sent) { return sameAmount(priceStdOf(sent), typed); };
    // No price of a product this very send made can be on the server while
    // its record stands as the send stored it: read under the price's hold,
    // with no await between it and the price's record.
    const QString productIdentity = create.identity;
    const auto ownRecordStands = [writes, madeNow, productIdentity, priceIdentity] {
        return madeNow && !writes.find(api::catalogue::kProductPrice, priceIdentity)
            && writes.find(api::catalogue::kProduct, productIdentity) == madeNow;
    };
    QCoro::Task<api::SaveBegun> beginning
        = save.beginCreate(priceCreate(save, productId, *versionId, typed, sameAmountSent, ownRecordStands));
    const api::SaveBegun begun = co_await std::move(beginning);
    const auto otherAmount = [&out](double held) {
        out.end = End::DiffersFromSent;
        out.notice = QStringLiteral("productPriceRecorded");
        out.recordedPrice = held;
    };
    switch (begun.next) {
    case Begun::checkFailed:
        out.end = End::CheckFailed;
        out.notice = QStringLiteral("productLookUpFailed");
        out.pricePending = writes.find(api::catalogue::kProductPrice, priceIdentity).has_value();
        co_return out;
    case Begun::differs: otherAmount(priceStdOf(begun.record->sentValues)); co_return out;
    case Begun::take: {
        const double held = priceStdOf(*begun.found);
        if (!sameAmount(held, typed)) {
            otherAmount(held);
            co_return out;
        }
        const CatalogueOutcome priced = co_await pricedProduct(save, create.identity, product, priceIdentity);
        co_return priced;
    }
    case Begun::wait:
        out.end = End::Waiting;
        out.notice = QStringLiteral("productPriceMayStillAppear");
        out.pricePending = true;
        out.checksAgainAt = begun.checksAgainAt;
        co_return out;
    case Begun::stopped:
    case Begun::notRecorded: out.notice = kSendNotRecorded; co_return out;
    case Begun::send: break;
    }
    const api::PendingCatalogueWrite record = *begun.record;
    const api::CatalogueRequest request = pricePost(record.sentValues);
    const api::SentCatalogueWrite sent = co_await save.send(record, request, api::RecordRole::lastWrite);
    if (sent.verdict != api::WriteVerdict::Done) {
        out.result = failedAction(QStringLiteral("Error al crear el precio."));
        out.pricePending = sent.verdict == api::WriteVerdict::PossiblyDone;
        if (out.pricePending)
            out.notice = QStringLiteral("productPriceMayExist");
        co_return out;
    }
    const CatalogueOutcome priced = co_await pricedProduct(save, create.identity, product, priceIdentity);
    co_return priced;
}

// An unexpected failure: what this or an earlier try left stays recorded,
// to be finished or looked for.
CatalogueOutcome leftByCreate(const api::PendingCatalogueWrites &writes, const ProductCreate &create,
                              std::optional<qint64> made)
{
    const std::optional<api::PendingCatalogueWrite> left = writes.find(api::catalogue::kProduct, create.identity);
    if (left && left->madeId)
        made = left->madeId;
    CatalogueOutcome out = refusedOutcome(End::NotDone, QStringLiteral("Error inesperado al crear el producto."));
    if (made) {
        out.end = End::PartlyDone;
        out.notice = QStringLiteral("productWithoutPrice");
        out.recorded = create.body;
        out.madeId = made;
    } else if (left) {
        out.end = End::PossiblyDone;
        out.notice = QStringLiteral("productMayExist");
        out.recorded = left->sentValues;
    }
    return out;
}

QCoro::Task<CatalogueOutcome> createProduct(api::CatalogueSave save, ScreenContext context, ProductCreate create,
                                            QString priceText, std::optional<qint64> madeProductId,
                                            std::optional<api::PendingCatalogueWrite> awaited)
{
    const api::PendingCatalogueWrites &writes = save.records();
    std::optional<qint64> made = madeProductId;
    std::optional<CatalogueOutcome> ended;
    try {
        co_await usuarioAuth(context);
        const ProductStep step = co_await theProduct(save, create, madeProductId, awaited);
        if (step.product) {
            made = json::integer(*step.product, "id");
            const Json product = *step.product;
            const CatalogueOutcome priced = co_await itsPrice(save, create, product, step.madeNow, priceText);
            ended = priced;
        } else {
            ended = step.outcome;
        }
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
    }
    CatalogueOutcome out;
    if (ended)
        out = *ended;
    else
        out = leftByCreate(writes, create, made);
    // Whatever ended this try, a price of the made product that may be on
    // the server keeps the form's price locked to what it sent.
    if (out.madeId
        && writes.holdsStartingWith(api::catalogue::kProductPrice, api::catalogue::pricesOfProduct(*out.madeId)))
        out.pricePending = true;
    co_return out;
}

} // namespace

QString productCreateIdentity(const QString &name, const QString &sku)
{
    return api::catalogue::productIdentity(name, sku);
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

QCoro::Task<CatalogueOutcome> postProduct(ScreenContext context, QString name, QString sku, QString upc,
                                          QString priceText, QString productType, qint64 categoryId,
                                          qint64 taxCategoryId, std::optional<qint64> madeProductId,
                                          std::optional<api::PendingCatalogueWrite> awaited)
{
    // The sign-in and the list the create began in, to its last step.
    const api::CatalogueSave save = api::CatalogueSave::signedIn();
    const ProductCreate create = productCreateOf(name, sku, upc, productType, categoryId, taxCategoryId);
    QCoro::Task<CatalogueOutcome> creating = createProduct(save, context, create, priceText, madeProductId, awaited);
    const CatalogueOutcome ended = co_await std::move(creating);
    const CatalogueOutcome out = save.ends(ended);
    co_return out;
}

namespace {

ActionResult createdCategoryResult(const Json &category)
{
    return Json{{"success", true}, {"message", "Categoría creada con éxito."}, {"category", category}};
}

// The categories named exactly `name`, for what an earlier send of it made.
QCoro::Task<api::IdentityLookUp> lookUpCategory(api::WriteSession session, QString name,
                                                std::optional<api::PendingCatalogueWrite> write)
{
    try {
        const QString model = EndPoints::mProductCategory();
        const QString key = QStringLiteral("M_Product_Category_ID");
        const QString column = QStringLiteral("Name");
        const std::vector<Json> rows = co_await recordsNamed(session, model, key, column, name);
        const api::IdentityLookUp out = lookUpAmong(rows, write);
        co_return out;
    } catch (const std::exception &e) {
        const api::IdentityLookUp out = failedLookUp(e);
        co_return out;
    }
}

QCoro::Task<CatalogueOutcome> createCategory(api::CatalogueSave save, ScreenContext context, QString name,
                                             std::optional<api::PendingCatalogueWrite> awaited)
{
    const api::PendingCatalogueWrites &writes = save.records();
    const QString identity = api::catalogue::categoryIdentity(name);
    const Json body{{"Name", name.toStdString()}, {"Value", name.toStdString()}};
    try {
        co_await usuarioAuth(context);
        // The server holds no rule against two categories of one name, so the
        // look-up decides only after a send of that name whose answer was
        // lost; it gives the floor of every first send all the same. A failed
        // one is any failure of the create.
        api::CreateOfKind ofKind;
        ofKind.kind = api::catalogue::kCategory;
        ofKind.identity = identity;
        ofKind.values = body;
        ofKind.awaited = awaited;
        const api::WriteSession session = save.session();
        ofKind.lookUp = [session, name](std::optional<api::PendingCatalogueWrite> write) {
            return lookUpCategory(session, name, std::move(write));
        };
        QCoro::Task<api::SaveBegun> beginning = save.beginCreate(ofKind);
        const api::SaveBegun begun = co_await std::move(beginning);
        if (begun.next == Begun::take) {
            writes.remove(api::catalogue::kCategory, identity);
            CatalogueOutcome taken;
            taken.end = End::Done;
            taken.result = createdCategoryResult(*begun.found);
            co_return taken;
        }
        if (begun.next == Begun::checkFailed && !begun.record)
            throw std::runtime_error("no se pudo buscar la categoría antes de crearla");
        if (begun.next == Begun::notRecorded) {
            const CatalogueOutcome notRecorded = noticeOutcome(End::NotDone, kSendNotRecorded);
            co_return notRecorded;
        }
        if (begun.next != Begun::send) {
            CatalogueOutcome stopped = noticeOutcome(End::CheckFailed, QStringLiteral("categoryLookUpFailed"));
            if (begun.next == Begun::wait) {
                stopped = noticeOutcome(End::Waiting, QStringLiteral("categoryMayStillAppear"));
                stopped.checksAgainAt = begun.checksAgainAt;
            }
            stopped.recorded = begun.record->sentValues;
            stopped.awaited = begun.record;
            co_return stopped;
        }
        const api::PendingCatalogueWrite record = *begun.record;
        const api::CatalogueRequest request{QByteArrayLiteral("POST"),
                                            QUrl(EndPoints::mProductCategory()),
                                            contentTypeJson,
                                            body,
                                            QStringLiteral("Error al crear la categoría: "),
                                            true};
        const api::SentCatalogueWrite sent = co_await save.send(record, request, api::RecordRole::lastWrite);
        CatalogueOutcome out = refusedOutcome(End::NotDone, QStringLiteral("Error al crear la categoría."));
        if (sent.verdict == api::WriteVerdict::Done) {
            out.end = End::Done;
            out.result = createdCategoryResult(sent.saved);
        } else if (sent.verdict == api::WriteVerdict::PossiblyDone) {
            out = noticeOutcome(End::PossiblyDone, QStringLiteral("categoryMayExist"));
            out.recorded = body;
            out.awaited = writes.find(api::catalogue::kCategory, identity);
        }
        co_return out;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general en postProductCategory: ")
                                   + QString::fromUtf8(e.what()));
    }
    CatalogueOutcome out = refusedOutcome(End::NotDone, QStringLiteral("Error inesperado al crear la categoría."));
    if (const std::optional<api::PendingCatalogueWrite> left = writes.find(api::catalogue::kCategory, identity)) {
        out = noticeOutcome(End::PossiblyDone, QStringLiteral("categoryMayExist"));
        out.recorded = left->sentValues;
    }
    co_return out;
}

} // namespace

QCoro::Task<CatalogueOutcome> postProductCategory(ScreenContext context, QString name,
                                                  std::optional<api::PendingCatalogueWrite> awaited)
{
    const api::CatalogueSave save = api::CatalogueSave::signedIn();
    QCoro::Task<CatalogueOutcome> creating = createCategory(save, context, name, awaited);
    const CatalogueOutcome ended = co_await std::move(creating);
    const CatalogueOutcome out = save.ends(ended);
    co_return out;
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
    return priceRecordIn(api::WriteSession::signedIn(), productId, priceListVersionId);
}

namespace {

// The product's changes are on the server, its price's are not (or may not
// be): the edit is partly done, and the catalogue takes what landed.
CatalogueOutcome priceNotUpdated(const QString &message)
{
    CatalogueOutcome out = refusedOutcome(End::PartlyDone, message);
    out.notice = QStringLiteral("productPriceNotUpdated");
    return out;
}

QCoro::Task<CatalogueOutcome> editProduct(api::CatalogueSave save, ScreenContext context, qint64 productId,
                                          Json productBody, double price, std::optional<qint64> versionId)
{
    const api::PendingCatalogueWrites &writes = save.records();
    const QString identity = api::catalogue::editIdentity(productId);
    std::optional<api::PendingCatalogueWrite> edit;
    // Once the product's PUT is done, every end after it is said from here.
    std::optional<CatalogueOutcome> afterProduct;
    try {
        co_await usuarioAuth(context);
        Json sentValues = productBody;
        sentValues["price"] = price;
        api::EditOfKind ofKind;
        ofKind.kind = api::catalogue::kProductEdit;
        ofKind.identity = identity;
        ofKind.values = sentValues;
        QCoro::Task<api::SaveBegun> beginning = save.beginEdit(ofKind);
        const api::SaveBegun begun = co_await std::move(beginning);
        if (begun.next == Begun::wait) {
            CatalogueOutcome waits = noticeOutcome(End::Waiting, QStringLiteral("productUpdateWaits"));
            waits.checksAgainAt = begun.checksAgainAt;
            co_return waits;
        }
        if (begun.next != Begun::send) {
            const CatalogueOutcome notRecorded = noticeOutcome(End::NotDone, kSendNotRecorded);
            co_return notRecorded;
        }
        edit = begun.record;
        const api::PendingCatalogueWrite editRecord = *edit;
        const api::CatalogueRequest productPut{
            QByteArrayLiteral("PUT"), QUrl(EndPoints::mProduct() + QStringLiteral("/") + QString::number(productId)),
            contentTypeUtf8, productBody, QStringLiteral("Error actualizando producto: ")};
        const api::SentCatalogueWrite updated = co_await save.send(editRecord, productPut, api::RecordRole::moreFollow);
        // The changes may be on the server: the form keeps its values.
        const CatalogueOutcome mayHaveLanded = noticeOutcome(End::PossiblyDone, QStringLiteral("productMayBeUpdated"));
        if (updated.verdict != api::WriteVerdict::Done) {
            edit.reset();
            if (updated.verdict == api::WriteVerdict::PossiblyDone)
                co_return mayHaveLanded;
            const CatalogueOutcome refused
                = refusedOutcome(End::NotDone, QStringLiteral("Error al actualizar producto."));
            co_return refused;
        }
        // From here on the product's changes are on the server.
        afterProduct = priceNotUpdated(QStringLiteral("Error inesperado al actualizar el precio."));
        if (!versionId) {
            writes.answered(*edit, true);
            edit.reset();
            afterProduct
                = priceNotUpdated(QStringLiteral("No se encontró la versión de lista de precios del catálogo."));
        }

        api::WriteVerdict priced = api::WriteVerdict::NotSaved;
        if (versionId) {
            // The price the catalogue shows is the one of its version: that
            // record is edited, or created there when the version has none,
            // under the create rule (a lost answer is waited out before a
            // second one goes).
            const QString priceIdentity = api::catalogue::priceIdentity(productId, *versionId);
            writes.dropOutlivedPrices(productId, *versionId);
            const auto anyAmountSent = [](const Json &) { return true; };
            const std::function<bool()> alwaysLookedUp;
            QCoro::Task<api::SaveBegun> pricing
                = save.beginCreate(priceCreate(save, productId, *versionId, price, anyAmountSent, alwaysLookedUp));
            api::SaveBegun priceBegun = co_await std::move(pricing);
            if (priceBegun.next == Begun::take) {
                const qint64 priceId = json::integer(*priceBegun.found, "id").value_or(0);
                writes.remove(api::catalogue::kProductPrice, priceIdentity);
                priceBegun.hold.release();
                const api::CatalogueRequest pricePut{
                    QByteArrayLiteral("PUT"),
                    QUrl(EndPoints::mProductPrice() + QStringLiteral("/") + QString::number(priceId)), contentTypeJson,
                    priceFields(Json::object(), price), QStringLiteral("Error actualizando precio: ")};
                const api::SentCatalogueWrite sent
                    = co_await save.send(editRecord, pricePut, api::RecordRole::lastWrite);
                priced = sent.verdict;
                if (priced == api::WriteVerdict::NotSaved)
                    afterProduct = priceNotUpdated(QStringLiteral("Error al actualizar precio."));
            } else if (priceBegun.next == Begun::send) {
                const api::PendingCatalogueWrite priceRecord = *priceBegun.record;
                const api::CatalogueRequest request = pricePost(priceRecord.sentValues);
                const api::SentCatalogueWrite sent
                    = co_await save.send(priceRecord, request, api::RecordRole::lastWrite);
                priced = sent.verdict;
                writes.answered(editRecord, priced != api::WriteVerdict::PossiblyDone);
                if (priced == api::WriteVerdict::NotSaved)
                    afterProduct = priceNotUpdated(QStringLiteral("Error al crear el precio."));
            } else if (priceBegun.next == Begun::checkFailed) {
                writes.answered(editRecord, true);
                afterProduct = priceNotUpdated(QStringLiteral("No se pudo leer el precio del producto."));
            } else {
                writes.answered(editRecord, true);
                afterProduct = priceNotUpdated(QStringLiteral("Error al crear el precio."));
                if (priceBegun.next == Begun::wait) {
                    afterProduct->notice = QStringLiteral("productPriceUpdateWaits");
                    afterProduct->checksAgainAt = priceBegun.checksAgainAt;
                }
            }
        }
        edit.reset();
        if (priced == api::WriteVerdict::PossiblyDone) {
            afterProduct = mayHaveLanded;
        } else if (priced == api::WriteVerdict::Done) {
            CatalogueOutcome done;
            done.end = End::Done;
            done.result = Json{{"success", true}};
            afterProduct = done;
        }
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción en putProduct: ") + QString::fromUtf8(e.what()));
        // Nothing of it left without an answer, or it was answered above.
        if (edit)
            writes.answered(*edit, true);
        if (!afterProduct) {
            const CatalogueOutcome failed
                = refusedOutcome(End::NotDone, QStringLiteral("Excepción: ") + QString::fromUtf8(e.what()));
            co_return failed;
        }
    }
    // The product's changes landed, whatever became of its price: the
    // catalogue's lists and scans show them.
    const QString action = QStringLiteral("actualizar el producto");
    co_await productLanded(save, productId, action);
    const CatalogueOutcome out = *afterProduct;
    co_return out;
}

} // namespace

QCoro::Task<CatalogueOutcome> putProduct(ScreenContext context, qint64 productId, QString name, QString sku,
                                         QString upc, QString priceText, QString productType, qint64 categoryId,
                                         qint64 taxCategoryId)
{
    // The sign-in and the list the edit began in, to its last step, and the
    // price-list version its catalogue shows: a price edited after a log-out
    // still goes to this session's version, never to the next one's.
    const api::CatalogueSave save = api::CatalogueSave::signedIn();
    const std::optional<qint64> ownPriceList; // the catalogue's own, as the list reads it
    QCoro::Task<std::optional<qint64>> shown = ProductRepository::instance().effectivePriceListVersion(ownPriceList);
    const std::optional<qint64> versionId = co_await std::move(shown);
    // A price that is not a number would zero the product's price: refuse
    // it before anything is written.
    const std::optional<double> price = parseProductPrice(priceText);
    if (!price) {
        CurrentLogMessage::console(QStringLiteral("Precio no válido en putProduct: ") + priceText);
        const CatalogueOutcome refused = save.ends(refusedOutcome(End::NotDone, QStringLiteral("Precio no válido.")));
        co_return refused;
    }
    const Json productBody = productUpdateBody(name, sku, upc, productType, categoryId, taxCategoryId);
    QCoro::Task<CatalogueOutcome> editing = editProduct(save, context, productId, productBody, *price, versionId);
    const CatalogueOutcome ended = co_await std::move(editing);
    const CatalogueOutcome out = save.ends(ended);
    co_return out;
}
