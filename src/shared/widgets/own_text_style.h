#pragma once
// Styles a widget's text and leaves its tooltip alone. Qt styles a tooltip
// with the style sheets of the widget it belongs to and of its parents, so
// a rule with no selector ("color: white;") also paints the tooltip, on the
// theme's tooltip background, where its text may not show at all. A tooltip
// is a window of its own: the rules made here are for widgets that are not
// windows (":!window").
#include <QString>

class QColor;
class QWidget;

// `declarations` ("color: #123; font-weight: bold;") for `widget` and what
// it holds, as a rule without a selector would, but not for tooltips;
// replaces its style sheet.
void setOwnStyle(QWidget *widget, const QString &declarations);
// The widget's text in `color`, with any further declarations.
void setOwnTextColor(QWidget *widget, const QColor &color, const QString &moreDeclarations = {});
