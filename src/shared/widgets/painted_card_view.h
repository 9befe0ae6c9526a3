#pragma once
// A list or grid of cards that the view paints itself: only the cards in
// view are drawn and none of them is a widget, so a page of a hundred cards
// costs what its visible ones cost. Each card and each button on a card is
// still its own stop for the keyboard (Tab walks them in reading order, the
// arrows move between cards) and its own element for accessibility.
#include <QAccessible>
#include <QList>
#include <QWidget>

class PaintedCardView : public QWidget
{
    Q_OBJECT
public:
    // Something on a card the user reaches: a button (focusable, pressed
    // with Enter, Space or a click) or a text that only screen readers and
    // tooltips name.
    struct Part
    {
        int id = 0;
        QRect rect; // in card coordinates
        QString name;
        QString toolTip;
        QAccessible::Role role = QAccessible::Button;
        bool focusable = true;
    };

    explicit PaintedCardView(QWidget *parent = nullptr);
    ~PaintedCardView() override;

    int count() const { return m_count; }
    // The card with the keyboard, -1 for none; `part` -1 is the card itself.
    int currentIndex() const { return m_current; }
    int currentPart() const { return m_currentPart; }
    void setCurrent(int index, int part = -1);
    QRect cardRect(int index) const;
    // The place of the part with `partId` in the view's coordinates (an empty one for none).
    QRect partRect(int index, int partId) const;
    int indexAt(const QPoint &point) const;
    // The card's parts, in its coordinates.
    virtual QList<Part> parts(int index) const
    {
        Q_UNUSED(index);
        return {};
    }
    virtual QString cardName(int index) const = 0;
    virtual QString cardDescription(int index) const
    {
        Q_UNUSED(index);
        return {};
    }
    virtual bool cardSelected(int index) const
    {
        Q_UNUSED(index);
        return false;
    }
    // What a click, Enter or an assistive tool does: the card or one of its parts.
    void activate(int index);
    void pressPart(int index, int part);
    // A click presses the card or button it hits but leaves the keyboard
    // where it was and nothing current, for a view beside a field that keeps
    // the keys (a scanner's): the view is then reached with Tab only.
    void setClickKeepsKeyboard(bool keep);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    // The place of the card or button with the keyboard: what a scroll area
    // around the view brings into view when Tab reaches it, not the whole view.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void activated(int index);
    void partPressed(int index, int part);
    void currentChanged(int index, int part);

protected:
    // A new number of cards, all drawn again; the current card stays when it
    // still exists.
    void resetCards(int count);
    // Cards from `from` on changed (their heights too, maybe) and there are
    // `count` now: the cards above keep their places and are not drawn again.
    void cardsChanged(int from, int count);
    // Cells of `cellSize`, `gap` apart; the columns follow the width unless
    // the cell width is 0 (one column, full width).
    void setCellGeometry(QSize cellSize, int gap);
    // A card's height in the one-column layout at `width`: the cell height,
    // unless a list's cards differ (asked once per card and width, from the
    // top down, until cards change).
    virtual int cardHeight(int index, int width) const
    {
        Q_UNUSED(index);
        Q_UNUSED(width);
        return m_cell.height();
    }
    // Spare width in equal parts before, between and after the columns (as a
    // grid layout of cards with a maximum width spreads it), instead of the
    // columns sharing it with their cards centred.
    void setSpareWidthAround(bool around);
    int columns() const;
    virtual void paintCard(QPainter &painter, int index, const QRect &rect) const = 0;
    // The key that opens a card's menu (Menu, Shift+F10) presses this part.
    virtual int menuPart(int index) const
    {
        Q_UNUSED(index);
        return -1;
    }
    // The font, palette, style or language changed: cards built for the old
    // look must be built again (called before the view repaints).
    virtual void lookChanged() {}
    bool hasFocusOn(int index, int part = -1) const;
    bool isHovered(int index) const { return m_hover == index; }

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Stop
    {
        int index = -1;
        int part = -1;
    };
    QList<Stop> stopsOf(int index) const;
    bool isOneColumn() const { return m_cell.width() <= 0; }
    // The top of card `index` in the one-column layout at `width`; `index`
    // == count() gives the height of all cards and one gap.
    int cardTop(int index, int width) const;
    // The one-column tops laid out so far at `width`, from 0.
    QList<int> &topsAt(int width) const;
    // The one-column card whose row holds `y` (its gap below included), -1 above all.
    int rowAt(int y) const;
    void forgetPlaces();
    void keepCurrentInRange();
    int partAt(int index, const QPoint &point) const;
    void ensureShown(int index);
    // The current card and part change without scrolling; false when they
    // stay as they were.
    bool moveCurrent(int index, int part);
    void announceFocus();

    int m_count = 0;
    QSize m_cell;
    int m_gap = 0;
    bool m_spareAround = false;
    bool m_clickKeepsKeyboard = false;
    int m_current = -1;
    int m_currentPart = -1;
    int m_hover = -1;
    int m_pressIndex = -1;
    int m_pressPart = -1;
    QPoint m_pressGlobal;
    // The one-column tops, each as far down as asked, for the last few
    // widths asked: a layout asks at more than one width (the size hint's
    // and the view's own), and a card's height is measured once for each.
    struct Places
    {
        int width = -1;
        QList<int> tops;
    };
    mutable QList<Places> m_places; // the width asked last first
    friend class PaintedCardViewAccessible;
};
