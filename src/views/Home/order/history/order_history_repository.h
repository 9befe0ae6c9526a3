#pragma once
// The local history store: pages of the history screen and the order and
// receipt records they list, per client, in the box "order_history_cache_v1".
// Its operations run one after another, so an upsert never interleaves with
// a page write of the same first page.
#include "platform/json.h"
#include "record_store/box/box.h"
#include "views/Home/order/history/history_search_criteria.h"
#include "views/Home/order/tickets/invoice_payment_receipt.h"
#include "record_store/util/shared_result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class OrderHistoryRepository
{
public:
    using BoxOpener = std::function<QCoro::Task<std::shared_ptr<record_store::Box>>()>;
    using Listener = std::function<void()>;
    static constexpr const char *kBoxName = "order_history_cache_v1";

    // The process-wide store, opened through LocalCacheStorage at first use.
    static OrderHistoryRepository &instance();
    // Tests hand in their own opener (a private record store).
    explicit OrderHistoryRepository(BoxOpener opener = {});

    // The one opening, bounded by LocalCacheStorage::openLimit(); its failure
    // stays for the run.
    QCoro::Task<> initialize();

    // The stored page, or null when there is none or it does not decode.
    // A failed opening raises.
    QCoro::Task<std::optional<CachedOrderHistoryPage>> readPage(HistorySearchCriteria criteria, qint64 pageIndex);
    // Stores the page's records, then the page listing their ids with the
    // total and the server's two row counts behind it (kept when they add up
    // to the total); writes only what changed and notifies once when anything did.
    QCoro::Task<> writePage(HistorySearchCriteria criteria, QList<OrderRecord> orders, qint64 pageIndex,
                            QList<InvoicePaymentReceipt> receipts, qint64 totalCount,
                            std::optional<HistoryRowCounts> rowCounts = std::nullopt);
    // Puts the order's record in the store and the order at the top of the
    // stored first pages whose criteria it matches. Store failures raise.
    QCoro::Task<> upsertOrder(const Json &order);

    // A sale of this terminal between its order request and the store write
    // of its read-back. While one is out, page reads wait for it (at most
    // kSaleWaitLimit), so a history opened meanwhile lists the sale instead
    // of a first page from before it. The sale ends with this object.
    class SaleInFlight
    {
    public:
        SaleInFlight() = default;
        SaleInFlight(SaleInFlight &&other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr))
        {}
        SaleInFlight &operator=(SaleInFlight &&other) noexcept;
        SaleInFlight(const SaleInFlight &) = delete;
        SaleInFlight &operator=(const SaleInFlight &) = delete;
        ~SaleInFlight() { end(); }
        void end();

    private:
        friend class OrderHistoryRepository;
        explicit SaleInFlight(OrderHistoryRepository *owner)
            : m_owner(owner)
        {}
        OrderHistoryRepository *m_owner = nullptr;
    };
    static constexpr std::chrono::seconds kSaleWaitLimit{20};
    SaleInFlight saleInFlight();
    // The same for a receipt made in the organisation; an already listed
    // receipt moves to the top.
    QCoro::Task<> upsertReceipt(InvoicePaymentReceipt receipt, qint64 organizationId);
    // Deletes every record of every client, compacts, flushes, notifies.
    QCoro::Task<> clearCache();
    // The box file's size after a flush; null when the box has no file path.
    QCoro::Task<std::optional<qint64>> cacheSizeBytes();

    // Listeners run synchronously, in order of registration, after a change.
    int addListener(Listener listener);
    void removeListener(int id);

    // "client:" + the current client id (0 when none).
    static QString clientScope();
    static QString orderKey(qint64 orderId);
    static QString receiptKey(qint64 allocationId);
    static QString pageKey(const HistorySearchCriteria &criteria, qint64 pageIndex);
    // The order's "id", else its "C_Order_ID".
    static std::optional<qint64> orderIdOf(const Json &order);

    static bool _matches(const Json &order, const HistorySearchCriteria &criteria);
    static bool _receiptMatches(const InvoicePaymentReceipt &receipt, qint64 organizationId,
                                const HistorySearchCriteria &criteria);
    // The receipt record and back; a record of the wrong shape reads as
    // far as it goes (a missing date is the start of 1970).
    static Json receiptToJson(const InvoicePaymentReceipt &receipt);
    static InvoicePaymentReceipt _receiptFromJson(const Json &record);

    // No operation is running or waiting its turn (a page read waiting for a
    // sale included), and the box is not being opened: a holder that ends
    // the repository before the process does (a test's fixture) waits for
    // this, since a store write resumes into the repository.
    bool isIdle() const;

    // The opened box (null until opened); for tests and benchmarks.
    std::shared_ptr<record_store::Box> box() const { return _box; }

private:
    QCoro::Task<> _initialize();
    QCoro::Task<std::optional<CachedOrderHistoryPage>> _readPage(HistorySearchCriteria criteria, qint64 pageIndex);
    std::optional<CachedOrderHistoryPage> _decodePage(const Json &page);
    QCoro::Task<> _writePage(HistorySearchCriteria criteria, QList<OrderRecord> orders, qint64 pageIndex,
                             QList<InvoicePaymentReceipt> receipts, qint64 totalCount,
                             std::optional<HistoryRowCounts> rowCounts);
    QCoro::Task<> _upsertOrder(Json order);
    QCoro::Task<> _upsertReceipt(InvoicePaymentReceipt receipt, qint64 organizationId);
    // Stored pages of the current client, as the box lists them now.
    QStringList _pageKeys() const;
    // One operation's place in line: it waits for `previous`, and its own
    // end (however it ends) lets the next one go.
    struct QueueSlot
    {
        record_store::SharedResult<> previous;
        record_store::SharedResult<> mine;
        ~QueueSlot() { mine.complete(); }
    };
    QueueSlot _enqueue();
    QCoro::Task<bool> _putIfChanged(QString key, Json value);
    std::optional<Json> _read(const QString &key);
    void _notify();

    // Decoded records and their JSON texts, so that reads and unchanged
    // rewrites need not decode the stored values again. The box is this
    // store's alone (locked by the record store), so the copy stays true.
    struct CachedRecord
    {
        Json value;
        std::string text;
    };
    const CachedRecord *_cached(const QString &key);

    BoxOpener m_opener;
    QHash<QString, CachedRecord> m_cache;
    std::shared_ptr<record_store::Box> _box;
    std::optional<record_store::SharedResult<>> _initFuture;
    record_store::SharedResult<> m_queueTail;
    // Sales in flight, and the result that completes when the last one ends.
    int m_salesInFlight = 0;
    record_store::SharedResult<> m_salesSettled;
    QCoro::Task<> _awaitSalesInFlight();
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListenerId = 1;
};
