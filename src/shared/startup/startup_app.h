#pragma once
// The first view of the window: a loading screen drawn before any start-up
// step runs, then the main application in its place, or the failure view
// with the path of the start-up log.
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>

class StartupDiagnostics;
class QStackedLayout;

using AppInitializer = std::function<QCoro::Task<QWidget *>(StartupDiagnostics &)>;

class StartupApp : public QWidget
{
    Q_OBJECT
public:
    StartupApp(AppInitializer initializer, StartupDiagnostics &diagnostics, QWidget *parent = nullptr);

    enum class Phase { loading, failed, handedOver };
    Phase phase() const { return m_phase; }
    QWidget *mainView() const { return m_mainView.data(); }

    // The start-up screen's language: English for an English system, else
    // Spanish.
    static QString screenLanguage(const QLocale &locale = QLocale::system());
    // One of the screen's texts, read straight from the tables.
    static QString screenText(const QString &key, const QLocale &locale = QLocale::system());

signals:
    void phaseChanged(StartupApp::Phase phase);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runInitializer();
    void showFailure();

    AppInitializer m_initializer;
    StartupDiagnostics &m_diagnostics;
    QStackedLayout *m_stack;
    QWidget *m_screen;
    class QProgressBar *m_progress;
    class QLabel *m_status;
    class QLabel *m_help;
    class QLabel *m_logLabel;
    class QLabel *m_logPath;
    QPointer<QWidget> m_mainView;
    Phase m_phase = Phase::loading;
    bool m_started = false;
};
