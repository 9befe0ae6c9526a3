/*
 * Floats up to two cards in the lower right corner of the host, stacked upwards. No Qt layout
 * manages them: layoutCards() computes their places again on a new area, on raise(), and when the
 * event filter sees a card show, hide or ask for a new layout.
 */
#include "shared/app/overlay_slots.h"

#include <QEvent>

namespace {
constexpr int margin = 16;
constexpr int gap = 12;
// The screens' floating buttons (add, speed dial) sit in the lower right
// corner; the cards stack above them so they never cover one.
constexpr int floatingButtonClearance = 112;
} // namespace

AppOverlaySlots::AppOverlaySlots(QWidget *host)
    : QObject(host)
    , m_host(host)
{}

void AppOverlaySlots::setCard(OverlaySlot slot, QWidget *card)
{
    QPointer<QWidget> &place = slot == OverlaySlot::productSync ? m_product : m_bpartner;
    // Setting the same card again must stop here, or the card would be scheduled for deletion
    // while still in its slot.
    if (place == card)
        return;
    if (place)
        place->deleteLater();
    place = card;
    if (card) {
        // A card that hid itself (nothing to report yet) stays hidden.
        const bool hiddenByItself = card->testAttribute(Qt::WA_WState_ExplicitShowHide) && card->isHidden();
        // setParent() hides a widget, so its own hidden state has to be read before this and
        // show() has to follow.
        card->setParent(m_host);
        card->installEventFilter(this);
        if (!hiddenByItself)
            card->show();
    }
    raise();
}

QWidget *AppOverlaySlots::card(OverlaySlot slot) const
{
    return slot == OverlaySlot::productSync ? m_product.data() : m_bpartner.data();
}

void AppOverlaySlots::raise()
{
    // Product first, customers above it.
    if (m_product)
        m_product->raise();
    if (m_bpartner)
        m_bpartner->raise();
    layoutCards();
}

void AppOverlaySlots::setGeometry(const QRect &area)
{
    m_area = area;
    layoutCards();
}

bool AppOverlaySlots::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest: layoutCards(); break;
    default: break;
    }
    return false;
}

void AppOverlaySlots::layoutCards()
{
    const QRect area = m_area.isValid() ? m_area : m_host->rect();
    int bottom = area.bottom() - margin - floatingButtonClearance;
    for (QWidget *card : {m_product.data(), m_bpartner.data()}) {
        // A hidden card does not move `bottom`, so the customer card takes the lowest place when
        // the product card is hidden.
        if (!card || card->isHidden())
            continue;
        const QSize size = card->sizeHint().expandedTo(card->minimumSize()).boundedTo(area.size());
        // QRect's right and bottom are inclusive, hence the + 1. In a 1000 by 800 area at the
        // origin, `bottom` starts at 799 - 16 - 112 = 671; a 300 by 80 card goes to x 684, y 592,
        // and the next one ends at 579.
        card->setGeometry(area.right() - margin - size.width() + 1, bottom - size.height() + 1, size.width(),
                          size.height());
        bottom -= size.height() + gap;
    }
}
