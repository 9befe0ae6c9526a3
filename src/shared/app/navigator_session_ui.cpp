/*
 * Turns requests of the session layer into changes on the navigator: a session end replaces the
 * whole stack with a new login screen, and a message becomes a toast. Both accept a context that
 * is null or lies outside any navigator, and then fall back to navigatorKey(). The same walk up
 * the parents tells whether a screen is still on the stack or on top of it.
 */
#include "shared/app/navigator_session_ui.h"

#include "shared/app/navigator.h"
#include "shared/toast/toast_message.h"

#include <QWidget>

namespace {

ToastType toastType(ToastKind kind)
{
    switch (kind) {
    case ToastKind::Success: return ToastType::success;
    case ToastKind::Failure: return ToastType::failure;
    case ToastKind::Warning: return ToastType::warning;
    case ToastKind::Help: return ToastType::help;
    }
    // Reached only by a value outside the four kinds, which is shown as a warning.
    return ToastType::warning;
}

Navigator *ancestorNavigator(const QObject *context)
{
    // Starts at `context` itself, so a navigator passed in is its own answer.
    for (const QObject *o = context; o; o = o->parent())
        if (auto *nav = qobject_cast<Navigator *>(const_cast<QObject *>(o)))
            return nav;
    return nullptr;
}

} // namespace

Navigator *navigatorFor(const QObject *context)
{
    if (Navigator *nav = ancestorNavigator(context))
        return nav;
    return navigatorKey().currentState();
}

bool isScreenShown(const QWidget *screen)
{
    if (!screen)
        return false;
    Navigator *nav = ancestorNavigator(screen);
    // A released screen kept alive by ScreenWork is still a child of the navigator, so the list of
    // screens decides and not the parentage.
    return !nav || nav->screens().contains(const_cast<QWidget *>(screen));
}

bool isCurrentScreen(const QWidget *screen)
{
    if (!screen)
        return false;
    Navigator *nav = ancestorNavigator(screen);
    return !nav || nav->current() == screen;
}

NavigatorSessionUi::NavigatorSessionUi(std::function<QWidget *()> makeLogin)
    : m_makeLogin(std::move(makeLogin))
{}

void NavigatorSessionUi::showLoginAfterSessionEnd(const ScreenContext &context)
{
    Navigator *nav = navigatorFor(context.data());
    if (!nav || !m_makeLogin)
        return;
    nav->replaceAll(m_makeLogin());
}

void NavigatorSessionUi::showToast(const ScreenContext &context, const QString &text, ToastKind kind)
{
    // The screen that asked may have been replaced by now: its window, or
    // the application's navigator, still shows the toast.
    QWidget *host = qobject_cast<QWidget *>(context.data());
    if (!host)
        host = navigatorFor(context.data());
    if (host)
        ToastMessage::show(host, text, toastType(kind));
}
