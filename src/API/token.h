#pragma once
// Authorisation values of the signed-in session; memory only, never logged.
#include <QString>
#include <optional>

class Token
{
public:
    Token() = delete;

    // "Bearer " + pre-authentication token: role, organisation and warehouse lists only.
    static std::optional<QString> preAuthorization;
    // tokenType + " " + access token: every other request.
    static std::optional<QString> authorization;
    static const QString tokenType;

    static std::optional<qint64> clientId;
    static std::optional<qint64> roleId;
    static std::optional<qint64> organizationId;
    static std::optional<qint64> warehouseId;
};
