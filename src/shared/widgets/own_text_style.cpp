/*
 * Wraps style declarations in a rule that skips windows; setOwnTextColor puts the colour first,
 * then goes through setOwnStyle.
 */
#include "shared/widgets/own_text_style.h"

#include <QColor>
#include <QWidget>

void setOwnStyle(QWidget *widget, const QString &declarations)
{
    widget->setStyleSheet(QStringLiteral("*:!window { ") + declarations + QStringLiteral(" }"));
}

void setOwnTextColor(QWidget *widget, const QColor &color, const QString &moreDeclarations)
{
    // HexArgb keeps the colour's alpha, which the plain #rrggbb name would drop.
    QString declarations = QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
    if (!moreDeclarations.isEmpty())
        declarations += QLatin1Char(' ') + moreDeclarations;
    setOwnStyle(widget, declarations);
}
