/*
 * Sends one Tab key press, works out where the keyboard landed and reports the first thing wrong
 * as text. keyStop gives the position in the card view's coordinates, which tabThroughCards maps
 * to the scroll area's viewport.
 */
#include "support/card_view_keys.h"

#include "shared/widgets/painted_card_view.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace steps {

QRect keyStop(const PaintedCardView *cards)
{
    const int index = cards->currentIndex();
    const int part = cards->currentPart();
    QRect stop = cards->cardRect(index);
    // A part's rectangle is relative to its card: a part at 5,30 in a card at 10,200 gives 15,230.
    // An index outside the list means the whole card.
    if (part >= 0 && part < cards->parts(index).size())
        stop = cards->parts(index).at(part).rect.translated(stop.topLeft());
    return stop;
}

QString tabThroughCards(PaintedCardView *cards, QScrollArea *area, bool back)
{
    QScrollBar *bar = area->verticalScrollBar();
    const int before = bar->value();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    if (QApplication::focusWidget() != cards)
        return QStringLiteral("the keys left the cards for %1")
            .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    const QRect stop = keyStop(cards);
    const QRect inView(cards->mapTo(area->viewport(), stop.topLeft()), stop.size());
    if (!area->viewport()->rect().contains(inView))
        return QStringLiteral("card %1 part %2 is out of view: %3,%4 %5x%6 in a view of %7x%8 scrolled to %9")
            .arg(cards->currentIndex())
            .arg(cards->currentPart())
            .arg(inView.x())
            .arg(inView.y())
            .arg(inView.width())
            .arg(inView.height())
            .arg(area->viewport()->width())
            .arg(area->viewport()->height())
            .arg(bar->value());
    // The 30 pixels allow for space around a card: reaching one 100 high may scroll the list by up
    // to 130.
    if (qAbs(bar->value() - before) > cards->cardRect(cards->currentIndex()).height() + 30)
        return QStringLiteral("the list jumped from %1 to %2").arg(before).arg(bar->value());
    return {};
}

} // namespace steps
