#pragma once
// The shared widgets draw from WidgetTheme; this keeps it in step with the
// application's current theme.
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

WidgetTheme widgetThemeFrom(const AppTheme &theme);
