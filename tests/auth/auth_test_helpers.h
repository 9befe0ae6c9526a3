#pragma once
// Shared steps of the sign-in screen tests (header only: each test is its own
// executable).
#include "shared/app/navigator.h"
#include "shared/toast/toast_message.h"

#include <QStringList>
#include <QWidget>

namespace authtest {

inline QStringList toastTexts(QWidget *anyWidget)
{
    QStringList out;
    if (!anyWidget)
        return out;
    for (ToastWidget *t : ToastHost::forWindow(anyWidget->window())->toasts())
        out << t->message();
    return out;
}

template<typename Screen>
Screen *currentScreen(Navigator *nav)
{
    return nav ? qobject_cast<Screen *>(nav->current()) : nullptr;
}

} // namespace authtest
