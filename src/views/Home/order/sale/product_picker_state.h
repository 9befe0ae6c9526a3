#pragma once
// The product picker's state: pages of the catalogue (first page, further
// pages, refresh after a catalogue change), the search with its pause, the
// categories, the favourites of the price list and the units chosen. Plain
// logic: the dialog shows it and redraws on `changed`.
#include "platform/json.h"
#include "views/Home/order/sale/order_new_page_state.h"
#include "views/Home/order/sale/product_picker_logic.h"

#include <QObject>
#include <QSet>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QTimer;

using CategoryReader = std::function<QCoro::Task<QList<Json>>()>;

class ProductPickerState : public QObject
{
    Q_OBJECT
public:
    enum Tab { Favorites = 0, Products = 1, Categories = 2 };

    ProductPickerState(std::optional<qint64> bpartnerPriceListID, QString initialSearch,
                       QSet<qint64> selectedCategories, const QList<CartLine> &invoiceLines, QObject *parent = nullptr);

    void setPageReader(ProductPageReader reader) { m_reader = std::move(reader); }
    void setCategoryReader(CategoryReader reader) { m_categoryReader = std::move(reader); }
    // Starts listening to the catalogue and runs the first load.
    void start();

    // ---- What the dialog shows
    QString searchText;
    picker::Selection selection;
    QSet<qint64> favoriteIds;
    QList<Json> products;
    QList<Json> categories;
    QSet<qint64> selectedCategoryIDs;
    int tab = Favorites;
    qint64 pageIndex = 0;
    bool hasMore = false;
    bool isLoading = true;
    bool isLoadingMore = false;
    bool isRefreshing = false;
    bool refreshPending = false;
    bool reloadOnProductsTab = false;
    int loadGeneration = 0;
    std::optional<QString> loadError;
    int requestCount = 0;

    QString favoritesKey() const;
    QList<Json> favoriteProducts() const;
    bool canAddToOrder() const { return !selection.order.isEmpty() || !selection.initialQuantities.isEmpty(); }
    picker::ProductSelectionResult result() const;

    // ---- Actions
    QCoro::Task<> _initialize();
    QCoro::Task<> _loadFirstPage();
    QCoro::Task<> _loadMore();
    void _onSearchChanged(const QString &text);
    void _onTabChanged(int index);
    void _toggleCategory(qint64 id);
    void _incrementProduct(const Json &product);
    void _decrementProduct(const Json &product);
    void clearSelection();
    void toggleFavorite(qint64 id);
    void _onRepositoryChanged();

signals:
    void changed();

private:
    QCoro::Task<QList<qint64>> matchingCategories(QString text);
    QCoro::Task<> runRefresh();
    void _saveFavorites();

    std::optional<qint64> m_priceListID;
    ProductPageReader m_reader;
    CategoryReader m_categoryReader;
    QTimer *m_searchDebounce;
};
