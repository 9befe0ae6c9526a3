#pragma once
// The colour of a document-type chip: red for returns, a fixed colour for
// the known kinds of name, else a stable colour computed from the name.
#include <QColor>
#include <QString>

// `name` must already be the shown name ("Documento" when there is none);
// the colour is for a dark card or a light one.
QColor docTypeChipColor(const QString &name, bool isReturn, bool onDarkSurface);
// The stable colour of a name: its 31-based hash picks the hue.
QColor colorFromName(const QString &name);
