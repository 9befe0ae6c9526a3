#pragma once
// Two-step sign-in against the server, the 40-minute reuse of the access
// token, and the session end after a connection failure.
#include "API/write_session.h"
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// Sends user name and password alone; the decoded answer ("token",
// "clients") or nothing. Empty input sends nothing.
QCoro::Task<std::optional<Json>> preAuth(QString userName, QString password);

// Entries {"id", "name"} in the server's order, or nothing. A connection
// failure ends the session on the given screen.
QCoro::Task<std::optional<QList<Json>>> getRoles(qint64 clientId, ScreenContext context);
QCoro::Task<std::optional<QList<Json>>> getOrganizations(qint64 clientId, qint64 roleId, ScreenContext context);

// True when it stored the first warehouse id of the choice.
QCoro::Task<bool> getWarehouse(qint64 clientId, qint64 organizationId, qint64 roleId);

// True when the session is usable. Within 40 whole minutes of the last full
// sign-in the token is reused at once unless forceNewToken.
QCoro::Task<bool> usuarioAuth(ScreenContext context, bool forceNewToken = false);

// usuarioAuth before a step of work begun under `session` (a write of
// several steps), only while that session lasts: once it has ended nothing
// signs in for the work (its steps go out with the token it began with, and a
// 401 is their answer).
QCoro::Task<> authorizeWhileSessionLasts(ScreenContext context, api::WriteSession session);

// Session end after a connection failure: clears the token and password,
// removes the token time stamp, asks for the login screen and a warning.
void handle401(ScreenContext context);

namespace session {

inline const QString lastTokenGeneratedAtKey = QStringLiteral("last_token_generated_at");

bool _canReuseCurrentToken();
void _saveLastTokenGeneratedAt();
std::optional<QDateTime> _getLastTokenGeneratedAt();
void _clearLastTokenGeneratedAt();

} // namespace session
