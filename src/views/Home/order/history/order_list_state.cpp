/*
 * Holds the order and receipt history behind the list screen: a page is shown from memory or the
 * store, then replaced by the server's answer, which is also written back to the store.
 * loadHistory is the one place that fetches that page, so start-up, search, pull-to-refresh and
 * card actions set the criteria or drop the memory pages and then await it. Overlapping loads
 * share a generation counter, and the newest one alone may change the screen. Criteria exist
 * twice: pending, which the drawer edits, and applied, which the shown page was read with. Credit
 * memos and completions are noted in WaitingOrderActions before they leave, and later reads settle
 * those whose answer was lost.
 */
#include "views/Home/order/history/order_list_state.h"

#include "API/end_points.h"
#include "API/possibly_done_write.h"
#include "API/token.h"
#include "API/user_data.h"
#include "API/write_session.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "shared/cache/caches_in_use_error.h"
#include "shared/current_log_message.h"
#include "shared/format/failure_text.h"
#include "shared/localization/localization.h"
#include "views/Home/order/history/active_return_check.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/history/order_card_logic.h"
#include "views/Home/order/history/order_history_repository.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/history/receipt_history_source.h"

#include <QPointer>
#include <algorithm>

namespace {

// Rounds up, so a partly filled last page counts: 41 rows at size 20 give (41 + 19) / 20 = 3. Zero
// or negative counts give 0, which pagination() raises to one page.
qint64 ceilDiv(qint64 count, qint64 size) { return count <= 0 ? 0 : (count + size - 1) / size; }

// An order without an id is left out, so the result can be shorter than the list and must not be
// matched to it by position.
QList<qint64> orderIdsOf(const QList<OrderRecord> &orders)
{
    QList<qint64> ids;
    for (const OrderRecord &order : orders)
        if (const std::optional<qint64> id = orderFacts(order).id)
            ids.append(*id);
    return ids;
}

const QDateTime &epochStart()
{
    // Stands in for a missing or unreadable date, which puts such an item after those dated later
    // than 1970 in the newest-first order.
    static const QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return start;
}

// What the owner reads after "The history could not be updated.": a few
// words on the cause as a sentence of its own, never the request line.
QString historyFailureSentence(std::exception_ptr error, const QString &detail)
{
    // The type inside an exception_ptr can be told only by throwing it again. A null pointer
    // throws nothing, and it, like the other types, falls through to the sentence made from the
    // detail text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const cache::CachesInUseError &) {
        return tx(QStringLiteral("cachesInUse"));
    } catch (...) {
    }
    QString sentence = shortFailure(detail);
    sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QStringLiteral("…")))
        sentence += QLatin1Char('.');
    return sentence;
}

// A page stored before the server's two row counts were kept with it has
// only its total, and the range and the pager need the counts: they carry
// over from `known`, the pages the server gave for the same query. The same
// page's counts carry, a change of the total going to the kind whose rows on
// this page changed (a sale adds an order, a payment a receipt); another
// page's carry only while the total is the same.
void carryServerRowCounts(UnifiedHistoryPage &shown, const CachedOrderHistoryPage &stored,
                          const QHash<qint64, UnifiedHistoryPage> &known, qint64 page)
{
    const auto samePage = known.constFind(page);
    // Without counts for this very page, those of another page serve if their total equals the
    // stored one. If none matches, rowCounts stays empty and pagination() works from the total
    // alone.
    if (samePage == known.cend() || !samePage->rowCounts) {
        for (const UnifiedHistoryPage &other : known)
            if (other.rowCounts && other.totalCount == shown.totalCount) {
                shown.rowCounts = other.rowCounts;
                return;
            }
        return;
    }
    const UnifiedHistoryPage &before = *samePage;
    // Worked through: the known page had 12 orders and 5 receipts, with a total of 17 and counts
    // 12 + 5. The stored page has 12 orders, 6 receipts and a total of 18. The change is 1, only
    // the number of receipts differs, so the carried counts are 12 + 6, which again add up to 18.
    const qint64 change = stored.totalCount - before.totalCount;
    qint64 ordersBefore = 0;
    for (const HistoryItem &item : before.items)
        ordersBefore += std::holds_alternative<OrderRecord>(item) ? 1 : 0;
    const qint64 receiptsBefore = qint64(before.items.size()) - ordersBefore;
    // The change goes to the receipts only if their number on the page differs while that of the
    // orders does not. When both or neither differ, it goes to the orders.
    const bool receiptsChanged
        = qint64(stored.receipts.size()) != receiptsBefore && qint64(stored.orders.size()) == ordersBefore;
    const HistoryRowCounts carried{before.rowCounts->orders + (receiptsChanged ? 0 : change),
                                   before.rowCounts->receipts + (receiptsChanged ? change : 0)};
    // A drop larger than the count it is taken from would make that count negative. Such counts
    // are not used, and the page stays without any.
    if (carried.orders >= 0 && carried.receipts >= 0)
        shown.rowCounts = carried;
}

// A stored page as the screen holds it: the server's row counts kept with
// it, else those carried from the pages the server gave.
UnifiedHistoryPage unifiedStoredPage(const CachedOrderHistoryPage &stored,
                                     const QHash<qint64, UnifiedHistoryPage> &known, qint64 page)
{
    // Counts stored with the page win over carried ones, since they came from the same answer as
    // its rows.
    UnifiedHistoryPage unified;
    unified.items = mergeHistoryItems(stored.orders, stored.receipts);
    unified.totalCount = stored.totalCount;
    unified.rowCounts = stored.rowCounts;
    if (!unified.rowCounts)
        carryServerRowCounts(unified, stored, known, page);
    return unified;
}

} // namespace

HistorySource HistorySource::standard(ScreenContext context)
{
    // The context is captured by value in both fetch functions, so they can be called long after
    // this function has returned. The repository is the shared instance and is pointed to, not
    // owned.
    HistorySource source;
    source.repository = &OrderHistoryRepository::instance();
    source.fetchOrders = [context](HistorySearchCriteria criteria, qint64 skip) {
        return fetchOrdersPage(context, std::move(criteria), skip);
    };
    source.fetchReceipts = [context](HistorySearchCriteria criteria, qint64 skip) {
        return fetchHistoryReceiptsPage(context, std::move(criteria), skip);
    };
    source.fetchActiveReturns = [](QList<Json> orders) { return fetchActiveReturnOrderIds(std::move(orders)); };
    source.hasActiveReturn = [](qint64 orderId, Json invoices) {
        return hasActiveReturnForOrder(orderId, std::move(invoices));
    };
    // The leading :: is needed: inside HistorySource the bare name would find the member being
    // assigned instead of the free function. The same goes for conversionDocTypes below.
    source.createCreditMemo
        = [](qint64 invoiceId, api::WriteSession write) { return ::createCreditMemo(invoiceId, std::move(write)); };
    source.completeOrder
        = [](qint64 orderId, api::WriteSession write) { return docComplete(orderId, std::move(write)); };
    source.conversionDocTypes = [] { return ::conversionDocTypes(); };
    return source;
}

QDateTime historyDate(const HistoryItem &item)
{
    // A receipt already holds its date, while an order's has to be parsed from its "Created" text.
    // A record that is no object, a missing or null field and an unreadable text all end at the
    // epoch, so sorting never meets an invalid date.
    if (const auto *receipt = std::get_if<InvoicePaymentReceipt>(&item))
        return receipt->date.isValid() ? receipt->date : epochStart();
    const Json &order = std::get<OrderRecord>(item);
    if (!order.is_object())
        return epochStart();
    const auto it = order.find("Created");
    if (it == order.end() || it->is_null())
        return epochStart();
    const QDateTime parsed = QDateTime::fromString(recordText(*it), Qt::ISODateWithMs);
    return parsed.isValid() ? parsed : epochStart();
}

void sortNewestFirst(QList<HistoryItem> &items)
{
    // Dates are computed once per item: parsing inside the comparison would
    // parse each date about log n times.
    QList<std::pair<qint64, HistoryItem>> keyed;
    keyed.reserve(items.size());
    for (HistoryItem &item : items)
        keyed.append({historyDate(item).toMSecsSinceEpoch(), std::move(item)});
    // The sort is stable, so items of the same millisecond keep the order they came in. After
    // mergeHistoryItems that means orders before receipts, and rows with equal dates do not jump
    // about between two calls.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // The items were moved from above, so what is left in the list are empty shells that have to
    // go before the sorted ones are put back.
    items.clear();
    for (auto &entry : keyed)
        items.append(std::move(entry.second));
}

QList<HistoryItem> mergeHistoryItems(const QList<OrderRecord> &orders, const QList<InvoicePaymentReceipt> &receipts)
{
    // Orders go in first and receipts second, which settles their order where the dates are equal.
    QList<HistoryItem> items;
    items.reserve(orders.size() + receipts.size());
    for (const OrderRecord &order : orders)
        items.append(order);
    for (const InvoicePaymentReceipt &receipt : receipts)
        items.append(receipt);
    sortNewestFirst(items);
    return items;
}

OrderListState::OrderListState(HistorySource source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{}

OrderListState::~OrderListState()
{
    // The listener registered in listen() captures a bare this, so it must be gone from the
    // repository before the object is.
    if (m_listenerId && m_source.repository)
        m_source.repository->removeListener(m_listenerId);
}

void OrderListState::listen()
{
    // A second call does nothing, so one state never holds two listeners, of which the destructor
    // could remove just the last.
    if (m_listenerId || !m_source.repository)
        return;
    m_listenerId = m_source.repository->addListener([this] { onHistoryCacheChanged(); });
}

const UnifiedHistoryPage *OrderListState::cachedPage(qint64 page) const
{
    // The pointer leads into m_pageCache and lasts only until that hash next changes. Use it at
    // once and do not keep it across a co_await, where another load may insert or clear pages.
    const auto it = m_pageCache.constFind(page);
    return it == m_pageCache.cend() ? nullptr : &*it;
}

void OrderListState::assignHistoryItems(const QList<HistoryItem> &items)
{
    // The version tells the page that the rows were replaced and its cards need building again; a
    // change of the busy or syncing flags leaves it alone.
    ++m_itemsVersion;
    m_orders.clear();
    m_receipts.clear();
    // Splits the merged list by kind. The order within each kind is kept, so both lists stay
    // newest first.
    for (const HistoryItem &item : items) {
        if (const auto *receipt = std::get_if<InvoicePaymentReceipt>(&item))
            m_receipts.append(*receipt);
        else
            m_orders.append(std::get<OrderRecord>(item));
    }
}

void OrderListState::showPage(qint64 page, const UnifiedHistoryPage &shown)
{
    // Emits nothing: loadHistory sets its flags after this call and then emits changed(), so that
    // listeners see the rows and the flags together. From here on a failed load no longer fills
    // m_loadFailure, because there is a page to keep on show.
    m_anyPageShown = true;
    m_loadFailure.clear();
    m_currentPage = page;
    m_totalCount = shown.totalCount;
    assignHistoryItems(shown.items);
}

QCoro::Task<> OrderListState::initializeHistory()
{
    QPointer<OrderListState> self(this);
    // Must come before the load, because loadHistory takes its criteria from m_pendingCriteria,
    // which this fills from the stored filters.
    readPinnedFilters();
    co_await loadHistory(true, 0, false);
    Q_UNUSED(self);
}

// Shows what memory or the store has for the page, then asks the server. With resetCache the pages
// in memory are dropped, but the store is still read. A failure of the server part is not thrown
// to the caller: it is logged and told by loadFailed.
QCoro::Task<> OrderListState::loadHistory(bool initialLoad, qint64 page, bool resetCache)
{
    QPointer<OrderListState> self(this);
    // A later load supersedes this one: it must never take the screen back
    // to its page, so after every wait it checks that it is still the newest.
    const quint64 generation = ++m_generation;
    // The pointer is tested first, as m_generation is a member and must not be read once the state
    // is gone.
    auto current = [&] { return self && m_generation == generation; };
    // Copied before the first wait: the user may go on editing the drawer while this load runs,
    // and its fetches, its store entry and the applied criteria must all belong to one query.
    const HistorySearchCriteria criteria = m_pendingCriteria;
    bool shown = false;

    // The shown query's pages, kept past a reset for their server row counts.
    QHash<qint64, UnifiedHistoryPage> known;
    // Counts from another query would be wrong here, so the known pages are taken only if the
    // criteria are unchanged. The copy is made before the reset below empties the cache.
    if (criteria == m_appliedCriteria)
        known = m_pageCache;
    if (resetCache)
        m_pageCache.clear();
    // Pages in memory are filed by number alone, without their criteria, so a load for a different
    // query has to be called with resetCache.
    if (!resetCache && m_pageCache.contains(page)) {
        showPage(page, m_pageCache.value(page));
        m_isLoading = false;
        shown = true;
    } else if (m_source.repository) {
        std::optional<CachedOrderHistoryPage> stored;
        try {
            stored = co_await m_source.repository->readPage(criteria, page);
        } catch (...) {
            // A store that failed to open counts as nothing stored.
            stored.reset();
        }
        if (!current())
            co_return;
        // The stored page becomes the applied query at once, before the server answers. If the
        // server then fails, the criteria still match the rows on show.
        if (stored) {
            const UnifiedHistoryPage unified = unifiedStoredPage(*stored, known, page);
            m_pageCache.insert(page, unified);
            showPage(page, unified);
            m_appliedCriteria = criteria;
            m_isLoading = false;
            shown = true;
        }
    }
    // With a page on show the load runs on as syncing; without one it is loading, and also busy
    // unless it is the first load. Example: a search with nothing stored gives loading and busy,
    // while one with a stored page gives syncing alone, which leaves the pager usable.
    m_isLoading = !shown;
    m_isBusy = initialLoad ? false : !shown;
    m_isSyncing = shown;
    emit changed();

    QString failure;
    std::exception_ptr failureError;
    try {
        // Orders and receipts skip the same number of rows, each in its own list. The start and
        // page count in pagination() are worked out on that basis, so the two must change
        // together.
        const qint64 skip = page * kPageSize;
        // A read of these orders shows what a write on them whose answer was
        // lost came to, once it began after the server's working time.
        api::ReadTime read = api::ReadTime::startingNow();
        // The list of the session that reads: its answer settles nothing of another's.
        const WaitingOrderActions waiting;
        auto ordersTask = m_source.fetchOrders(criteria, skip);
        auto receiptsTask = m_source.fetchReceipts(criteria, skip);
        // Both started; wait for both, so that neither failure goes unheard.
        std::exception_ptr ordersError, receiptsError;
        PagedResult<OrderRecord> orders;
        PagedResult<InvoicePaymentReceipt> receipts;
        try {
            orders = co_await std::move(ordersTask);
            // Marked as soon as the orders are in, so that the wait for the receipts does not
            // count towards the time of their read.
            read.answeredNow();
        } catch (...) {
            ordersError = std::current_exception();
        }
        try {
            receipts = co_await std::move(receiptsTask);
        } catch (...) {
            receiptsError = std::current_exception();
        }
        // Comes before the errors are thrown again, so that a superseded load ends silently and
        // raises no message over the newer one.
        if (!current())
            co_return;
        // If both reads failed, the orders' error is the one reported.
        if (ordersError)
            std::rethrow_exception(ordersError);
        if (receiptsError)
            std::rethrow_exception(receiptsError);

        // Taken from the answer before anything is shown, as the settling below goes by what the
        // server listed. Orders that are not on this page remain as they were.
        const QList<qint64> readIds = orderIdsOf(orders.records);
        // Each order's status shows whether a completion went through.
        for (const qint64 id : readIds)
            waiting.settle(id, OrderActionKind::complete, read);
        QSet<qint64> withReturn;
        try {
            // A copy is handed over, because orders.records is still needed below to be marked,
            // merged and stored.
            QList<Json> records(orders.records.begin(), orders.records.end());
            withReturn = co_await m_source.fetchActiveReturns(std::move(records));
            // Their returns show whether a credit note was made.
            for (const qint64 id : readIds)
                waiting.settle(id, OrderActionKind::creditMemo, read);
        } catch (...) {
            // Knowing the returns is an extra: if that read fails, the history is still shown,
            // with a warning in the log. Credit memos then stay unsettled, since the settling
            // comes after the wait that threw.
            const QString text = orderhttp::errorText(std::current_exception());
            CurrentLogMessage::add(QStringLiteral("No se pudo enriquecer el historial con devoluciones: ") + text,
                                   QStringLiteral("fetchActiveReturnOrderIds"), QStringLiteral("WARNING"));
            // Nothing half gathered is used: all orders of this page are then marked as having no
            // known return.
            withReturn.clear();
        }
        if (!current())
            co_return;
        for (OrderRecord &order : orders.records) {
            if (!order.is_object())
                continue;
            const std::optional<qint64> id = json::referenceId(order.value("id", Json()));
            // Written on each order object, also when false, so the flag is stored with the page
            // and is there when it is read back from the store. An order without an id gets false.
            order["hasActiveReturn"] = id && withReturn.contains(*id);
        }

        UnifiedHistoryPage unified;
        unified.items = mergeHistoryItems(orders.records, receipts.records);
        // Kept with the page in memory and in the store, so that a later read of it needs no
        // counts carried over from other pages.
        unified.rowCounts = HistoryRowCounts{orders.rowCount, receipts.rowCount};
        unified.totalCount = unified.rowCounts->total();
        // The store is written before the page is shown. An exception from the write goes to the
        // catch below and is reported like a failed read. The wait also gives a newer load time to
        // start, hence the check that follows.
        if (m_source.repository)
            co_await m_source.repository->writePage(criteria, orders.records, page, receipts.records,
                                                    unified.totalCount, unified.rowCounts);
        if (!current())
            co_return;
        m_pageCache.insert(page, unified);
        showPage(page, unified);
        m_appliedCriteria = criteria;
        m_isLoading = m_isBusy = m_isSyncing = false;
        // The server's page is on show: a write it may hold shows as it is.
        m_unsureWriteCheck = UnsureWriteCheck::none;
        emit changed();
        co_return;
    } catch (...) {
        // Kept and handled after the block, because co_await and further work are better not tied
        // to the handler; the error object is still needed to pick the sentence for the owner.
        failureError = std::current_exception();
        failure = orderhttp::errorText(failureError);
    }
    if (!current())
        co_return;
    // Rows and applied criteria are left as they are, so a failure never empties a page on show.
    m_isLoading = m_isBusy = m_isSyncing = false;
    // Only a check that is under way turns to failed. An ordinary load that fails leaves the state
    // at none, and a superseded load never gets here, so the newest load decides how the check
    // ends.
    if (m_unsureWriteCheck == UnsureWriteCheck::reading)
        m_unsureWriteCheck = UnsureWriteCheck::failed;
    // The whole text (request line, address, Qt's words) is for the log.
    CurrentLogMessage::add(QStringLiteral("No se pudo actualizar el historial: ") + failure,
                           QStringLiteral("OrderListPage"), QStringLiteral("ERROR"));
    const QString cause = historyFailureSentence(failureError, failure);
    const QString message = tx(QStringLiteral("historyUpdateError"), {{QStringLiteral("error"), cause}});
    // Nothing read yet: the list says it instead of "0 activities". A page
    // on show stays, and the toast tells that it could not be updated.
    if (!m_anyPageShown)
        m_loadFailure = message;
    // Emitted before loadFailed, so that whoever handles the failure finds the flags already
    // lowered and the failure text set.
    emit changed();
    emit loadFailed(message);
}

QCoro::Task<> OrderListState::refreshHistory()
{
    // A refresh during another load would supersede it and start the same reads again, so it is
    // dropped.
    if (m_isLoading || m_isBusy || m_isSyncing)
        co_return;
    QPointer<OrderListState> self(this);
    m_isRefreshing = true;
    emit changed();
    std::exception_ptr error;
    try {
        // Goes to the first page whatever page is shown. The cache is not reset, so a page in
        // memory stays visible while the server is asked.
        co_await loadHistory(false, 0, false);
    } catch (...) {
        // Held back so that m_isRefreshing is lowered on failure too; the caller gets the error
        // after that.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_isRefreshing = false;
    emit changed();
    if (error)
        std::rethrow_exception(error);
}

void OrderListState::onHistoryCacheChanged()
{
    // The criteria and page of this moment go along by value. When the read ends they are compared
    // with those then on show, so a late result cannot replace another page.
    async::spawn(readStoredPageForListener(m_appliedCriteria, m_currentPage), QStringLiteral("OrderListState"));
}

QCoro::Task<> OrderListState::readStoredPageForListener(HistorySearchCriteria criteria, qint64 page)
{
    if (!m_source.repository)
        co_return;
    QPointer<OrderListState> self(this);
    std::optional<CachedOrderHistoryPage> stored;
    try {
        stored = co_await m_source.repository->readPage(criteria, page);
    } catch (...) {
        // Nothing is told here: the page on show stays, and this was no action of the user.
        co_return;
    }
    // Applies only to the page it was read for, while that page is shown.
    if (!self || !stored || m_isBusy || m_appliedCriteria != criteria || m_currentPage != page)
        co_return;
    // The pages in memory can serve as the known ones, since the criteria were just found equal to
    // the applied ones.
    const UnifiedHistoryPage unified = unifiedStoredPage(*stored, m_pageCache, page);
    m_pageCache.insert(page, unified);
    // Replaces the rows without showPage: the page number is the same, and the failure text is
    // left to the loads.
    assignHistoryItems(unified.items);
    m_totalCount = unified.totalCount;
    emit changed();
}

// ---- Pager --------------------------------------------------------------------

HistoryPagerView OrderListState::pagination() const
{
    // Visible counts the rows left by the local filter, loaded those of the whole page. The range
    // is built from loaded, so typing in the filter does not move start and end.
    HistoryPagerView view;
    view.visible = unifiedHistory().size();
    view.loaded = m_orders.size() + m_receipts.size();
    view.total = m_totalCount;
    view.filtered = !m_localFilterText.isEmpty() || m_docTypeFilter.has_value();

    const UnifiedHistoryPage *page = cachedPage(m_currentPage);
    // The counts are used only if they add up to the total on show. Otherwise the two could
    // contradict each other in the range and the pager.
    const bool counted = page && page->rowCounts && page->rowCounts->total() == m_totalCount;
    const qint64 p = m_currentPage;
    if (counted) {
        const qint64 orders = page->rowCounts->orders, receipts = page->rowCounts->receipts;
        // Both lists advance together, so the longer one sets the number of pages. With a page
        // size of 20, 45 orders and 8 receipts give max(3, 1) = 3 pages, not the 3 that 53 rows
        // give by chance; 40 and 40 give 2, where the total alone would say 4.
        view.pageCount = int(std::max<qint64>(1, std::max(ceilDiv(orders, kPageSize), ceilDiv(receipts, kPageSize))));
        // Counts the rows on the pages before this one. With size 20, 45 orders and 8 receipts,
        // the second page (p = 1) starts at 20 + 8 + 1 = 29, as the receipts ran out on the first.
        view.start = view.total == 0 ? 0 : std::min(orders, p * kPageSize) + std::min(receipts, p * kPageSize) + 1;
    } else {
        // Without usable counts the rows are treated as one list, which is an estimate once a page
        // holds both kinds.
        view.pageCount = int(std::max<qint64>(1, ceilDiv(view.total, kPageSize)));
        view.start = view.total == 0 ? 0 : p * kPageSize + 1;
    }
    // In the example above, 20 loaded rows from 29 on end at 48. An empty history gives 0 + 0 - 1
    // = -1, which the clamp lifts to 0.
    view.end = std::clamp<qint64>(view.start + view.loaded - 1, 0, std::max<qint64>(0, view.total));
    view.canGoPrevious = m_currentPage >= 1 && !m_isBusy;
    // m_currentPage starts at 0, so with 3 pages index 2 is the last: 2 + 1 < 3 is false. Syncing
    // does not block the pager, only m_isBusy does.
    view.canGoNext = m_currentPage + 1 < view.pageCount && !m_isBusy;
    return view;
}

QString OrderListState::rangeText() const
{
    const HistoryPagerView v = pagination();
    if (v.filtered)
        return tx(QStringLiteral("showingFilteredHistory"),
                  {{QStringLiteral("visible"), QString::number(v.visible)},
                   {QStringLiteral("loaded"), QString::number(v.loaded)},
                   {QStringLiteral("total"), QString::number(v.total)}});
    return tx(QStringLiteral("showingHistory"),
              {{QStringLiteral("start"), QString::number(v.start)},
               {QStringLiteral("end"), QString::number(v.end)},
               {QStringLiteral("total"), QString::number(v.total)}});
}

// ---- Local filter -------------------------------------------------------------

void OrderListState::setLocalFilterText(const QString &text)
{
    // Lowered here because the filters compare it with lowered text. It narrows the rows already
    // loaded and asks neither the store nor the server.
    m_localFilterText = text.trimmed().toLower();
    emit changed();
}

void OrderListState::setDocTypeFilter(std::optional<QString> filter)
{
    m_docTypeFilter = std::move(filter);
    emit changed();
}

QList<OrderRecord> OrderListState::filteredOrders() const
{
    const QString t = m_localFilterText.trimmed().toLower();
    QList<OrderRecord> out;
    for (const OrderRecord &order : m_orders) {
        // A row matches by document number or by partner name, and an empty text matches all. A
        // record that is no object is read as null rather than looked into.
        const bool textMatches = t.isEmpty()
            || recordText(order.is_object() ? order.value("DocumentNo", Json()) : Json()).toLower().contains(t)
            || referenceText(order, "bpartner", "name").toLower().contains(t);
        // Compared exactly, case included: the chips take their values from this same field, so a
        // chosen chip always finds its own orders.
        const bool typeMatches = !m_docTypeFilter || referenceText(order, "doctypetarget", "name") == *m_docTypeFilter;
        if (textMatches && typeMatches)
            out.append(order);
    }
    return out;
}

QList<InvoicePaymentReceipt> OrderListState::filteredReceipts() const
{
    // Receipts have no document type of their own, so a chip for an order type hides them all.
    if (m_docTypeFilter && *m_docTypeFilter != kInvoicePaymentsFilter)
        return {};
    const QString t = m_localFilterText.trimmed().toLower();
    QList<InvoicePaymentReceipt> out;
    for (const InvoicePaymentReceipt &receipt : m_receipts)
        if (t.isEmpty() || receipt.customerName.toLower().contains(t)
            || receipt.displayDocumentNo().toLower().contains(t))
            out.append(receipt);
    return out;
}

QList<HistoryItem> OrderListState::unifiedHistory() const
{
    // Built anew on each call, dates and sorting included, and pagination() calls it just for its
    // size. Keep the result if it is needed more than once.
    return mergeHistoryItems(filteredOrders(), filteredReceipts());
}

QList<LocalFilterChip> OrderListState::localFilterChips() const
{
    QList<LocalFilterChip> chips;
    if (m_orders.isEmpty() && m_receipts.isEmpty())
        return chips;
    // The chip without a value stands for no type filter, and is the selected one while none is
    // set.
    chips.append({std::nullopt, tx(QStringLiteral("all")), false, !m_docTypeFilter});
    if (!m_receipts.isEmpty())
        chips.append({kInvoicePaymentsFilter, tx(QStringLiteral("invoicePayments")), true,
                      m_docTypeFilter == kInvoicePaymentsFilter});
    QSet<QString> seen;
    // Goes through the unfiltered orders, so choosing one type does not make the chips of the
    // others vanish. Names appear once, in the order of their first row.
    for (const OrderRecord &order : m_orders) {
        const QString name = referenceText(order, "doctypetarget", "name");
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        chips.append({name, name, false, m_docTypeFilter == name});
    }
    return chips;
}

// ---- Criteria, drawer and pinned filters --------------------------------------

void OrderListState::stageCriteria(const HistorySearchCriteria &criteria)
{
    // Changes the draft only; the list keeps its rows until a load takes the criteria up.
    m_pendingCriteria = criteria;
    emit changed();
    emit drawerTextsChanged(criteria.customerText(), criteria.documentText());
}

void OrderListState::updatePendingTextCriteria(const QString &customerText, const QString &documentText)
{
    HistorySearchCriteria::Changes changes;
    changes.customerText = customerText.trimmed();
    changes.documentText = documentText.trimmed();
    // copyWith keeps the other criteria of the draft, such as the organization. The texts came
    // from the caller, so drawerTextsChanged is not sent back.
    m_pendingCriteria = m_pendingCriteria.copyWith(changes);
    emit changed();
}

void OrderListState::clearPendingCriteria()
{
    emit drawerTextsChanged(QString(), QString());
    stageCriteria(HistorySearchCriteria());
}

void OrderListState::resetSearchDraft()
{
    emit drawerTextsChanged(m_appliedCriteria.customerText(), m_appliedCriteria.documentText());
    // Drops edits that were never searched for, so the drawer opens with the filter the list
    // really shows.
    m_pendingCriteria = m_appliedCriteria;
    emit changed();
}

QCoro::Task<> OrderListState::applyDrawerSearch()
{
    emit drawerCloseRequested();
    // The reset is needed because the pages in memory belong to the previous query and carry no
    // mark of it.
    co_await loadHistory(false, 0, true);
}

QString OrderListState::pinnedFiltersKey()
{
    // A value that is not set becomes the word null, so the key always has its five parts. With
    // client 11, role 102, user 100 and no base URL it is
    // order_history_filters_v1|null|11|102|100. Another server, client, role or user thus has its
    // own pinned filters.
    auto part = [](const auto &value) -> QString {
        if (!value)
            return QStringLiteral("null");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
            return *value;
        else
            return QString::number(*value);
    };
    return QStringLiteral("order_history_filters_v1|") + part(EndPoints::baseURL) + QLatin1Char('|')
        + part(Token::clientId) + QLatin1Char('|') + part(Token::roleId) + QLatin1Char('|') + part(UserData::id);
}

void OrderListState::readPinnedFilters()
{
    QList<Json> organizations = UserData::organizations;
    Preferences &prefs = Preferences::instance();
    const QString key = pinnedFiltersKey();
    HistorySearchCriteria criteria;
    bool pinned = false;
    if (const std::optional<QString> stored = prefs.getString(key)) {
        const std::optional<Json> decoded = json::tryParse(stored->toUtf8());
        // Text that is no JSON would fail again at each start, so the entry is removed.
        if (!decoded) {
            prefs.remove(key);
        } else if (decoded->is_object()) {
            try {
                criteria = HistorySearchCriteria::fromJson(*decoded);
                pinned = true;
            } catch (...) {
                // An object that cannot be read as criteria is removed as well, and the criteria
                // go back to empty so that no half-read filter is applied.
                prefs.remove(key);
                criteria = HistorySearchCriteria();
            }
        }
        // Any other JSON value is left alone and ignored.
    }
    if (const std::optional<qint64> org = criteria.organizationId()) {
        // A pinned organization may no longer be among those the user has. Searching by it would
        // filter on something the drawer cannot offer, so it is dropped and the other criteria are
        // kept.
        const bool offered = std::any_of(organizations.cbegin(), organizations.cend(), [&](const Json &o) {
            return o.is_object() && json::referenceId(o.value("id", Json())) == *org;
        });
        if (!offered) {
            HistorySearchCriteria::Changes drop;
            drop.clearOrganization = true;
            criteria = criteria.copyWith(drop);
            if (pinned)
                prefs.setString(key, criteria.jsonText());
        }
    }
    emit drawerTextsChanged(criteria.customerText(), criteria.documentText());
    // Moved last, as the check above still reads the local list.
    m_organizations = std::move(organizations);
    m_pendingCriteria = criteria;
    m_hasPinnedFilters = pinned;
    emit changed();
}

QCoro::Task<bool> OrderListState::pinAndApplyFilters(QString customerText, QString documentText)
{
    updatePendingTextCriteria(customerText, documentText);
    // If the filters cannot be saved, the drawer stays open and nothing is loaded, but the typed
    // texts remain in the draft.
    if (!Preferences::instance().setString(pinnedFiltersKey(), m_pendingCriteria.jsonText()))
        co_return false;
    m_hasPinnedFilters = true;
    emit drawerCloseRequested();
    co_await loadHistory(false, 0, true);
    // True means that the filters were saved. A load that failed has told so itself through
    // loadFailed.
    co_return true;
}

QCoro::Task<bool> OrderListState::resetPinnedFilters()
{
    // Removed first: if that fails, the draft, the flag and the list all stay as they were.
    if (!Preferences::instance().remove(pinnedFiltersKey()))
        co_return false;
    // Has to precede the load, which reads the now empty pending criteria.
    clearPendingCriteria();
    m_hasPinnedFilters = false;
    emit drawerCloseRequested();
    co_await loadHistory(false, 0, true);
    co_return true;
}

// ---- Card actions -----------------------------------------------------------------

QCoro::Task<> OrderListState::reloadShownPage()
{
    const qint64 page = m_currentPage;
    // All pages in memory are dropped, not just this one, since a new or changed row can shift
    // those on the others.
    co_await loadHistory(false, page, true);
}

QCoro::Task<> OrderListState::recheckAfterUnsureWrite()
{
    // Set before the load, which ends it: none once the server's page is shown, failed if the read
    // fails.
    m_unsureWriteCheck = UnsureWriteCheck::reading;
    emit changed();
    const qint64 page = m_currentPage;
    co_await loadHistory(false, page, true);
}

OrderActionHold OrderListState::actionHold(qint64 orderId, OrderActionKind kind) const
{
    return WaitingOrderActions().holdOn(orderId, kind);
}

WaitingRefund OrderListState::refundThatMayLand(qint64 orderId) const { return WaitingRefunds::of(orderId); }

QCoro::Task<ReturnCheck> OrderListState::checkReturnAllowed(qint64 orderId, Json invoices)
{
    QPointer<OrderListState> self(this);
    // What the server cannot show yet: a refund of the order sent from here.
    if (refundThatMayLand(orderId).waits())
        co_return ReturnCheck::refundWaits;
    bool exists = false;
    const WaitingOrderActions waiting;
    // Started before the request, since settling depends on when the read began and not only on
    // when its answer came.
    api::ReadTime read = api::ReadTime::startingNow();
    try {
        exists = co_await m_source.hasActiveReturn(orderId, std::move(invoices));
    } catch (...) {
        // A check that could not be made is not taken as permission, and nothing is settled by it.
        co_return ReturnCheck::failed;
    }
    // The order's returns as the server holds them: a credit note whose
    // answer was lost shows here once its working time has passed.
    read.answeredNow();
    // Done before looking whether the state still exists: it needs only locals, and what the
    // server showed counts even if the screen was left.
    waiting.settle(orderId, OrderActionKind::creditMemo, read);
    if (!self)
        co_return ReturnCheck::failed;
    if (!exists)
        co_return ReturnCheck::allowed;
    // Not awaited, so the caller can tell the user at once while the page is read again to show
    // the return.
    async::spawn(reloadShownPage(), QStringLiteral("OrderListState"));
    co_return ReturnCheck::alreadyExists;
}

// The text returned is for the user and is filled only when the action could not be noted on disk.
// In the other cases it is empty, so an empty text does not prove that a credit memo was made.
QCoro::Task<QString> OrderListState::createCreditMemo(OrderRecord order)
{
    QPointer<OrderListState> self(this);
    const OrderFacts facts = orderFacts(order);
    Json first;
    // The credit memo is made for the first invoice of the order. With no invoices, first stays
    // null, no id is found and nothing is sent.
    if (facts.invoices.is_array() && !facts.invoices.empty())
        first = facts.invoices.front();
    const std::optional<qint64> invoiceId = json::integer(first, "id");
    const QString nothing;
    if (!invoiceId || !facts.id)
        co_return nothing;
    const WaitingOrderActions waiting;
    // One that may still land is not sent again, nor while another refund of
    // the order may (the page asks before it gets here; a second press while
    // one is out stops here).
    if (waiting.holdOn(*facts.id, OrderActionKind::creditMemo).state != OrderActionHold::State::free
        || refundThatMayLand(*facts.id).waits())
        co_return nothing;
    // The write begins here: all of it goes out under this sign-in.
    const api::WriteSession write = api::WriteSession::signedIn();
    // On disk before it leaves: a crash from here on keeps the order held.
    const std::optional<WaitingOrderAction> out = waiting.sending(*facts.id, OrderActionKind::creditMemo, write.list());
    // Without the note on disk a crash could lose track of the write and let it be sent twice, so
    // it is not sent at all.
    if (!out) {
        const QString notStored = tx(QStringLiteral("orderActionNotStored"));
        co_return notStored;
    }
    QCoro::Task<CreditMemoOutcome> crediting = m_source.createCreditMemo(*invoiceId, write);
    const CreditMemoOutcome outcome = co_await std::move(crediting);
    // Recorded before the check of self, so that leaving the screen does not lose the answer.
    // Passing false keeps the order held, as the credit memo may still have been made.
    waiting.answered(*out, !outcome.sentNoAnswer);
    // A screen of a session that has ended reads nothing under the next one.
    if (!self || write.ended())
        co_return nothing;
    // Sent without a readable answer, the credit note may exist: the orders
    // are read again (the action stays held past the working time).
    if (outcome.sentNoAnswer)
        async::spawn(recheckAfterUnsureWrite(), QStringLiteral("OrderListState"));
    else if (outcome.created)
        async::spawn(reloadShownPage(), QStringLiteral("OrderListState"));
    co_return nothing;
}

QCoro::Task<QString> OrderListState::completeOrder(OrderRecord order)
{
    QPointer<OrderListState> self(this);
    const std::optional<qint64> orderId = orderFacts(order).id;
    // Starts as a failure, so an order without an id skips the sending and ends with the
    // noDocComplete text.
    ActionResult result = Json{{"success", false}};
    const WaitingOrderActions waiting;
    if (orderId && waiting.holdOn(*orderId, OrderActionKind::complete).state != OrderActionHold::State::free) {
        const QString held = tx(QStringLiteral("noDocComplete"));
        co_return held;
    }
    // The write begins here: all of it goes out under this sign-in.
    const api::WriteSession write = api::WriteSession::signedIn();
    if (orderId) {
        const std::optional<WaitingOrderAction> out
            = waiting.sending(*orderId, OrderActionKind::complete, write.list());
        if (!out) {
            const QString notStored = tx(QStringLiteral("orderActionNotStored"));
            co_return notStored;
        }
        QCoro::Task<ActionResult> completing = m_source.completeOrder(*orderId, write);
        result = co_await std::move(completing);
        // As with the credit memo, this comes before the check of self, and an action that was
        // possibly sent is noted as not answered.
        waiting.answered(*out, !json::boolean(result, "possiblySent"));
    }
    if (!self)
        co_return QString();
    // Counts only if the field is there and is exactly true. A reply of another shape is treated
    // as a failure.
    const bool success = result.is_object() && result.value("success", Json()) == Json(true);
    const bool isError = result.is_object() && result.value("isError", Json()) == Json(true);
    QString failure;
    // The request went through but the server reports an error for the document, so its own
    // summary is shown instead of the general text.
    if (success && isError)
        failure = recordText(result.value("summary", Json()));
    else if (!success)
        failure = tx(QStringLiteral("noDocComplete"));
    // Sent without a readable answer: the server may have completed it. A
    // screen of a session that has ended reads nothing under the next one.
    if (write.ended())
        co_return failure;
    // An unclear result starts the re-read that the page can show as failed, a clear success a
    // plain reload. A clear refusal and a reported error read nothing. In all cases the text is
    // returned without waiting for the read.
    if (!success && json::boolean(result, "possiblySent"))
        async::spawn(recheckAfterUnsureWrite(), QStringLiteral("OrderListState"));
    else if (success && !isError)
        async::spawn(reloadShownPage(), QStringLiteral("OrderListState"));
    co_return failure;
}

QCoro::Task<QList<Json>> OrderListState::conversionDocTypes()
{
    // Errors are not caught here and reach the caller. No member is used after the wait, so self
    // needs no check.
    QList<Json> types = co_await m_source.conversionDocTypes();
    co_return types;
}
