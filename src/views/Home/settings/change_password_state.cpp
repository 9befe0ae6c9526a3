/*
 * Holds the typed pair, evaluates it on each edit and sends one change at a time through a
 * replaceable send function. The changed signal goes out after each edit and at the start and end
 * of a sending, so a listener needs only that signal to stay current. Once a change succeeds the
 * typed passwords are wiped and the rules evaluated again for empty fields.
 */
#include "views/Home/settings/change_password_state.h"

#include "API/login_credentials.h"
#include "API/user_data.h"
#include "shared/localization/localization.h"

#include <QPointer>

ChangePasswordState::ChangePasswordState(QObject *parent)
    : ChangePasswordState(
        [](std::optional<QString> userUu, QString newPassword, api::WriteSession write) {
            return postChangePassword(std::move(userUu), std::move(newPassword), std::move(write));
        },
        parent)
{}

ChangePasswordState::ChangePasswordState(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
    // Gives the rules their values for empty fields before anyone reads them.
    setPasswords(QString(), QString());
}

int ChangePasswordState::strength() const
{
    if (m_newPassword.trimmed().isEmpty())
        return 0;
    return m_rules.strengthCount();
}

std::optional<QString> ChangePasswordState::refusal() const
{
    // The user name is checked first, so a password that fails both checks is reported for that
    // one.
    if (!m_rules.differsFromUser)
        return tx("passwordSameAsUserError");
    if (isPreviousPassword(m_newPassword, LoginCredentials::claveController))
        return tx("passwordSameAsPreviousError");
    return std::nullopt;
}

void ChangePasswordState::setPasswords(const QString &newPassword, const QString &confirmation)
{
    m_newPassword = newPassword;
    m_confirmation = confirmation;
    m_rules = evaluatePassword(m_newPassword, m_confirmation, LoginCredentials::usuarioController);
    emit changed();
}

QCoro::Task<std::optional<ChangePasswordState::Outcome>> ChangePasswordState::submit()
{
    // All conditions are tested again because time may pass, such as for a question, between the
    // caller's check and this call.
    if (m_sending || !m_rules.canSubmit() || refusal())
        co_return std::nullopt;
    QPointer<ChangePasswordState> self(this);
    m_sending = true;
    emit changed();
    // User and password are copied before the wait, so edits made while the change is out do not
    // alter what is sent.
    const std::optional<QString> userUu = UserData::uu;
    const QString typed = m_newPassword;
    // The change begins here, under this sign-in.
    const api::WriteSession write = api::WriteSession::signedIn();
    QCoro::Task<PasswordChangeResult> sending = m_send(userUu, typed, write);
    const PasswordChangeResult result = co_await std::move(sending);
    // Destroyed during the wait: no member may be touched, not even to reset the sending flag.
    if (!self)
        co_return std::nullopt;
    m_sending = false;
    Outcome outcome;
    using Result = PasswordChangeResult::Outcome;
    switch (result.outcome) {
    case Result::Changed:
        outcome.changed = true;
        outcome.message = tx("passwordUpdated");
        break;
    case Result::Refused:
        outcome.message = tx("error");
        // The server's own words replace the general error only when there are any.
        if (result.summary && !result.summary->isEmpty())
            outcome.message = *result.summary;
        break;
    case Result::ServerError: outcome.message = tx("serverError"); break;
    case Result::ConnectionError: outcome.message = tx("connectionError"); break;
    }
    // Nothing can be read back to tell whether the server set it.
    if (!outcome.changed && result.possiblyChanged)
        outcome.message = tx(QStringLiteral("passwordMayBeInForce"), {{QStringLiteral("error"), outcome.message}});
    if (outcome.changed) {
        // The old password no longer signs in, and the new one must be typed
        // on the login screen: neither stays in memory. A sign-in made since
        // typed its own password, which stays.
        if (!write.ended())
            LoginCredentials::claveController.clear();
        m_newPassword.clear();
        m_confirmation.clear();
        m_rules = evaluatePassword(m_newPassword, m_confirmation, LoginCredentials::usuarioController);
    }
    emit changed();
    std::optional<Outcome> answer = outcome;
    co_return answer;
}
