// The keyboard in a painted card view inside a scroll area, as the screen
// tests walk it.
#pragma once

#include <QRect>
#include <QString>

class PaintedCardView;
class QScrollArea;

namespace steps {

// Where the keys are in `cards`: the current card, or its current button,
// in the view's coordinates.
QRect keyStop(const PaintedCardView *cards);

// Presses Tab (Shift+Tab when `back`) on whatever has the keyboard and says
// what is wrong with where the keys land (empty: nothing): outside `cards`,
// on a stop out of `area`'s view, or the area moved by more than the card
// the keys reached (the list jumped).
QString tabThroughCards(PaintedCardView *cards, QScrollArea *area, bool back = false);

} // namespace steps
