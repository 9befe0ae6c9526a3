/*
 * Keeps the held tickets in the preferences as one JSON array per namespace, under a key made from
 * server, client, role, user, organization and terminal. Changes read the whole list, alter it in
 * memory and hand it to _write(), which throws when it cannot store it. Overloads without a list
 * work on the current session's; those with a HeldTicketList stay with the namespace it was made
 * for, even if the session changes. Reads through loadTickets() and writes to the session's list
 * also update the counts and waiting ids that the store's signals announce.
 */
#include "views/Home/order/held/held_ticket_store.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/preferences.h"

#include <QDebug>
#include <QUrl>
#include <algorithm>

namespace {

// A missing number becomes an empty text, so its place between the separators stays and the later
// parts do not shift.
QString decimal(const std::optional<qint64> &value) { return value ? QString::number(*value) : QString(); }

const QString kHeldListPrefix = QStringLiteral("held_tickets_v1_");
const QString kUnreadableSuffix = QStringLiteral("_unreadable");

QString unreadableKeyOf(const QString &listKey) { return listKey + kUnreadableSuffix; }

// The key of a namespace text, or the start of the keys of all namespaces
// that begin with it: the encoding goes character by character.
QString heldListKeyOf(const QString &space)
{
    return kHeldListPrefix + QString::fromLatin1(space.toUtf8().toPercentEncoding("!~*'()"));
}

} // namespace

HeldTicketList::HeldTicketList(QString server, QString key)
    : m_server(std::move(server))
    , m_key(std::move(key))
{}

// Reads the session's globals at the moment of the call. Work that must end in the same namespace
// it began in has to keep this object rather than ask again.
HeldTicketList HeldTicketList::ofSession()
{
    const QString server = EndPoints::baseURL.value_or(QString());
    const QString space = QStringList{server,
                                      decimal(Token::clientId),
                                      decimal(Token::roleId),
                                      decimal(UserData::id),
                                      decimal(Token::organizationId),
                                      POS::cPosID ? QString::number(*POS::cPosID) : QStringLiteral("non-pos")}
                              .join(QLatin1Char('|'));
    return HeldTicketList(server, heldListKeyOf(space));
}

HeldTicketStore &HeldTicketStore::instance()
{
    static HeldTicketStore store;
    return store;
}

QString HeldTicketStore::_key() { return HeldTicketList::ofSession().key(); }

QString HeldTicketStore::_unreadableKey() { return unreadableKeyOf(_key()); }

// Picks out of a set of stored preferences the lists with tickets that may have been sent, and
// drops the rest. A list of five tickets with two such ones is kept with those two; a list with
// none is left out whole.
Json HeldTicketStore::waitingSales(const Json &stored)
{
    Json kept = Json::object();
    if (!stored.is_object())
        return kept;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!key.startsWith(kHeldListPrefix) || key.endsWith(kUnreadableSuffix) || !it->is_string())
            continue;
        const std::optional<Json> list = json::tryParse(QByteArray::fromStdString(it->get<std::string>()));
        if (!list || !list->is_array())
            continue;
        Json waiting = Json::array();
        for (const Json &element : *list) {
            const std::optional<HeldTicket> ticket = HeldTicket::fromJson(element);
            // Keeps the element as it was read, not the parsed ticket written back, so its fields
            // stay unchanged.
            if (ticket && ticket->isPossiblySent())
                waiting.push_back(element);
        }
        if (waiting.empty())
            continue;
        kept[it.key()] = json::dump(waiting).toStdString();
        // The text set aside for a namespace goes along only when that namespace's list is kept.
        const std::string aside = unreadableKeyOf(key).toStdString();
        if (stored.contains(aside))
            kept[aside] = stored.at(aside);
    }
    return kept;
}

QList<HeldTicket> HeldTicketStore::read() { return readList(_key()); }

// Gives the tickets newest first. A missing or blank text and one that cannot be decoded both give
// an empty list, so a caller cannot tell them apart; _write() looks at the stored text itself for
// that reason.
QList<HeldTicket> HeldTicketStore::readList(const QString &key)
{
    const auto text = Preferences::instance().getString(key);
    QList<HeldTicket> tickets;
    if (!text || text->trimmed().isEmpty())
        return tickets;
    try {
        const Json decoded = json::parse(text->toUtf8());
        if (!decoded.is_array())
            throw std::runtime_error("Invalid held ticket list");
        // An element that is no ticket is passed over and the others still load; only a text that
        // is not an array, or an exception, empties the result.
        for (const Json &element : decoded)
            if (auto ticket = HeldTicket::fromJson(element))
                tickets << std::move(*ticket);
        // Stable, so tickets with the same updatedAt keep their stored order; as saveNow() puts
        // its ticket in front, the one saved last comes first among equals.
        std::stable_sort(tickets.begin(), tickets.end(),
                         [](const HeldTicket &a, const HeldTicket &b) { return a.updatedAt() > b.updatedAt(); });
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Held tickets could not be decoded: ") + QString::fromUtf8(e.what());
        tickets.clear();
    }
    return tickets;
}

// Leaves out tickets being sent at this moment. They are still in the stored list, which is why
// changes start from readList() and not from here: a write from this list would lose them.
QList<HeldTicket> HeldTicketStore::listed(const QList<HeldTicket> &stored)
{
    QList<HeldTicket> out;
    for (const HeldTicket &t : stored)
        if (!t.isBeingSent())
            out << t;
    return out;
}

QCoro::Task<QList<HeldTicket>> HeldTicketStore::loadTickets()
{
    const QList<HeldTicket> stored = read();
    // Gets the unfiltered list, as noteStored() does its own filtering for the count.
    noteStored(stored);
    QList<HeldTicket> tickets = listed(stored);
    co_return tickets;
}

QCoro::Task<QList<Json>> HeldTicketStore::load()
{
    const QList<HeldTicket> tickets = co_await loadTickets();
    QList<Json> out;
    for (const HeldTicket &t : tickets)
        out << t.toJson();
    co_return out;
}

// Reads only for the side effect: the counts and waiting ids are brought up to date and the
// tickets dropped.
QCoro::Task<> HeldTicketStore::refresh() { co_await loadTickets(); }

QCoro::Task<> HeldTicketStore::save(HeldTicket ticket)
{
    saveNow(std::move(ticket));
    co_return;
}

QCoro::Task<> HeldTicketStore::save(Json ticket)
{
    const HeldTicketList list = HeldTicketList::ofSession();
    co_await save(list, std::move(ticket));
}

QCoro::Task<> HeldTicketStore::save(HeldTicketList list, Json ticket)
{
    // Parsed before anything is written: JSON that is no ticket leaves the list untouched, and the
    // exception reaches whoever awaits the task.
    std::optional<HeldTicket> parsed = HeldTicket::fromJson(ticket);
    if (!parsed)
        throw std::invalid_argument("not a held ticket");
    saveNow(list, std::move(*parsed));
    co_return;
}

QCoro::Task<bool> HeldTicketStore::deleteTicket(QString id)
{
    const std::optional<HeldTicket> stored = storedTicket(id);
    // Refuses only a ticket that may have been sent and may not yet be let go. There is no wait
    // between this check and the deletion, so no other coroutine of this thread can change the
    // ticket in between.
    if (stored && stored->isPossiblySent() && !stored->mayBeLetGo())
        co_return false;
    deleteNow(id);
    co_return true;
}

QCoro::Task<> HeldTicketStore::deleteRefundsForSourceOrder(qint64 orderId)
{
    deleteRefundsNow(orderId);
    co_return;
}

std::optional<HeldTicket> HeldTicketStore::storedTicket(const QString &id)
{
    return storedTicket(HeldTicketList::ofSession(), id);
}

std::optional<HeldTicket> HeldTicketStore::storedTicket(const HeldTicketList &list, const QString &id)
{
    const QList<HeldTicket> tickets = readList(list.key());
    for (const HeldTicket &t : tickets)
        if (t.id() == id)
            return t;
    return std::nullopt;
}

void HeldTicketStore::saveNow(HeldTicket ticket) { saveNow(HeldTicketList::ofSession(), std::move(ticket)); }

// Replaces by id: an earlier copy is removed before the new one goes in front, so holding a ticket
// again does not double it.
void HeldTicketStore::saveNow(const HeldTicketList &list, HeldTicket ticket)
{
    QList<HeldTicket> tickets = readList(list.key());
    const QString id = ticket.id();
    tickets.removeIf([&](const HeldTicket &t) { return t.id() == id; });
    tickets.prepend(std::move(ticket));
    _write(list, tickets);
}

void HeldTicketStore::deleteNow(const QString &id) { deleteNow(HeldTicketList::ofSession(), id); }

// Removes without asking whether the ticket may have been sent; deleteTicket() makes that check
// first. An unknown id still writes the list back, so this can throw even when nothing was
// removed.
void HeldTicketStore::deleteNow(const HeldTicketList &list, const QString &id)
{
    QList<HeldTicket> tickets = readList(list.key());
    tickets.removeIf([&](const HeldTicket &t) { return t.id() == id; });
    _write(list, tickets);
}

void HeldTicketStore::deleteRefundsNow(qint64 orderId) { deleteRefundsNow(HeldTicketList::ofSession(), orderId); }

void HeldTicketStore::deleteRefundsNow(const HeldTicketList &list, qint64 orderId)
{
    QList<HeldTicket> tickets = readList(list.key());
    // A return still waiting for its answer may be booked too: it stays until it is decided.
    tickets.removeIf([&](const HeldTicket &t) { return t.isRefundOf(orderId) && !t.isPossiblySent(); });
    _write(list, tickets);
}

// Tells whether a return of this order may still be booked. An absent exceptId differs from each
// id and so excludes nothing. With one possibly sent return of order 57, the answer is true if it
// lies under the session's own key; under another key it is true only while mayStillLand() holds.
bool HeldTicketStore::holdsReturnThatMayLand(qint64 orderId, const std::optional<QString> &exceptId)
{
    // Every namespace of this server and client: a return the cashier rang
    // waits under the cashier's user, role and terminal, and the back office
    // signed in on the same workstation must see it too.
    const QString own = _key();
    const QList<StoredHeldTicket> stored = ticketsOfSignedInClient();
    return std::any_of(stored.cbegin(), stored.cend(), [&](const StoredHeldTicket &held) {
        const HeldTicket &t = held.ticket;
        // Another owner's return may wait for ever for its owner to sign in
        // again here: it counts only for as long as the server may still
        // book it unseen.
        return t.isRefundOf(orderId) && t.isPossiblySent() && !t.otherReturnActive() && t.id() != exceptId
            && (held.listKey == own || t.mayStillLand());
    });
}

QList<StoredHeldTicket> HeldTicketStore::ticketsOfSignedInClient()
{
    // The empty last part ends the prefix with a separator: client 1 gives a start of "server|1|",
    // which does not match the keys of client 12. Without it both would match.
    const QString ofThisClient
        = heldListKeyOf(QStringList{EndPoints::baseURL.value_or(QString()), decimal(Token::clientId), QString()}.join(
            QLatin1Char('|')));
    QList<StoredHeldTicket> stored;
    const QStringList keys = Preferences::instance().keys();
    for (const QString &key : keys) {
        if (!key.startsWith(ofThisClient) || key.endsWith(kUnreadableSuffix))
            continue;
        const QList<HeldTicket> tickets = readList(key);
        for (const HeldTicket &t : tickets)
            stored.append(StoredHeldTicket{key, t});
    }
    return stored;
}

void HeldTicketStore::_write(const HeldTicketList &list, const QList<HeldTicket> &tickets)
{
    Preferences &prefs = Preferences::instance();
    const QString &key = list.key();
    const auto current = prefs.getString(key);
    // A stored text this version cannot read is kept aside, not overwritten.
    if (current && !current->trimmed().isEmpty()) {
        // Done before the list is overwritten, and a failure here throws: the unreadable text must
        // have its own place before its key gets a new value.
        const auto decoded = json::tryParse(current->toUtf8());
        if (!decoded || !decoded->is_array()) {
            if (!prefs.setString(unreadableKeyOf(key), *current))
                throw HeldTicketWriteError("Held tickets could not be stored");
        }
    }
    Json stored = Json::array();
    for (const HeldTicket &t : tickets)
        stored.push_back(t.toJson());
    if (!prefs.setString(key, QString::fromUtf8(json::dump(stored)))) {
        // The store keeps a value it failed to write in memory: put back what
        // is on disk, so nothing reads as held that is not.
        if (current)
            prefs.setString(key, *current);
        else
            prefs.remove(key);
        throw HeldTicketWriteError("Held tickets could not be stored");
    }
    // A write to another namespace must not change the count and waiting ids, which describe the
    // session's list.
    if (list == HeldTicketList::ofSession())
        noteStored(tickets);
}

// Compares the list with what was last announced and emits only for a difference. Of five tickets,
// one being sent and two others possibly sent, one of these a return, the count is 4, with two
// waiting ids and one waiting return.
void HeldTicketStore::noteStored(const QList<HeldTicket> &stored)
{
    QStringList waiting;
    QStringList waitingReturns;
    for (const HeldTicket &t : stored)
        if (t.isPossiblySent() && !t.isBeingSent()) {
            waiting << t.id();
            if (t.isReturn())
                waitingReturns << t.id();
        }
    // A sale held again moves up the list, not in or out of it.
    waiting.sort();
    waitingReturns.sort();
    const int count = static_cast<int>(listed(stored).size());
    if (waiting != m_waitingIds || waitingReturns != m_waitingReturnIds) {
        m_waitingIds = waiting;
        m_waitingReturnIds = waitingReturns;
        emit waitingChanged();
    }
    if (m_count != count) {
        m_count = count;
        emit countChanged(count);
    }
}

// An empty saver also clears the owner, so the two are set or unset together. The owner is only
// compared by address, never used as an object.
void HeldTicketStore::setActiveOrderSaver(ActiveOrderSaver saver, const void *owner)
{
    m_saver = std::move(saver);
    m_saverOwner = m_saver ? owner : nullptr;
}

void HeldTicketStore::clearActiveOrderSaver(const void *owner)
{
    // Only the owner that registered last can clear the saver: a screen that closes after another
    // has registered must not take the newer one's away.
    if (m_saverOwner != owner)
        return;
    m_saver = nullptr;
    m_saverOwner = nullptr;
}
