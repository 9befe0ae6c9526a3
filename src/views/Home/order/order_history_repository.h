#pragma once
// The local history store: pages of the history screen and the order and
// receipt records they list, per client, in the box "order_history_cache_v1".
// Its operations run one after another, so an upsert never interleaves with
// a page write of the same first page.
#include "platform/json.h"
#include "record_store/box/box.h"
#include "record_store/util/shared_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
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

    // The one opening, bounded by 30 s; its failure stays for the run.
    QCoro::Task<> initialize();

    // Puts the order's record in the store and the order at the top of the
    // stored first pages whose criteria it matches. Store failures raise.
    QCoro::Task<> upsertOrder(const Json &order);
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
    // Ids as the store reads them: integers, truncated numbers, references
    // {"id": n} and integer texts.
    static std::optional<qint64> _asInt(const Json &value);
    // The order's "id", else its "C_Order_ID".
    static std::optional<qint64> orderIdOf(const Json &order);

    // The opened box (null until opened); for tests and benchmarks.
    std::shared_ptr<record_store::Box> box() const { return _box; }

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> _upsertOrder(Json order);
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
    std::optional<Json> _read(const QString &key) const;
    void _notify();

    BoxOpener m_opener;
    std::shared_ptr<record_store::Box> _box;
    std::optional<record_store::SharedResult<>> _initFuture;
    record_store::SharedResult<> m_queueTail;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListenerId = 1;
};
