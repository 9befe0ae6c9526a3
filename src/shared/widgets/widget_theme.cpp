/*
 * Keeps the one theme the shared widgets draw with and tells them when it is replaced. from()
 * copies the application theme's colours and adds the text styles, setCurrent() stores the result
 * and emits changed, and the callbacks connected by the two follow functions then read current()
 * again.
 */
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "shared/localization/localization.h"
#include "theme/app_themes.h"

namespace {

QFont textStyle(int pixelSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("Poppins"));
    // The families are tried in this order, so text falls back to the next one where Poppins is
    // not installed.
    f.setFamilies({QStringLiteral("Poppins"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

void setFonts(WidgetTheme &t)
{
    t.titleLarge = textStyle(20, QFont::Normal);
    t.bodyLarge = textStyle(15, QFont::Normal);
    t.bodyMedium = textStyle(13, QFont::Normal);
    t.bodySmall = textStyle(11, QFont::Normal);
}

WidgetTheme &currentTheme()
{
    // Built on first use, so a widget that reads the theme before any setCurrent() gets the light
    // one.
    static WidgetTheme theme = WidgetTheme::lightDefaults();
    return theme;
}

} // namespace

WidgetTheme WidgetTheme::from(const AppTheme &theme)
{
    // One palette: every colour comes from the application theme.
    WidgetTheme t;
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
    t.shadow = Qt::black;
    t.divider = theme.divider;
    t.bodyText = theme.bodyText;
    t.success = theme.success;
    t.alert = theme.alert;
    t.redAccent = theme.redAccent;
    t.purple = theme.purple;
    t.grey = theme.grey;
    t.fieldOutline = theme.fieldOutline;
    t.fieldErrorOutline = theme.fieldErrorOutline;
    t.fieldLockedFill = theme.fieldLockedFill;
    t.fieldLockedOutline = theme.fieldLockedOutline;
    t.fieldLockedMark = theme.fieldLockedMark;
    setFonts(t);
    return t;
}

WidgetTheme WidgetTheme::lightDefaults() { return from(AppThemes::lightTheme()); }

WidgetTheme WidgetTheme::darkDefaults() { return from(AppThemes::darkTheme()); }

const WidgetTheme &WidgetTheme::current() { return currentTheme(); }

void WidgetTheme::setCurrent(const WidgetTheme &theme)
{
    // The value goes in before the signal, because listeners read current() while it is emitted.
    // Assigning in place also keeps references from current() valid.
    currentTheme() = theme;
    emit WidgetThemeNotifier::instance().changed();
}

void WidgetTheme::followPalette()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The light theme's window #E5DEFF has a lightness of about 0.94 and stays light; the dark
    // theme's #1A1A24 has about 0.12 and selects dark.
    setCurrent(window.lightnessF() < 0.5 ? darkDefaults() : lightDefaults());
}

WidgetThemeNotifier &WidgetThemeNotifier::instance()
{
    static WidgetThemeNotifier notifier;
    return notifier;
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor blend(const QColor &base, const QColor &over)
{
    // White at alpha 0.25 over black gives 0.25 in each channel. The base's own alpha does not
    // enter the weights and is passed on as the result's alpha.
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - a) + over.redF() * a),
                            static_cast<float>(base.greenF() * (1 - a) + over.greenF() * a),
                            static_cast<float>(base.blueF() * (1 - a) + over.blueF() * a), base.alphaF());
}

void followTheme(QWidget *widget)
{
    QObject::connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, widget,
                     [widget] { widget->update(); });
}

void followThemeAndLanguage(QObject *context, const std::function<void()> &refresh)
{
    // Nothing runs at connection time, so the caller does its first refresh itself, as give() does
    // for icons. A second call with the same context adds a second pair of connections.
    QObject::connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, context, refresh);
    QObject::connect(&Localization::instance(), &Localization::languageChanged, context, refresh);
}
