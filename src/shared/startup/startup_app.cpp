/*
 * Shows a loading page, runs the initializer once and swaps in the widget it gives. The first
 * showEvent waits for a frame and then spawns runInitializer. A result goes into the stacked
 * layout above the loading page, while an exception is logged and turns the same page into the
 * failure view. Since the window can be destroyed while the initializer is awaited, the coroutine
 * checks a QPointer before it touches any member again. The phase moves once, from loading to
 * either failed or handedOver.
 */
#include "shared/startup/startup_app.h"

#include "platform/async.h"
#include "shared/app/frame_callbacks.h"
#include "shared/localization/localization.h"
#include "shared/startup/startup_diagnostics.h"
#include "theme/app_themes.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

QString StartupApp::screenLanguage(const QLocale &locale)
{
    // Any language but English gives Spanish: a French system reads the "es" table too.
    return locale.language() == QLocale::English ? QStringLiteral("en") : QStringLiteral("es");
}

QString StartupApp::screenText(const QString &key, const QLocale &locale)
{
    // A key missing from the table is shown as itself.
    return Localization::table(screenLanguage(locale)).value(key, key);
}

StartupApp::StartupApp(AppInitializer initializer, StartupDiagnostics &diagnostics, QWidget *parent)
    : QWidget(parent)
    , m_initializer(std::move(initializer))
    , m_diagnostics(diagnostics)
{
    setObjectName(QStringLiteral("startupApp"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // Its own light theme, before any theme of the application is known.
    const AppTheme light = AppThemes::lightTheme();
    // Created without a parent; adding it to the stack at the end of the constructor gives it one.
    m_screen = new QWidget;
    m_screen->setObjectName(QStringLiteral("startupScreen"));
    m_screen->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the background rule does not spread to its children.
    m_screen->setStyleSheet(
        light.styleSheet()
        + QStringLiteral("QWidget#startupScreen { background: %1; }").arg(light.scheme.surface.name()));
    auto *outer = new QVBoxLayout(m_screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addStretch();
    auto *column = new QWidget;
    column->setMaximumWidth(560);
    auto *col = new QVBoxLayout(column);
    col->setSpacing(16);
    auto *name = new QLabel(QStringLiteral("Quenfold"));
    name->setObjectName(QStringLiteral("startupName"));
    name->setProperty("role", "headline");
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    m_progress = new QProgressBar;
    // An equal minimum and maximum of 0 make the bar a busy indicator, as the steps report no
    // percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(280);
    col->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_status = new QLabel(screenText(QStringLiteral("startupLoading")));
    m_status->setObjectName(QStringLiteral("startupStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(light.scheme.onSurface.name()));
    col->addWidget(m_status);
    m_help = new QLabel(screenText(QStringLiteral("startupHelp")));
    m_help->setObjectName(QStringLiteral("startupHelp"));
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignCenter);
    m_help->setProperty("role", "muted");
    // Laid out now but hidden; showFailure reveals it, as it does the two log labels below.
    m_help->hide();
    col->addWidget(m_help);
    m_logLabel = new QLabel(screenText(QStringLiteral("startupLog")));
    m_logLabel->setObjectName(QStringLiteral("startupLogLabel"));
    m_logLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(light.scheme.onSurface.name()));
    m_logLabel->hide();
    col->addWidget(m_logLabel);
    m_logPath = new QLabel;
    m_logPath->setObjectName(QStringLiteral("startupLogPath"));
    // Lets the user select and copy the path.
    m_logPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logPath->setWordWrap(true);
    m_logPath->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 8px 12px; font-family: monospace;")
            .arg(light.scheme.onSurface.name(), light.scheme.surfaceContainer.name()));
    m_logPath->hide();
    col->addWidget(m_logPath);
    // The column grows to its maximum of 560 pixels and the stretches on both sides share the
    // remaining width, which keeps it centred.
    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(column, 1);
    centre->addStretch();
    pageLayout->addLayout(centre);
    pageLayout->addStretch();
    m_stack->addWidget(m_screen);
}

void StartupApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event each time it is shown again, but the steps must run only once.
    if (m_started)
        return;
    m_started = true;
    // The loading view is on screen before any step runs.
    QPointer<StartupApp> self(this);
    frames::afterNextFrame(this, [self] {
        if (self)
            async::spawn(self->runInitializer(), QStringLiteral("startup"));
    });
}

QCoro::Task<> StartupApp::runInitializer()
{
    // Taken before the first suspension; after it, `this` may no longer exist.
    QPointer<StartupApp> self(this);
    // Bound to a local so that a failure can still be logged once the widget is gone. The
    // diagnostics object must therefore outlive this coroutine.
    StartupDiagnostics &log = m_diagnostics;
    QWidget *view = nullptr;
    try {
        view = co_await m_initializer(log);
    } catch (...) {
        // currentStep() is the last step begun, so a failed localisation is logged as
        // "STARTUP_FAILED (localization.initialize): " and the error text.
        log.record(QStringLiteral("STARTUP_FAILED (") + log.currentStep() + QStringLiteral("): ")
                   + StartupDiagnostics::errorWithStack(std::current_exception()));
        if (self)
            self->showFailure();
        co_return;
    }
    // The order matters: isVisible() may be called only when the widget still exists. The view has
    // not been given to any layout here, so it must be deleted by hand; a null view is harmless.
    if (!self || !isVisible()) {
        delete view;
        co_return;
    }
    // "APP_FRAME" is registered before the main application's own first-frame
    // work, so it is recorded before the store is prepared.
    frames::afterNextFrame(this, [&log] { log.record(QStringLiteral("APP_FRAME")); });
    m_mainView = view;
    // The stack reparents the view, so from here this widget owns it. The loading page stays in
    // the stack, no longer the current page.
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    // Set before the signal, so a slot that calls phase() reads the new value.
    m_phase = Phase::handedOver;
    emit phaseChanged(m_phase);
}

void StartupApp::showFailure()
{
    m_phase = Phase::failed;
    m_progress->hide();
    m_status->setText(screenText(QStringLiteral("startupFailed")));
    m_status->setStyleSheet(QStringLiteral("color: %1; font-size: 13pt; font-weight: 600;")
                                .arg(AppThemes::lightTheme().scheme.error.name()));
    m_help->show();
    const QString path = m_diagnostics.logPath();
    // The path is empty when the log has no file; both log labels then stay hidden.
    if (!path.isEmpty()) {
        m_logLabel->show();
        m_logPath->setText(path);
        m_logPath->show();
    }
    emit phaseChanged(m_phase);
}
