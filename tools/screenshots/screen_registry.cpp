/*
 * Keeps the one screen list, built on first call because static registrations fill it before main
 * runs.
 */
#include "screen_registry.h"

std::vector<ScreenEntry> &screenRegistry()
{
    static std::vector<ScreenEntry> entries;
    return entries;
}
