/*
 * Keeps history pages, orders and payment receipts in a local box and puts pages together from
 * them again. A page holds lists of ids while the records lie once under their own keys, so a
 * changed order shows on the pages that list it. Operations on the box line up behind m_queueTail,
 * wait for initialize(), and then work through m_cache and _box one at a time. Page reads first
 * wait, up to a limit, for sales under way. Writers tell the listeners once, at the end, when
 * something changed.
 */
#include "views/Home/order/history/order_history_repository.h"

#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/json_read.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/catalog_keys.h"
#include "shared/cache/initialize_once.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/cache/stored_value_json.h"
#include "views/Home/product/product_repository.h"

#include <QRegularExpression>
#include <algorithm>
#include <QTimeZone>
#include <cmath>

using namespace std::chrono_literals;
using record_store::Key;
using record_store::SharedResult;

namespace {

// The record store holds text keys of at most 255 bytes of UTF-8.
bool storableKey(const QString &key) { return key.toUtf8().size() <= 255; }

// A member that is absent or of another type, a number kept as text included, reads as 0, so a
// damaged amount does not throw.
double numberMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    return it->get<double>();
}

// The map elements of a list member (none when absent or not a list).
std::vector<Json> mapElements(const Json &object, const char *key)
{
    // The elements are copied out, so callers may erase or replace the list in the page while they
    // go through the result.
    std::vector<Json> out;
    const Json list = json::member(object, key);
    if (list.is_array())
        for (const Json &item : list)
            if (item.is_object())
                out.push_back(item);
    return out;
}

// Writes a local time without a zone mark and other times in UTC with a Z, so storedStampOrEpoch
// can tell the two apart. For example, 10:30 at offset +02:00 is stored as 08:30:00.000Z. An
// invalid time is stored as the epoch.
QString isoStamp(const QDateTime &time)
{
    if (!time.isValid())
        return QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::LocalTime)
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime storedStampOrEpoch(const Json &value)
{
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
    if (!value.is_string())
        return epoch;
    QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    // Microseconds: Qt reads milliseconds only.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Cuts the fraction after three digits without rounding: ".123987" becomes ".123".
    text.replace(longFraction, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // Text that fails as a date with a time is tried as a date alone, giving the start of that
        // day in local time.
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return epoch;
        parsed = date.startOfDay();
    }
    // Offsets and named zones become UTC, so the result is local or UTC, the two forms isoStamp
    // writes.
    if (parsed.timeSpec() == Qt::OffsetFromUTC || parsed.timeSpec() == Qt::TimeZone)
        parsed = parsed.toUTC();
    return parsed;
}

// Ids of a list member read as integers, the others dropped.
QList<qint64> idList(const Json &page, const char *key)
{
    // The stored order is kept, because it is the order in which _decodePage lays out the rows.
    QList<qint64> out;
    const Json list = json::member(page, key);
    if (list.is_array())
        for (const Json &item : list)
            if (const auto id = json::referenceId(item))
                out.append(*id);
    return out;
}

Json toJsonList(const QList<qint64> &ids)
{
    Json out = Json::array();
    for (qint64 id : ids)
        out.push_back(id);
    return out;
}

// Longest id list an upsert leaves on a first page: the id that would be the 51st falls off the
// end. The total is not lowered for it. _writePage stores the list it is given without this cap.
constexpr int kFirstPageCap = 50;

// The server's two row counts kept beside a stored page's total. A page
// stored before they were kept has none, and so has one whose counts do not
// add up to its total: the screen then counts by the total alone.
std::optional<HistoryRowCounts> storedRowCounts(const Json &page, qint64 total)
{
    // With a total of 12, counts of 9 and 3 are returned, while 9 and 2 give nullopt.
    const auto orders = json::referenceId(json::member(page, "orderRowCount"));
    const auto receipts = json::referenceId(json::member(page, "receiptRowCount"));
    if (!orders || !receipts || *orders < 0 || *receipts < 0 || *orders + *receipts != total)
        return std::nullopt;
    return HistoryRowCounts{*orders, *receipts};
}

// One more row of a kind at the top of a stored page: its total grows, and
// so does that kind's count where the page keeps it.
void countOneMoreRow(Json &page, const char *kindCountKey)
{
    // Raising both numbers together keeps their sum right for storedRowCounts: 12 = 9 + 3 becomes
    // 13 = 10 + 3 for one more order. A missing total starts from 0.
    page["totalCount"] = json::referenceId(json::member(page, "totalCount")).value_or(0) + 1;
    if (const auto count = json::referenceId(json::member(page, kindCountKey)))
        page[kindCountKey] = *count + 1;
}

} // namespace

OrderHistoryRepository &OrderHistoryRepository::instance()
{
    // The object is not deleted, so a coroutine still waiting while the program ends does not find
    // it destroyed.
    static OrderHistoryRepository *repository = new OrderHistoryRepository();
    return *repository;
}

OrderHistoryRepository::OrderHistoryRepository(BoxOpener opener)
    : m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [] { return LocalCacheStorage::instance().openBox(QString::fromLatin1(kBoxName)); };
    // The queue starts with a finished tail; otherwise the first operation would wait for a
    // predecessor that does not exist.
    m_queueTail.complete();
}

// Part of the record and page keys, so two clients' data can share one box without mixing. It is
// read at each call, so a key follows the value Token::clientId has at that moment, with 0 when
// there is none.
QString OrderHistoryRepository::clientScope()
{
    return QStringLiteral("client:") + QString::number(Token::clientId.value_or(0));
}

// Client 11 and order 42 give "order:client:11:42".
QString OrderHistoryRepository::orderKey(qint64 orderId)
{
    return QStringLiteral("order:") + clientScope() + QLatin1Char(':') + QString::number(orderId);
}

QString OrderHistoryRepository::receiptKey(qint64 allocationId)
{
    return QStringLiteral("receipt:") + clientScope() + QLatin1Char(':') + QString::number(allocationId);
}

// The search is found again only when its criteria give the same JSON text. The URL form of Base64
// contains no colon, so the separators stay clear. It also lengthens the text by a third, 90 bytes
// becoming 120 characters, so a long search reaches the store's key limit sooner.
QString OrderHistoryRepository::pageKey(const HistorySearchCriteria &criteria, qint64 pageIndex)
{
    const QByteArray criteriaKey = criteria.jsonText().toUtf8().toBase64(QByteArray::Base64UrlEncoding);
    return QStringLiteral("page:") + clientScope() + QLatin1Char(':') + QString::fromLatin1(criteriaKey)
        + QLatin1Char(':') + QString::number(pageIndex);
}

// "C_Order_ID" is tried when "id" is absent or null. An "id" that is present but cannot be read as
// an integer gives nullopt without that second try.
std::optional<qint64> OrderHistoryRepository::orderIdOf(const Json &order)
{
    if (!order.is_object())
        return std::nullopt;
    auto it = order.find("id");
    if (it == order.end() || it->is_null())
        it = order.find("C_Order_ID");
    return it == order.end() ? std::nullopt : json::referenceId(*it);
}

// Awaited by the queued operations before they touch _box. _initFuture carries the state these
// calls share, and isIdle() looks at it too.
QCoro::Task<> OrderHistoryRepository::initialize()
{
    const cache::StartUpStep step = [this] { return _initialize(); };
    const QString taskName = QStringLiteral("OrderHistoryRepository.initialize");
    // The box's own opening waits at least LocalCacheStorage::openLimit(); a
    // shorter bound here would fail the store for the run while it opens.
    const std::chrono::milliseconds limit = LocalCacheStorage::openLimit();
    const cache::AfterTimeOut afterTimeOut = cache::AfterTimeOut::TryAgain;
    co_await cache::initializeOnce(_initFuture, step, limit, taskName, afterTimeOut);
}

// No records are loaded here; _cached fetches them as they are asked for.
QCoro::Task<> OrderHistoryRepository::_initialize() { _box = co_await m_opener(); }

// Idle means that the last operation in line has ended, no sale is open and the box is not being
// opened. An opening that was not yet asked for counts as idle.
bool OrderHistoryRepository::isIdle() const
{
    return m_queueTail.isDone() && m_salesInFlight == 0 && (!_initFuture || _initFuture->isDone());
}

OrderHistoryRepository::QueueSlot OrderHistoryRepository::_enqueue()
{
    // Each operation waits for the result that was the tail before it: with A, B and C in line, B
    // waits for A and C for B. The caller must keep its slot until its work is done, because the
    // end of the slot lets the next one in.
    const SharedResult<> previous = m_queueTail;
    m_queueTail = SharedResult<>();
    // A prvalue: the slot is never copied, so only the caller's copy ends it.
    return QueueSlot{previous, m_queueTail};
}

// Looks in memory first, then in the box, and keeps what it finds together with its dumped text
// for later comparison. Null means a box not yet open, a key too long, or no such record. The
// pointer leads into m_cache and may go stale with the next insert or remove, so it must not be
// kept across a co_await.
const OrderHistoryRepository::CachedRecord *OrderHistoryRepository::_cached(const QString &key)
{
    if (!_box || !storableKey(key))
        return nullptr;
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return &*it;
    const auto value = _box->get(Key(key));
    if (!value)
        return nullptr;
    CachedRecord record;
    record.value = cache::toJson(*value);
    record.text = record.value.dump();
    return &*m_cache.insert(key, std::move(record));
}

// Hands out a copy, which stays good across waits and changes to the cache, unlike the pointer
// from _cached.
std::optional<Json> OrderHistoryRepository::_read(const QString &key)
{
    const CachedRecord *record = _cached(key);
    return record ? std::optional<Json>(record->value) : std::nullopt;
}

// Returns true only when the box was written. Callers collect this in `wrote` to decide whether
// listeners are told.
QCoro::Task<bool> OrderHistoryRepository::_putIfChanged(QString key, Json value)
{
    if (!storableKey(key))
        co_return false;
    std::string text = value.dump();
    // Comparing the dumped texts means that the same order arriving again costs neither a disk
    // write nor a notification.
    if (const CachedRecord *old = _cached(key); old && old->value.is_object() && value.is_object() && old->text == text)
        co_return false;
    // The cached copy goes before the write and returns only after it. Should put() throw, the
    // next read asks the box instead of showing a value that was perhaps not stored.
    m_cache.remove(key);
    const Key boxKey(key);
    const auto stored = cache::toStoredValue(value);
    co_await _box->put(boxKey, stored);
    m_cache.insert(key, CachedRecord{std::move(value), std::move(text)});
    co_return true;
}

void OrderHistoryRepository::_notify()
{
    // Loops over a copy, because a listener may add or remove listeners while it runs, which would
    // break iteration over the member. One removed during the round may still be called in it.
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        if (listener)
            listener();
}

int OrderHistoryRepository::addListener(Listener listener)
{
    // Numbers only go up, so a removed listener's id is not handed to a later one, and removing it
    // twice takes nobody else off.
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

// Needs an open box and returns the pages of the current client only. The keys are collected
// first, so the upserts can write to the box while they loop over them.
QStringList OrderHistoryRepository::_pageKeys() const
{
    const QString prefix = QStringLiteral("page:") + clientScope() + QLatin1Char(':');
    QStringList out;
    for (const Key &key : _box->keys())
        if (key.isText() && key.text().startsWith(prefix))
            out.append(key.text());
    return out;
}

QCoro::Task<> OrderHistoryRepository::_upsertOrder(Json order)
{
    // Taken before anything waits, so upserts write in the order in which they were called.
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    const auto id = orderIdOf(order);
    if (!id)
        co_return;
    const Json copy = order;
    const QString key = orderKey(*id);
    // The record is stored first, under its own key. A page that already lists the id needs no
    // change, as it picks up the new version when it is decoded.
    bool wrote = co_await _putIfChanged(key, copy);

    for (const QString &key : _pageKeys()) {
        const auto stored = _read(key);
        if (!stored || !stored->is_object())
            continue;
        Json page = *stored;
        const std::vector<Json> inlineOrders = mapElements(page, "orders");

        // A page from before the id lists: the order held inline is replaced
        // where it stands, whatever the page's criteria.
        if (!page.contains("orderIds") && !inlineOrders.empty()) {
            auto held = std::find_if(inlineOrders.begin(), inlineOrders.end(),
                                     [&](const Json &o) { return orderIdOf(o) == id; });
            if (held != inlineOrders.end()) {
                Json list = Json::array();
                for (auto it = inlineOrders.begin(); it != inlineOrders.end(); ++it)
                    list.push_back(it == held ? copy : *it);
                page["orders"] = std::move(list);
                page.erase("updatedAt");
                // The write stands to the left of ||; the other way round, a `wrote` that is
                // already true would skip it.
                wrote = co_await _putIfChanged(key, page) || wrote;
                continue;
            }
        }

        // An empty id list falls back on the ids of the inline orders, so an order shown there is
        // not taken for a new one.
        QList<qint64> ids = idList(page, "orderIds");
        const bool fromInline = ids.isEmpty();
        if (fromInline)
            for (const Json &o : inlineOrders)
                if (const auto inlineId = orderIdOf(o))
                    ids.append(*inlineId);
        // Already on the page: going on would list the order twice and count its row again.
        if (ids.contains(*id))
            continue;
        const Json criteriaJson = json::member(page, "criteria");
        HistorySearchCriteria criteria;
        if (criteriaJson.is_object())
            criteria = HistorySearchCriteria::fromJson(criteriaJson);
        // A new row belongs at the top of the first page, index 0. A page without a readable index
        // counts as -1 and is left alone.
        if (json::referenceId(json::member(page, "pageIndex")).value_or(-1) != 0)
            continue;
        if (!_matches(copy, criteria))
            continue;
        // The inline orders lose their list below: keep their records (where
        // the store has none newer) so the page still shows them.
        if (fromInline)
            for (const Json &o : inlineOrders)
                if (const auto inlineId = orderIdOf(o); inlineId && !_read(orderKey(*inlineId))) {
                    const QString inlineKey = orderKey(*inlineId);
                    const bool wroteInline = co_await _putIfChanged(inlineKey, o);
                    wrote = wroteInline || wrote;
                }
        ids.prepend(*id);
        if (ids.size() > kFirstPageCap)
            ids.removeLast();
        countOneMoreRow(page, "orderRowCount");
        page["orderIds"] = toJsonList(ids);
        page.erase("orders");
        wrote = co_await _putIfChanged(key, page) || wrote;
    }
    // One notification after the last write. The slot is still held here, so a page read started
    // by a listener waits until this operation has ended.
    if (wrote)
        _notify();
}

QCoro::Task<> OrderHistoryRepository::upsertReceipt(InvoicePaymentReceipt receipt, qint64 organizationId)
{
    return _upsertReceipt(std::move(receipt), organizationId);
}

// Follows _upsertOrder, except that a receipt already listed moves to the top. The organization
// comes as a separate argument because the filter needs it and the receipt's stored form does not
// hold it.
QCoro::Task<> OrderHistoryRepository::_upsertReceipt(InvoicePaymentReceipt receipt, qint64 organizationId)
{
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    // An id of 0 or less names no real receipt; 0 is also what _receiptFromJson gives when the id
    // is missing.
    if (receipt.allocationId <= 0)
        co_return;
    const QString key = receiptKey(receipt.allocationId);
    const Json value = receiptToJson(receipt);
    bool wrote = co_await _putIfChanged(key, value);

    for (const QString &key : _pageKeys()) {
        const auto stored = _read(key);
        if (!stored || !stored->is_object())
            continue;
        Json page = *stored;
        const Json criteriaJson = json::member(page, "criteria");
        HistorySearchCriteria criteria;
        if (criteriaJson.is_object())
            criteria = HistorySearchCriteria::fromJson(criteriaJson);
        if (json::referenceId(json::member(page, "pageIndex")).value_or(-1) != 0)
            continue;
        if (!_receiptMatches(receipt, organizationId, criteria))
            continue;
        QList<qint64> ids = idList(page, "receiptIds");
        const std::vector<Json> inlineReceipts = mapElements(page, "receipts");
        const bool fromInline = ids.isEmpty();
        if (fromInline)
            for (const Json &r : inlineReceipts)
                if (const auto inlineId = json::referenceId(json::member(r, "allocationId")))
                    ids.append(*inlineId);
        // The result tells a move from a new row. On a page listing 7, 5, 3, receipt 3 gives 3, 7,
        // 5 with the same total, while receipt 9 gives 9, 7, 5, 3 and a total one higher.
        const bool listed = ids.removeOne(receipt.allocationId);
        ids.prepend(receipt.allocationId);
        if (ids.size() > kFirstPageCap)
            ids.removeLast();
        if (!listed)
            countOneMoreRow(page, "receiptRowCount");
        // The inline receipts lose their list below: keep their records.
        if (fromInline)
            for (const Json &r : inlineReceipts)
                if (const auto inlineId = json::referenceId(json::member(r, "allocationId"));
                    inlineId && *inlineId != receipt.allocationId && !_read(receiptKey(*inlineId))) {
                    const QString inlineKey = receiptKey(*inlineId);
                    const bool wroteInline = co_await _putIfChanged(inlineKey, r);
                    wrote = wroteInline || wrote;
                }
        page["receiptIds"] = toJsonList(ids);
        page.erase("receipts");
        page.erase("updatedAt");
        wrote = co_await _putIfChanged(key, page) || wrote;
    }
    if (wrote)
        _notify();
}

QCoro::Task<std::optional<CachedOrderHistoryPage>> OrderHistoryRepository::readPage(HistorySearchCriteria criteria,
                                                                                    qint64 pageIndex)
{
    return _readPage(std::move(criteria), pageIndex);
}

// The first open sale makes a fresh, unfinished result and later ones share it. With two
// overlapping sales the count runs 1, 2, 1, 0, and page reads are released at 0.
OrderHistoryRepository::SaleInFlight OrderHistoryRepository::saleInFlight()
{
    if (m_salesInFlight++ == 0)
        m_salesSettled = SharedResult<>();
    return SaleInFlight(this);
}

void OrderHistoryRepository::SaleInFlight::end()
{
    // The owner is emptied before counting down, so a second end(), or one on a moved-from object,
    // changes nothing.
    OrderHistoryRepository *owner = std::exchange(m_owner, nullptr);
    if (owner && --owner->m_salesInFlight == 0)
        owner->m_salesSettled.complete();
}

OrderHistoryRepository::SaleInFlight &OrderHistoryRepository::SaleInFlight::operator=(SaleInFlight &&other) noexcept
{
    // The sale held so far is ended before the other is taken over; otherwise its count would stay
    // up and page reads would wait out their limit. Assigning an object to itself is skipped, as
    // end() would close the sale it is meant to keep.
    if (this != &other) {
        end();
        m_owner = std::exchange(other.m_owner, nullptr);
    }
    return *this;
}

QCoro::Task<> OrderHistoryRepository::_awaitSalesInFlight()
{
    if (m_salesInFlight == 0)
        co_return;
    // Copies the result of the present round. If these sales end and another begins, the member is
    // replaced, but this wait still ends with the sales it began with.
    const SharedResult<> settled = m_salesSettled;
    // The result is passed as a parameter and not captured: a coroutine keeps its parameters in
    // its own frame, while captures would go with the temporary lambda.
    QCoro::Task<> waiting = [](SharedResult<> result) -> QCoro::Task<> { co_await result; }(settled);
    const bool settledInTime = co_await async::boundedWait(std::move(waiting), kSaleWaitLimit);
    Q_UNUSED(settledInTime); // past the limit the page is read as it is
}

QCoro::Task<std::optional<CachedOrderHistoryPage>> OrderHistoryRepository::_readPage(HistorySearchCriteria criteria,
                                                                                     qint64 pageIndex)
{
    // Before taking a place in line: the sale's write must get ahead of it.
    co_await _awaitSalesInFlight();
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    // A key too long for the store reads as absent here, so such a search gives nullopt just like
    // one that was not stored.
    const auto stored = _read(pageKey(criteria, pageIndex));
    if (!stored || !stored->is_object())
        co_return std::nullopt;
    std::optional<CachedOrderHistoryPage> result = _decodePage(*stored);
    co_return result;
}

// Builds the rows from the id lists, or from the records held inline when a list is empty. Orders
// and receipts are decided separately, so a page may have one in each form.
std::optional<CachedOrderHistoryPage> OrderHistoryRepository::_decodePage(const Json &page)
{
    try {
        CachedOrderHistoryPage out;
        const QList<qint64> orderIds = idList(page, "orderIds");
        if (!orderIds.isEmpty()) {
            // An id whose record is not stored is passed over, so the page can show fewer rows
            // than it lists while the total stays as stored.
            for (qint64 id : orderIds) {
                const auto record = _read(orderKey(id));
                if (record && record->is_object())
                    out.orders.append(*record);
            }
        } else {
            for (const Json &o : mapElements(page, "orders"))
                out.orders.append(o);
        }
        const QList<qint64> receiptIds = idList(page, "receiptIds");
        if (!receiptIds.isEmpty()) {
            for (qint64 id : receiptIds) {
                const auto record = _read(receiptKey(id));
                if (record && record->is_object())
                    out.receipts.append(_receiptFromJson(*record));
            }
        } else {
            for (const Json &r : mapElements(page, "receipts"))
                out.receipts.append(_receiptFromJson(r));
        }
        out.totalCount = json::referenceId(json::member(page, "totalCount")).value_or(0);
        out.rowCounts = storedRowCounts(page, out.totalCount);
        return out;
    } catch (const std::exception &) {
        // A damaged page is no page: the screen waits for the server.
        return std::nullopt;
    }
}

QCoro::Task<> OrderHistoryRepository::writePage(HistorySearchCriteria criteria, QList<OrderRecord> orders,
                                                qint64 pageIndex, QList<InvoicePaymentReceipt> receipts,
                                                qint64 totalCount, std::optional<HistoryRowCounts> rowCounts)
{
    return _writePage(std::move(criteria), std::move(orders), pageIndex, std::move(receipts), totalCount, rowCounts);
}

QCoro::Task<> OrderHistoryRepository::_writePage(HistorySearchCriteria criteria, QList<OrderRecord> orders,
                                                 qint64 pageIndex, QList<InvoicePaymentReceipt> receipts,
                                                 qint64 totalCount, std::optional<HistoryRowCounts> rowCounts)
{
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    const QString key = pageKey(criteria, pageIndex);
    // A page key too long for the store (a long typed search): the page is
    // not kept, and the screen shows the server's page as it is.
    if (!storableKey(key))
        co_return;
    const auto old = _read(key);
    // Marks a page that held its rows inline. The box is compacted after replacing such a page,
    // and not after ordinary page writes.
    const bool legacy = old && old->is_object() && (old->contains("orders") || old->contains("receipts"));
    bool wrote = false;
    QList<qint64> orderIds;
    // Records are written before the page that names them. A stop in between leaves the old page
    // with newer records, not a page listing records that are missing. An order without an id
    // cannot be listed and is left out.
    for (const OrderRecord &order : orders) {
        const auto id = orderIdOf(order);
        if (!id)
            continue;
        orderIds.append(*id);
        const QString key = orderKey(*id);
        const bool wroteOrder = co_await _putIfChanged(key, order);
        wrote = wroteOrder || wrote;
    }
    QList<qint64> receiptIds;
    for (const InvoicePaymentReceipt &receipt : receipts) {
        receiptIds.append(receipt.allocationId);
        const QString key = receiptKey(receipt.allocationId);
        const Json value = receiptToJson(receipt);
        const bool wroteReceipt = co_await _putIfChanged(key, value);
        wrote = wroteReceipt || wrote;
    }
    Json page = Json::object();
    page["criteria"] = criteria.toJson();
    page["pageIndex"] = pageIndex;
    page["totalCount"] = totalCount;
    // Counts that do not add up are left out here, since storedRowCounts would refuse them on
    // reading anyway.
    if (rowCounts && rowCounts->total() == totalCount) {
        page["orderRowCount"] = rowCounts->orders;
        page["receiptRowCount"] = rowCounts->receipts;
    }
    page["orderIds"] = toJsonList(orderIds);
    page["receiptIds"] = toJsonList(receiptIds);
    wrote = co_await _putIfChanged(key, page) || wrote;
    if (legacy)
        co_await _box->compact();
    if (wrote)
        _notify();
}

// Decides whether an order belongs on a stored page with these criteria. A filter left empty lets
// the order through, and those that are set must all hold. Texts match anywhere and without regard
// to case: "a-01" finds "A-0123".
bool OrderHistoryRepository::_matches(const Json &order, const HistorySearchCriteria &criteria)
{
    const QString documentText = criteria.documentText().trimmed();
    if (!documentText.isEmpty() && !json::textOrEmpty(order, "DocumentNo").toLower().contains(documentText.toLower()))
        return false;
    const QString customerText = criteria.customerText().trimmed();
    if (!customerText.isEmpty()) {
        Json bpartner = json::member(order, "bpartner");
        if (!bpartner.is_object())
            bpartner = Json::object();
        // Name and tax id are searched as one text, so the user can type either. An order without
        // a partner map gives just a space, which no typed text matches.
        const QString haystack
            = json::textOrEmpty(bpartner, "name") + QLatin1Char(' ') + json::textOrEmpty(bpartner, "taxID");
        if (!haystack.toLower().contains(customerText.toLower()))
            return false;
    }
    if (criteria.docStatus()) {
        // An order without a status fails a status filter instead of passing it.
        const Json status = json::referenceValue(json::member(order, "DocStatus"));
        if (status.is_null() || json::textOf(status) != *criteria.docStatus())
            return false;
    }
    if (criteria.onlyMyMovements()) {
        const auto salesRep = json::referenceId(json::referenceValue(json::member(order, "SalesRep_ID")));
        // When either the order's sales representative or the signed-in user is unknown, the order
        // does not count as the user's own.
        if (!salesRep || !UserData::id || *salesRep != *UserData::id)
            return false;
    }
    // Both sides are optionals, so an order without a readable organization differs from the one
    // asked for and is refused.
    if (criteria.organizationId() && json::referenceId(json::member(order, "AD_Org_ID")) != criteria.organizationId())
        return false;
    return true;
}

bool OrderHistoryRepository::_receiptMatches(const InvoicePaymentReceipt &receipt, qint64 organizationId,
                                             const HistorySearchCriteria &criteria)
{
    const QString customerText = criteria.customerText().trimmed().toLower();
    if (!customerText.isEmpty()
        && !(receipt.customerName + QLatin1Char(' ') + receipt.customerTaxId).toLower().contains(customerText))
        return false;
    const QString documentText = criteria.documentText().trimmed().toLower();
    if (!documentText.isEmpty()) {
        // The numbers of the paid invoices are searched too, so typing an invoice's number finds
        // the receipt that paid it.
        QStringList parts{receipt.displayDocumentNo()};
        for (const auto &invoice : receipt.invoices)
            parts << invoice.documentNo;
        if (!parts.join(QLatin1Char(' ')).toLower().contains(documentText))
            return false;
    }
    // No status is read from the receipt: it passes a filter for "CO" and fails one for another
    // status.
    if (criteria.docStatus() && *criteria.docStatus() != QStringLiteral("CO"))
        return false;
    if (criteria.onlyMyMovements() && (!UserData::id || receipt.salesRepId != *UserData::id))
        return false;
    if (criteria.organizationId() && organizationId != *criteria.organizationId())
        return false;
    return true;
}

// The member names must stay the same as those in _receiptFromJson, which reads these records
// back. A missing documentNo or posId is written as null, so it comes back as missing and not as
// empty text or 0.
Json OrderHistoryRepository::receiptToJson(const InvoicePaymentReceipt &r)
{
    Json out = Json::object();
    out["allocationId"] = r.allocationId;
    out["documentNo"] = r.documentNo ? Json(r.documentNo->toStdString()) : Json();
    out["date"] = isoStamp(r.date).toStdString();
    out["customerId"] = r.customerId;
    out["customerName"] = r.customerName.toStdString();
    out["customerTaxId"] = r.customerTaxId.toStdString();
    out["customerAddress"] = r.customerAddress.toStdString();
    out["customerPhone"] = r.customerPhone.toStdString();
    out["salesRepId"] = r.salesRepId;
    out["salesRepName"] = r.salesRepName.toStdString();
    out["posId"] = r.posId ? Json(*r.posId) : Json();
    out["posName"] = r.posName.toStdString();
    out["hasTraceConflict"] = r.hasTraceConflict;
    Json invoices = Json::array();
    for (const auto &i : r.invoices) {
        Json entry = Json::object();
        entry["id"] = i.id;
        entry["documentNo"] = i.documentNo.toStdString();
        entry["originalAmount"] = i.originalAmount;
        entry["appliedAmount"] = i.appliedAmount;
        invoices.push_back(std::move(entry));
    }
    out["invoices"] = std::move(invoices);
    Json payments = Json::array();
    for (const auto &p : r.payments) {
        Json entry = Json::object();
        entry["id"] = p.id;
        entry["documentNo"] = p.documentNo.toStdString();
        entry["methodName"] = p.methodName.toStdString();
        entry["amount"] = p.amount;
        payments.push_back(std::move(entry));
    }
    out["payments"] = std::move(payments);
    return out;
}

// Tolerates incomplete records: missing ids become 0, missing lists stay empty and an unreadable
// date becomes the epoch. A changed member name would therefore show up as blank values, not as an
// error.
InvoicePaymentReceipt OrderHistoryRepository::_receiptFromJson(const Json &record)
{
    InvoicePaymentReceipt r;
    r.allocationId = json::referenceId(json::member(record, "allocationId")).value_or(0);
    const Json documentNo = json::member(record, "documentNo");
    if (!documentNo.is_null())
        r.documentNo = json::textOf(documentNo);
    r.date = storedStampOrEpoch(json::member(record, "date"));
    r.customerId = json::referenceId(json::member(record, "customerId")).value_or(0);
    r.customerName = json::textOrEmpty(record, "customerName");
    r.customerTaxId = json::textOrEmpty(record, "customerTaxId");
    r.customerAddress = json::textOrEmpty(record, "customerAddress");
    r.customerPhone = json::textOrEmpty(record, "customerPhone");
    r.salesRepId = json::referenceId(json::member(record, "salesRepId")).value_or(0);
    r.salesRepName = json::textOrEmpty(record, "salesRepName");
    r.posId = json::referenceId(json::member(record, "posId"));
    r.posName = json::textOrEmpty(record, "posName");
    // A flag counts only when stored as true; a null or a number reads as false.
    r.hasTraceConflict = json::member(record, "hasTraceConflict") == Json(true);
    for (const Json &i : mapElements(record, "invoices")) {
        InvoicePaymentReceiptInvoice invoice;
        invoice.id = json::referenceId(json::member(i, "id")).value_or(0);
        invoice.documentNo = json::textOrEmpty(i, "documentNo");
        invoice.originalAmount = numberMember(i, "originalAmount");
        invoice.appliedAmount = numberMember(i, "appliedAmount");
        r.invoices.append(invoice);
    }
    for (const Json &p : mapElements(record, "payments")) {
        InvoicePaymentReceiptPayment payment;
        payment.id = json::referenceId(json::member(p, "id")).value_or(0);
        payment.documentNo = json::textOrEmpty(p, "documentNo");
        payment.methodName = json::textOrEmpty(p, "methodName");
        payment.amount = numberMember(p, "amount");
        r.payments.append(payment);
    }
    return r;
}

// Waits its turn, so an upsert already under way cannot write a record back after the clearing.
// The whole box is emptied, other clients' records included.
QCoro::Task<> OrderHistoryRepository::clearCache()
{
    const QueueSlot slot = _enqueue();
    co_await slot.previous;
    co_await initialize();
    // Memory is cleared as well, since _cached looks there first and would go on serving records
    // the box no longer has.
    m_cache.clear();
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
    // Writes not yet flushed could be missing from the file, so they go out before its size is
    // taken.
    co_await _box->flush();
    co_return cacheFileSize(_box->path());
}
