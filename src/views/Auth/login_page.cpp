/*
 * Builds the sign-in screen and its server settings dialog, and passes what the user does on to
 * LoginPageState. The state answers through its changed signal, on which refresh() redraws
 * everything that depends on it, while retranslate() renews the texts and then calls refresh()
 * too. A sign-in runs as a coroutine and, when it yields a client list, pushes ConfigPage on the
 * navigator. The server dialog edits values held by the state, so both of its ways out, confirm
 * and cancel, go through the state before the overlay closes.
 */
#include "views/Auth/login_page.h"

#include "API/end_points.h"
#include "platform/server_address.h"
#include "API/pos.h"
#include "platform/async.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/url_opener.h"
#include "shared/widgets/animated_action_button.h"
#include "shared/widgets/button_loading.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/custom_container.h"
#include "shared/widgets/glass_switch.h"
#include "shared/widgets/logo.h"
#include "shared/widgets/searchable_dropdown.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "views/Auth/remember_row.h"
#include "views/Auth/config_page.h"
#include "API/login_credentials.h"
#include "views/Auth/login_page_state.h"
#include "views/Auth/login_settings.h"
#include "shared/widgets/modal_overlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kConfirmGreen(0x2e, 0x9e, 0x5b);
const QColor kCancelRed(0xd3, 0x3a, 0x3a);

// Any language other than "en" reads as Spanish. The names must match those in languageItems()
// letter for letter, because retranslate() compares this text with what the dropdown shows.
QString currentLanguageName()
{
    return Localization::instance().language() == QLatin1String("en") ? QStringLiteral("English")
                                                                      : QStringLiteral("Español");
}

// The id is what the dropdown hands back and what chooseLanguage() receives; each name stays in
// its own language, so it can be recognised whatever language is active.
std::vector<Json> languageItems()
{
    return {Json{{"id", "es"}, {"name", "Español"}}, Json{{"id", "en"}, {"name", "English"}}};
}

// The shared field draws its own outline; the application's frame of plain
// line edits must not draw a second one inside it.
const char *kFieldSheet = "TextfieldTheme QLineEdit, TextfieldTheme QLineEdit:focus { border: none; padding: 0px; }";

// The button shows an icon without text, so the tip doubles as its accessible name for screen
// readers.
QToolButton *dialogIconButton(const QString &icon, const QColor &color, const QString &tip)
{
    auto *b = new QToolButton;
    b->setIcon(icons::icon(icon, color, 40));
    b->setIconSize(QSize(40, 40));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QLabel *dialogTitle(const QString &text)
{
    auto *title = new QLabel(text);
    title->setProperty("role", "title");
    QFont f = WidgetTheme::current().titleLarge;
    f.setBold(true);
    title->setFont(f);
    return title;
}

} // namespace

// Makes the dropdown but leaves storing it in m_language to the caller, since retranslate() still
// needs the old one at that moment. The label used is kept in m_languageLabel, which is how
// retranslate() later sees that it is out of date.
SearchableDropdown *LoginPage::makeLanguageChoice()
{
    m_languageLabel = tx("lang");
    auto *dropdown
        = new SearchableDropdown(languageItems(), Json(Localization::instance().language().toStdString()),
                                 m_languageLabel, [this](const Json &value) {
                                     // A value that is not a string, such as a JSON null, is
                                     // ignored and the language stays as it is.
                                     if (value.is_string())
                                         m_state->chooseLanguage(QString::fromStdString(value.get<std::string>()));
                                 });
    dropdown->setObjectName(QStringLiteral("languageChoice"));
    dropdown->setFocusPolicy(Qt::StrongFocus);
    return dropdown;
}

LoginPage::LoginPage(QWidget *parent)
    : QWidget(parent)
    , m_state(new LoginPageState(this))
{
    setObjectName(QStringLiteral("screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kFieldSheet));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("loginContent"));
    // Neither the page nor the viewport paints a background, so the one of the screen itself shows
    // through the scroll area.
    page->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);
    // This stretch and the one at the end of the column share the spare height and centre the
    // content; when there is none, the area scrolls.
    column->addStretch(1);

    // Both sizes are made once, and applyWidth() shows one of them according to the width of the
    // page.
    m_logoWide = new Logo(320);
    m_logoNarrow = new Logo(200);
    column->addWidget(m_logoWide, 0, Qt::AlignHCenter);
    column->addWidget(m_logoNarrow, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    // The content box.
    auto *form = new QWidget;
    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(12, 8, 12, 4);
    fields->setSpacing(16);

    const WidgetTheme &t = WidgetTheme::current();
    TextfieldOptions userOptions;
    userOptions.icono = icons::icon(QStringLiteral("person"), t.primary);
    userOptions.inputType = InputType::Email;
    userOptions.maxLines = 1;
    // Each edit is copied to LoginCredentials, the same place from which the constructor fills the
    // two fields at its end.
    userOptions.onChanged = [](const QString &text) { LoginCredentials::usuarioController = text; };
    // m_password does not exist yet at this point; the lambda reads the member when Enter is
    // pressed, by which time it is set.
    userOptions.onSubmitted = [this](const QString &) { m_password->lineEdit()->setFocus(Qt::TabFocusReason); };
    m_user = new TextfieldTheme(tx("user"), userOptions);
    m_user->setObjectName(QStringLiteral("userField"));
    fields->addWidget(m_user);

    TextfieldOptions passOptions;
    passOptions.icono = icons::icon(QStringLiteral("lock"), t.primary);
    passOptions.obscure = true;
    passOptions.showSubIcon = true;
    passOptions.onChanged = [](const QString &text) { LoginCredentials::claveController = text; };
    // Enter takes the same path as the button, so the checks in signIn() cover both.
    passOptions.onSubmitted = [this](const QString &) { signIn(); };
    m_password = new TextfieldTheme(tx("pass"), passOptions);
    m_password->setObjectName(QStringLiteral("passwordField"));
    fields->addWidget(m_password);

    m_language = makeLanguageChoice();
    fields->addWidget(m_language);

    m_remember
        = addRememberRow(fields, QStringLiteral("rememberSwitch"), [this](bool on) { m_state->setRemember(on); });

    m_buttonStack = new QStackedWidget;
    m_loginButton = new ButtonPrimary(tx("login"), [this] { signIn(); });
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFocusPolicy(Qt::StrongFocus);
    m_loadingButton = new ButtonLoading;
    m_buttonStack->addWidget(m_loginButton);
    m_buttonStack->addWidget(m_loadingButton);
    // The fixed height, at least 48 px, keeps the form from moving when refresh() swaps the login
    // button for the loading one.
    m_buttonStack->setFixedHeight(qMax(m_loginButton->sizeHint().height(), 48));
    fields->addSpacing(4);
    fields->addWidget(m_buttonStack);

    m_registration = new QWidget;
    auto *reg = new QVBoxLayout(m_registration);
    reg->setContentsMargins(0, 4, 0, 0);
    reg->setSpacing(2);
    m_noAccount = new QLabel;
    m_noAccount->setAlignment(Qt::AlignCenter);
    m_noAccount->setProperty("role", "muted");
    m_registerLink = new QPushButton;
    m_registerLink->setObjectName(QStringLiteral("registerLink"));
    m_registerLink->setFlat(true);
    m_registerLink->setProperty("flat", true);
    m_registerLink->setCursor(Qt::PointingHandCursor);
    connect(m_registerLink, &QPushButton::clicked, this, [this] { _openExternal(); });
    reg->addWidget(m_noAccount);
    reg->addWidget(m_registerLink, 0, Qt::AlignHCenter);
    fields->addWidget(m_registration);

    m_box = new CustomContainer(form, CustomContainer::Options{500, 20, 8});
    auto *boxRow = new QHBoxLayout;
    boxRow->addStretch();
    // The box takes the width first, up to the maximum set in applyWidth(); the stretches on both
    // sides share the rest and keep it centred.
    boxRow->addWidget(m_box, 100);
    boxRow->addStretch();
    column->addLayout(boxRow);

    column->addSpacing(18);
    m_versionRow = new QWidget;
    auto *versionLayout = new QHBoxLayout(m_versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->setSpacing(6);
    m_versionIcon = new QLabel;
    m_versionText = new QLabel;
    m_versionText->setObjectName(QStringLiteral("versionLabel"));
    m_versionText->setProperty("role", "muted");
    versionLayout->addWidget(m_versionIcon);
    versionLayout->addWidget(m_versionText);
    column->addWidget(m_versionRow, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The button is a direct child of the page and in no layout, so it floats over the scroll area
    // and placeSettingsButton() has to position it.
    m_settings = new AnimatedActionButton(
        icons::icon(QStringLiteral("settings"), t.onPrimary, 26), tx("server"), [this] { _showBaseURLDialog(); },
        AnimatedActionButton::Options{t.primary, t.onPrimary, false}, this);
    m_settings->setObjectName(QStringLiteral("serverSettingsButton"));
    m_settings->setFixedSize(56, 56);

    // Tab goes field by field, then the switch, the button and the link.
    setTabOrder(m_user->lineEdit(), m_password->lineEdit());
    // Each call puts its second widget right after its first, so the pairs must form a chain in
    // this order. A widget added between two others needs both of its pairs.
    setTabOrder(m_password->lineEdit(), m_language);
    setTabOrder(m_language, m_remember.toggle);
    setTabOrder(m_remember.toggle, m_loginButton);
    setTabOrder(m_loginButton, m_registerLink);

    connect(m_state, &LoginPageState::changed, this, &LoginPage::refresh);
    connect(&Localization::instance(), &Localization::languageChanged, this, &LoginPage::retranslate);
    // The button receives its colours when it is made, so a theme change replaces it. Outside a
    // layout, the new one must be shown and placed by hand: a child created under a visible parent
    // stays hidden until show() is called.
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, [this] {
        const WidgetTheme &theme = WidgetTheme::current();
        m_settings->deleteLater();
        m_settings = new AnimatedActionButton(
            icons::icon(QStringLiteral("settings"), theme.onPrimary, 26), tx("server"),
            [this] { _showBaseURLDialog(); }, AnimatedActionButton::Options{theme.primary, theme.onPrimary, false},
            this);
        m_settings->setObjectName(QStringLiteral("serverSettingsButton"));
        m_settings->setFixedSize(56, 56);
        m_settings->show();
        placeSettingsButton();
        refresh();
    });

    // This comes after all widgets are built and connected, because a changed signal sent from
    // start() runs refresh(), which touches most of them. The fields are filled afterwards, so
    // they take whatever LoginCredentials holds once the state has started.
    m_state->start();
    m_user->setText(LoginCredentials::usuarioController);
    m_password->setText(LoginCredentials::claveController);
    retranslate();
    applyWidth();
}

// Runs once at the end of the constructor and again on each language change. The no-account and
// register texts get their first wording here, and the closing refresh() renews the version line,
// which is translated as well.
void LoginPage::retranslate()
{
    m_user->setLabel(tx("user"));
    m_password->setLabel(tx("pass"));
    // The dropdown's label is fixed when it is made: a new one takes its place.
    if (m_language->shownText() != currentLanguageName() || m_languageLabel != tx("lang")) {
        // The change may have come from this dropdown's own selection callback, so the old one is
        // hidden and deleted later, not at once.
        SearchableDropdown *old = m_language;
        m_language = makeLanguageChoice();
        // replaceWidget() puts the new dropdown in the same place in the form, which adding it to
        // the layout would not do.
        if (QLayout *layout = old->parentWidget() ? old->parentWidget()->layout() : nullptr)
            layout->replaceWidget(old, m_language);
        // The focus is read before hide(), because hiding a widget takes its focus away.
        const bool hadFocus = old->hasFocus();
        old->hide();
        old->deleteLater();
        // The new widget is unknown to the tab chain and is set again between the password and the
        // remember switch.
        setTabOrder(m_password->lineEdit(), m_language);
        setTabOrder(m_language, m_remember.toggle);
        if (hadFocus)
            m_language->setFocus(Qt::OtherFocusReason);
    }
    m_loginButton->setText(tx("login"));
    m_noAccount->setText(tx("noAccount"));
    m_registerLink->setText(tx("register"));
    m_settings->setToolTip(tx("server"));
    refresh();
}

// Derives every value from the current state and theme and keeps nothing of its own, so it can be
// called at any time after construction and any number of times.
void LoginPage::refresh()
{
    const WidgetTheme &t = WidgetTheme::current();
    const bool on = m_state->remember();
    showRemember(m_remember, on);
    m_remember.label->setStyleSheet(on ? QStringLiteral("color: %1;").arg(t.primary.name()) : QString());

    // The cast gives both branches of the conditional one common type, QWidget pointer.
    m_buttonStack->setCurrentWidget(m_state->signingIn() ? static_cast<QWidget *>(m_loadingButton) : m_loginButton);
    m_registration->setVisible(m_state->showsRegistration());
    QFont link = t.bodyLarge;
    link.setUnderline(true);
    link.setBold(true);
    m_registerLink->setFont(link);
    m_registerLink->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 10px; }")
            .arg(t.primary.name()));

    // With no version known the whole row is hidden, so a line with an empty number is not seen.
    m_versionRow->setVisible(!m_state->version().isEmpty());
    // A theme without a valid body text colour gets a grey icon.
    m_versionIcon->setPixmap(
        icons::icon(QStringLiteral("info"), t.bodyText.isValid() ? t.bodyText : QColor(Qt::gray), 18).pixmap(18, 18));
    m_versionText->setText(tx("versionLine", {{QStringLiteral("version"), m_state->version()}}));
}

// A page exactly narrowWidth wide counts as wide, since the test is strict. The box may grow to
// 420 + 16 = 436 px when narrow and to 500 + 16 = 516 px otherwise.
void LoginPage::applyWidth()
{
    const bool narrow = width() < narrowWidth;
    m_logoWide->setVisible(!narrow);
    m_logoNarrow->setVisible(narrow);
    m_box->setMaximumWidth((narrow ? 420 : 500) + 2 * 8);
}

// Keeps the button 24 px from the right and bottom edges: on a page of 800 by 600 the 56 px button
// goes to 720, 520. raise() puts it above the scroll area, which would otherwise be able to cover
// it.
void LoginPage::placeSettingsButton()
{
    m_settings->move(width() - m_settings->width() - 24, height() - m_settings->height() - 24);
    m_settings->raise();
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
    placeSettingsButton();
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A focus given before the screen joined the window is lost with the
    // move, and typing at once would go nowhere: the first empty field
    // takes the keys (the password when the user is remembered).
    QWidget *focused = window()->focusWidget();
    // Focus already inside the page is left alone, so showing the screen again does not move the
    // cursor. An open overlay also ends the method, as taking the focus would draw the keys away
    // from its fields.
    if ((focused && isAncestorOf(focused)) || !ModalOverlay::openOn(window()).isEmpty())
        return;
    // The user name alone decides: once it is filled in, the password field gets the focus even if
    // it holds text too.
    TextfieldTheme *field = m_user->text().isEmpty() ? m_user : m_password;
    field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void LoginPage::keyPressEvent(QKeyEvent *event)
{
    // Back is refused on the login screen.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Accepting the event stops it here; an ignored key would travel on to the parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Shared by the button and the Enter key, so the first test is what prevents a second request
// while one is running. The address is checked next, and the request starts last. Trimming serves
// the test for empty fields; the texts themselves are passed on as typed.
void LoginPage::signIn()
{
    if (m_state->signingIn())
        return;
    // A stored address that is no server URL sends nothing and says so
    // (empty credentials keep their own message).
    const bool typed = !m_user->text().trimmed().isEmpty() && !m_password->text().trimmed().isEmpty();
    if (typed && !LoginPageState::isServerAddress(EndPoints::baseURL.value_or(QString()))) {
        ToastMessage::showOnScreen(this, tx("invalidServerUrl"), ToastType::failure);
        return;
    }
    // The page can be destroyed while the server answers. The lambda captures nothing and takes
    // its values as parameters, because a coroutine copies its parameters into its own frame,
    // whereas captures would live in the lambda object, which may be gone when it resumes.
    QPointer<LoginPage> self(this);
    async::spawn(
        [](QPointer<LoginPage> self, QString user, QString pass) -> QCoro::Task<> {
            // After this wait the pointer must be tested before any use. A page that has been
            // deleted or is no longer shown gets neither a message nor a new screen.
            const auto clients = co_await self->m_state->_funcionLogin(user, pass);
            if (!self || !isScreenShown(self))
                co_return;
            // No value means that the sign-in failed; a list, even an empty one, counts as success
            // and leads to ConfigPage.
            if (!clients) {
                ToastMessage::showOnScreen(self, tx("invalidCredentials"), ToastType::failure);
                co_return;
            }
            if (Navigator *nav = navigatorFor(self))
                nav->push(new ConfigPage(*clients));
        }(self, m_user->text(), m_password->text()),
        QStringLiteral("LoginPage"));
}

void LoginPage::_openExternal()
{
    if (!UrlOpener::open(QUrl(LoginBuildSettings::registrationUrl())))
        ToastMessage::showOnScreen(this, QStringLiteral("No se pudo abrir el navegador."), ToastType::failure);
}

// At most one settings dialog is open at a time: a second request gets the one already there. Each
// edit goes to the state at once, so the fields hold no separate draft, and closing without
// cancelServerDialog() would leave the typed values in the state.
ModalOverlay *LoginPage::_showBaseURLDialog()
{
    if (m_serverDialog && !m_serverDialog->isDismissed())
        return m_serverDialog;
    const WidgetTheme &t = WidgetTheme::current();
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);
    col->addWidget(dialogTitle(tx("server")));

    TextfieldOptions urlOptions;
    urlOptions.icono = icons::icon(QStringLiteral("public"), t.primary);
    urlOptions.inputType = InputType::Url;
    urlOptions.maxLines = 1;
    urlOptions.pista = QStringLiteral("Ej: ") + LoginBuildSettings::exampleServerAddress();
    // Made before the field because the field's onChanged captures it; it stays hidden until
    // confirmServerDialog() refuses an address.
    auto *addressError = new QLabel(tx("invalidServerUrl"));
    addressError->setObjectName(QStringLiteral("serverAddressError"));
    addressError->setWordWrap(true);
    addressError->setStyleSheet(QStringLiteral("color: %1;").arg(t.error.name()));
    addressError->hide();
    urlOptions.onChanged = [this, addressError](const QString &text) {
        m_state->setServerAddress(text);
        // A new edit takes the refusal away until the next confirm.
        addressError->hide();
    };
    auto *url = new TextfieldTheme(QStringLiteral("URL"), urlOptions);
    url->setObjectName(QStringLiteral("serverAddressField"));
    url->setText(m_state->serverAddress());
    col->addWidget(url);
    col->addWidget(addressError);

    TextfieldOptions posOptions;
    posOptions.icono = icons::icon(QStringLiteral("terminal"), t.primary);
    posOptions.inputType = InputType::Number;
    posOptions.maxLines = 1;
    // The pattern lets through digits alone and also the empty text, so the terminal can be
    // cleared.
    posOptions.inputFormatters = {new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")))};
    posOptions.onChanged = [this](const QString &text) { m_state->setTerminal(text); };
    auto *pos = new TextfieldTheme(tx("posTerminal"), posOptions);
    pos->setObjectName(QStringLiteral("terminalField"));
    pos->setText(m_state->terminal());
    col->addWidget(pos);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = dialogIconButton(QStringLiteral("cancel"), kCancelRed, tx("cancel"));
    cancel->setObjectName(QStringLiteral("serverCancel"));
    auto *confirm = dialogIconButton(QStringLiteral("check_circle"), kConfirmGreen, QStringLiteral("OK"));
    confirm->setObjectName(QStringLiteral("serverConfirm"));
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    buttons->addWidget(confirm);
    col->addLayout(buttons);

    // The page sets the same sheet on itself; setting it on the content as well makes it hold
    // wherever the overlay places that content in the widget tree.
    content->setStyleSheet(QString::fromLatin1(kFieldSheet));
    auto *dialog = new ModalOverlay(this, content, width() < narrowWidth ? 360 : 440);
    dialog->setObjectName(QStringLiteral("serverDialog"));
    // The handlers hold this guarded pointer, and the connections use the dialog as context, so
    // they end when it is deleted.
    QPointer<ModalOverlay> guard(dialog);
    // Escape cancels as the button does: nothing typed stays behind.
    const auto cancelDialog = [this, guard] {
        m_state->cancelServerDialog();
        if (guard)
            guard->dismiss();
    };
    dialog->setEscapeAction(cancelDialog);
    connect(cancel, &QToolButton::clicked, dialog, cancelDialog);
    connect(confirm, &QToolButton::clicked, dialog, [this, guard] { confirmServerDialog(guard); });
    // Enter in a field confirms.
    for (TextfieldTheme *field : {url, pos})
        connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, [this, guard] { confirmServerDialog(guard); });
    m_serverDialog = dialog;
    dialog->open();
    return dialog;
}

// Reached from the confirm button and from Enter in either field. A refusal leaves the dialog open
// with the typed values, so the user can correct them; success closes it and opens the saved
// notice.
void LoginPage::confirmServerDialog(ModalOverlay *dialog)
{
    QPointer<ModalOverlay> guard(dialog);
    // The password and the token must not travel in clear: the dialog stays
    // open until the address is https (or http to this computer).
    if (LoginPageState::isServerAddress(m_state->serverAddress())
        && !http::isSecureServerAddress(QUrl(m_state->serverAddress().trimmed()))) {
        ToastMessage::showOnScreen(this, tx("serverNotSecure"), ToastType::failure);
        return;
    }
    // The test above concerns well-formed addresses alone. Text that is no server address passes
    // it and is turned down here, with its own outcome and its own message.
    const LoginPageState::ServerDialogOutcome outcome = m_state->confirmServerDialog();
    if (outcome == LoginPageState::ServerDialogOutcome::NotWritten) {
        // Nothing changed: the dialog stays open to try again or cancel.
        ToastMessage::showOnScreen(this, tx("serverNotSaved"), ToastType::failure);
        return;
    }
    if (outcome == LoginPageState::ServerDialogOutcome::NotAServerAddress) {
        // No server URL: the dialog stays open and says why; nothing is stored.
        if (guard) {
            // Both widgets are looked up by the object names given in _showBaseURLDialog(), so a
            // name changed there must be changed here too. A failed lookup is skipped.
            if (auto *error = guard->findChild<QLabel *>(QStringLiteral("serverAddressError")))
                error->show();
            if (auto *url = guard->findChild<TextfieldTheme *>(QStringLiteral("serverAddressField")))
                url->lineEdit()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // The dialog or the screen may have gone during the confirm step; then no notice is opened
    // over whatever has taken its place.
    if (!guard || guard->isDismissed() || !isScreenShown(this))
        return;
    guard->dismiss();
    _resetDialog();
}

// Despite its name it resets nothing: it shows a notice that the server was saved, with a second
// sentence when the state reports waiting records that were kept.
void LoginPage::_resetDialog()
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(dialogTitle(tx("server")));
    QString saved = tx("serverSaved");
    if (m_state->keptWaitingRecords())
        saved += QLatin1Char(' ') + tx("serverSavedKeptWaiting");
    auto *text = new QLabel(saved);
    text->setObjectName(QStringLiteral("serverSavedText"));
    text->setWordWrap(true);
    // The font is set before the height is measured below, because the number of wrapped lines
    // depends on it.
    text->setFont(WidgetTheme::current().bodyLarge);
    // A wrapped label asks for the height of a width of its own choosing:
    // the kept sentence needs the lines it takes at the card's width.
    constexpr int cardWidth = 360;
    constexpr int cardMargin = 24;
    // The text has 360 - 2 * 24 = 312 px to wrap in. The same two constants are given to the
    // overlay further down, so the measured width and the real one agree.
    text->setMinimumHeight(text->heightForWidth(cardWidth - 2 * cardMargin));
    col->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = dialogIconButton(QStringLiteral("check_circle"), kConfirmGreen, QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("serverSavedOk"));
    row->addWidget(ok);
    col->addLayout(row);
    auto *dialog = new ModalOverlay(this, content, cardWidth);
    dialog->setCardMargins(cardMargin);
    dialog->setObjectName(QStringLiteral("serverSavedDialog"));
    // The plain pointer is enough in these two handlers: the first is held by the dialog itself,
    // and the second is connected with the dialog as context.
    dialog->setEscapeAction([dialog] { dialog->dismiss(); });
    connect(ok, &QToolButton::clicked, dialog, [dialog] { dialog->dismiss(); });
    dialog->open();
}
