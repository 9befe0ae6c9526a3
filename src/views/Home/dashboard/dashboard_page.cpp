/*
 * Shows the signed-in user's start screen: a title bar over a placeholder, then the orders button
 * and up to two chart cards. The constructor builds the frame and starts the state's data check;
 * when the state signals loaded, buildContent creates the cards from its loaders and first results
 * and takes the placeholder away. Theme and language changes update the widgets in place. Going
 * back takes two presses close together, the first of which just shows a short message at the
 * bottom of the page.
 */
#include "views/Home/dashboard/dashboard_page.h"

#include "shared/app/routes.h"
#include "API/end_points.h"
#include "API/session_state.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/app/frame_callbacks.h"
#include "shared/app/navigator.h"
#include "shared/app/navigator_session_ui.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/widgets/logo_pill.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "shared/icons/icon.h"
#include "theme/theme_toggle_button.h"
#include "API/login_credentials.h"
#include "views/Home/dashboard/dashboard_skeleton.h"
#include "views/Home/dashboard/dashboard_state.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/graphic_pie_metric_card.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/dashboard/password_warning_dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char *const monthsEs[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
const char *const monthsEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};

// The month must be 1 to 12, as it indexes the table directly; an invalid QDate reports month 0
// and would read before its start.
QString monthName(int month, bool spanish) { return QString::fromUtf8((spanish ? monthsEs : monthsEn)[month - 1]); }

bool spanishNow() { return Localization::instance().language() == QLatin1String("es"); }

} // namespace

// Any month but the current one carries its year, since an offset can cross into another: from
// January 2024, -1 gives "Diciembre 2023" in Spanish. The flag chooses the month name alone; the
// text for offset 0 comes from the translations.
QString dashboardMonthTitle(const QDate &today, int offset, bool spanish)
{
    if (offset == 0)
        return tx(QStringLiteral("thisMonth"));
    const QDate m = charts::targetMonth(today, offset);
    return monthName(m.month(), spanish) + QLatin1Char(' ') + QString::number(m.year());
}

// Today and yesterday have words of their own; with the Spanish names, -2 from 2024-03-15 gives
// "13 de Marzo".
QString dashboardDayTitle(const QDate &today, int offset, bool spanish)
{
    if (offset == 0)
        return tx(QStringLiteral("today"));
    if (offset == -1)
        return tx(QStringLiteral("yesterday"));
    const QDate d = charts::targetDay(today, offset);
    return QString::number(d.day()) + QStringLiteral(" de ") + monthName(d.month(), spanish);
}

DashboardPage::DashboardPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardPage"));
    MenuDrawer::markScreen(this, DrawerAction::dashboard);
    // Its back leaves the session: nothing beneath it is shown again.
    Navigator::declareNeverClosesOntoBeneath(this);
    // Key events reach a widget that has the focus, and the back keys are handled in
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this, PageFrame::Leading::menu, this);
    m_frame->setBarGap(-1);
    m_frame->setTitle(tx(QStringLiteral("dashboard")));
    auto *themeToggle = new ThemeToggleIconButton(this);
    // White on the coloured title bar, now and after every theme change.
    themeToggle->setProperty("onAppBar", true);
    // The icon shows the theme a press leads to, so the dark theme gets the light symbol.
    themeToggle->setIcon(icons::icon(
        appThemeNotifier().isDark() ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), Qt::white, 24));
    m_frame->addAction(themeToggle);
    m_logo = new LogoPill(this);
    m_frame->addAction(m_logo);
    layout->addWidget(m_frame);
    // Stands in for the content until buildContent runs.
    m_frame->setBareBody(new DashboardSkeleton);

    m_snackTimer.setSingleShot(true);
    connect(&m_snackTimer, &QTimer::timeout, this, [this] {
        if (m_snack)
            m_snack->hide();
    });

    QPointer<DashboardPage> self(this);
    m_state = new DashboardState(ScreenContext(this), this);
    // Connected before the check is started below, so a signal sent early in that task is not
    // missed.
    connect(m_state, &DashboardState::loaded, this, &DashboardPage::buildContent);
    // This can run before the data has arrived, when neither the cards nor the button exist yet. A
    // card also stays null when its chart has no path.
    followThemeAndLanguage(this, [this] {
        m_frame->setTitle(tx(QStringLiteral("dashboard")));
        if (m_bar)
            m_bar->setDescription(tx(QStringLiteral("salesYTDBySalesRep")));
        if (m_pie)
            m_pie->setDescription(tx(QStringLiteral("todaySalesByCategoryDescription")));
        if (m_myOrders) {
            m_myOrders->setText(tx(QStringLiteral("myOrders")));
            styleMyOrders();
        }
    });
    async::spawn(m_state->_checkDashboardData(), QStringLiteral("DashboardPage::_checkDashboardData"));
    // The password check waits for a frame, so its dialog opens over a page already on screen. The
    // guarded pointer covers a page destroyed before then.
    frames::afterNextFrame(this, [self] {
        if (self)
            self->runPasswordCheck();
    });
}

// Needs m_myOrders to exist. It runs when the button is built and again on each theme or language
// change, because the colours are written into the style sheet and icon as fixed values.
void DashboardPage::styleMyOrders()
{
    // The theme's secondary colour on a light tint of it, in the theme shown now.
    const AppTheme &theme = appThemeNotifier().value();
    const QColor secondary = theme.scheme.secondary;
    QColor tint = secondary;
    tint.setAlphaF(0.12);
    m_myOrders->setIcon(icons::icon(QStringLiteral("list"), secondary));
    // HexArgb keeps the tint's alpha in the text; the plain name() used for the text colour drops
    // it, which would give a solid background.
    m_myOrders->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; }")
            .arg(secondary.name(), tint.name(QColor::HexArgb)));
}

bool DashboardPage::isLoading() const { return m_state->isLoading(); }

// Runs when the state reports its data loaded. The widgets get their own container first, which
// goes into the frame once it is complete.
void DashboardPage::buildContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_myOrders = new QPushButton(tx(QStringLiteral("myOrders")), content);
    m_myOrders->setObjectName(QStringLiteral("myOrdersButton"));
    m_myOrders->setFont(AppTheme::font(11, QFont::Bold));
    m_myOrders->setMinimumHeight(44);
    m_myOrders->setCursor(Qt::PointingHandCursor);
    styleMyOrders();
    connect(m_myOrders, &QPushButton::clicked, this, [this] {
        // The navigator is looked up at the time of the click, and without one the click does
        // nothing.
        if (Navigator *nav = navigatorFor(this))
            nav->push(makeScreen(route::orderList));
    });
    column->addWidget(m_myOrders);

    // The same path function the chart's read uses decides whether there is a card, so a chart
    // that cannot be requested leaves no empty card behind.
    if (Charts::salesYTDBySalesRep()) {
        // The title function works out the date and language on each call, so titles stay right
        // after midnight or a change of language.
        m_bar = new GraphicBarMetricCard(
            [](int offset) { return dashboardMonthTitle(Clock::now().date(), offset, spanishNow()); },
            m_state->salesYTDBySalesRepLoader(), tx(QStringLiteral("salesYTDBySalesRep")), m_state->barInitial(),
            content);
        column->addWidget(m_bar);
    }
    if (Charts::salesPerDayByProductCategory()) {
        m_pie = new GraphicPieMetricCard(
            [](int offset) { return dashboardDayTitle(Clock::now().date(), offset, spanishNow()); },
            m_state->salesPerDayByProductCategoryLoader(), tx(QStringLiteral("todaySalesByCategoryDescription")),
            m_state->pieInitial(), content);
        column->addWidget(m_pie);
    }
    column->addStretch();
    m_frame->setContent(content);
    // Drops the placeholder after the real content is in place, so the frame is not left empty in
    // between.
    m_frame->setBareBody(nullptr);
}

void DashboardPage::runPasswordCheck()
{
    // Reads the sign-in fields as they stand when the check runs, after the first frame and not at
    // construction.
    if (passwordEqualsUserName(LoginCredentials::usuarioController, LoginCredentials::claveController))
        PasswordWarningDialog::show(this);
}

// A press that comes too late counts as a new first one. With presses at 0, 2500 and 4000 ms, the
// second starts over and the third, 1500 ms later, leaves the session.
void DashboardPage::handleBack()
{
    const QDateTime now = Clock::now();
    // The lower bound matters when the clock is set back: the difference is then negative and must
    // not pass as a quick second press.
    const bool second = m_lastBack && m_lastBack->msecsTo(now) <= 2000 && m_lastBack->msecsTo(now) >= 0;
    if (!second) {
        m_lastBack = now;
        showSnackBar(tx(QStringLiteral("pressAgainToLogout")));
        return;
    }
    m_lastBack.reset();
    // The session state hears of the exit before the login screen is created, and replace puts
    // that screen in this page's place instead of on top of it.
    SessionState::dashboardBackTwice();
    if (Navigator *nav = navigatorFor(this))
        nav->replace(makeScreen(route::login));
}

void DashboardPage::showSnackBar(const QString &text)
{
    // The label is created for the first message and reused afterwards, so the timer and resize
    // code must allow for it being absent.
    if (!m_snack) {
        m_snack = new QLabel(this);
        m_snack->setObjectName(QStringLiteral("dashboardSnackBar"));
        m_snack->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        m_snack->setStyleSheet(QStringLiteral("QLabel { background: #323232; color: white; padding: 14px 16px; "
                                              "border-radius: 4px; }"));
    }
    m_snack->setText(text);
    m_snack->adjustSize();
    // Overrides the size from adjustSize: 16 pixels of margin on either side, and 48 high from 70
    // above the bottom, which leaves 22 below. The max keeps the width from going negative on a
    // very narrow page.
    m_snack->setGeometry(16, height() - 70, std::max(0, width() - 32), 48);
    m_snack->show();
    // The label is a sibling of the frame that fills the page, so it has to be on top to be seen.
    m_snack->raise();
    // Starting a running timer restarts it, so a new message gets its full time even when an
    // earlier one is still showing.
    m_snackTimer.start(static_cast<int>(Clock::scaled(std::chrono::milliseconds(2000)).count()));
}

void DashboardPage::keyPressEvent(QKeyEvent *event)
{
    // Key_Back is the Android back button. Accepting the event keeps it from going on to the
    // parent widget, which could act on the same press.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        handleBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DashboardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The logo gives up its room in the title bar on pages narrower than 700 pixels.
    m_logo->setVisible(width() >= 700);
    // The message is outside the layout, so it has to be moved by hand, with the same geometry as
    // in showSnackBar.
    if (m_snack && m_snack->isVisible())
        m_snack->setGeometry(16, height() - 70, std::max(0, width() - 32), 48);
}

void DashboardPage::changeEvent(QEvent *event)
{
    // Covers Qt's own language event as well as the callback registered in the constructor;
    // setting the same title twice changes nothing.
    if (event->type() == QEvent::LanguageChange)
        m_frame->setTitle(tx(QStringLiteral("dashboard")));
    QWidget::changeEvent(event);
}
