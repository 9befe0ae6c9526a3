/*
 * Signs a user in and keeps the access token usable. preAuth trades name and password for a first
 * token, the list reads then offer roles and organizations, and usuarioAuth sends the chosen ids
 * with the credentials to get the access token and load the session's data. The steps pass their
 * results on through shared state such as Token, UserData, POS and the stored time stamp. Since
 * that state can change hands during any wait, getWarehouse and usuarioAuth compare session
 * generations before they write to it.
 */
#include "views/Auth/sign_in.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/session_state.h"
#include "API/sign_in_requests.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/current_log_message.h"
#include "API/login_credentials.h"
#include "views/Auth/pos_loader.h"
#include "views/Auth/sign_in_reads.h"

#include <stdexcept>

namespace {

// A 401 on an authorised request renews the token through the full sign-in:
// the stamp is cleared so the 40-minute reuse cannot answer instead. No
// screen asked for it; a connection failure still ends the session through
// the shell's own navigator.
[[maybe_unused]] const bool tokenRenewerInstalled = [] {
    // Registered by the initialiser of a namespace-scope constant, so no start-up code has to call
    // it; the bool only gives the lambda something to initialise.
    api::setTokenRenewer([] {
        session::_clearLastTokenGeneratedAt();
        return usuarioAuth(ScreenContext(), true);
    });
    return true;
}();

const QString levelError = QStringLiteral("ERROR");
constexpr qint64 tokenReuseMinutes = 40;

// Turns a missing id into an exception that names it. In usuarioAuth this reaches the general
// handler, which logs the name, and the request that needed the id is not sent.
qint64 requireId(const std::optional<qint64> &id, const char *what)
{
    if (!id)
        throw std::runtime_error(std::string(what) + " ausente");
    return *id;
}

// Reduces each entry to its id and name. A missing key, a non-array or an unreadable id throws, so
// one bad entry rejects the whole list instead of shortening it. An empty array is valid and gives
// an empty list, which callers can tell from nothing.
QList<Json> idNameList(const Json &answer, const char *key)
{
    const Json &list = answer.at(key);
    if (!list.is_array())
        throw std::runtime_error(std::string(key) + " no es una lista");
    QList<Json> out;
    for (const Json &entry : list) {
        const auto id = json::integer(entry.at("id"));
        if (!id)
            throw std::runtime_error("id inválido");
        out.append(Json{{"id", *id}, {"name", entry.at("name").get<std::string>()}});
    }
    return out;
}

} // namespace

namespace session {

// A stamp that is absent and one that cannot be parsed give the same answer, nothing, and
// _canReuseCurrentToken then asks for a full sign-in.
std::optional<QDateTime> _getLastTokenGeneratedAt()
{
    const auto text = Preferences::instance().getString(lastTokenGeneratedAtKey);
    if (!text)
        return std::nullopt;
    QDateTime stamp = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!stamp.isValid())
        return std::nullopt;
    return stamp;
}

void _saveLastTokenGeneratedAt()
{
    Preferences::instance().setString(lastTokenGeneratedAtKey, localIsoTimestamp(Clock::now()));
}

void _clearLastTokenGeneratedAt() { Preferences::instance().remove(lastTokenGeneratedAtKey); }

// Reuse needs both a non-blank access token and a readable stamp, so removing the stamp alone is
// enough to force the next usuarioAuth to the server.
bool _canReuseCurrentToken()
{
    if (!Token::authorization || Token::authorization->trimmed().isEmpty())
        return false;
    const auto stamp = _getLastTokenGeneratedAt();
    if (!stamp)
        return false;
    // Whole minutes, truncated toward zero; a stamp in the future is a negative age.
    const qint64 minutes = stamp->msecsTo(Clock::now()) / 60000;
    // An age of 39 min 59 s counts as 39 and the token is reused; at exactly 40 min the test fails
    // and a full sign-in follows.
    return minutes < tokenReuseMinutes;
}

} // namespace session

QCoro::Task<std::optional<Json>> preAuth(QString userName, QString password)
{
    if (userName.isEmpty() || password.isEmpty())
        co_return std::nullopt;
    try {
        const Json body{{"userName", userName.toStdString()}, {"password", password.toStdString()}};
        const HttpResponse r = co_await signinhttp::requestToken(body);
        if (r.status == 200) {
            Json answer = serverread::decodeDeclared(r);
            // Kept apart from Token::authorization, which only usuarioAuth sets. If "token" is
            // missing, at() throws before the assignment and the earlier value stays.
            Token::preAuthorization
                = QStringLiteral("Bearer ") + QString::fromStdString(answer.at("token").get<std::string>());
            co_return answer;
        }
        CurrentLogMessage::add(QStringLiteral("preAuth Error: ") + serverread::statusAndLogText(r),
                               QStringLiteral("preAuth"), levelError);
    } catch (const std::exception &e) {
        // The login screen shows only "invalid credentials"; the cause (TLS,
        // a wrong host, an HTML page) goes to the log. The error texts carry
        // the address without its query and never the body sent.
        CurrentLogMessage::add(QStringLiteral("preAuth Excepción: ") + QString::fromUtf8(e.what()),
                               QStringLiteral("preAuth"), levelError);
    }
    co_return std::nullopt;
}

namespace {

enum class ListDecoding { Utf8, Declared };

// Common body of getRoles and getOrganizations, which differ in address, content type, decoding
// and list key. The parameters are taken by value because the coroutine outlives the caller's
// expressions; `key` is a bare pointer and must stay valid across the wait, which the string
// literals passed here do.
QCoro::Task<std::optional<QList<Json>>> authList(QUrl url, QByteArray contentType, ListDecoding decoding,
                                                 const char *key, QString tag, ScreenContext context)
{
    try {
        const HttpResponse r = co_await signinhttp::preAuthorizedGet(url, contentType);
        if (r.status == 200) {
            Json answer;
            if (decoding == ListDecoding::Utf8) {
                answer = serverread::decodeUtf8(r);
            } else {
                answer = serverread::decodeDeclared(r);
            }
            const std::optional<QList<Json>> result = idNameList(answer, key);
            co_return result;
        }
        CurrentLogMessage::add(tag + QStringLiteral(" Error: ") + serverread::statusAndLogText(r), tag, levelError);
    } catch (const HttpConnectionError &) {
        // Only a connection failure ends the session here. An answer with another status than 200
        // is logged and gives nothing, with the session left as it is.
        handle401(context);
    } catch (const std::exception &) {}
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QList<Json>>> getRoles(qint64 clientId, ScreenContext context)
{
    // The task is handed on without co_await, so this function is not a coroutine itself;
    // authList's frame holds its own copies of the arguments.
    return authList(GetRol{clientId}.endPoint(), serverread::contentTypeUtf8, ListDecoding::Utf8, "roles",
                    QStringLiteral("getRoles"), context);
}

QCoro::Task<std::optional<QList<Json>>> getOrganizations(qint64 clientId, qint64 roleId, ScreenContext context)
{
    return authList(GetOrganization{clientId, roleId}.endPoint(), serverread::contentTypeJson, ListDecoding::Declared,
                    "organizations", QStringLiteral("getOrganizations"), context);
}

QCoro::Task<bool> getWarehouse(qint64 clientId, qint64 organizationId, qint64 roleId)
{
    const QString tag = QStringLiteral("getWarehouse");
    try {
        const QUrl url = GetWarehouse{clientId, roleId, organizationId}.endPoint();
        // Taken before the wait, so that a session change during the request shows up as a
        // different number afterwards.
        const quint64 session = SessionState::generation();
        const HttpResponse r = co_await signinhttp::preAuthorizedGet(url, serverread::contentTypeJson);
        // The warehouse of a choice whose session has ended is not the next one's.
        if (SessionState::generation() != session)
            co_return false;
        if (r.status == 200) {
            const Json answer = serverread::decodeDeclared(r);
            const Json &list = answer.at("warehouses");
            if (!list.is_array() || list.empty())
                throw std::runtime_error("sin almacenes");
            const auto id = json::integer(list.front().at("id"));
            if (!id)
                throw std::runtime_error("id de almacén inválido");
            // Reached only with a non-empty list and a readable id; on every other path
            // Token::warehouseId keeps the value it had.
            Token::warehouseId = *id;
            co_return true;
        }
        CurrentLogMessage::add(QStringLiteral("Error en getWarehouse: ") + serverread::statusAndLogText(r), tag,
                               levelError);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción en getWarehouse: ") + QString::fromUtf8(e.what()), tag,
                               levelError);
    }
    co_return false;
}

// The full sign-in runs in a fixed order: find the warehouse if none is set, request the token,
// store token, user id and stamp, then load user, session, point-of-sale, printer and chart data
// one after another. The later reads depend on what the earlier steps stored. Exceptions derived
// from std::exception do not leave this coroutine; they end as false.
QCoro::Task<bool> usuarioAuth(ScreenContext context, bool forceNewToken)
{
    const QString tag = QStringLiteral("usuarioAuth");
    if (LoginCredentials::usuarioController.isEmpty() || LoginCredentials::claveController.isEmpty())
        co_return false;
    // Reuse returns before any request, so none of the session data below is loaded again.
    if (!forceNewToken && session::_canReuseCurrentToken())
        co_return true;

    // Every answer belongs to the session this sign-in began in: one that
    // arrives after it ended sets nothing (its reads stop themselves the same
    // way), or the ended user's token, user and mode would come back over
    // the login screen or under the next user.
    const quint64 began = SessionState::generation();
    try {
        if (!Token::warehouseId) {
            const qint64 client = requireId(Token::clientId, "Token::clientId");
            const qint64 organization = requireId(Token::organizationId, "Token::organizationId");
            const qint64 role = requireId(Token::roleId, "Token::roleId");
            co_await getWarehouse(client, organization, role);
            signinhttp::throwIfSessionEnded(began);
        }
        // The nested braces become JSON objects because each inner pair starts with a string.
        // Client, role and organization are required and throw when missing, before anything is
        // sent; a warehouse still unknown after the lookup goes out as 0.
        const Json body{{"userName", LoginCredentials::usuarioController.trimmed().toStdString()},
                        {"password", LoginCredentials::claveController.trimmed().toStdString()},
                        {"parameters",
                         {{"clientId", requireId(Token::clientId, "Token::clientId")},
                          {"roleId", requireId(Token::roleId, "Token::roleId")},
                          {"organizationId", requireId(Token::organizationId, "Token::organizationId")},
                          {"warehouseId", Token::warehouseId.value_or(0)},
                          {"language", "en_US"}}}};
        const HttpResponse r = co_await signinhttp::requestToken(body);
        signinhttp::throwIfSessionEnded(began);
        if (r.status != 200) {
            session::_clearLastTokenGeneratedAt();
            CurrentLogMessage::add(QStringLiteral("usuarioAuth Error: ") + serverread::statusAndLogText(r), tag,
                                   levelError);
            co_return false;
        }
        const Json answer = serverread::decodeDeclared(r);
        const QString token = QString::fromStdString(answer.at("token").get<std::string>());
        const auto userId = json::integer(answer.at("userId"));
        if (!userId)
            throw std::runtime_error("userId inválido");
        // Assigned only after both token and user id have been read, so a malformed answer
        // replaces neither. They must be set before the reads below: _loadUserData throws and
        // reports failure without UserData::id.
        Token::authorization = Token::tokenType + QStringLiteral(" ") + token;
        UserData::id = *userId;
        session::_saveLastTokenGeneratedAt();

        const bool userLoaded = co_await session::_loadUserData();
        // This check follows each wait, because the next step would otherwise write into shared
        // state that may belong to another session.
        signinhttp::throwIfSessionEnded(began);
        co_await loadFESession();
        signinhttp::throwIfSessionEnded(began);
        co_await session::_loadPOSData(context);
        signinhttp::throwIfSessionEnded(began);
        co_await session::_loadPOSPrinterData();
        signinhttp::throwIfSessionEnded(began);
        co_await session::_loadChartIDs();
        signinhttp::throwIfSessionEnded(began);
        // Held in a local first, so that POS::multiplePayments is written only after the session
        // check has passed.
        const bool tenderTypes = co_await session::_posTenderExists();
        signinhttp::throwIfSessionEnded(began);
        POS::multiplePayments = tenderTypes;
        session::_loadAppVersion();
        // The cache is written only when the user record was read in this sign-in. The result of
        // the printer read is not looked at, so its failure does not fail the sign-in.
        if (userLoaded)
            UserData::saveToCache();
        co_return userLoaded;
    } catch (const signinhttp::SessionEndedMeanwhile &) {
        // An ended session is not treated as an error: nothing is logged and the stamp is left
        // alone.
        co_return false;
    } catch (const std::exception &e) {
        // The token time stamp of a session that has ended meanwhile is the
        // next one's.
        if (SessionState::generation() == began)
            session::_clearLastTokenGeneratedAt();
        CurrentLogMessage::add(QStringLiteral("Excepción en usuarioAuth: ") + QString::fromUtf8(e.what()), tag,
                               levelError);
    }
    co_return false;
}

QCoro::Task<> authorizeWhileSessionLasts(ScreenContext context, api::WriteSession session)
{
    if (session.ended())
        co_return;
    QCoro::Task<bool> authorizing = usuarioAuth(std::move(context));
    const bool usable = co_await std::move(authorizing);
    // The task carries no value, so a failed sign-in is not reported to the caller from here.
    Q_UNUSED(usable);
}

// Called for connection failures, whatever the name says. The session is ended first, so that
// happens even if the stamp cannot be removed; when the removal answers false or throws, neither
// the login screen nor the toast is requested. Without a current SessionUi only the state changes.
void handle401(ScreenContext context)
{
    SessionState::endAfterConnectionFailure();
    try {
        if (!Preferences::instance().remove(session::lastTokenGeneratedAtKey))
            return;
    } catch (const std::exception &) {
        return;
    }
    if (SessionUi *ui = SessionUi::current()) {
        ui->showLoginAfterSessionEnd(context);
        ui->showToast(context, QStringLiteral("Por su seguridad la sesión a expirado"), ToastKind::Warning);
    }
}
