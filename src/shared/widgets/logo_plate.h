#pragma once
// The organisation's logo is the tickets' own, drawn for white paper (the
// default one is dark ink). Wherever a screen shows it, it stands on a white
// plate, as the roll prints it, so it stays clear on the dark theme's cards.
#include <QString>

// The style-sheet declaration that lays the plate behind a box holding the logo.
QString logoPlateStyle();
