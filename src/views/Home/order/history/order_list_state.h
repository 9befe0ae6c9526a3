#pragma once
// What the history screen holds and decides, apart from its widgets: the
// shown page and its memory, loading from the store and the server, the
// store listener, the pager, the local filter and the search criteria with
// the pinned filters.
#include "API/action_result.h"
#include "shared/session_ui.h"
#include "views/Home/order/history/history_service.h"
#include "views/Home/order/history/history_search_criteria.h"
#include "views/Home/order/history/waiting_order_actions.h"
#include "views/Home/order/history/waiting_refunds.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "views/Home/order/order_record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class OrderHistoryRepository;

// Where the history reads and writes; the server and the process-wide store
// by default, a test's own store or slowed queries otherwise.
struct HistorySource
{
    OrderHistoryRepository *repository = nullptr;
    std::function<QCoro::Task<PagedResult<OrderRecord>>(HistorySearchCriteria, qint64 skip)> fetchOrders;
    std::function<QCoro::Task<PagedResult<InvoicePaymentReceipt>>(HistorySearchCriteria, qint64 skip)> fetchReceipts;
    std::function<QCoro::Task<QSet<qint64>>(QList<Json> orders)> fetchActiveReturns;
    // The card actions' server calls.
    std::function<QCoro::Task<bool>(qint64 orderId, Json invoices)> hasActiveReturn;
    // Each sends under the sign-in the action began with.
    std::function<QCoro::Task<CreditMemoOutcome>(qint64 invoiceId, api::WriteSession write)> createCreditMemo;
    std::function<QCoro::Task<ActionResult>(qint64 orderId, api::WriteSession write)> completeOrder;
    std::function<QCoro::Task<QList<Json>>()> conversionDocTypes;

    static HistorySource standard(ScreenContext context);
};

// The date items are sorted by: a receipt's date; an order's "Created"
// (ISO 8601), the start of 1970 when missing or unreadable.
QDateTime historyDate(const HistoryItem &item);
// Newest first; equal dates in no promised order.
void sortNewestFirst(QList<HistoryItem> &items);
// The orders followed by the receipts, newest first.
QList<HistoryItem> mergeHistoryItems(const QList<OrderRecord> &orders, const QList<InvoicePaymentReceipt> &receipts);

// The range line and the pager of the shown page.
struct HistoryPagerView
{
    qint64 visible = 0;
    qint64 loaded = 0;
    qint64 total = 0;
    qint64 start = 0;
    qint64 end = 0;
    int pageCount = 1;
    bool filtered = false;
    bool canGoPrevious = false;
    bool canGoNext = false;
};

// The check that follows a write whose answer could not be read (lost, cut,
// a gateway's page): the server may have done it, so the shown page is read
// again before a write is offered on it. `reading` until that read ends,
// `failed` when it failed, `none` once a page was read from the server.
enum class UnsureWriteCheck { none, reading, failed };

// What the active-return check before a refund or a credit note came to;
// `refundWaits`: this workstation holds a refund of the order that may still
// be booked (WaitingRefunds), so the server was not asked.
enum class ReturnCheck { allowed, alreadyExists, failed, refundWaits };

// One local-filter chip: all (no value), the receipts or a document type.
struct LocalFilterChip
{
    std::optional<QString> value;
    QString label;
    bool receipts = false;
    bool selected = false;
};

class OrderListState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static inline const QString kInvoicePaymentsFilter = QStringLiteral("__invoice_payments__");

    explicit OrderListState(HistorySource source, QObject *parent = nullptr);
    ~OrderListState() override;

    // Starts listening to the store (the screen does this once it is shown).
    void listen();

    // Pinned filters, then the first load.
    QCoro::Task<> initializeHistory();
    // Shows page `page` of the pending criteria and refreshes it from the
    // server; a later load supersedes an earlier one that has not ended.
    QCoro::Task<> loadHistory(bool initialLoad = false, qint64 page = 0, bool resetCache = false);
    // The pull-to-refresh: back to page 0, unless a load runs.
    QCoro::Task<> refreshHistory();
    // The store changed: re-read the shown page.
    void onHistoryCacheChanged();

    // Card actions. A write whose answer was not the server's own is kept on
    // disk (WaitingOrderActions): the same action on that order is held
    // until a read after the server's working time shows what it did. The
    // check before a return is such a read for a credit note; when the order
    // already has a return, the shown page is read again (behind it) so its
    // card drops the action. Before it, the refunds of the order this
    // workstation sent that may still be booked (refundThatMayLand).
    OrderActionHold actionHold(qint64 orderId, OrderActionKind kind) const;
    WaitingRefund refundThatMayLand(qint64 orderId) const;
    QCoro::Task<ReturnCheck> checkReturnAllowed(qint64 orderId, Json invoices);
    // A credit note for the first of the order's invoices, not while a
    // refund of the order may still land: an empty text when it went out (or there is no invoice),
    // else the failure for a toast. The page is read again (behind it) when
    // it was created, and checked (below) when it may have been (no readable
    // answer).
    // Each write goes out under the sign-in it began with and keeps its
    // record in that session's list; once that session has ended, the page
    // (its screen) is not read again.
    QCoro::Task<QString> createCreditMemo(OrderRecord order);
    // Completes a draft order: an empty text when it was completed, else the
    // failure for a toast. The page is read again behind it when it was
    // completed, and checked (below) when it may have been.
    QCoro::Task<QString> completeOrder(OrderRecord order);
    // After a write that may have been done: reads the shown page again from
    // the server, as the unsure-write check (also its retry).
    QCoro::Task<> recheckAfterUnsureWrite();
    UnsureWriteCheck unsureWriteCheck() const { return m_unsureWriteCheck; }
    // The document types an order may be converted to.
    QCoro::Task<QList<Json>> conversionDocTypes();
    // Reads the shown page again, past the memory (after an action changed it).
    QCoro::Task<> reloadShownPage();

    // Pager.
    HistoryPagerView pagination() const;
    QString rangeText() const;

    // Local filter.
    void setLocalFilterText(const QString &text);
    void setDocTypeFilter(std::optional<QString> filter);
    const QString &localFilterText() const { return m_localFilterText; }
    const std::optional<QString> &docTypeFilter() const { return m_docTypeFilter; }
    QList<OrderRecord> filteredOrders() const;
    QList<InvoicePaymentReceipt> filteredReceipts() const;
    QList<HistoryItem> unifiedHistory() const;
    QList<LocalFilterChip> localFilterChips() const;

    // Search criteria and the drawer.
    const HistorySearchCriteria &pendingCriteria() const { return m_pendingCriteria; }
    const HistorySearchCriteria &appliedCriteria() const { return m_appliedCriteria; }
    void stageCriteria(const HistorySearchCriteria &criteria);
    // The drawer's two texts, trimmed into the pending criteria.
    void updatePendingTextCriteria(const QString &customerText, const QString &documentText);
    void clearPendingCriteria();
    void resetSearchDraft();
    QCoro::Task<> applyDrawerSearch();
    // False (drawer stays open) when the preferences could not be written.
    QCoro::Task<bool> pinAndApplyFilters(QString customerText, QString documentText);
    QCoro::Task<bool> resetPinnedFilters();
    bool hasPinnedFilters() const { return m_hasPinnedFilters; }
    const QList<Json> &organizations() const { return m_organizations; }
    static QString pinnedFiltersKey();
    // Reads the pinned criteria (and mends what is stored); the first step of
    // the start.
    void readPinnedFilters();

    // The shown page.
    const QList<OrderRecord> &orders() const { return m_orders; }
    const QList<InvoicePaymentReceipt> &receipts() const { return m_receipts; }
    qint64 currentPage() const { return m_currentPage; }
    qint64 totalCount() const { return m_totalCount; }
    bool isLoading() const { return m_isLoading; }
    bool isBusy() const { return m_isBusy; }
    bool isSyncing() const { return m_isSyncing; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool hasCachedPage(qint64 page) const { return m_pageCache.contains(page); }
    const UnifiedHistoryPage *cachedPage(qint64 page) const;
    // Grows whenever the shown orders and receipts are replaced.
    quint64 itemsVersion() const { return m_itemsVersion; }
    // The failure of the last load while no page was ever shown: the list
    // says it in place of an empty page of 0 activities. Empty otherwise.
    const QString &loadFailure() const { return m_loadFailure; }

signals:
    void changed();
    // The drawer's texts follow the criteria (stage, clear, reset, pins).
    void drawerTextsChanged(const QString &customerText, const QString &documentText);
    void drawerCloseRequested();
    // A load failed (a shown page stays); the text is for a failure toast.
    void loadFailed(const QString &message);

private:
    QCoro::Task<> readStoredPageForListener(HistorySearchCriteria criteria, qint64 page);
    void assignHistoryItems(const QList<HistoryItem> &items);
    void showPage(qint64 page, const UnifiedHistoryPage &shown);

    HistorySource m_source;
    QString m_loadFailure;
    UnsureWriteCheck m_unsureWriteCheck = UnsureWriteCheck::none;
    bool m_anyPageShown = false;
    int m_listenerId = 0;
    quint64 m_generation = 0;
    quint64 m_itemsVersion = 1;
    QList<OrderRecord> m_orders;
    QList<InvoicePaymentReceipt> m_receipts;
    bool m_isLoading = true;
    bool m_isBusy = false;
    bool m_isSyncing = false;
    bool m_isRefreshing = false;
    QHash<qint64, UnifiedHistoryPage> m_pageCache;
    qint64 m_currentPage = 0;
    qint64 m_totalCount = 0;
    HistorySearchCriteria m_pendingCriteria;
    HistorySearchCriteria m_appliedCriteria;
    QList<Json> m_organizations;
    bool m_hasPinnedFilters = false;
    QString m_localFilterText;
    std::optional<QString> m_docTypeFilter;
};
