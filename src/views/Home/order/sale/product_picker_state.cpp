/*
 * Holds the state behind the product picker and loads it through coroutines, emitting changed
 * after each step the view has to show. Every first-page load or search edit raises
 * loadGeneration, and a read that returns to find another number drops its result, so the latest
 * search wins. Refreshes after a repository change and further pages compare that number without
 * raising it. Since the object may be destroyed during a co_await, the coroutines hold a QPointer
 * and test it before they touch a member again.
 */
#include "views/Home/order/sale/product_picker_state.h"

#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/sale/product_picker_reads.h"
#include "views/Home/product/product_repository.h"
#include "views/Home/product/product_service.h"

#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
using PickerGuard = QPointer<ProductPickerState>;

// Page indexes start at 0, so page 1 ends at row 2 * kPageSize. There is more when rowCount lies
// beyond that; an equal count means this was the last page.
bool hasMoreAfter(const ProductPage &page) { return (page.pageIndex + 1) * ProductPage::kPageSize < page.rowCount; }
} // namespace

ProductPickerState::ProductPickerState(std::optional<qint64> bpartnerPriceListID, QString initialSearch,
                                       QSet<qint64> selectedCategories, const QList<CartLine> &invoiceLines,
                                       QObject *parent)
    : QObject(parent)
    , searchText(std::move(initialSearch))
    , selectedCategoryIDs(std::move(selectedCategories))
    , m_priceListID(bpartnerPriceListID)
    , m_searchDebounce(new QTimer(this))
{
    // Counts the cart's lines at once, but reads nothing; loading begins with start().
    selection = picker::selectionFromLines(invoiceLines);
    m_reader = [](ProductPageOptions options) { return fetchProductPage(std::move(options)); };
    m_categoryReader = [] { return fetchProductCategory(); };
    // Single shot, so each start leads to one load at most, and starting it again postpones that
    // load.
    m_searchDebounce->setSingleShot(true);
    connect(m_searchDebounce, &QTimer::timeout, this,
            [this] { async::spawn(_loadFirstPage(), QStringLiteral("ProductSelectionPopup")); });
}

void ProductPickerState::start()
{
    // To be called once: a second call would connect the slot twice, and each repository change
    // would arrive twice.
    connect(&ProductRepository::instance(), &ProductRepository::changed, this,
            &ProductPickerState::_onRepositoryChanged);
    async::spawn(_initialize(), QStringLiteral("ProductSelectionPopup"));
}

QString ProductPickerState::favoritesKey() const
{
    return picker::favoritesKey(ProductRepository::instance().catalogCacheNamespace(), m_priceListID);
}

QList<Json> ProductPickerState::favoriteProducts() const
{
    QList<Json> out;
    // Looks through the loaded products alone, so a favourite on a page not yet read is not in the
    // list.
    for (const Json &p : products)
        if (const auto id = json::integer(p, "id"); id && favoriteIds.contains(*id))
            out.append(p);
    return out;
}

picker::ProductSelectionResult ProductPickerState::result() const
{
    // The quantities go out with their zeros, which the cart merge needs to remove products that
    // were counted down.
    return {selection.selectedProducts(), selection.quantities, selectedCategoryIDs};
}

QCoro::Task<> ProductPickerState::_initialize()
{
    PickerGuard self(this);
    auto stored = Preferences::instance().getStringList(favoritesKey());
    // The older shared key is read when there is no list under the current key. Saving writes the
    // current key, so after the first toggle the older list is no longer used.
    if (!stored)
        stored = Preferences::instance().getStringList(picker::legacyFavoritesKey);
    if (stored)
        for (const QString &entry : *stored) {
            bool ok = false;
            const qint64 id = entry.trimmed().toLongLong(&ok);
            if (ok)
                favoriteIds.insert(id);
        }
    // The local copy keeps the callable alive in this coroutine's frame while it is awaited, even
    // if the object and its member are destroyed meanwhile.
    const CategoryReader readCategories = m_categoryReader;
    const QList<Json> read = co_await readCategories();
    if (!self)
        co_return;
    categories = read;
    emit changed();
    co_await _loadFirstPage();
}

QCoro::Task<QList<qint64>> ProductPickerState::matchingCategories(QString text)
{
    PickerGuard self(this);
    // The same limit as in findMatchingCategoryIDs, tested early so that a short term does not
    // cause a category read.
    if (picker::normalizeSearchText(text).size() < 3) {
        const QList<qint64> result;
        co_return result;
    }
    if (categories.isEmpty()) {
        const CategoryReader readCategories = m_categoryReader;
        const QList<Json> read = co_await readCategories();
        if (!self) {
            const QList<qint64> result;
            co_return result;
        }
        // An empty answer is not kept, and a later search will read the categories again.
        if (!read.isEmpty())
            categories = read;
    }
    QList<qint64> ids = picker::findMatchingCategoryIDs(text, categories);
    co_return ids;
}

QCoro::Task<> ProductPickerState::_loadFirstPage()
{
    PickerGuard self(this);
    // Claims the newest number before the first wait. Term and categories are copied for the same
    // reason: the members may change while the reads are running.
    const int generation = ++loadGeneration;
    const QString term = searchText.trimmed();
    const QList<qint64> chosen(selectedCategoryIDs.begin(), selectedCategoryIDs.end());
    isLoading = true;
    isLoadingMore = false;
    loadError.reset();
    emit changed();
    const bool filtered = !term.isEmpty() || !chosen.isEmpty();
    std::optional<QString> failure;
    QList<Json> merged;
    bool more = false;
    try {
        QList<qint64> matching;
        // Categories are guessed from the term just when none is chosen; an explicit choice is not
        // widened.
        if (chosen.isEmpty() && !term.isEmpty())
            matching = co_await matchingCategories(term);
        if (!self)
            co_return;
        ProductPageOptions first;
        first.categoryID = chosen;
        first.searchTerm = term;
        first.priceListID = m_priceListID;
        // The plain list may come from the cache and does not wait for stock; a search or category
        // filter does the opposite.
        first.preferCache = !filtered;
        first.waitForStock = filtered;
        const ProductPageReader reader = m_reader;
        requestCount += matching.isEmpty() ? 1 : 2;
        const picker::SearchPages read = co_await picker::readSearchPages(reader, first, matching, true);
        const ProductPage &firstPage = read.first;
        const QList<QList<Json>> pages{firstPage.records, read.second.records};
        merged = picker::mergeById(pages);
        // With a second read joined in, the list is no longer the pages of one query, so a
        // following page could not be numbered and paging is switched off.
        more = matching.isEmpty() && hasMoreAfter(firstPage);
    } catch (...) {
        // The text is held back until the check below, so a failure of an outdated search is never
        // shown.
        failure = orderhttp::errorText(std::current_exception());
    }
    // Leaves isLoading as it is: whoever raised the number has set the flag and is responsible for
    // it.
    if (!self || loadGeneration != generation)
        co_return;
    // After a failure the earlier products and page index stay as they were, beside the error.
    if (failure) {
        loadError = failure;
    } else {
        products = merged;
        pageIndex = 0;
        hasMore = more;
    }
    isLoading = false;
    emit changed();
}

QCoro::Task<> ProductPickerState::_loadMore()
{
    // The flag keeps a second call from reading the same page while the first is under way.
    if (isLoadingMore || !hasMore)
        co_return;
    PickerGuard self(this);
    const int generation = loadGeneration;
    const QString term = searchText.trimmed();
    const QList<qint64> chosen(selectedCategoryIDs.begin(), selectedCategoryIDs.end());
    const bool filtered = !term.isEmpty() || !chosen.isEmpty();
    isLoadingMore = true;
    emit changed();
    ProductPageOptions options;
    options.categoryID = chosen;
    options.searchTerm = term;
    options.priceListID = m_priceListID;
    // pageIndex itself moves on after a successful read, so a retry after a failure asks for the
    // same page.
    options.pageIndex = pageIndex + 1;
    options.preferCache = !filtered;
    options.waitForStock = filtered;
    std::optional<QString> failure;
    ProductPage page;
    try {
        const ProductPageReader reader = m_reader;
        ++requestCount;
        page = co_await reader(options);
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    if (!self || loadGeneration != generation)
        co_return;
    if (failure) {
        loadError = failure;
    } else {
        // Rows may have shifted between two reads, so ids already listed are skipped. They are
        // compared as JSON text: 7 and "7" count as different, and records without an id all read
        // "null", so one of them is kept at most.
        QSet<QString> known;
        for (const Json &p : std::as_const(products))
            known.insert(QString::fromUtf8(json::dump(p.value("id", Json()))));
        for (const Json &record : std::as_const(page.records)) {
            const QString id = QString::fromUtf8(json::dump(record.value("id", Json())));
            if (known.contains(id))
                continue;
            known.insert(id);
            products.append(record);
        }
        pageIndex = options.pageIndex;
        hasMore = hasMoreAfter(page);
    }
    isLoadingMore = false;
    emit changed();
}

void ProductPickerState::_onSearchChanged(const QString &text)
{
    m_searchDebounce->stop();
    // Outdates running reads at the keystroke itself rather than when the timer fires, so an old
    // result cannot appear during the pause.
    ++loadGeneration;
    searchText = text;
    const QString term = text.trimmed();
    isLoading = true;
    isLoadingMore = false;
    loadError.reset();
    // A single character empties the list and sends no request. An empty term goes on and loads
    // the unfiltered list.
    if (term.size() == 1) {
        products.clear();
        isLoading = false;
        emit changed();
        return;
    }
    // Each keystroke starts the pause anew: "ab" and "abc" typed within 300 ms at normal clock
    // scale lead to one load, for "abc".
    m_searchDebounce->start(int(Clock::scaled(300ms).count()));
    emit changed();
}

void ProductPickerState::_onTabChanged(int index)
{
    tab = index;
    // The reload is put off until the products are shown again, so ticking three categories costs
    // one load instead of three.
    if (index == Products && reloadOnProductsTab) {
        reloadOnProductsTab = false;
        async::spawn(_loadFirstPage(), QStringLiteral("ProductSelectionPopup"));
    }
    emit changed();
}

void ProductPickerState::_toggleCategory(qint64 id)
{
    if (selectedCategoryIDs.contains(id))
        selectedCategoryIDs.remove(id);
    else
        selectedCategoryIDs.insert(id);
    reloadOnProductsTab = true;
    emit changed();
}

void ProductPickerState::_incrementProduct(const Json &product)
{
    selection.increment(product);
    emit changed();
}

void ProductPickerState::_decrementProduct(const Json &product)
{
    selection.decrement(product);
    emit changed();
}

void ProductPickerState::clearSelection()
{
    selection.clear();
    emit changed();
}

void ProductPickerState::toggleFavorite(qint64 id)
{
    if (favoriteIds.contains(id))
        favoriteIds.remove(id);
    else
        favoriteIds.insert(id);
    _saveFavorites();
    emit changed();
}

void ProductPickerState::_saveFavorites()
{
    QList<qint64> ids(favoriteIds.begin(), favoriteIds.end());
    // A QSet has no fixed order; sorting gives the same stored list for the same favourites.
    std::sort(ids.begin(), ids.end());
    QStringList texts;
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    Preferences::instance().setStringList(favoritesKey(), texts);
}

void ProductPickerState::_onRepositoryChanged()
{
    // Changes during a refresh are gathered into one flag: five of them lead to a single further
    // round.
    if (isRefreshing) {
        refreshPending = true;
        return;
    }
    // Set before the spawn, because the coroutine may run to its end at once and clear the flag;
    // setting it afterwards would block later refreshes.
    isRefreshing = true;
    async::spawn(runRefresh(), QStringLiteral("ProductSelectionPopup"));
}

QCoro::Task<> ProductPickerState::runRefresh()
{
    PickerGuard self(this);
    while (true) {
        const int generation = loadGeneration;
        const QString term = searchText.trimmed();
        const QList<qint64> chosen(selectedCategoryIDs.begin(), selectedCategoryIDs.end());
        const qint64 lastPage = pageIndex;
        QList<Json> joined;
        bool more = false;
        bool failed = false;
        try {
            // Reads again every page shown so far, three for a pageIndex of 2, preferring the
            // cache and not waiting for stock. The last page read decides whether there is more.
            for (qint64 i = 0; i <= lastPage; ++i) {
                ProductPageOptions options;
                options.categoryID = chosen;
                options.searchTerm = term;
                options.priceListID = m_priceListID;
                options.pageIndex = i;
                options.preferCache = true;
                options.waitForStock = false;
                const ProductPageReader reader = m_reader;
                ++requestCount;
                const ProductPage page = co_await reader(options);
                if (!self)
                    co_return;
                joined.append(page.records);
                more = hasMoreAfter(page);
            }
        } catch (...) {
            // A failed refresh is not reported: the list on show stays as it is.
            failed = true;
        }
        if (!self)
            co_return;
        if (!failed && loadGeneration == generation) {
            products = joined;
            hasMore = more;
            // Chosen products get the fresh record too, while their quantities and order stay.
            // Ones that are not chosen must not be inserted, since records marks what is selected.
            for (const Json &record : std::as_const(joined))
                if (const auto id = json::integer(record, "id"); id && selection.records.contains(*id))
                    selection.records.insert(*id, record);
            emit changed();
        }
        // No co_await stands between clearing the flag and testing refreshPending, so a change
        // arriving on this thread cannot fall in between. One that came during the round starts
        // another here.
        isRefreshing = false;
        if (!refreshPending)
            co_return;
        refreshPending = false;
        isRefreshing = true;
    }
}
