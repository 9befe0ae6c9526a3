#pragma once
// What the password change holds apart from its widgets: the typed new
// password and its confirmation, the rules they meet, whether the change is
// being sent, and the server's process. One change at a time: a press while
// one is out sends nothing. After a change neither password is kept, here
// or in the sign-in's typed password.
#include "views/Home/settings/password_rules.h"
#include "views/Home/settings/password_service.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class ChangePasswordState : public QObject
{
    Q_OBJECT
public:
    // Sends the change for the user under the sign-in it began with; the
    // server's outcome.
    using Send = std::function<QCoro::Task<PasswordChangeResult>(std::optional<QString> userUu, QString newPassword,
                                                                 api::WriteSession write)>;

    // Sends through the server's password process.
    explicit ChangePasswordState(QObject *parent = nullptr);
    explicit ChangePasswordState(Send send, QObject *parent = nullptr);

    const PasswordRules &rules() const { return m_rules; }
    // Met rules among length, upper and lower case; 0 while nothing but
    // blanks is typed.
    int strength() const;
    bool isSending() const { return m_sending; }
    // Why the typed password may not be sent, checked on the press (the
    // user name, the sign-in password); nothing when it may.
    std::optional<QString> refusal() const;

    // The fields' texts changed; the rules are evaluated against the typed
    // user name of the sign-in.
    void setPasswords(const QString &newPassword, const QString &confirmation);

    struct Outcome
    {
        bool changed = false;
        // The toast: the success text or the failure's, which says that the
        // new password may already be in force when the answer was unreadable.
        QString message;
    };
    // Sends the typed password. Nothing (and nothing sent) while a change is
    // out, the rules are not met or a refusal holds. A change whose session
    // has ended meanwhile leaves the next session's typed password alone.
    QCoro::Task<std::optional<Outcome>> submit();

signals:
    void changed();

private:
    Send m_send;
    QString m_newPassword;
    QString m_confirmation;
    PasswordRules m_rules;
    bool m_sending = false;
};
