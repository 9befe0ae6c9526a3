#pragma once
// What a window draws, box by box: every text run and every picture, where it
// lands in the window, as its widgets paint it (painted views, pills and chips
// included). The window is rendered once onto a paint device that records
// instead of drawing; the boxes are then measured in a real picture of it.
#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

class QWidget;

struct DrawnBox
{
    enum Kind { Text, Picture };
    Kind kind = Text;
    // Where it shows in the window: cut to the part its clip leaves visible.
    QRect box;
    // Its full size as drawn, clip or not (an icon is small and square, a
    // logo is not).
    QSize drawnSize;
    QString text;
    QFont font;
    QColor pen;
    // Something drawn later covers it whole (a dialog's backdrop, a sheet
    // over the screen): it is not seen as drawn.
    bool covered = false;
    // A text's own pixels (the cores of its letters) that later paint leaves
    // in view, and the parts of its box it is seen in: the open part, and
    // each part seen through a translucent shape drawn over it (a badge at
    // 92 %). Only the parts with letters in them; filled by drawnBoxes when
    // asked for the ink.
    QRegion ink;
    QList<QRegion> views;
    // Drawn by a widget half faded in or out (the pull hint follows the
    // finger's distance): a passing look, not one to read.
    bool fading = false;
};

// The boxes `window` draws now, in paint order; `withInk` also finds where
// each text's letters show (slower).
QList<DrawnBox> drawnBoxes(QWidget *window, bool withInk = false);
// Whether a text counts as large for reading (18 pt, or 14 pt bold).
bool isLargeText(const QFont &font);
