#pragma once
// A change deep inside a screen (a line added to a list, a block of rows
// replaced) reaches the layouts above it one level at a time: each level
// hears of it by a request posted for later, and a request posted while the
// event loop hands out the earlier ones waits behind the frame already asked
// for. The screen is then drawn in steps, one frame per level or two, the
// change last (after the scroll area has grown to hold it).
class QWidget;

// Lays out now every level from `widget` up to its window, so the next frame
// draws the change with the rest of the screen.
void settleLayoutsAbove(QWidget *widget);
