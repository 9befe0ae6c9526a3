#pragma once
// The login screen: user name and password, language, the remember switch,
// the server dialog (base address and terminal id) and the registration
// link. A successful pre-authentication opens the choice of company, role
// and organisation on top of it.
#include "views/Auth/remember_row.h"

#include <QPointer>
#include <QWidget>

class AnimatedActionButton;
class ButtonLoading;
class ButtonPrimary;
class CustomContainer;
class GlassSwitch;
class Logo;
class LoginPageState;
class ModalOverlay;
class QLabel;
class QPushButton;
class QStackedWidget;
class SearchableDropdown;
class TextfieldTheme;

class LoginPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);

    LoginPageState *state() const { return m_state; }

    // The sign-in with the fields' texts (the button and Enter).
    void signIn();
    // Opens the server dialog (the floating settings button).
    ModalOverlay *_showBaseURLDialog();
    // Opens the registration page in the external browser.
    void _openExternal();

    // Parts, for keyboard users and tests.
    TextfieldTheme *userField() const { return m_user; }
    TextfieldTheme *passwordField() const { return m_password; }
    SearchableDropdown *languageChoice() const { return m_language; }
    GlassSwitch *rememberSwitch() const { return m_remember.toggle; }
    ButtonPrimary *loginButton() const { return m_loginButton; }
    QWidget *registrationBlock() const { return m_registration; }
    QLabel *versionLabel() const { return m_versionText; }
    AnimatedActionButton *settingsButton() const { return m_settings; }

    static constexpr int narrowWidth = 750;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();
    void refresh();
    SearchableDropdown *makeLanguageChoice();
    void applyWidth();
    void placeSettingsButton();
    void confirmServerDialog(ModalOverlay *dialog);
    void _resetDialog();

    LoginPageState *m_state;
    Logo *m_logoWide;
    Logo *m_logoNarrow;
    CustomContainer *m_box;
    TextfieldTheme *m_user;
    TextfieldTheme *m_password;
    SearchableDropdown *m_language;
    QString m_languageLabel;
    RememberRow m_remember;
    QStackedWidget *m_buttonStack;
    ButtonPrimary *m_loginButton;
    ButtonLoading *m_loadingButton;
    QWidget *m_registration;
    QLabel *m_noAccount;
    QPushButton *m_registerLink;
    QWidget *m_versionRow;
    QLabel *m_versionIcon;
    QLabel *m_versionText;
    AnimatedActionButton *m_settings;
    QPointer<ModalOverlay> m_serverDialog;
};
