/*
 * Keeps orders as JSON records in one local box, keyed by client and order id. An upsert, a clear
 * or a size query first takes a slot from _enqueue(), waits for the slot before it, then waits for
 * the shared opening, so these operations run in the order they were called. A write that changed
 * something, or a clear, ends by calling the registered listeners.
 */
#include "views/Home/order/order_history_repository.h"

#include "API/token.h"
#include "platform/async.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/product/product_repository.h"

#include <cmath>

using namespace std::chrono_literals;
using record_store::Key;
using record_store::SharedResult;

namespace {

// The record store holds text keys of at most 255 bytes of UTF-8.
bool storableKey(const QString &key)
{
    return key.toUtf8().size() <= 255;
}

} // namespace

OrderHistoryRepository &OrderHistoryRepository::instance()
{
    static OrderHistoryRepository *repository = new OrderHistoryRepository();
    return *repository;
}

OrderHistoryRepository::OrderHistoryRepository(BoxOpener opener) : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [] { return LocalCacheStorage::instance().openBox(QString::fromLatin1(kBoxName)); };
    // The tail starts completed; otherwise the first operation would wait for a predecessor that
    // does not exist.
    m_queueTail.complete();
}

QString OrderHistoryRepository::clientScope()
{
    return QStringLiteral("client:") + QString::number(Token::clientId.value_or(0));
}

// Client 11 and order 1000 give "order:client:11:1000", so two clients can hold the same order
// number.
QString OrderHistoryRepository::orderKey(qint64 orderId)
{
    return QStringLiteral("order:") + clientScope() + QLatin1Char(':') + QString::number(orderId);
}

std::optional<qint64> OrderHistoryRepository::_asInt(const Json &value)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
    if (value.is_number_float()) {
        // Beyond 9.0e18 the cast could leave the qint64 range, which is undefined, as it is for
        // NaN; 12.9 gives 12 and -3.7 gives -3.
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.is_object()) {
        const auto it = value.find("id");
        return it == value.end() ? std::nullopt : _asInt(*it);
    }
    if (value.is_null())
        return std::nullopt;
    // Text must be a whole integer: "42" gives 42, while "12.5" or a dumped true gives no id.
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                           : QString::fromStdString(value.dump());
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> OrderHistoryRepository::orderIdOf(const Json &order)
{
    if (!order.is_object())
        return std::nullopt;
    // A null "id" counts as missing: {"id": null, "C_Order_ID": {"id": 7}} gives 7. An "id" that
    // is present but unreadable gives nothing.
    auto it = order.find("id");
    if (it == order.end() || it->is_null())
        it = order.find("C_Order_ID");
    return it == order.end() ? std::nullopt : _asInt(*it);
}

QCoro::Task<> OrderHistoryRepository::initialize()
{
    if (!_initFuture) {
        SharedResult<> result;
        // Stored before the opening starts, so callers arriving meanwhile wait for the same
        // result.
        _initFuture = result;
        // The object and the result go in as parameters, not captures, because the lambda itself
        // is gone when this statement ends while its coroutine may still be waiting.
        async::spawn([](OrderHistoryRepository *self, SharedResult<> result) -> QCoro::Task<> {
            try {
                const bool done = co_await async::boundedWait(self->_initialize(), 30s);
                if (!done)
                    throw cache::CacheTimeoutError(
                        QStringLiteral("TimeoutException after 0:00:30.000000: Future not completed"));
                result.complete();
            } catch (...) {
                result.fail(std::current_exception());
            }
        }(this, result), QStringLiteral("OrderHistoryRepository.initialize"));
    }
    SharedResult<> result = *_initFuture;
    co_await result;
}

QCoro::Task<> OrderHistoryRepository::_initialize()
{
    _box = co_await m_opener();
}

OrderHistoryRepository::QueueSlot OrderHistoryRepository::_enqueue()
{
    // Copies share one state: the caller waits on the old tail and becomes the new one. It must
    // keep the slot in a local until its work ends; destroying it lets the next operation start.
    const SharedResult<> previous = m_queueTail;
    m_queueTail = SharedResult<>();
    // A prvalue: the slot is never copied, so only the caller's copy ends it.
    return QueueSlot{previous, m_queueTail};
}

std::optional<Json> OrderHistoryRepository::_read(const QString &key) const
{
    if (!_box || !storableKey(key))
        return std::nullopt;
    const auto value = _box->get(Key(key));
    if (!value)
        return std::nullopt;
    return cache::toJson(*value);
}

QCoro::Task<bool> OrderHistoryRepository::_putIfChanged(QString key, Json value)
{
    if (!storableKey(key))
        co_return false;
    const auto old = _read(key);
    // Equal text means no write and a false result, which spares the listeners a call.
    if (old && old->is_object() && old->dump() == value.dump())
        co_return false;
    co_await _box->put(Key(key), cache::toStoredValue(value));
    co_return true;
}

void OrderHistoryRepository::_notify()
{
    // Iterates over a copy, so a listener may add or remove listeners; one removed during the
    // round still runs in it.
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        if (listener)
            listener();
}

int OrderHistoryRepository::addListener(Listener listener)
{
    const int id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void OrderHistoryRepository::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

QCoro::Task<> OrderHistoryRepository::upsertOrder(const Json &order)
{
    // The map is copied into the operation before anything waits.
    return _upsertOrder(order);
}

QCoro::Task<> OrderHistoryRepository::_upsertOrder(Json order)
{
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    const auto id = orderIdOf(order);
    // An order without a readable id is not stored; leaving here still releases the slot.
    if (!id)
        co_return;
    const bool wrote = co_await _putIfChanged(orderKey(*id), Json::parse(order.dump()));
    if (wrote)
        _notify();
}

QCoro::Task<> OrderHistoryRepository::clearCache()
{
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    co_await _box->clear();
    co_await _box->compact();
    co_await _box->flush();
    _notify();
}

QCoro::Task<std::optional<qint64>> OrderHistoryRepository::cacheSizeBytes()
{
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    // Flushed first so that writes not yet on disk count in the file size.
    co_await _box->flush();
    co_return productCacheFileSize(_box->path());
}
