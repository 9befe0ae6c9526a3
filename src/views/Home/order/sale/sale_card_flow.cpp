/*
 * Places the non-empty items in rows and measures the height they need, both through arrange:
 * heightForWidth runs it without moving anything, setGeometry runs it again to set each item's
 * rectangle. A change in that calculation therefore reaches the reported height and the placement
 * together. The layout owns its items until takeAt hands one out, and the destructor deletes those
 * left.
 */
#include "views/Home/order/sale/sale_card_flow.h"

#include <QWidget>
#include <algorithm>

SaleCardFlow::SaleCardFlow(std::function<int()> columnsWidth, QWidget *parent)
    : QLayout(parent)
    , m_columnsWidth(std::move(columnsWidth))
{
    setContentsMargins(0, 0, 0, 0);
}

SaleCardFlow::~SaleCardFlow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void SaleCardFlow::setBottomMargin(QWidget *card, int margin)
{
    m_bottom.insert(card, margin);
    invalidate();
}

int SaleCardFlow::cardsPerRow(int width, int cardCount)
{
    // The last card needs no gap after it, so one gap is added to the width first: 992 gives 1008
    // / 336 = 3 cards, 991 gives 2. The result is at least 1, since arrange divides by it.
    const int fit = (width + kGap) / (kCardWidth + kGap);
    return std::max(1, std::min(fit, std::max(cardCount, 1)));
}

void SaleCardFlow::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *SaleCardFlow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize SaleCardFlow::sizeHint() const { return minimumSize(); }

QSize SaleCardFlow::minimumSize() const { return QSize(std::min(kCardWidth, 200), 100); }

int SaleCardFlow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void SaleCardFlow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int SaleCardFlow::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    if (shown.isEmpty())
        return 0;
    const int decideBy = m_columnsWidth ? std::max(m_columnsWidth(), 0) : rect.width();
    const int perRow = cardsPerRow(decideBy, int(shown.size()));
    // A scroll bar may take a few pixels from the row: the cards give them up.
    const int cardWidth = std::max(1, std::min(kCardWidth, (rect.width() - (perRow - 1) * kGap) / perRow));
    const int blockWidth = perRow * cardWidth + (perRow - 1) * kGap;
    const int blockLeft = rect.x() + std::max(0, (rect.width() - blockWidth) / 2);
    int y = rect.y();
    for (int start = 0; start < shown.size(); start += perRow) {
        const int inRow = std::min(perRow, int(shown.size()) - start);
        const int rowWidth = inRow * cardWidth + (inRow - 1) * kGap;
        // A short row starts further right by the places it lacks: two 320-wide cards under a row
        // of three start 336 later.
        int x = blockLeft + blockWidth - rowWidth;
        int rowHeight = 0;
        for (int i = start; i < start + inRow; ++i) {
            QLayoutItem *item = shown[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height();
            const int bottom = m_bottom.value(item->widget(), 0);
            if (apply)
                item->setGeometry(QRect(x, y + kTopMargin, cardWidth, h));
            rowHeight = std::max(rowHeight, kTopMargin + h + bottom);
            x += cardWidth + kGap;
        }
        y += rowHeight + kGap;
    }
    // The loop adds a gap after the last row too, taken off here; the early return for no items
    // keeps this from going negative.
    return y - kGap - rect.y();
}
