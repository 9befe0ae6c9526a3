#pragma once
// Line icons of the customer screens, drawn as vectors.
#include <QColor>
#include <QIcon>

enum class BPartnerIcon { person, add, back, stop, chevronRight };

QIcon bpartnerIcon(BPartnerIcon icon, const QColor &color, int size = 24);
