#pragma once
// Server reads of products: the search view with its fallback to the
// product table, the product categories, and the sale screen's page read.
#include "platform/http_response.h"
#include "views/Home/product/product_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

// The server has no product search view; only the preferred read catches it.
class ProductViewUnavailable : public std::runtime_error
{
public:
    ProductViewUnavailable()
        : std::runtime_error("RV_POS_Product_Search unavailable")
    {}
};

struct RemoteProductPage
{
    ProductPage page;
    bool fromView = false;
};

// Whether the server has the search view, remembered per catalogue scope.
class ProductViewCapability
{
public:
    enum class State { undecided, available, missing };

    State state() const { return m_state; }
    void set(State state) { m_state = state; }
    // A new server or client: ask the view again.
    void syncScope(const QString &scope);
    void reset();
    std::optional<QString> scope() const { return m_scope; }

private:
    State m_state = State::undecided;
    std::optional<QString> m_scope;
};

// What a page read asks for.
struct ProductQuery
{
    QList<qint64> categoryIds;
    qint64 pageIndex = 0;
    QString searchTerm;
    qint64 priceListVersion = 0;
    qint64 warehouse = 0;
    std::optional<qint64> productId;
};

namespace product {

// The match filter of a search text, or empty for blank text.
QString searchFilter(const QString &searchTerm);
QString categoryFilter(const QList<qint64> &categoryIds);

bool isMissingProductView(const HttpResponse &response);

// The address of one page (or one product) of the product view.
QUrl viewPageUrl(const ProductQuery &query);
// Throws ProductViewUnavailable, or runtime_error "Product view query failed (<status>)".
QCoro::Task<ProductPage> fetchViewPage(ProductQuery query);
// Throws runtime_error "Product query failed (<status>)". Storage rows are
// asked for only with `withStock` in point-of-sale mode.
QCoro::Task<ProductPage> fetchLegacyRemotePage(ProductQuery query, bool withStock);
// The view while the capability allows it, else (or when it turns out
// missing, in the same call) the table without stock.
QCoro::Task<RemoteProductPage> fetchPreferredRemotePage(ProductViewCapability &capability, QString scope,
                                                        ProductQuery query);

} // namespace product

// {"id", "name"} per product category, by name; empty on any failure.
QCoro::Task<QList<Json>> fetchProductCategory();
