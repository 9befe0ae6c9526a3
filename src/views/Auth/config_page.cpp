/*
 * Builds the form of three dependent dropdowns, the remember switch, Continue and Back, and leaves
 * the chosen values to ConfigPageState. Control runs in a circle: a widget's callback calls a step
 * on the state, the state emits changed, and refresh copies lists, selections and the busy flag
 * back into the widgets. Continue hands the choice to SessionState, runs the session hooks, awaits
 * usuarioAuth and then replaces the screens with the sale screen or the dashboard. That wait can
 * outlast the page, so the coroutine checks a QPointer before it touches members again.
 */
#include "views/Auth/config_page.h"

#include "shared/app/routes.h"
#include "API/pos.h"
#include "API/session_state.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/session_change_hooks.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/button_secondary.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"
#include "views/Auth/remember_row.h"
#include "views/Auth/config_page_state.h"
#include "views/Auth/dynamic_loading_dialog.h"
#include "views/Auth/sign_in.h"
#include "views/Home/order/sale/order_new_page_args.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

std::vector<Json> items(const QList<Json> &list) { return std::vector<Json>(list.begin(), list.end()); }

// No id becomes a null Json, which stands for an empty selection in the dropdowns; chosenId turns
// it back into nullopt.
Json selection(const std::optional<qint64> &id) { return id ? Json(*id) : Json(); }

std::optional<qint64> chosenId(const Json &value) { return value.is_null() ? std::nullopt : json::integer(value); }

} // namespace

ConfigPage::ConfigPage(QList<Json> clients, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);
    QPointer<ConfigPage> self(this);
    // The state asks this callback after each server answer whether to go on. The weak pointer
    // makes it answer false once the page is gone.
    m_state = new ConfigPageState(
        ScreenContext(this), [self] { return self && isScreenShown(self); }, this);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 32, 24, 32);
    // Together with the equal stretch at the end of the column, this centres the box vertically.
    column->addStretch(1);

    auto *form = new QWidget;
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(12, 8, 12, 8);
    fields->setSpacing(18);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("configTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    fields->addWidget(m_title);
    fields->addSpacing(4);

    SearchableDropdown::Options options;
    options.showSearchBox = false;
    // The callbacks only report the choice to the state. The first two steps are coroutines that
    // may wait for the server, so they are spawned; the organisation step is a plain call.
    m_company = new SearchableDropdown(
        {}, Json(), tx("company"),
        [this](const Json &v) { async::spawn(m_state->clientStep(chosenId(v)), QStringLiteral("ConfigPage")); },
        options);
    m_company->setObjectName(QStringLiteral("companyChoice"));
    m_role = new SearchableDropdown(
        {}, Json(), tx("role"),
        [this](const Json &v) { async::spawn(m_state->roleStep(chosenId(v)), QStringLiteral("ConfigPage")); }, options);
    m_role->setObjectName(QStringLiteral("roleChoice"));
    m_organization = new SearchableDropdown(
        {}, Json(), tx("organization"), [this](const Json &v) { m_state->organizationStep(chosenId(v)); }, options);
    m_organization->setObjectName(QStringLiteral("organizationChoice"));
    for (SearchableDropdown *d : {m_company, m_role, m_organization}) {
        d->setFocusPolicy(Qt::StrongFocus);
        fields->addWidget(d);
    }

    m_remember
        = addRememberRow(fields, QStringLiteral("rememberChoiceSwitch"), [this](bool on) { m_state->setRemember(on); });

    m_continueStack = new QStackedWidget;
    m_continue
        = new ButtonPrimary(tx("continueKey"), [this] { async::spawn(_continue(), QStringLiteral("ConfigPage")); });
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setFocusPolicy(Qt::StrongFocus);
    m_loading = new ButtonLoading;
    m_continueStack->addWidget(m_continue);
    m_continueStack->addWidget(m_loading);
    // One fixed height for both buttons of the stack, at least 48, keeps the form from jumping
    // when the loading button takes Continue's place.
    m_continueStack->setFixedHeight(qMax(m_continue->sizeHint().height(), 48));
    fields->addSpacing(4);
    fields->addWidget(m_continueStack);
    m_back = new ButtonSecondary(tx("back"), [this] { goBack(); });
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setFocusPolicy(Qt::StrongFocus);
    fields->addWidget(m_back);

    m_box = new CustomContainer(form, CustomContainer::Options{500, 24, 8});
    auto *row = new QHBoxLayout;
    row->addStretch();
    // The box takes the row's width first, as its stretch is 100 against 0. Once it reaches its
    // maximum width, the two side spacers share the rest and centre it.
    row->addWidget(m_box, 100);
    row->addStretch();
    column->addLayout(row);
    column->addStretch(1);

    setTabOrder(m_company, m_role);
    setTabOrder(m_role, m_organization);
    setTabOrder(m_organization, m_remember.toggle);
    setTabOrder(m_remember.toggle, m_continue);
    setTabOrder(m_continue, m_back);

    connect(m_state, &ConfigPageState::changed, this, &ConfigPage::refresh);
    connect(&Localization::instance(), &Localization::languageChanged, this, &ConfigPage::retranslate);
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, &ConfigPage::refresh);
    // This also calls refresh, so the state and all the widgets must exist by now. open follows
    // the connections so that the signals it emits reach the page.
    retranslate();
    m_state->open(clients);
    refresh();
}

void ConfigPage::retranslate()
{
    m_title->setText(tx("selectRole"));
    m_continue->setText(tx("continueKey"));
    m_back->setText(tx("back"));
    refresh();
}

void ConfigPage::refresh()
{
    const WidgetTheme &t = WidgetTheme::current();
    QFont title = t.titleLarge;
    title.setBold(true);
    m_title->setFont(title);

    const auto show
        = [](SearchableDropdown *d, QList<Json> &shown, const QList<Json> &list, const std::optional<qint64> &id) {
              // The items are replaced only when the list differs from the one last handed over,
              // so a mere change of the busy flag does not rebuild a dropdown.
              if (shown != list) {
                  shown = list;
                  d->setItems(items(list));
              }
              // Comes after the items, so that the selected id is looked for in the new list and
              // not in the old one.
              if (d->selectedValue() != selection(id))
                  d->setSelectedValue(selection(id));
          };
    show(m_company, m_shownClients, m_state->clients(), m_state->chosenClient());
    show(m_role, m_shownRoles, m_state->roles(), m_state->chosenRole());
    show(m_organization, m_shownOrganizations, m_state->organizations(), m_state->chosenOrganization());

    const bool on = m_state->remember();
    showRemember(m_remember, on);
    m_remember.label->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(on ? t.primary.name() : appThemeNotifier().value().scheme.onSurfaceVariant.name()));
    // The cast gives both branches of the conditional the common type QWidget *; without it the
    // two button types would not match.
    m_continueStack->setCurrentWidget(m_state->busy() ? static_cast<QWidget *>(m_loading) : m_continue);
}

void ConfigPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box may grow to 436 in a page narrower than 750 and to 516 otherwise: 420 or 500, plus 8
    // on each side.
    m_box->setMaximumWidth((width() < narrowWidth ? 420 : 500) + 2 * 8);
}

void ConfigPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The screen holds the keys itself until a control takes them, so Enter
    // reaches it (a dropdown would open its list on it).
    QWidget *focused = window()->focusWidget();
    // The focus stays put when this page or one of its controls already has it, and an open
    // overlay keeps the keyboard.
    if ((focused && (focused == this || isAncestorOf(focused))) || !ModalOverlay::openOn(window()).isEmpty())
        return;
    setFocus(Qt::OtherFocusReason);
}

void ConfigPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        goBack();
        event->accept();
        return;
    }
    // Enter that no control took: Continue, while it is offered (Enter on
    // another button is that button's).
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // Key repeats are left out, so holding Enter down does not press Continue again and again. A
    // focused button other than Continue also keeps this branch from running.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && (!button || button == m_continue)) {
        // Accepted even while Continue is not offered, so that Enter does not travel on to a
        // parent widget during the sign-in.
        event->accept();
        if (m_continueStack->currentWidget() == m_continue && m_continue->isActive())
            m_continue->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConfigPage::goBack()
{
    // Pops only while this page is the navigator's current screen; otherwise the pop would close
    // whichever screen lies above it.
    if (Navigator *nav = navigatorFor(this))
        if (nav->current() == this)
            nav->pop();
}

QCoro::Task<> ConfigPage::_continue()
{
    QPointer<ConfigPage> self(this);
    ConfigPageState *state = m_state;
    const std::optional<SessionChoice> choice = state->choice();
    if (!choice) {
        // An incomplete choice ends here, before the session or the busy count has been touched.
        ToastMessage::showOnScreen(this, tx("selectCompanyRoleOrganization"), ToastType::failure);
        co_return;
    }
    if (m_continuing)
        co_return; // a sign-in already runs
    m_continuing = true;

    // Only here does the choice become the session's: Back, or the window
    // closed over this screen, leaves the running session as it was.
    SessionState::continueChoice(*choice);
    // The signal behind this makes refresh swap Continue for the loading button. Each path that
    // goes on using the page must balance it with one endBusy.
    state->beginBusy();
    DynamicLoadingDialog::show(ScreenContext(this));

    // Both sets of hooks run between handing over the choice and signing in, so a hook that reads
    // the session finds the new choice there.
    SessionChangeHooks::runChoiceResets();
    SessionChangeHooks::runAll();

    // A named local lives in the coroutine's frame and so stays valid throughout the wait, even if
    // the callee takes it by reference.
    const ScreenContext context(this);
    const bool signedIn = co_await usuarioAuth(context, true);
    // The page may have been deleted during the wait, so this test must come before any use of
    // `this`, `state` or a member. A page no longer shown opens no screen either.
    if (!self || !isScreenShown(self))
        co_return;
    m_continuing = false;
    DynamicLoadingDialog::hide(ScreenContext(this));
    if (signedIn) {
        // The choice is stored only after a successful sign-in, so a refused one is not offered
        // again next time.
        if (state->remember())
            state->rememberChoice();
        QWidget *next = nullptr;
        if (POS::isPOSMode) {
            OrderNewPageArgs args;
            args.isRefund = POS::docSubTypeSO == QStringLiteral("RM");
            args.doctypeID = POS::docTypeID;
            args.orderName = POS::docTypeName;
            next = makeScreen(route::sale, args);
        } else {
            next = makeScreen(route::dashboard);
        }
        // Must precede the navigation: `state` belongs to this page, which may be gone once the
        // screens have been replaced.
        state->endBusy();
        if (Navigator *nav = navigatorFor(this))
            nav->replaceAll(next);
        else
            delete next;
        co_return;
    }
    // After a failed sign-in the page and its choice remain, and Continue comes back for another
    // try.
    state->endBusy();
}
