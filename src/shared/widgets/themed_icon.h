#pragma once
// Material icons on buttons and labels, tinted from the current theme and
// tinted again whenever the theme changes.
#include <QColor>
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QToolButton;
class QWidget;
struct WidgetTheme;

// Picks a colour of the theme for an icon.
using ThemeTint = std::function<QColor(const WidgetTheme &)>;
QColor primaryTint(const WidgetTheme &theme);
QColor errorTint(const WidgetTheme &theme);

// Gives `button` the icon `name` at `size`, in `tint` (the primary colour by
// default); a later call replaces it.
void setThemedIcon(QAbstractButton *button, const QString &name, const ThemeTint &tint = primaryTint, int size = 20);
// The same for a label that shows only the icon.
void setThemedIcon(QLabel *label, const QString &name, const ThemeTint &tint = primaryTint, int size = 20);
// A flat round tool button holding the icon, with `tooltip` as its text for
// assistive technology.
QToolButton *iconToolButton(const QString &name, const QString &tooltip, QWidget *parent,
                            const ThemeTint &tint = primaryTint, int size = 20);
// The icon a button or label was last given ("" when none).
QString themedIconName(const QWidget *widget);
