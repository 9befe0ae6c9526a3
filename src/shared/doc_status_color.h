#pragma once
// The colour a document status is shown in: its pill's label, icon and border,
// and at 12 % the pill's fill. One table for every screen that shows a status
// (the history's cards, the order detail, the cash-close list and detail).
#include <QColor>
#include <QString>

// Draft, completed, closed, voided, in progress, prepared, waiting for
// completion, approved and rejected, on a dark surface (the dark theme's
// cards) or a light one; an invalid colour for any other code.
QColor docStatusColor(const QString &code, bool onDarkSurface);
