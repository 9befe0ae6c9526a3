#include "views/Auth/login_page_state.h"

#include "API/end_points.h"
#include "API/pos.h"
#include "platform/server_address.h"
#include "platform/preferences.h"
#include "shared/app/app_info.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/server_change_keep.h"
#include "API/login_credentials.h"
#include "views/Auth/login_settings.h"
#include "views/Auth/sign_in.h"

#include <QPointer>
#include <exception>

namespace {
const QString baseUrlKey = QStringLiteral("baseURL");
const QString posIdKey = QStringLiteral("cPosID");
const QString rememberKey = QStringLiteral("rememberUser");
const QString userKey = QStringLiteral("usuario");
const QString languageKey = QStringLiteral("languageCode");

void logFailure(const QString &what, const std::exception &e)
{
    CurrentLogMessage::add(what + QString::fromUtf8(e.what()), QStringLiteral("LoginPage"), QStringLiteral("ERROR"));
}
} // namespace

LoginPageState::LoginPageState(QObject *parent)
    : QObject(parent)
{}

std::optional<qint64> LoginPageState::terminalId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool LoginPageState::showsRegistration() const { return m_configurationLoaded && !POS::cPosID; }

void LoginPageState::start()
{
    Preferences &prefs = Preferences::instance();
    // Each load stands alone: one that fails leaves the others' results.
    try {
        m_serverAddress = prefs.getString(baseUrlKey).value_or(BuildSettings::defaultServer());
        m_terminal = prefs.getString(posIdKey).value_or(QString());
        m_addressInForce = m_serverAddress;
        m_terminalInForce = m_terminal;
        EndPoints::baseURL = m_serverAddress;
        POS::cPosID = terminalId(m_terminal);
        m_configurationLoaded = true;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("Could not read the server settings: "), e);
    }
    try {
        if (prefs.getBool(rememberKey).value_or(false)) {
            if (const auto user = prefs.getString(userKey)) {
                LoginCredentials::usuarioController = *user;
                m_remember = true;
            }
        }
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("Could not read the remembered user: "), e);
    }
    try {
        if (prefs.getBool(rememberKey).value_or(false))
            if (const auto code = prefs.getString(languageKey))
                Localization::instance().setLanguage(*code);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("Could not read the saved language: "), e);
    }
    m_version = LoginBuildSettings::version();
    emit changed();
}

void LoginPageState::setRemember(bool on)
{
    if (m_remember == on)
        return;
    m_remember = on;
    emit changed();
}

void LoginPageState::chooseLanguage(const QString &code)
{
    Localization::instance().setLanguage(code);
    if (m_remember)
        Preferences::instance().setString(languageKey, Localization::instance().language());
}

void LoginPageState::setSigningIn(bool on)
{
    m_signingIn = on;
    emit changed();
}

QCoro::Task<std::optional<QList<Json>>> LoginPageState::_funcionLogin(QString userName, QString password)
{
    QPointer<LoginPageState> self(this);
    setSigningIn(true);
    const QString user = userName.trimmed();
    const QString typedPassword = password.trimmed();
    const std::optional<Json> answer = co_await preAuth(user, typedPassword);
    if (!self)
        co_return std::nullopt;
    std::optional<QList<Json>> clients;
    if (answer) {
        Preferences &prefs = Preferences::instance();
        if (m_remember)
            prefs.setString(userKey, user);
        else
            prefs.remove(userKey);
        prefs.setBool(rememberKey, m_remember);
        _saveConfig();
        QList<Json> list;
        const auto it = answer->find("clients");
        if (it != answer->end() && it->is_array())
            for (const Json &entry : *it)
                list.append(entry);
        clients = list;
    }
    setSigningIn(false);
    co_return clients;
}

void LoginPageState::_saveConfig()
{
    storeServerSettings();
    applyServerSettings();
}

void LoginPageState::storeServerSettings()
{
    Preferences &prefs = Preferences::instance();
    prefs.setString(baseUrlKey, m_serverAddress.trimmed());
    prefs.setString(posIdKey, m_terminal.trimmed());
}

void LoginPageState::applyServerSettings()
{
    const QString address = m_serverAddress.trimmed();
    const QString terminal = m_terminal.trimmed();
    EndPoints::baseURL = address;
    POS::cPosID = terminalId(terminal);
    m_addressInForce = address;
    m_terminalInForce = terminal;
    emit changed();
}

void LoginPageState::cancelServerDialog()
{
    m_serverAddress = m_addressInForce;
    m_terminal = m_terminalInForce;
    emit changed();
}

bool LoginPageState::isServerAddress(const QString &address)
{
    return http::urlRefusal(QUrl(address.trimmed(), QUrl::StrictMode)).isEmpty();
}

LoginPageState::ServerDialogOutcome LoginPageState::confirmServerDialog()
{
    if (!isServerAddress(m_serverAddress))
        return ServerDialogOutcome::NotAServerAddress;
    Preferences &prefs = Preferences::instance();
    // A sale or payment that may be booked stays, with what deciding it
    // needs, or it would go out again. One write: a crash leaves the store
    // as it was or as it is now.
    const Json kept = ServerChangeKeep::keptOf(prefs.allValues());
    const bool written = prefs.writeTogether([&] {
        prefs.replaceAll(kept);
        storeServerSettings();
    });
    if (!written)
        return ServerDialogOutcome::NotWritten;
    applyServerSettings();
    m_keptWaitingRecords = ServerChangeKeep::keepsAny(kept);
    m_configurationLoaded = true;
    emit changed();
    return ServerDialogOutcome::Saved;
}
