/*
 * Holds the signed-in user in static members and mirrors them to the preferences store.
 * saveToCache writes them out, loadFromCache reads them back, and clearCache removes the stored
 * keys without touching the members. All three build on one key prefix, so they have to agree on
 * it.
 */
#include "API/user_data.h"

#include "platform/preferences.h"

#include <stdexcept>

std::optional<qint64> UserData::id;
std::optional<QString> UserData::uu;
std::optional<QString> UserData::rolName;
std::optional<QString> UserData::clientName;
std::optional<QString> UserData::name;
std::optional<QString> UserData::email;
std::optional<QString> UserData::phone;
std::optional<QByteArray> UserData::imageBytes;
QList<Json> UserData::organizations;

namespace {
// key("id") gives "UserData_id". With another prefix, values already stored would no longer be
// found or cleared.
const QString prefix = QStringLiteral("UserData_");
QString key(const char *member) { return prefix + QLatin1String(member); }

// An absent value is skipped, not removed, so text stored earlier under the key stays.
void putText(Preferences &store, const char *member, const std::optional<QString> &value)
{
    if (value)
        store.setString(key(member), *value);
}
} // namespace

void UserData::saveToCache()
{
    Preferences &store = Preferences::instance();
    if (id)
        store.setInt(key("id"), *id);
    putText(store, "uu", uu);
    putText(store, "rolName", rolName);
    putText(store, "clientName", clientName);
    putText(store, "name", name);
    putText(store, "email", email);
    // An empty list is stored as "[]" and so replaces the earlier one.
    Json list = Json::array();
    for (const Json &org : organizations)
        list.push_back(org);
    store.setString(key("organizations"), QString::fromUtf8(json::dump(list)));
}

void UserData::loadFromCache()
{
    Preferences &store = Preferences::instance();
    auto readText = [&](const char *member) -> std::optional<QString> {
        const QString k = key(member);
        if (!store.containsKey(k))
            return std::nullopt;
        // A key that exists but yields no text is treated as damage and throws; only a missing key
        // means absent.
        auto v = store.getString(k);
        if (!v)
            throw std::runtime_error("stored value of " + k.toStdString() + " is not text");
        return v;
    };
    std::optional<qint64> newId;
    if (store.containsKey(key("id"))) {
        newId = store.getInt(key("id"));
        if (!newId)
            throw std::runtime_error("stored value of UserData_id is not an integer");
    }
    const auto newUu = readText("uu");
    const auto newRolName = readText("rolName");
    const auto newClientName = readText("clientName");
    const auto newName = readText("name");
    const auto newEmail = readText("email");
    QList<Json> newOrganizations;
    if (const auto text = readText("organizations")) {
        const auto decoded = json::tryParse(text->toUtf8());
        if (!decoded || !decoded->is_array())
            throw std::runtime_error("stored UserData_organizations is not a JSON list");
        for (const Json &org : *decoded) {
            if (!org.is_object())
                throw std::runtime_error("stored UserData_organizations holds a non-map entry");
            newOrganizations.append(org);
        }
    }
    // Everything above went into locals, so a throw leaves the members as they were. A missing key
    // assigns nullopt here, replacing the value in memory.
    id = newId;
    uu = newUu;
    rolName = newRolName;
    clientName = newClientName;
    name = newName;
    email = newEmail;
    organizations = newOrganizations;
}

void UserData::clearCache()
{
    Preferences &store = Preferences::instance();
    // Matching by prefix instead of by a list of names also removes keys that saveToCache does not
    // write.
    for (const QString &k : store.keys()) {
        if (k.startsWith(prefix))
            store.remove(k);
    }
}
