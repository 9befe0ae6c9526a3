/*
 * Holds the chosen client, role and organisation with the lists they are picked from, each level
 * depending on the one above. A step stores its choice, clears the levels below, fetches or reuses
 * the next list and emits changed. Steps can overlap while they wait for the server, so an answer
 * is applied only if the choice it was asked for still stands, and a counter tracks the running
 * work. open fills the clients and starts the restore, which replays the same steps with the ids
 * saved for the user.
 */
#include "views/Auth/config_page_state.h"

#include "platform/async.h"
#include "platform/json_read.h"
#include "platform/preferences.h"
#include "API/login_credentials.h"
#include "views/Auth/sign_in.h"

#include <QPointer>

namespace {

// Returns nullopt when there is no id or the list lacks it, but an empty string when the entry
// exists without a usable name, so callers can tell the two apart.
std::optional<QString> nameOf(const QList<Json> &list, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    for (const Json &entry : list)
        if (json::idOf(entry) == id) {
            const auto it = entry.find("name");
            if (it != entry.end() && it->is_string())
                return QString::fromStdString(it->get<std::string>());
            return QString();
        }
    return std::nullopt;
}

bool listHas(const QList<Json> &list, qint64 id)
{
    for (const Json &entry : list)
        if (json::idOf(entry) == id)
            return true;
    return false;
}

// Saving and restoring both build their preference keys from this trimmed name, so stray spaces do
// not split one user into two.
QString currentUser() { return LoginCredentials::usuarioController.trimmed(); }

} // namespace

ConfigPageState::ConfigPageState(ScreenContext context, std::function<bool()> isShown, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_isShown(std::move(isShown))
{
    // Without a callback the screen counts as shown, so shown() can call it unchecked.
    if (!m_isShown)
        m_isShown = [] { return true; };
}

void ConfigPageState::beginBusy()
{
    // A count instead of a flag, because steps overlap: a client step that starts a role step goes
    // from 1 to 2, and the page stays busy until both have ended.
    ++m_busy;
    emit changed();
}

void ConfigPageState::endBusy()
{
    m_busy = qMax(0, m_busy - 1);
    emit changed();
}

void ConfigPageState::open(const QList<Json> &clientList)
{
    beginBusy();
    m_clients.clear();
    for (const Json &entry : clientList) {
        const auto id = json::idOf(entry);
        if (!id)
            continue; // an entry without a usable id cannot be chosen
        const auto it = entry.find("name");
        const std::string name = (it != entry.end() && it->is_string()) ? it->get<std::string>() : std::string();
        // Entries are cut down to id and name; a missing or non-text name becomes an empty one.
        m_clients.append(Json{{"id", *id}, {"name", name}});
    }
    endBusy();
    // A sole client needs no choosing. The restore below still runs, and repeats the client step
    // if a choice was saved.
    if (m_clients.size() == 1 && !m_client)
        async::spawn(clientStep(json::idOf(m_clients.first())), QStringLiteral("ConfigPage"));
    async::spawn(restoreRememberedChoice(), QStringLiteral("ConfigPage"));
}

QCoro::Task<> ConfigPageState::clientStep(std::optional<qint64> clientId)
{
    QPointer<ConfigPageState> self(this);
    // Everything below the client is cleared before the wait, so an old role or organisation can
    // never be combined with the new client.
    m_client = clientId;
    m_clientName.reset();
    m_roles.clear();
    m_organizations.clear();
    m_role.reset();
    m_organization.reset();
    beginBusy();

    if (clientId) {
        std::optional<QList<Json>> list;
        if (m_roleCache.contains(*clientId)) {
            list = m_roleCache.value(*clientId);
        } else {
            list = co_await getRoles(*clientId, m_context);
            if (!self || !shown())
                co_return;
            if (list)
                m_roleCache.insert(*clientId, *list);
        }
        // A late answer for a client chosen before is kept in the cache only.
        if (list && m_client == clientId) {
            m_roles = *list;
            if (m_roles.size() == 1) {
                m_role = json::idOf(m_roles.first());
                // Spawned, not awaited: the role step holds its own busy count, so this step can
                // finish first.
                async::spawn(roleStep(m_role), QStringLiteral("ConfigPage"));
            }
            m_clientName = nameOf(m_clients, clientId);
        }
    }
    // A late answer also gives back its own count here. The signal endBusy emits is what shows the
    // roles set above.
    if (self && shown())
        endBusy();
}

QCoro::Task<> ConfigPageState::roleStep(std::optional<qint64> roleId)
{
    QPointer<ConfigPageState> self(this);
    m_role = roleId;
    m_organizations.clear();
    m_organization.reset();
    beginBusy();

    // Copied before the wait, since m_client may change meanwhile; the copy serves both the
    // request and the comparison afterwards.
    const std::optional<qint64> clientId = m_client;
    if (roleId && clientId) {
        // The separator keeps pairs distinct: client 1 with role 15 gives "1_15", client 11 with
        // role 5 gives "11_5".
        const QString key = QString::number(*clientId) + QStringLiteral("_") + QString::number(*roleId);
        if (m_organizationCache.contains(key)) {
            m_organizations = m_organizationCache.value(key);
        } else {
            const auto list = co_await getOrganizations(*clientId, *roleId, m_context);
            if (!self || !shown())
                co_return;
            if (list) {
                QList<Json> offered;
                // Entries with id 0 are dropped before the list is cached, so a cached list
                // matches what was first offered.
                for (const Json &entry : *list)
                    if (json::idOf(entry) != 0)
                        offered.append(entry);
                m_organizationCache.insert(key, offered);
                // Both ids must still match, as another client may offer a role with the same id.
                // Otherwise the answer only fills the cache.
                if (m_client == clientId && m_role == roleId) {
                    m_organizations = offered;
                    if (offered.size() == 1)
                        organizationStep(json::idOf(offered.first()));
                }
            }
        }
    }
    if (m_role == roleId)
        if (const auto name = nameOf(m_roles, roleId))
            m_roleName = *name;
    if (self && shown())
        endBusy();
}

void ConfigPageState::organizationStep(std::optional<qint64> organizationId)
{
    m_organization = organizationId;
    emit changed();
}

QCoro::Task<> ConfigPageState::restoreRememberedChoice()
{
    QPointer<ConfigPageState> self(this);
    const QString user = currentUser();
    std::optional<qint64> clientId, roleId, organizationId;
    std::optional<QString> roleName;
    // Preferences that cannot be read count as no saved choice, and the page opens without one.
    try {
        Preferences &prefs = Preferences::instance();
        clientId = prefs.getInt(clientKey(user));
        roleId = prefs.getInt(roleKey(user));
        organizationId = prefs.getInt(organizationKey(user));
        roleName = prefs.getString(roleNameKey(user));
    } catch (const std::exception &) {
        co_return;
    }
    if (!roleId || !organizationId)
        co_return;
    // A client the server no longer lists for this user cannot be restored.
    if (!clientId || !listHas(m_clients, *clientId))
        co_return;

    m_client = clientId;
    m_role = roleId;
    m_organization = organizationId;
    m_remember = true;
    // Preselected only: the session keeps its role until Continue.
    m_roleName = roleName;
    emit changed();

    // This step clears the role and organisation set above, so what follows works from the local
    // copies of the ids.
    co_await clientStep(clientId);
    if (!self || !shown())
        co_return;
    // The role (or, below, the organisation) may no longer be offered: the
    // lists stay as the server gave them and nothing stale is chosen.
    if (m_client != clientId || !listHas(m_roles, *roleId))
        co_return;
    co_await roleStep(roleId);
    if (!self || !shown())
        co_return;
    // Checked again because the user may have picked another role during the wait.
    if (m_role != roleId || !listHas(m_organizations, *organizationId))
        co_return;
    organizationStep(organizationId);
}

void ConfigPageState::setRemember(bool on)
{
    // An unchanged value emits nothing, so a switch that reports back the state refresh just gave
    // it cannot start a loop.
    if (m_remember == on)
        return;
    m_remember = on;
    emit changed();
}

// Tests whether the ids are present, not their values, so an id of 0 counts as chosen.
bool ConfigPageState::choiceComplete() const { return m_client && m_role && m_organization; }

std::optional<SessionChoice> ConfigPageState::choice() const
{
    if (!choiceComplete())
        return std::nullopt;
    return SessionChoice{*m_client, *m_role, *m_organization, m_clientName, m_roleName, m_organizations};
}

void ConfigPageState::rememberChoice() const
{
    // An incomplete choice writes nothing and leaves the earlier saved one in place.
    if (!choiceComplete())
        return;
    const QString user = currentUser();
    Preferences &prefs = Preferences::instance();
    prefs.setInt(clientKey(user), *m_client);
    prefs.setInt(roleKey(user), *m_role);
    prefs.setInt(organizationKey(user), *m_organization);
    prefs.setString(roleNameKey(user), m_roleName.value_or(QString()));
}
