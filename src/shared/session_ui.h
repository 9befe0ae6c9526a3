#pragma once
// What the session layer asks of the screens: going back to the login screen
// after the session ended, and a toast. The application shell installs the
// real implementation; until then the requests are dropped.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

// The screen whose navigator a request acts on (may be gone by then).
using ScreenContext = QPointer<QObject>;

enum class ToastKind { Success, Failure, Warning, Help };

class SessionUi
{
public:
    virtual ~SessionUi() = default;

    // Replace every route of the context's navigator by the login screen.
    virtual void showLoginAfterSessionEnd(const ScreenContext &context) = 0;
    virtual void showToast(const ScreenContext &context, const QString &text, ToastKind kind) = 0;

    // The process-wide implementation, or nullptr.
    static SessionUi *current();
    // Takes ownership; nullptr removes it.
    static void setCurrent(std::unique_ptr<SessionUi> ui);
};
