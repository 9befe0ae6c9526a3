/*
 * Leaves the conversion to WidgetTheme::from and keeps no state.
 */
#include "theme/widget_theme_bridge.h"

WidgetTheme widgetThemeFrom(const AppTheme &theme) { return WidgetTheme::from(theme); }
