/*
 * Keeps the held tickets of a session as one JSON array in the preferences. The key is worked out
 * anew at each read and write, so the list follows whoever is signed in. A save reads the list,
 * swaps in the new ticket and writes the whole array back; a load and a write both end by setting
 * the count, which the drawer follows by signal. The hold action of the open sale screen sits
 * beside this in memory, guarded by its owner token.
 */
#include "views/Home/order/held_ticket_store.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/preferences.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

namespace {

QString decimal(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

QDateTime updatedAt(const Json &ticket)
{
    auto it = ticket.find("updatedAt");
    if (it == ticket.end() || !it->is_string())
        return {};
    return QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
}

// The gate for stored elements: version must be the integer 1, data an object, and both dates must
// parse. The sort in read() relies on the dates, and idOf on the id being there.
bool isTicket(const Json &value)
{
    if (!value.is_object())
        return false;
    auto version = value.find("version");
    auto data = value.find("data");
    if (version == value.end() || !version->is_number_integer() || version->get<qint64>() != 1)
        return false;
    if (data == value.end() || !data->is_object() || !value.contains("id"))
        return false;
    for (const char *key : {"createdAt", "updatedAt"}) {
        auto it = value.find(key);
        if (it == value.end() || !it->is_string()
            || !QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs).isValid())
            return false;
    }
    return true;
}

// Compares ids as text, so the number 7 and the string "7" are the same ticket. The id must be
// present: at() does not supply a default.
QString idOf(const Json &ticket)
{
    const Json &id = ticket.at("id");
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
}

} // namespace

HeldTicketStore &HeldTicketStore::instance()
{
    static HeldTicketStore store;
    return store;
}

QString HeldTicketStore::_key()
{
    // A missing number leaves its place empty, so client 11 without a role gives "…|11||…" and the
    // later parts keep their positions. Changing the order or a filler text would make tickets
    // already stored unreachable.
    const QString space = QStringList{EndPoints::baseURL.value_or(QString()), decimal(Token::clientId),
                                      decimal(Token::roleId), decimal(UserData::id), decimal(Token::organizationId),
                                      POS::cPosID ? QString::number(*POS::cPosID) : QStringLiteral("non-pos")}
                              .join(QLatin1Char('|'));
    return QStringLiteral("held_tickets_v1_") + QString::fromLatin1(space.toUtf8().toPercentEncoding("!~*'()"));
}

QList<Json> HeldTicketStore::read()
{
    const auto text = Preferences::instance().getString(_key());
    QList<Json> tickets;
    if (!text || text->trimmed().isEmpty())
        return tickets;
    const auto decoded = json::tryParse(text->toUtf8());
    if (!decoded || !decoded->is_array())
        return tickets;
    for (const Json &element : *decoded)
        if (isTicket(element))
            tickets << element;
    // Stable, so tickets with equal times keep their stored order, in which the last one saved
    // comes first.
    std::stable_sort(tickets.begin(), tickets.end(),
                     [](const Json &a, const Json &b) { return updatedAt(a) > updatedAt(b); });
    return tickets;
}

QCoro::Task<QList<Json>> HeldTicketStore::load()
{
    QList<Json> tickets = read();
    setCount(static_cast<int>(tickets.size()));
    co_return tickets;
}

QCoro::Task<> HeldTicketStore::refresh()
{
    co_await load();
}

QCoro::Task<> HeldTicketStore::save(Json ticket)
{
    QList<Json> tickets = read();
    const QString id = idOf(ticket);
    tickets.removeIf([&](const Json &t) { return idOf(t) == id; });
    tickets.prepend(std::move(ticket));
    _write(tickets);
    co_return;
}

void HeldTicketStore::_write(const QList<Json> &tickets)
{
    Json list = Json::array();
    for (const Json &t : tickets)
        list.push_back(t);
    Preferences::instance().setString(_key(), QString::fromUtf8(json::dump(list)));
    setCount(static_cast<int>(tickets.size()));
}

void HeldTicketStore::setCount(int count)
{
    // Saving a ticket again under its id leaves the number as it was, and then no signal goes out.
    if (m_count == count)
        return;
    m_count = count;
    emit countChanged(count);
}

void HeldTicketStore::setActiveOrderSaver(ActiveOrderSaver saver, const void *owner)
{
    m_saver = std::move(saver);
    m_saverOwner = m_saver ? owner : nullptr;
}

void HeldTicketStore::clearActiveOrderSaver(const void *owner)
{
    // When a new screen has registered before the old one closes, the old one's token no longer
    // matches and the new action stays.
    if (m_saverOwner != owner)
        return;
    m_saver = nullptr;
    m_saverOwner = nullptr;
}
