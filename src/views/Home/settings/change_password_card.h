#pragma once
// The password change: live rules on the trimmed new password, a strength
// bar, a confirmation question, the server process and, after success, the
// login screen as the only screen. Neither the old nor the new password is
// kept anywhere after a change.
#include "shared/session_bound_outcome.h"
#include "views/Home/product/product_screen_parts.h"
#include "views/Home/settings/change_password_state.h"

#include <QFrame>
#include <QPointer>

class ButtonLoading;
class ButtonPrimary;
class QLabel;
class QProgressBar;
class TextfieldTheme;

class ChangePasswordCard : public QFrame
{
    Q_OBJECT
public:
    explicit ChangePasswordCard(QWidget *parent = nullptr);
    // Over a state of the caller's (tests hand one with their own sender).
    ChangePasswordCard(ChangePasswordState *state, QWidget *parent);

    // Tests answer the confirmation question themselves.
    void setQuestionHandler(QuestionHandler handler) { m_ask = std::move(handler); }

    TextfieldTheme *newPasswordField() const { return m_new; }
    TextfieldTheme *confirmField() const { return m_confirm; }
    ButtonPrimary *updateButton() const { return m_update; }
    QProgressBar *strengthBar() const { return m_strength; }
    const PasswordRules &rules() const { return m_state->rules(); }
    bool isLoading() const { return m_state->isSending(); }
    const ChangePasswordState *state() const { return m_state; }
    // The requirement rows' met flags, in order (length, upper, lower).
    QList<bool> shownRules() const;

    // The press of the update button.
    QCoro::Task<> submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTitle();
    void recompute();
    void refresh();
    void retranslate();
    void toast(const QString &text, int kind);
    QCoro::Task<> signOutAfterChange(SessionBoundOutcome told);

    TextfieldTheme *m_new;
    TextfieldTheme *m_confirm;
    QLabel *m_shield;
    QLabel *m_title;
    QProgressBar *m_strength;
    QList<QLabel *> m_ruleIcons;
    QList<QLabel *> m_ruleTexts;
    ButtonPrimary *m_update;
    ButtonLoading *m_loadingButton;
    ChangePasswordState *m_state;
    QuestionHandler m_ask = askYesNo;
};
