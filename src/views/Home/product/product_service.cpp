/*
 * Builds the queries that read one page of products, sends them as authorised requests and turns
 * the answers into ProductPage values. The preferred read asks the search view first; when the
 * answer shows that the view is missing, the capability object remembers this for the scope and
 * the same call goes on to the product table. Both routes share the match and category filters and
 * the page parser, and differ in their row normaliser and in where the price list version is
 * applied. Product categories are read separately, through all their pages, and a failure there
 * ends in a log entry and an empty list.
 */
#include "views/Home/product/product_service.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/authorized_request.h"
#include "API/paged_read.h"
#include "API/server_read.h"
#include "platform/query.h"
#include "shared/current_log_message.h"

#include <stdexcept>

void ProductViewCapability::syncScope(const QString &scope)
{
    // An unchanged scope keeps the verdict, so a missing view is not asked for again on each page.
    // Before the first call m_scope holds no value and differs from any scope, even an empty one.
    if (m_scope != scope) {
        m_scope = scope;
        m_state = State::undecided;
    }
}

void ProductViewCapability::reset()
{
    m_state = State::undecided;
    m_scope.reset();
}

namespace product {

namespace {
const QString kViewSelect = QStringLiteral(
    "M_ProductPrice_ID,M_Product_ID,M_PriceList_Version_ID,Value,Name,SKU,UPC,ProductType,M_Product_Category_ID,"
    "C_TaxCategory_ID,PriceStd,PriceList,qtyavailablebywarehouse");
const QString kTableSelect = QStringLiteral("Value,Name,C_TaxCategory_ID,SKU,UPC,ProductType,M_Product_Category_ID");
// The id breaks ties between equal names. Without it, products of the same name could change
// places between two requests and be repeated or lost at a page boundary.
const QString kOrderBy = QStringLiteral("Name,M_Product_ID");

QString joinFilters(const QStringList &filters)
{
    QStringList parts;
    // Empty parts are dropped so that no dangling " and " reaches the filter: a blank search
    // without categories leaves just the fixed first term.
    for (const QString &f : filters)
        if (!f.isEmpty())
            parts << f;
    return parts.join(QStringLiteral(" and "));
}

QString matchOrId(const ProductQuery &q)
{
    // A product id replaces the text search; the two are not combined.
    if (q.productId)
        return QStringLiteral("M_Product_ID eq ") + QString::number(*q.productId);
    return searchFilter(q.searchTerm);
}

ProductPage pageFrom(const HttpResponse &response, const ProductQuery &q,
                     const std::function<std::optional<ProductRecord>(const Json &)> &normalize)
{
    const Json body = json::parse(response.body);
    ProductPage page;
    // Rows that are not objects, or that the normaliser rejects, are skipped, so a page may hold
    // fewer records than the server sent. A body without a records array gives an empty page, not
    // an error.
    if (body.is_object() && body.contains("records") && body["records"].is_array())
        for (const Json &row : body["records"])
            if (row.is_object())
                if (auto record = normalize(row))
                    page.records.append(std::move(*record));
    std::optional<qint64> rowCount;
    if (body.is_object() && body.contains("row-count") && !body["row-count"].is_null()) {
        // The count may come as a JSON string or a number, and both are read through text: "250"
        // and 250 each give 250, while 2.5 fails the conversion and leaves the count unset.
        const Json &rc = body["row-count"];
        bool ok = false;
        const qint64 n
            = (rc.is_string() ? QString::fromStdString(rc.get<std::string>()) : QString::fromStdString(rc.dump()))
                  .toLongLong(&ok);
        if (ok)
            rowCount = n;
    }
    // Without a usable count, the records of this page stand in for the total.
    page.rowCount = rowCount.value_or(page.records.size());
    // A lookup by id counts what it returned, whatever total the server reports.
    if (q.productId)
        page.rowCount = page.records.size();
    page.pageIndex = q.pageIndex;
    page.fromCache = false;
    return page;
}
} // namespace

QString searchFilter(const QString &searchTerm)
{
    const QString trimmed = searchTerm.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The filter compares with tolower() of each column, so the text must be lowercase too or
    // capitals would match nothing.
    const QString lower = trimmed.toLower();
    const QString t = query::wildcardText(lower);
    // A text with ', ( or ) can only be matched through the wildcard form.
    if (query::needsWildcard(lower))
        return QStringLiteral("(contains(tolower(Name), '%1') or contains(tolower(SKU), '%1') or "
                              "contains(tolower(Value), '%1'))")
            .arg(t);
    // UPC is tested only in this form, and only as a whole: part of one finds a product only if
    // its Name, SKU or Value contains that text. The single arg() call fills every %1.
    return QStringLiteral("(tolower(UPC) eq '%1' or tolower(SKU) eq '%1' or tolower(Value) eq '%1' or "
                          "contains(tolower(Name), '%1') or contains(tolower(SKU), '%1') or "
                          "contains(tolower(Value), '%1'))")
        .arg(t);
}

QString categoryFilter(const QList<qint64> &categoryIds)
{
    if (categoryIds.isEmpty())
        return {};
    QStringList terms;
    for (qint64 id : categoryIds)
        terms << QStringLiteral("M_Product_Category_ID eq ") + QString::number(id);
    // The brackets hold the alternatives together once they are joined to other terms with "and":
    // ids 3 and 7 give "(M_Product_Category_ID eq 3 or M_Product_Category_ID eq 7)".
    return QStringLiteral("(") + terms.join(QStringLiteral(" or ")) + QStringLiteral(")");
}

bool isMissingProductView(const HttpResponse &response)
{
    if (response.status == 404)
        return true;
    // A 500 counts only when its body both names the view and holds one of the phrases below; an
    // ordinary server error must not send later reads to the table.
    if (response.status != 500)
        return false;
    const QString body = response.utf8().toLower();
    if (!body.contains(QLatin1String("rv_pos_product_search")))
        return false;
    for (const char *phrase : {"not found", "does not exist", "unknown table", "no table", "not registered"})
        if (body.contains(QLatin1String(phrase)))
            return true;
    return false;
}

QUrl viewPageUrl(const ProductQuery &q)
{
    // The version term is always there, so the filter is never empty even when nothing is searched
    // for.
    const QString filter
        = joinFilters({QStringLiteral("M_PriceList_Version_ID eq ") + QString::number(q.priceListVersion), matchOrId(q),
                       categoryFilter(q.categoryIds)});
    // Page index 2 skips two full pages. A lookup by id asks for one row and ignores the page
    // index, since a skip would step over that row.
    return query::Url(EndPoints::rvPosProductSearch())
        .top(q.productId ? 1 : ProductPage::kPageSize)
        .skip(q.productId ? 0 : q.pageIndex * ProductPage::kPageSize)
        .filter(filter)
        .orderBy(kOrderBy)
        .select(kViewSelect)
        .url();
}

QCoro::Task<ProductPage> fetchViewPage(ProductQuery q)
{
    const QUrl url = viewPageUrl(q);
    const HttpResponse response = co_await api::authorizedGet(url, serverread::contentTypeUtf8);
    // Only a missing view gets its own exception type, which the preferred read answers with the
    // table; any other status ends the read as a plain failure.
    if (response.status != 200) {
        if (isMissingProductView(response))
            throw ProductViewUnavailable();
        throw std::runtime_error(QStringLiteral("Product view query failed (%1)").arg(response.status).toStdString());
    }
    const qint64 version = q.priceListVersion;
    const qint64 warehouse = q.warehouse;
    // Taken once, after the answer has arrived, so that the rows of a page share one time.
    const QString validatedAt = isoNow();
    ProductPage result = pageFrom(response, q, [&](const Json &row) {
        return normalizeViewProduct(row, version, warehouse, validatedAt);
    });
    co_return result;
}

QCoro::Task<ProductPage> fetchLegacyRemotePage(ProductQuery q, bool withStock)
{
    const QString filter = joinFilters({QStringLiteral("IsSold eq true"), matchOrId(q), categoryFilter(q.categoryIds)});
    // Here the version limits the expanded price rows, not the products themselves, unlike in the
    // view's filter.
    QString expand = QStringLiteral("M_ProductPrice($select=PriceStd,PriceList,M_PriceList_Version_ID;"
                                    "$filter=M_PriceList_Version_ID eq %1)")
                         .arg(q.priceListVersion);
    if (withStock && POS::isPOSMode)
        expand += QStringLiteral(",M_Storage($select=QtyOnHand,QtyReserved,M_Locator_ID;"
                                 "$expand=M_Locator_ID($select=M_Warehouse_ID))");
    const QUrl url = query::Url(EndPoints::mProduct())
                         .top(ProductPage::kPageSize)
                         .skip(q.pageIndex * ProductPage::kPageSize)
                         .filter(filter)
                         .orderBy(kOrderBy)
                         .select(kTableSelect)
                         .expand(expand)
                         .url();
    const HttpResponse response = co_await api::authorizedGet(url, serverread::contentTypeUtf8);
    if (response.status != 200)
        throw std::runtime_error(QStringLiteral("Product query failed (%1)").arg(response.status).toStdString());
    const qint64 version = q.priceListVersion;
    const qint64 warehouse = q.warehouse;
    const QString validatedAt = isoNow();
    ProductPage result = pageFrom(response, q, [&](const Json &row) {
        return normalizeProduct(row, version, withStock, warehouse, validatedAt);
    });
    co_return result;
}

QCoro::Task<RemoteProductPage> fetchPreferredRemotePage(ProductViewCapability &capability, QString scope,
                                                        ProductQuery q)
{
    // Must run before the state is read, or a verdict reached under another scope would decide
    // this call.
    capability.syncScope(scope);
    RemoteProductPage out;
    if (capability.state() != ProductViewCapability::State::missing) {
        // The flag carries the outcome out of the handler, because C++ does not allow co_await
        // inside a catch block. Other exceptions pass through and leave the state as it was, so a
        // failed connection does not mark the view as missing.
        bool missing = false;
        try {
            ProductPage page = co_await fetchViewPage(q);
            out.page = std::move(page);
            out.fromView = true;
        } catch (const ProductViewUnavailable &) {
            missing = true;
        }
        if (!missing) {
            capability.set(ProductViewCapability::State::available);
            co_return out;
        }
        capability.set(ProductViewCapability::State::missing);
    }
    ProductPage table = co_await fetchLegacyRemotePage(q, false);
    out.page = std::move(table);
    out.fromView = false;
    co_return out;
}

} // namespace product

QCoro::Task<QList<Json>> fetchProductCategory()
{
    static const QString tag = QStringLiteral("fetchProductCategory");
    try {
        const query::Url base
            = query::Url(EndPoints::mProductCategory()).select(QStringLiteral("Name")).orderBy(QStringLiteral("Name"));
        const serverread::PageFetch fetch
            = [](QUrl url) { return api::authorizedGet(std::move(url), serverread::contentTypeUtf8); };
        const serverread::PageDecode decode = [](const HttpResponse &r) { return json::parse(r.utf8().toUtf8()); };
        const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
        // A failed page discards those read before it: the throw lands in the handler below, is
        // logged, and the caller gets an empty list instead of a partial one.
        if (all.failed)
            throw std::runtime_error(QStringLiteral("Error al cargar las categorias de los productos: %1")
                                         .arg(all.failed->status)
                                         .toStdString());
        QList<Json> categories;
        // A row without an id or Name is kept, with JSON null in that place.
        for (const Json &row : all.records)
            if (row.is_object())
                categories.append(Json{{"id", row.value("id", Json())}, {"name", row.value("Name", Json())}});
        co_return categories;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción al obtener las categorias de los productos: ")
                                   + QString::fromUtf8(e.what()),
                               tag, QStringLiteral("ERROR"));
    }
    const QList<Json> result{};
    co_return result;
}
