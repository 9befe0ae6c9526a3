/*
 * Copies the theme, style sheet, palette and font before switching, because the destructor puts
 * these copies back directly instead of applying the earlier theme afresh.
 */
#include "support/applied_theme.h"

#include "shared/app/main_app.h"

#include <QApplication>

AppliedTheme::AppliedTheme(bool dark)
    : m_theme(appThemeNotifier().value())
    , m_styleSheet(qApp->styleSheet())
    , m_palette(QApplication::palette())
    , m_font(QApplication::font())
{
    appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
    MainApp::applyTheme();
}

AppliedTheme::~AppliedTheme()
{
    appThemeNotifier().setValue(m_theme);
    qApp->setStyleSheet(m_styleSheet);
    QApplication::setPalette(m_palette);
    QApplication::setFont(m_font);
}
