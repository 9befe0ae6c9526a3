#pragma once
// The main application: the navigator over the window with its overlay
// slots, the current theme and language, the update prompt, the circular
// theme reveal and the login deep link. Opens on the login screen.
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class CircularRevealOverlay;
class DeepLinkReceiver;
class Navigator;
class UpdateChecker;

struct MainAppOptions
{
    // Makes the login screen (the first screen and the deep link's target).
    std::function<QWidget *()> loginFactory;
    // Prepares the local record store after the first frame.
    std::function<QCoro::Task<>()> prepareStore;
    // The update component; none means the desktop store (never a release).
    std::shared_ptr<UpdateChecker> updateChecker;
    // The process-wide deep-link receiver; none in tests that need no links.
    DeepLinkReceiver *deepLinks = nullptr;
    // Fills the application-wide overlay slots once the navigator exists.
    std::function<void()> installOverlays;
};

class MainApp : public QWidget
{
    Q_OBJECT
public:
    explicit MainApp(MainAppOptions options, QWidget *parent = nullptr);
    ~MainApp() override;

    Navigator *navigator() const { return m_navigator; }
    CircularRevealOverlay *revealOverlay() const { return m_overlay; }

    // "quenfold://login" puts a new login screen in place of every screen;
    // anything else is ignored.
    void _handleDeepLink(const QUrl &link);

    // Applies the notifier's theme to the whole application.
    static void applyTheme();

signals:
    // The language changed: every screen shows its new texts.
    void languageApplied();
    void storePrepared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _initDeepLinks();
    void _onLanguageChanged();
    void _onThemeChanged();
    QCoro::Task<> prepareStoreAfterFirstFrame();

    MainAppOptions m_options;
    Navigator *m_navigator;
    CircularRevealOverlay *m_overlay;
    QPointer<DeepLinkReceiver> m_links;
    bool m_firstFrameRegistered = false;
};
