/*
 * Nests the window's content, a navigator inside an app root inside the reveal overlay, and ties
 * theme, language and deep links to it. The constructor's order matters: the navigator is
 * published through navigatorKey() before the overlays are installed and before links are read,
 * because the link handler finds it only through that key. Preparing the store waits for the first
 * show event and runs as a coroutine that may outlive the window.
 */
#include "shared/app/main_app.h"
#include "shared/widgets/widget_theme.h"

#include "platform/async.h"
#include "shared/app/app_info.h"
#include "shared/app/deep_link.h"
#include "shared/app/frame_callbacks.h"
#include "shared/app/navigator.h"
#include "shared/app/update_prompt.h"
#include "shared/localization/localization.h"
#include "shared/startup/startup_diagnostics.h"
#include "theme/app_themes.h"
#include "theme/circular_reveal.h"

#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>

MainApp::MainApp(MainAppOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("mainApp"));
    setWindowTitle(appinfo::title());
    if (!m_options.updateChecker)
        m_options.updateChecker = std::make_shared<StoreUpdateChecker>();

    auto *appRoot = new QWidget;
    appRoot->setObjectName(QStringLiteral("appRoot"));
    appRoot->setAttribute(Qt::WA_StyledBackground);
    auto *rootLayout = new QVBoxLayout(appRoot);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator;
    rootLayout->addWidget(m_navigator);
    navigatorKey().attach(m_navigator);
    if (m_options.installOverlays)
        m_options.installOverlays();

    m_overlay = new CircularRevealOverlay(appRoot, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlay);

    connect(&Localization::instance(), &Localization::languageChanged, this, &MainApp::_onLanguageChanged);
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &MainApp::_onThemeChanged);
    applyTheme();

    // The task that push() returns is dropped. QCoro tasks start at once, so the login screen is
    // already on the stack here, and nobody waits for its result.
    if (m_options.loginFactory)
        m_navigator->push(m_options.loginFactory());
    async::spawn(runUpdatePrompt(m_options.updateChecker), QStringLiteral("updatePrompt"));
    _initDeepLinks();
}

MainApp::~MainApp()
{
    // QObject cuts connections only in its own destructor, after MainApp's members are gone;
    // cutting these here keeps a theme change or a link from arriving in between.
    disconnect(&appThemeNotifier(), nullptr, this, nullptr);
    if (m_links)
        disconnect(m_links, nullptr, this, nullptr);
}

void MainApp::applyTheme()
{
    const AppTheme &theme = appThemeNotifier().value();
    loadApplicationFonts();
    QApplication::setFont(AppTheme::font(10));
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
}

void MainApp::_onThemeChanged() { applyTheme(); }

void MainApp::_onLanguageChanged() { emit languageApplied(); }

void MainApp::_handleDeepLink(const QUrl &link)
{
    if (link.scheme() != QLatin1String("quenfold") || link.host() != QLatin1String("login"))
        return;
    Navigator *navigator = navigatorKey().currentState();
    if (!navigator || !m_options.loginFactory)
        return;
    navigator->replaceAll(m_options.loginFactory());
}

void MainApp::_initDeepLinks()
{
    m_links = m_options.deepLinks;
    if (!m_links)
        return;
    // A link the receiver already holds is not waited for as a signal. If it is the login link,
    // the login screen pushed by the constructor is replaced by a second, new one.
    if (auto initial = m_links->initialLink())
        _handleDeepLink(*initial);
    connect(m_links, &DeepLinkReceiver::linkReceived, this, &MainApp::_handleDeepLink);
    connect(m_links, &DeepLinkReceiver::streamError, this, [](const QString &error) {
        std::fprintf(stderr, "Error listening to link: %s\n", error.toLocal8Bit().constData());
    });
}

void MainApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event each time it is shown again, so the flag keeps the store from
    // being prepared twice.
    if (m_firstFrameRegistered)
        return;
    m_firstFrameRegistered = true;
    QPointer<MainApp> self(this);
    frames::afterNextFrame(this, [self] {
        if (self)
            async::spawn(self->prepareStoreAfterFirstFrame(), QStringLiteral("prepareStore"));
    });
}

QCoro::Task<> MainApp::prepareStoreAfterFirstFrame()
{
    if (!m_options.prepareStore)
        co_return;
    // The window can be destroyed while the coroutine is suspended, so `this` must not be used
    // after the co_await without asking `self`.
    QPointer<MainApp> self(this);
    try {
        co_await m_options.prepareStore();
    } catch (...) {
        if (auto *log = StartupDiagnostics::current())
            log->record(QStringLiteral("CACHE_PREPARE_ERROR: ")
                        + StartupDiagnostics::errorWithStack(std::current_exception()));
    }
    // Reached after a recorded failure as well: the signal says that the attempt has ended, not
    // that it succeeded. Without a prepareStore function it is not sent.
    if (self)
        emit self->storePrepared();
}
