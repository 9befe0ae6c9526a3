#pragma once
// The signed-in user. Persisted in the preferences store under "UserData_"
// + member name so the last user is known again from start-up on.
#include "platform/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class UserData
{
public:
    UserData() = delete;

    static std::optional<qint64> id;
    static std::optional<QString> uu;
    static std::optional<QString> rolName;
    static std::optional<QString> clientName;
    static std::optional<QString> name;
    static std::optional<QString> email;
    static std::optional<QString> phone;
    static std::optional<QByteArray> imageBytes;
    // Each {"id", "name"}.
    static QList<Json> organizations;

    // Writes every present member; "UserData_organizations" always.
    static void saveToCache();
    // Reads every key, then assigns all members at once. Throws (and changes
    // nothing) when a stored value does not decode.
    static void loadFromCache();
    // Removes every key beginning with "UserData_".
    static void clearCache();
};
