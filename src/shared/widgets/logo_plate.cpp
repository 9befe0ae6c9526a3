/*
 * Hands out one constant declaration, the same in either theme.
 */
#include "shared/widgets/logo_plate.h"

QString logoPlateStyle() { return QStringLiteral("background: white;"); }
