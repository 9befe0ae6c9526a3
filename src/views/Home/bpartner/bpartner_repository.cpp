/*
 * Answers customer reads from a local box and refreshes that box from the server. Each customer is
 * stored under its own key and a page entry keeps just ids, so a customer found by several pages
 * and searches is stored once. Code that touches the box awaits initialize() first, and stored
 * values pass through _putIfChanged, whose result decides whether a refresh or upsert emits
 * changed(). Local searches scan the stored customers through the decoded copies in m_decoded.
 */
#include "views/Home/bpartner/bpartner_repository.h"

#include "API/token.h"
#include "platform/async.h"
#include "shared/cache/cache_timeout_error.h"
#include "shared/cache/catalog_keys.h"
#include "shared/cache/in_flight.h"
#include "shared/cache/initialize_once.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/cache/stored_value_json.h"
#include "shared/localization/localization.h"
#include "views/Auth/sign_in.h"
#include "views/Home/bpartner/bpartner_service.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

using namespace std::chrono_literals;
using record_store::Key;
using record_store::SharedResult;

BPartnerRepository &BPartnerRepository::instance()
{
    // Never deleted, so background refreshes that hold a plain pointer to it cannot outlive it.
    static BPartnerRepository *repository = new BPartnerRepository();
    return *repository;
}

BPartnerRepository::BPartnerRepository(BoxOpener opener, QObject *parent)
    : QObject(parent)
    , m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [] { return LocalCacheStorage::instance().openBox(QString::fromLatin1(kBoxName)); };
}

QString BPartnerRepository::clientNamespace()
{
    return QStringLiteral("client:") + QString::number(Token::clientId.value_or(0));
}

QString BPartnerRepository::_recordKey(qint64 id) const
{
    // Client 11 and customer 1000 give "bpartner:client:11:1000". The colon after the client id
    // matters to the prefix scan in readCached: without it client 1 would also match the keys of
    // client 11.
    return QStringLiteral("bpartner:") + clientNamespace() + QLatin1Char(':') + QString::number(id);
}

QString BPartnerRepository::_pageKey(const QString &searchTerm, qint64 pageIndex) const
{
    // The term is normalised before encoding, so " ACME " and "acme" share one entry per page.
    return QStringLiteral("page:") + clientNamespace() + QLatin1Char(':')
        + catalog::base64Url(bpartner::normalizedSearch(searchTerm)) + QLatin1Char(':') + QString::number(pageIndex);
}

QString BPartnerRepository::_totalKey() const
{
    return QStringLiteral("meta:") + clientNamespace() + QStringLiteral(":total");
}

namespace {
// A coroutine of its own, so what it uses lives in its frame for as long as
// the opening runs, even past the start-up's time limit.
QCoro::Task<> openBoxInto(BPartnerRepository::BoxOpener opener,
                          std::function<void(std::shared_ptr<record_store::Box>)> keep)
{
    QCoro::Task<std::shared_ptr<record_store::Box>> opening = opener();
    std::shared_ptr<record_store::Box> box = co_await std::move(opening);
    keep(std::move(box));
}
} // namespace

QCoro::Task<> BPartnerRepository::initialize()
{
    // The box is kept only when it opened within the limit.
    const cache::StartUpStep step = [this] {
        return openBoxInto(m_opener, [this](std::shared_ptr<record_store::Box> box) {
            if (m_initialization && !m_initialization->isDone())
                m_box = std::move(box);
        });
    };
    const QString taskName = QStringLiteral("BPartnerRepository.initialize");
    const cache::AfterTimeOut afterTimeOut = cache::AfterTimeOut::TryAgain;
    co_await cache::initializeOnce(m_initialization, step, LocalCacheStorage::openLimit(), taskName, afterTimeOut);
}

// Gives true only after a write, so callers can emit changed() for real changes alone. Expects
// m_box to be open already.
QCoro::Task<bool> BPartnerRepository::_putIfChanged(QString key, Json value)
{
    // A key the store cannot hold (a very long search text) is not stored;
    // the read itself still answers from the server.
    if (!catalog::isStorableKey(key))
        co_return false;
    const auto old = catalog::storedJson(m_box, key);
    // A missing entry compares as "null", so putting a null value under a new key counts as no
    // change.
    std::string before = Json().dump();
    if (old)
        before = old->dump();
    if (before == value.dump())
        co_return false;
    // readCached uses a decoded copy without looking at the box again; one left behind would keep
    // local searches answering with the old values.
    m_decoded.remove(key);
    const Key boxKey(key);
    const auto stored = cache::toStoredValue(value);
    co_await m_box->put(boxKey, stored);
    co_return true;
}

// Silent, and without initialize(): the callers have awaited it and send changed() themselves. A
// record without an id has no key, so it is not stored.
QCoro::Task<bool> BPartnerRepository::_upsert(const BPartnerRecord &record)
{
    const auto id = bpartner::recordId(record);
    if (!id)
        co_return false;
    const QString key = _recordKey(*id);
    const Json value = bpartner::_deepMap(record);
    const bool wrote = co_await _putIfChanged(key, value);
    co_return wrote;
}

QCoro::Task<bool> BPartnerRepository::upsert(BPartnerRecord record, bool notify)
{
    co_await initialize();
    const bool wrote = co_await _upsert(record);
    if (wrote && notify)
        emit changed();
    co_return wrote;
}

// Equal requests that overlap share one server read. The client id is taken once here and handed
// on, so _runRefresh can tell whether the same client is still signed in when the answer arrives.
QCoro::Task<BPartnerPage> BPartnerRepository::refreshPage(ScreenContext context, qint64 pageIndex, QString searchTerm)
{
    co_await initialize();
    const qint64 clientId = Token::clientId.value_or(0);
    const QString key = QString::number(clientId) + QLatin1Char('|') + bpartner::normalizedSearch(searchTerm)
        + QLatin1Char('|') + QString::number(pageIndex);
    // A plain lambda, not a coroutine: _runRefresh takes its arguments by value, so the read owns
    // its copies after `read` is gone.
    const std::function<QCoro::Task<BPartnerPage>()> read = [this, context, pageIndex, searchTerm, clientId] {
        return _runRefresh(context, pageIndex, searchTerm, clientId);
    };
    QCoro::Task<BPartnerPage> shared = cache::joinInFlight(m_inFlight, key, read);
    BPartnerPage result = co_await std::move(shared);
    co_return result;
}

QCoro::Task<BPartnerPage> BPartnerRepository::_runRefresh(ScreenContext context, qint64 pageIndex, QString searchTerm,
                                                          qint64 clientId)
{
    co_await usuarioAuth(context);
    const HttpResponse response = co_await bpartner::fetchCustomerPage(pageIndex, searchTerm);
    if (response.status != 200)
        throw std::runtime_error(QStringLiteral("Error al cargar los terceros: %1").arg(response.status).toStdString());
    // Checked before the first write: keys are built from the client id of the moment, so rows
    // read for client 11 would otherwise be filed under client 12. An unset id also ends here,
    // even though clientId holds 0 for it.
    if (!Token::clientId || *Token::clientId != clientId)
        throw CatalogContextChanged("BPartner context changed while loading");
    const Json body = json::parse(response.body);
    BPartnerPage page;
    page.pageIndex = pageIndex;
    bool changedAny = false;
    Json ids = Json::array();
    qint64 mapRows = 0;
    if (body.is_object() && body.contains("records") && body["records"].is_array())
        for (const Json &row : body["records"]) {
            if (!row.is_object())
                continue;
            ++mapRows;
            BPartnerRecord record = bpartner::_normalize(row);
            const bool wrote = co_await _upsert(record);
            changedAny = changedAny || wrote;
            // A row without an integer id is still returned but left out of the stored list, so a
            // later cached read of the page lacks it.
            if (record["id"].is_number_integer())
                ids.push_back(record["id"]);
            page.records.append(std::move(record));
        }
    Json rowCount;
    if (body.is_object()) {
        rowCount = body.value("row-count", Json());
    }
    page.rowCount = json::referenceId(rowCount).value_or(mapRows);
    // A search counts its own matches, so its number must not replace the client's total.
    if (bpartner::normalizedSearch(searchTerm).isEmpty()) {
        const QString totalKey = _totalKey();
        const Json total(page.rowCount);
        const bool wrote = co_await _putIfChanged(totalKey, total);
        changedAny = changedAny || wrote;
    }
    Json entry = {{"ids", ids}, {"rowCount", page.rowCount}, {"pageIndex", pageIndex}};
    const QString pageKey = _pageKey(searchTerm, pageIndex);
    // Written after the records, so the entry does not name customers that are yet to be stored.
    const bool wroteEntry = co_await _putIfChanged(pageKey, entry);
    changedAny = changedAny || wroteEntry;
    // One signal for the whole page. A refresh that brings nothing new stays silent, so a listener
    // that answers changed() by calling getCustomers, which refreshes again, comes to rest.
    if (changedAny)
        emit changed();
    co_return page;
}

// Nothing means there is no usable entry for the page; a stored page without customers gives a
// page with no records. getCustomers waits for the server just in the first case.
QCoro::Task<std::optional<BPartnerPage>> BPartnerRepository::readCachedPage(qint64 pageIndex, QString searchTerm)
{
    co_await initialize();
    const auto entry = catalog::storedJson(m_box, _pageKey(searchTerm, pageIndex));
    if (!entry || !entry->is_object())
        co_return std::nullopt;
    BPartnerPage page;
    page.pageIndex = pageIndex;
    const Json ids = entry->value("ids", Json::array());
    if (ids.is_array())
        for (const Json &raw : ids) {
            const auto id = json::referenceId(raw);
            if (!id)
                continue;
            // Records come from their own keys, so they show updates brought by other pages too.
            // An id without a stored record is passed over, leaving the page shorter than its
            // list.
            auto record = catalog::storedJson(m_box, _recordKey(*id));
            if (record && record->is_object())
                page.records.append(std::move(*record));
        }
    page.rowCount = json::referenceId(entry->value("rowCount", Json())).value_or(page.records.size());
    co_return page;
}

// A cached page is returned without waiting for the server, and newer data is announced later
// through changed(). Without one, the caller waits for the read and gets its errors.
QCoro::Task<BPartnerPage> BPartnerRepository::getCustomers(ScreenContext context, qint64 pageIndex, QString searchTerm)
{
    auto cached = co_await readCachedPage(pageIndex, searchTerm);
    if (!cached) {
        BPartnerPage result = co_await refreshPage(context, pageIndex, searchTerm);
        co_return result;
    }
    // The lambda captures nothing: its closure dies at the end of this statement, while parameters
    // are copied into the coroutine's frame and last as long as the refresh.
    async::spawn([](BPartnerRepository *self, ScreenContext c, qint64 p, QString s) -> QCoro::Task<> {
        try {
            co_await self->refreshPage(c, p, s);
        } catch (...) {
            // The stored page has been answered.
        }
    }(this, context, pageIndex, searchTerm));
    co_return *cached;
}

// Searches the customers already stored, whatever page brought them, and waits for the server just
// when none match. Local matches come back all at once as page 0, so the list can be longer than
// kPageSize.
QCoro::Task<BPartnerPage> BPartnerRepository::searchCustomers(ScreenContext context, QString text)
{
    QList<BPartnerRecord> local = co_await readCached(text);
    if (local.isEmpty()) {
        BPartnerPage result = co_await refreshPage(context, 0, text);
        co_return result;
    }
    async::spawn([](BPartnerRepository *self, ScreenContext c, QString s) -> QCoro::Task<> {
        try {
            co_await self->refreshPage(c, 0, s);
        } catch (...) {
            // Local matches have been answered.
        }
    }(this, context, text));
    BPartnerPage page;
    page.rowCount = local.size();
    page.records = std::move(local);
    co_return page;
}

QCoro::Task<QList<BPartnerRecord>> BPartnerRepository::readCached(QString text)
{
    co_await initialize();
    const QString q = text.trimmed().toLower();
    const QString prefix = QStringLiteral("bpartner:") + clientNamespace() + QLatin1Char(':');
    struct Match
    {
        QString sortName;
        QString key;
    };
    std::vector<Match> matches;
    auto textOf = [](const Json &v) { return v.is_null() ? QString() : json::textOf(v); };
    // The box also holds page entries, totals and the customers of other clients; the prefix
    // leaves them out.
    for (const Key &key : m_box->keys()) {
        if (!key.isText() || !key.text().startsWith(prefix))
            continue;
        auto cached = m_decoded.find(key.text());
        if (cached == m_decoded.end()) {
            auto value = m_box->get(key);
            if (!value || value->kind() != record_store::StoredValue::Kind::Map)
                continue;
            Json record = cache::toJson(*value);
            QString haystack
                = (textOf(record.value("name", Json())) + QLatin1Char(' ') + textOf(record.value("Name", Json()))
                   + QLatin1Char(' ') + textOf(record.value("TaxID", Json())))
                      .toLower();
            // The search text is kept inside the decoded copy, so it is built once per decoding.
            // Name "Acme" with TaxID "900123" is found by "acm" and by "900".
            record["\x01search"] = haystack.toStdString();
            cached = m_decoded.insert(key.text(), std::move(record));
        }
        const Json &record = *cached;
        if (!q.isEmpty() && !QString::fromStdString(record["\x01search"].get<std::string>()).contains(q))
            continue;
        matches.push_back({textOf(record.value("name", Json())).toLower(), key.text()});
    }
    // In the reader's order: "Ábrego" among the A's, "ñ" after "n".
    const QCollator collator{QLocale(Localization::instance().language())};
    std::stable_sort(matches.begin(), matches.end(), [&collator](const Match &a, const Match &b) {
        return collator.compare(a.sortName, b.sortName) < 0;
    });
    QList<BPartnerRecord> result;
    result.reserve(qsizetype(matches.size()));
    for (const Match &m : matches) {
        // Looked up again: the table may have grown (and moved) while scanning.
        Json copy = m_decoded.value(m.key);
        // The helper field must not leave with the record: a caller that upserts it would store
        // the field too.
        copy.erase("\x01search");
        result.append(std::move(copy));
    }
    co_return result;
}

QCoro::Task<std::optional<BPartnerRecord>> BPartnerRepository::readById(qint64 id)
{
    co_await initialize();
    auto record = catalog::storedJson(m_box, _recordKey(id));
    if (!record || !record->is_object())
        co_return std::nullopt;
    co_return *record;
}

// Gives nothing for a status other than 200, where refreshPage throws. initialize() is left to
// upsert, inside storeReadById.
QCoro::Task<std::optional<BPartnerRecord>> BPartnerRepository::refreshById(ScreenContext context, qint64 id)
{
    co_await usuarioAuth(context);
    const HttpResponse response = co_await bpartner::fetchCustomerById(id);
    QCoro::Task<std::optional<BPartnerRecord>> storing = storeReadById(response);
    const std::optional<BPartnerRecord> stored = co_await std::move(storing);
    co_return stored;
}

QCoro::Task<std::optional<BPartnerRecord>> BPartnerRepository::storeReadById(HttpResponse response)
{
    if (response.status != 200)
        co_return std::nullopt;
    const Json body = json::parse(response.body);
    if (body.is_object() && body.contains("records") && body["records"].is_array())
        for (const Json &row : body["records"])
            if (row.is_object()) {
                BPartnerRecord record = bpartner::_normalize(row);
                co_await upsert(record, true);
                co_return record;
            }
    co_return std::nullopt;
}

// Reads under way go on but are no longer joined, so the next refresh starts its own. The box and
// m_decoded stay, as their keys carry the client id.
void BPartnerRepository::clearMemory()
{
    m_inFlight.clear();
    emit changed();
}

QCoro::Task<> BPartnerRepository::clearCache()
{
    co_await initialize();
    m_inFlight.clear();
    m_decoded.clear();
    // Empties the box for every client, not just the one signed in.
    co_await m_box->clear();
    co_await m_box->compact();
    co_await m_box->flush();
    emit changed();
}

QCoro::Task<std::optional<qint64>> BPartnerRepository::cacheSizeBytes()
{
    co_await initialize();
    co_await m_box->flush();
    co_return cacheFileSize(m_box->path());
}
