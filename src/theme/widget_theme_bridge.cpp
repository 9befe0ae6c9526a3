#include "theme/widget_theme_bridge.h"

WidgetTheme widgetThemeFrom(const AppTheme &theme)
{
    // Start from the widgets' own defaults for the fonts and the slots the
    // application theme does not name, then take every colour it does name.
    WidgetTheme t = theme.isDark() ? WidgetTheme::darkDefaults() : WidgetTheme::lightDefaults();
    const ColorScheme &s = theme.scheme;
    t.dark = s.dark;
    t.primary = s.primary;
    t.onPrimary = s.onPrimary;
    t.primaryContainer = s.primaryContainer;
    t.onPrimaryContainer = s.onPrimaryContainer;
    t.secondary = s.secondary;
    t.error = s.error;
    t.errorContainer = s.errorContainer;
    t.surface = s.surface;
    t.onSurface = s.onSurface;
    t.background = theme.windowBackground;
    t.card = theme.card;
    t.divider = theme.divider;
    t.bodyText = theme.bodyText;
    return t;
}
