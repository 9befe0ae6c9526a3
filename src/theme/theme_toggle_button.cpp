/*
 * Shows the icon and tooltip of the mode a press leads to, and carries out the press. refresh
 * follows the theme notifier; toggle saves the preference, sets the new theme and then awaits the
 * reveal, so the icon is already updated through the notifier when the animation is requested.
 */
#include "theme/theme_toggle_button.h"

#include "platform/async.h"
#include "platform/preferences.h"
#include "theme/app_themes.h"
#include "theme/circular_reveal.h"
#include "shared/icons/icon.h"

#include <QPointer>
#include <stdexcept>

ThemeToggleIconButton::ThemeToggleIconButton(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("themeToggle"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    refresh();
    connect(&appThemeNotifier(), &AppThemeNotifier::changed, this, &ThemeToggleIconButton::refresh);
    connect(this, &QToolButton::clicked, this, [this] { async::spawn(toggle(), QStringLiteral("themeToggle")); });
}

void ThemeToggleIconButton::refresh()
{
    const bool dark = appThemeNotifier().isDark();
    // Fixed Spanish tooltips.
    setToolTip(dark ? QStringLiteral("Modo claro") : QStringLiteral("Modo oscuro"));
    // The `onAppBar` property is read at each refresh; changing it alone does not redraw the icon.
    const QColor color = property("onAppBar").toBool() ? QColor(Qt::white) : appThemeNotifier().value().scheme.primary;
    setIcon(icons::icon(dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), color, 24));
}

QCoro::Task<> ThemeToggleIconButton::toggle()
{
    const bool dark = appThemeNotifier().isDark();
    // Stays at (0, 0) unless the button is visible inside the overlay, because mapTo needs an
    // ancestor of the button.
    QPoint centre;
    CircularRevealOverlay *overlay = ThemeSwitcherController::instance().overlay();
    if (isVisible() && overlay && overlay->isAncestorOf(this))
        centre = mapTo(overlay, rect().center());
    if (!Preferences::instance().setBool(QStringLiteral("isDarkMode"), !dark))
        throw std::runtime_error("could not save isDarkMode");
    if (dark) {
        appThemeNotifier().setValue(AppThemes::lightTheme());
    } else {
        appThemeNotifier().setValue(AppThemes::darkTheme());
    }
    // `dark` still describes the theme before the press, so `!dark` is the one now set.
    co_await ThemeSwitcherController::instance().trigger(!dark, centre);
}
