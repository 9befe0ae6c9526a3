#pragma once
// The screens' side of the session layer: the session end after a connection
// failure puts the login screen in place of every screen of the navigator
// and shows its warning as a toast.
#include "shared/session_ui.h"

#include <functional>

class Navigator;
class QWidget;

class NavigatorSessionUi : public SessionUi
{
public:
    // `makeLogin` builds a new login screen.
    explicit NavigatorSessionUi(std::function<QWidget *()> makeLogin);

    void showLoginAfterSessionEnd(const ScreenContext &context) override;
    void showToast(const ScreenContext &context, const QString &text, ToastKind kind) override;

private:
    std::function<QWidget *()> m_makeLogin;
};

// The navigator that shows `context` (its nearest navigator ancestor), else
// the application's navigator; nullptr when there is none.
Navigator *navigatorFor(const QObject *context);
// True while `screen` is one of its navigator's screens (a screen outside
// any navigator counts as shown while it exists).
bool isScreenShown(const QWidget *screen);
// True while `screen` is its navigator's current screen, the one on top (a
// screen outside any navigator counts as current while it exists).
bool isCurrentScreen(const QWidget *screen);
