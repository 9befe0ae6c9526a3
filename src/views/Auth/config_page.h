#pragma once
// The choice of company, role and organisation after the pre-authentication
// (and after a change of role). Continue signs in fully with the choice and
// opens the sale screen in point-of-sale mode, else the dashboard.
#include "platform/json.h"
#include "views/Auth/remember_row.h"

#include <QList>
#include <QWidget>
#include <QCoro/QCoroTask>

class ButtonLoading;
class ButtonPrimary;
class ButtonSecondary;
class ConfigPageState;
class CustomContainer;
class GlassSwitch;
class QLabel;
class QStackedWidget;
class SearchableDropdown;

class ConfigPage : public QWidget
{
    Q_OBJECT
public:
    // `clients`: the "clients" of the pre-authentication answer.
    explicit ConfigPage(QList<Json> clients, QWidget *parent = nullptr);

    ConfigPageState *state() const { return m_state; }

    // Continue: checks the choice, signs in with a new token and opens the
    // work screen. Completes when the sign-in has ended.
    QCoro::Task<> _continue();
    // Back: returns to the screen beneath.
    void goBack();

    SearchableDropdown *companyChoice() const { return m_company; }
    SearchableDropdown *roleChoice() const { return m_role; }
    SearchableDropdown *organizationChoice() const { return m_organization; }
    GlassSwitch *rememberSwitch() const { return m_remember.toggle; }
    ButtonPrimary *continueButton() const { return m_continue; }
    ButtonSecondary *backButton() const { return m_back; }

    static constexpr int narrowWidth = 750;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();
    void refresh();

    ConfigPageState *m_state;
    CustomContainer *m_box;
    QLabel *m_title;
    SearchableDropdown *m_company;
    SearchableDropdown *m_role;
    SearchableDropdown *m_organization;
    RememberRow m_remember;
    QStackedWidget *m_continueStack;
    ButtonPrimary *m_continue;
    ButtonLoading *m_loading;
    ButtonSecondary *m_back;
    QList<Json> m_shownClients;
    QList<Json> m_shownRoles;
    QList<Json> m_shownOrganizations;
    bool m_continuing = false;
};
