#pragma once
// The colour a document status is shown in: its pill's label, icon and border,
// and at 12 % the pill's fill. One table for every screen that shows a status
// (the history's cards, the order detail, the cash-close list and detail),
// and the caution orange beside them.
#include <QColor>
#include <QString>

// Draft, completed, closed, voided, in progress, prepared, waiting for
// completion, approved and rejected, on a dark surface (the dark theme's
// cards) or a light one; an invalid colour for any other code. Each reads at
// 4.5 or more on its own 12 % tint over that surface.
QColor docStatusColor(const QString &code, bool onDarkSurface);
// The orange of a caution written on a card (the receipt's trace warning).
QColor cautionColor(bool onDarkSurface);
