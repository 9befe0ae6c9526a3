#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "shared/localization/localization.h"

namespace {

QFont textStyle(int pixelSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("Poppins"));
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
    static WidgetTheme theme = WidgetTheme::lightDefaults();
    return theme;
}

} // namespace

WidgetTheme WidgetTheme::lightDefaults()
{
    WidgetTheme t;
    t.dark = false;
    t.primary = QColor(0xFF494371);
    t.onPrimary = Qt::white;
    t.primaryContainer = QColor(0xFFD9D2FF);
    t.onPrimaryContainer = QColor(0xFF1D1743);
    t.secondary = QColor(0xFF356813);
    t.error = QColor(0xFFBA1A1A);
    t.errorContainer = QColor(0xFFFFDAD6);
    t.surface = QColor(0xFFFDF8FD);
    t.onSurface = QColor(0xFF1C1B1E);
    t.background = QColor(0xFFE5DEFF);
    t.card = QColor(0xFFFDF8FD);
    t.shadow = Qt::black;
    t.divider = QColor(0xFF78767F);
    t.bodyText = QColor(0xFF494371);
    setFonts(t);
    return t;
}

WidgetTheme WidgetTheme::darkDefaults()
{
    WidgetTheme t;
    t.dark = true;
    t.primary = QColor(0xFFC8C0F6);
    t.onPrimary = QColor(0xFF302A56);
    t.primaryContainer = QColor(0xFF47406E);
    t.onPrimaryContainer = QColor(0xFFE5DEFF);
    t.secondary = QColor(0xFF9CD675);
    t.error = QColor(0xFFFFB4AB);
    t.errorContainer = QColor(0xFF93000A);
    t.surface = QColor(0xFF262636);
    t.onSurface = Qt::white;
    t.background = QColor(0xFF1A1A24);
    t.card = QColor(0xFF262636);
    t.shadow = Qt::black;
    t.divider = QColor(255, 255, 255, 38);
    t.bodyText = QColor(0xFFE0E0E0);
    setFonts(t);
    return t;
}

const WidgetTheme &WidgetTheme::current() { return currentTheme(); }

void WidgetTheme::setCurrent(const WidgetTheme &theme)
{
    currentTheme() = theme;
    emit WidgetThemeNotifier::instance().changed();
}

void WidgetTheme::followPalette()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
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
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - a) + over.redF() * a),
                            static_cast<float>(base.greenF() * (1 - a) + over.greenF() * a),
                            static_cast<float>(base.blueF() * (1 - a) + over.blueF() * a),
                            base.alphaF());
}

void followTheme(QWidget *widget)
{
    QObject::connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, widget,
                     [widget] { widget->update(); });
}

void followThemeAndLanguage(QObject *context, const std::function<void()> &refresh)
{
    QObject::connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, context, refresh);
    QObject::connect(&Localization::instance(), &Localization::languageChanged, context, refresh);
}
