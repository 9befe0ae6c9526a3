#pragma once
// The colour of a document-type chip: red for returns, a fixed colour for
// the known kinds of name, else a stable colour computed from the name.
#include <QColor>
#include <QString>

// `name` must already be the shown name ("Documento" when there is none).
QColor docTypeChipColor(const QString &name, bool isReturn, bool darkTheme);
// The stable colour of a name: its 31-based hash picks the hue.
QColor colorFromName(const QString &name);
