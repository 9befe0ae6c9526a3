/*
 * Shows a centred line of footer text and version, and renews its font and colour at each theme
 * change.
 */
#include "shared/widgets/custom_footer.h"

#include "shared/widgets/widget_theme.h"

CustomFooter::CustomFooter(const QString &appVersion, QWidget *parent)
    : QLabel(footerLine(appVersion), parent)
{
    setAlignment(Qt::AlignCenter);
    const auto restyle = [this] {
        const WidgetTheme &t = WidgetTheme::current();
        setFont(t.bodySmall);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, t.bodyText);
        setPalette(pal);
    };
    connect(&WidgetThemeNotifier::instance(), &WidgetThemeNotifier::changed, this, restyle);
    // The signal reports later changes only, so the first styling is done here.
    restyle();
}

QString CustomFooter::footerLine(const QString &appVersion)
{
    // Version "1.2.0+5" with the default text gives "quenfold  •  v1.2.0+5".
    return QStringLiteral(QUENFOLD_FOOTER_TEXT) + QStringLiteral("  \u2022  v") + appVersion;
}
