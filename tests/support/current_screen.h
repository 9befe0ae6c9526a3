#pragma once
// The screen on top of the navigator, if it is of the asked type. Shared by
// the walkthroughs: test files of one folder may be compiled together.
#include "shared/app/navigator.h"

template<typename Screen>
Screen *currentScreen(Navigator *nav)
{
    return nav ? qobject_cast<Screen *>(nav->current()) : nullptr;
}
