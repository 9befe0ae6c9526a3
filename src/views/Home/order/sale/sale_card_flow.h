#pragma once
// The sale screen's row of cards: each card 320 wide, 16 apart between
// neighbours and rows, as many per row as the screen's width holds, the
// block centred and a shorter row pushed to the block's right end.
#include <QLayout>
#include <QHash>
#include <QList>
#include <functional>

class SaleCardFlow : public QLayout
{
public:
    static constexpr int kCardWidth = 320;
    static constexpr int kGap = 16;
    static constexpr int kTopMargin = 24;

    // `columnsWidth` gives the width that decides the cards per row (the
    // screen's, so a scroll bar does not change the count).
    explicit SaleCardFlow(std::function<int()> columnsWidth, QWidget *parent = nullptr);
    ~SaleCardFlow() override;

    // Extra space under one card (the summary's 36).
    void setBottomMargin(QWidget *card, int margin);
    static int cardsPerRow(int width, int cardCount);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    QHash<QWidget *, int> m_bottom;
    std::function<int()> m_columnsWidth;
};
