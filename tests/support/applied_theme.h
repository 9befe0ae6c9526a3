#pragma once
// The application drawn in one theme as the program draws it (style sheet,
// palette and font, which decide every widget's size), then put back as it
// was when the scope ends.
#include "theme/app_themes.h"

#include <QFont>
#include <QPalette>
#include <QString>

class AppliedTheme
{
public:
    explicit AppliedTheme(bool dark);
    ~AppliedTheme();
    AppliedTheme(const AppliedTheme &) = delete;
    AppliedTheme &operator=(const AppliedTheme &) = delete;

private:
    AppTheme m_theme;
    QString m_styleSheet;
    QPalette m_palette;
    QFont m_font;
};
