/*
 * Runs the reads behind the product list as coroutines and keeps their results, emitting changed()
 * as the state moves. A first load, a page load and a re-read after a catalogue change each
 * replace the records and the row count together. Changing the search text or the chosen
 * categories only stores the value; a read must be started separately to apply it. The object may
 * be destroyed during a wait, so each coroutine holds a QPointer to it and checks that before
 * touching members again.
 */
#include "views/Home/product/product_list_state.h"

#include "platform/async.h"
#include "shared/cache/caches_in_use_error.h"
#include "shared/cache/catalog_keys.h"
#include "shared/current_log_message.h"

#include <QPointer>
#include <exception>

ProductListState::ProductListState(ProductListSource source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{}

ProductListRequest ProductListState::requestFor(int page) const
{
    // Text of spaces alone trims to an empty term and counts as the plain list, with the cache
    // allowed; " tea " becomes "tea" and goes out with preferCache false.
    const QString term = m_searchText.trimmed();
    // A search always asks the server; the plain list may come from the cache.
    return ProductListRequest{m_chosen, page, term.isEmpty(), term};
}

QCoro::Task<> ProductListState::loadPage(int page)
{
    QPointer<ProductListState> self(this);
    // Raised before the wait, so canGoPrevious() and canGoNext() answer false while the page is
    // being read.
    m_pageLoading = true;
    emit changed();
    const ProductListRequest request = requestFor(page);
    ProductListPageData data;
    try {
        data = co_await m_source.fetchPage(request);
    } catch (const std::exception &e) {
        if (self)
            failed(e, true);
        co_return;
    }
    if (!self)
        co_return;
    m_records = std::move(data.records);
    m_rowCount = data.rowCount;
    // Written only on success: if page 3 fails while page 2 is on show, the index stays 2 and
    // still matches the records.
    m_pageIndex = request.pageIndex;
    m_pageLoading = false;
    m_firstLoading = false;
    m_lastLoadFailed = false;
    m_cachesInUse = false;
    emit changed();
}

void ProductListState::failed(const std::exception &error, bool endsLoads)
{
    // The list on show stays, marked as not the one asked for; the loading
    // marks end so the user can retry.
    if (endsLoads) {
        m_pageLoading = false;
        m_firstLoading = false;
    }
    m_lastLoadFailed = true;
    // The pointer form of dynamic_cast yields null for another error type instead of throwing, so
    // any other failure also clears a mark left by an earlier one.
    m_cachesInUse = dynamic_cast<const cache::CachesInUseError *>(&error) != nullptr;
    CurrentLogMessage::add(QStringLiteral("Could not read the product page: ") + QString::fromUtf8(error.what()),
                           QStringLiteral("ProductListPage"), QStringLiteral("ERROR"));
    emit changed();
    emit loadFailed();
}

QCoro::Task<> ProductListState::firstLoad()
{
    QPointer<ProductListState> self(this);
    m_firstLoading = true;
    emit changed();
    ProductListPageData data;
    try {
        // Built by hand instead of by requestFor(), so typed text and chosen categories do not
        // narrow it. The page index is not written afterwards, so this belongs before any page has
        // been turned.
        const ProductListRequest firstPage{{}, 0, true, {}};
        data = co_await m_source.fetchPage(firstPage);
    } catch (const std::exception &e) {
        if (self)
            failed(e, true);
        co_return;
    }
    if (!self)
        co_return;
    m_records = std::move(data.records);
    m_rowCount = data.rowCount;
    m_firstLoading = false;
    m_lastLoadFailed = false;
    m_cachesInUse = false;
    emit changed();
}

QCoro::Task<> ProductListState::loadCategories()
{
    QPointer<ProductListState> self(this);
    // Nothing is caught here: a failure reaches whoever awaits the task, keeps the old categories
    // and does not emit loadFailed().
    std::vector<Json> list = co_await m_source.fetchCategories();
    if (!self)
        co_return;
    m_categories = std::move(list);
    emit changed();
}

QCoro::Task<> ProductListState::repositoryChanged()
{
    // Notifications arriving during a read fold into one flag: five of them lead to a single
    // further read, not five.
    if (m_rereadRunning) {
        m_rereadPending = true;
        co_return;
    }
    QPointer<ProductListState> self(this);
    for (;;) {
        m_rereadRunning = true;
        ProductListPageData data;
        bool read = false;
        try {
            // Built anew on each pass, so a queued re-read uses the page, search text and
            // categories in force by then.
            ProductListRequest request = requestFor(m_pageIndex);
            // Overrides requestFor(), which turns the cache off when there is a search term.
            request.preferCache = true;
            data = co_await m_source.fetchPage(request);
            read = true;
        } catch (const CatalogContextChanged &e) {
            // The answer belongs to a session no longer in force (a log-out,
            // another role): no failure to tell, only dropped.
            if (self)
                CurrentLogMessage::add(QStringLiteral("Product page re-read dropped: ") + QString::fromUtf8(e.what()),
                                       QStringLiteral("ProductListPage"));
        } catch (const std::exception &e) {
            // Nobody awaits a re-read: the list itself says it failed. The
            // marks of a page load that may run meanwhile stay its own.
            if (self)
                failed(e, false);
        }
        // Also needed after a failure, since a listener to the signals sent by failed() may have
        // destroyed this object.
        if (!self)
            co_return;
        m_rereadRunning = false;
        // A failed or dropped read skips this block but still reaches the pending check, so a
        // queued re-read is not lost.
        if (read) {
            m_records = std::move(data.records);
            m_rowCount = data.rowCount;
            m_lastLoadFailed = false;
            m_cachesInUse = false;
            emit changed();
        }
        if (!m_rereadPending)
            co_return;
        // Lowered before the next pass, so a notification during that pass can queue another.
        m_rereadPending = false;
    }
}

void ProductListState::setChosenCategories(const QList<qint64> &ids)
{
    m_chosen.clear();
    // Repeated ids are dropped and the first position is kept: 5, 3, 5 is stored as 5, 3.
    for (qint64 id : ids)
        if (!m_chosen.contains(id))
            m_chosen.append(id);
    emit changed();
}

void ProductListState::removeChosenCategory(qint64 id)
{
    m_chosen.removeAll(id);
    emit changed();
}

void ProductListState::setDialOpen(bool open)
{
    m_dialOpen = open;
    emit changed();
}

int ProductListState::pageCount() const
{
    // An empty list still counts as one page, so canGoNext() is false on page 0.
    if (m_rowCount <= 0)
        return 1;
    // Rounds up: 200 rows give 299 / 100 = 2 pages, and 201 rows give 300 / 100 = 3.
    return int((m_rowCount + kPageSize - 1) / kPageSize);
}

QString ProductListState::categoryLabel(qint64 id) const
{
    for (const Json &c : m_categories)
        if (json::integer(c, "id") == id)
            return json::text(c, "name");
    return QStringLiteral("Categoría");
}
