#pragma once
// The colours and text styles the shared widgets draw with, read through one
// place. Every colour is taken from the application theme's colour scheme
// (theme/app_themes), the one palette of the application.
#include <QColor>
#include <QFont>
#include <QObject>
#include <functional>

struct AppTheme;

struct WidgetTheme
{
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor error;
    QColor errorContainer;
    QColor surface;
    QColor onSurface;
    QColor background; // the screen background
    QColor card;
    QColor shadow;
    QColor divider;
    QColor bodyText; // colour of body texts
    // The named hues of the application theme (theme/app_themes.h).
    QColor success;
    QColor alert;
    QColor redAccent;
    QColor purple;
    QColor grey;
    QColor fieldOutline;
    QColor fieldErrorOutline;
    QColor fieldLockedFill;
    QColor fieldLockedOutline;
    QColor fieldLockedMark;

    QFont titleLarge;
    QFont bodyLarge;
    QFont bodyMedium;
    QFont bodySmall;

    // The widgets' view of an application theme.
    static WidgetTheme from(const AppTheme &theme);
    // The light and dark application themes.
    static WidgetTheme lightDefaults();
    static WidgetTheme darkDefaults();
    // The theme the widgets draw with now.
    static const WidgetTheme &current();
    // Replaces the current theme (the application's theme switch calls this).
    static void setCurrent(const WidgetTheme &theme);
    // Rebuilds the current theme from the application palette.
    static void followPalette();
};

// Tells the widgets to repaint when the current theme changes.
class WidgetThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static WidgetThemeNotifier &instance();
signals:
    void changed();

private:
    WidgetThemeNotifier() = default;
};

// `color` with its alpha set to `opacity` (0..1).
QColor withOpacity(QColor color, double opacity);
// `over` laid on `base`, alpha-blended.
QColor blend(const QColor &base, const QColor &over);

class QWidget;
// Runs `refresh` (by default a repaint) on `widget` whenever the theme changes.
void followTheme(QWidget *widget);
// Runs `refresh` whenever the theme or the language changes, while `context` lives.
void followThemeAndLanguage(QObject *context, const std::function<void()> &refresh);
