/*
 * Draws many cards in one widget and turns mouse, keyboard and assistive input into
 * currentChanged, activated and partPressed. Cards are known by index; resetCards and cardsChanged
 * set how many there are and drop what was cached for the old ones. One column uses running tops
 * cached per width, a grid uses the cell size and gap, and cardRect hides the difference from
 * painting, hit tests and focus. The current stop is a card plus a part, where part -1 is the card
 * itself. The accessible elements read the view live and are released when their cards go.
 */
#include "shared/widgets/painted_card_view.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>

namespace {

// One card (part -1) or one of its parts, as assistive tools see it.
class CardElementAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Index and part are positions and nothing is copied, so after a reset the same element
    // describes whatever card now stands at that place.
    CardElementAccessible(PaintedCardView *view, int index, int part)
        : m_view(view)
        , m_index(index)
        , m_part(part)
    {}

    // An element can outlive its view, and its part can vanish while the card stays, since
    // release() goes by card index. The part list must therefore be checked here before
    // parts().at() is used.
    bool isValid() const override
    {
        return m_view && m_index >= 0 && m_index < m_view->count()
            && (m_part < 0 || m_part < int(m_view->parts(m_index).size()));
    }
    // Cards are not QObjects; tools reach the view from an element through parent() instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return m_part < 0 && isValid() ? int(m_view->parts(m_index).size()) : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because element() hands out the same registered interface for
        // the same card and part.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (m_part >= 0) {
            const PaintedCardView::Part part = m_view->parts(m_index).at(m_part);
            if (t == QAccessible::Name)
                return part.name;
            if (t == QAccessible::Help)
                return part.toolTip;
            return {};
        }
        if (t == QAccessible::Name)
            return m_view->cardName(m_index);
        if (t == QAccessible::Description)
            return m_view->cardDescription(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect r = m_view->cardRect(m_index);
        // Part rectangles are relative to their card: a part at (10, 5) on a card at (0, 100) lies
        // at (10, 105) in the view, before the mapping to the screen.
        if (m_part >= 0)
            r = m_view->parts(m_index).at(m_part).rect.translated(r.topLeft());
        return QRect(m_view->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        if (m_part >= 0 && isValid())
            return m_view->parts(m_index).at(m_part).role;
        return QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool focusable = m_part < 0 || m_view->parts(m_index).at(m_part).focusable;
        s.focusable = focusable;
        // The part must match too, so a card does not report the focus while one of its buttons
        // has it.
        s.focused
            = focusable && m_view->hasFocus() && m_view->currentIndex() == m_index && m_view->currentPart() == m_part;
        if (m_part < 0) {
            s.selectable = true;
            s.selected = m_view->cardSelected(m_index);
        }
        const QRect visible = m_view->visibleRegion().boundingRect();
        // Visibility is judged by the whole card, so a part scrolled out of sight on a half
        // visible card still counts as visible.
        s.invisible = !m_view->isVisible() || !visible.intersects(m_view->cardRect(m_index));
        s.offscreen = s.invisible;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        if (m_part >= 0) {
            const PaintedCardView::Part part = m_view->parts(m_index).at(m_part);
            if (!part.focusable)
                return {};
            // A menu button offers the menu action in place of press; doAction accepts either name
            // for a part.
            return {part.role == QAccessible::ButtonMenu ? showMenuAction() : pressAction(), setFocusAction()};
        }
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == setFocusAction()) {
            // Focus is taken first because setCurrent announces the new stop only while the view
            // has it. If no card was current, focusInEvent makes card 0 current for a moment
            // before the wanted one follows.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrent(m_index, m_part);
        } else if (m_part >= 0 && (name == pressAction() || name == showMenuAction())) {
            // m_part is a position in parts(), while pressPart expects the part's id.
            m_view->pressPart(m_index, m_view->parts(m_index).at(m_part).id);
        } else if (m_part < 0 && name == pressAction()) {
            m_view->activate(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<PaintedCardView> m_view;
    int m_index;
    int m_part;
};

} // namespace

// The view as a list whose children are its cards. The cards' interfaces
// are kept by index for the view's life, as assistive tools expect the same
// element back for the same child.
class PaintedCardViewAccessible : public QAccessibleWidget
{
public:
    explicit PaintedCardViewAccessible(PaintedCardView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {}

    PaintedCardView *view() const { return static_cast<PaintedCardView *>(widget()); }
    int childCount() const override { return view()->count(); }
    QAccessibleInterface *child(int index) const override { return element(view(), index, -1); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // This answers with a card even over one of its buttons; the card's own childAt finds the
        // part.
        const int index = view()->indexAt(view()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const PaintedCardView *v = view();
        if (!v->hasFocus() || v->currentIndex() < 0)
            return nullptr;
        QAccessibleInterface *card = element(v, v->currentIndex(), -1);
        // The deepest focused element is reported: the part if one is current, otherwise its card.
        return v->currentPart() >= 0 ? card->child(v->currentPart()) : card;
    }

    static QAccessibleInterface *element(const PaintedCardView *view, int index, int part)
    {
        if (index < 0 || index >= view->count())
            return nullptr;
        auto &ids = elementIds()[view];
        // The card index fills the upper 32 bits and part + 1 the lower ones, so the card itself
        // (part -1) gets 0. Part 0 of card 2 has the key (2 << 32) | 1.
        const quint64 key = (quint64(quint32(index)) << 32) | quint32(part + 1);
        auto found = ids.constFind(key);
        if (found != ids.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto *made = new CardElementAccessible(const_cast<PaintedCardView *>(view), index, part);
        // Registering gives the interface to Qt's accessibility cache, which owns it until
        // release() deletes it by this id.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(made);
        ids.insert(key, id);
        return made;
    }

    // Elements of cards that are gone (or of the whole view) are released.
    static void release(const PaintedCardView *view, int fromIndex)
    {
        auto all = elementIds().find(view);
        if (all == elementIds().end())
            return;
        for (auto it = all->begin(); it != all->end();) {
            // The upper half of the key is the card index, so a card goes together with its parts,
            // and a fromIndex of 0 clears the whole view.
            if (int(it.key() >> 32) >= fromIndex) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = all->erase(it);
            } else {
                ++it;
            }
        }
        // The empty table goes as well, so a destroyed view leaves no entry under an address that
        // a later view might get.
        if (all->isEmpty())
            elementIds().erase(all);
    }

private:
    static QHash<const PaintedCardView *, QHash<quint64, QAccessible::Id>> &elementIds()
    {
        static QHash<const PaintedCardView *, QHash<quint64, QAccessible::Id>> ids;
        return ids;
    }
};

// Defined down here, like child(), because both need the complete PaintedCardViewAccessible.
QAccessibleInterface *CardElementAccessible::parent() const
{
    if (!m_view)
        return nullptr;
    if (m_part >= 0)
        return PaintedCardViewAccessible::element(m_view, m_index, -1);
    return QAccessible::queryAccessibleInterface(m_view.data());
}

QAccessibleInterface *CardElementAccessible::child(int index) const
{
    if (m_part >= 0 || index < 0 || index >= childCount())
        return nullptr;
    return PaintedCardViewAccessible::element(m_view, m_index, index);
}

namespace {

QAccessibleInterface *cardViewAccessibleFactory(const QString &key, QObject *object)
{
    // Qt asks the factory for each class name up the inheritance chain, so a class derived from
    // the view also arrives here under this name.
    if (key == QLatin1String("PaintedCardView"))
        if (auto *view = qobject_cast<PaintedCardView *>(object))
            return new PaintedCardViewAccessible(view);
    return nullptr;
}

} // namespace

// ---- The view ----------------------------------------------------------------------

PaintedCardView::PaintedCardView(QWidget *parent)
    : QWidget(parent)
{
    // The static local installs the factory once, with the first view; the comma expression only
    // supplies a value to store.
    static const bool factoryInstalled = (QAccessible::installFactory(cardViewAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Hover is followed in mouseMoveEvent, which repaints just the card left and the card entered.
    // WA_Hover would add repaints on enter and leave; the mouse tracking above brings moves
    // without a pressed button.
    setAttribute(Qt::WA_Hover, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The elements are filed under the view's address, so they have to go before that address can be
// reused.
PaintedCardView::~PaintedCardView() { PaintedCardViewAccessible::release(this, 0); }

// For a list whose cards may all differ: every measured top is dropped, while the current index
// stays if it still exists.
void PaintedCardView::resetCards(int count)
{
    const int old = m_count;
    m_count = std::max(0, count);
    if (m_count < old)
        PaintedCardViewAccessible::release(this, m_count);
    forgetPlaces();
    keepCurrentInRange();
    m_hover = -1;
    // A button held down during the reset then activates nothing on release, as its index may now
    // mean another card.
    m_pressIndex = m_pressPart = -1;
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    update();
}

// For a list that changed from card `from` on; the cards before it must have kept their heights,
// because their tops are reused.
void PaintedCardView::cardsChanged(int from, int count)
{
    const int old = m_count;
    m_count = std::max(0, count);
    // Clamped to the smaller count: when 10 cards shrink to 6, a `from` of 8 becomes 6, the entry
    // that marks the end of the list.
    from = std::clamp(from, 0, std::min(old, m_count));
    if (m_count < old)
        PaintedCardViewAccessible::release(this, m_count);
    // The tops down to the first changed card stay.
    for (Places &places : m_places)
        if (places.tops.size() > from + 1)
            places.tops.resize(from + 1);
    keepCurrentInRange();
    if (m_hover >= from)
        m_hover = -1;
    // A press on an earlier card survives, so a click under way there still completes.
    if (m_pressIndex >= from)
        m_pressIndex = m_pressPart = -1;
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    if (isOneColumn()) {
        // Cards above the first changed one look the same, so the repaint starts at its top.
        const int top = cardTop(from, width());
        update(0, top, width(), std::max(0, height() - top));
    } else {
        update();
    }
}

// Moves the current stop without emitting currentChanged. With card 7 current, a cut to 4 cards
// makes card 3 current; an empty list gives -1. A part that its card no longer has falls back to
// the card.
void PaintedCardView::keepCurrentInRange()
{
    if (m_current >= m_count) {
        m_current = m_count > 0 ? m_count - 1 : -1;
        m_currentPart = -1;
    }
    if (m_currentPart >= 0 && m_current >= 0 && m_currentPart >= int(parts(m_current).size()))
        m_currentPart = -1;
}

void PaintedCardView::forgetPlaces() { m_places.clear(); }

// Returns the tops measured so far for one width, the latest used width first; a new width starts
// with the single top 0. The reference holds only until the next call, which may move or drop
// entries.
QList<int> &PaintedCardView::topsAt(int width) const
{
    // Widths met while a window is resized come and go; a few are enough.
    constexpr int kKeptWidths = 4;
    for (int i = 0; i < m_places.size(); ++i) {
        if (m_places[i].width != width)
            continue;
        if (i > 0)
            m_places.move(i, 0);
        return m_places.first().tops;
    }
    if (m_places.size() >= kKeptWidths)
        m_places.removeLast();
    m_places.prepend(Places{width, {0}});
    return m_places.first().tops;
}

// Measures just as far as needed. Heights 40 and 60 with a gap of 10 give the tops 0, 50 and 120;
// the entry at m_count is the end of the list plus one gap.
int PaintedCardView::cardTop(int index, int width) const
{
    index = std::clamp(index, 0, m_count);
    // The tops are looked up again after each card is measured: a list's
    // measuring may ask for places at another width.
    for (int known = int(topsAt(width).size()); known <= index; known = int(topsAt(width).size())) {
        // With `known` tops stored, the last belongs to card known - 1, whose height yields the
        // next top.
        const int height = cardHeight(known - 1, width);
        QList<int> &tops = topsAt(width);
        tops.append(tops.last() + height + m_gap);
    }
    return topsAt(width)[index];
}

int PaintedCardView::rowAt(int y) const
{
    if (m_count == 0 || y < 0)
        return -1;
    // Completes the tops for this width first, since the search below runs over all m_count + 1 of
    // them.
    cardTop(m_count, width());
    const QList<int> &tops = topsAt(width());
    const auto end = tops.begin() + m_count + 1;
    const auto after = std::upper_bound(tops.begin(), end, y);
    // With tops 0, 50 and 120, y 49 gives card 0 and y 50 card 1. A y in a gap counts for the card
    // above it, and one below the end for the last card; indexAt sorts such misses out.
    return std::min(m_count - 1, int(after - tops.begin()) - 1);
}

void PaintedCardView::setCellGeometry(QSize cellSize, int gap)
{
    if (cellSize == m_cell && gap == m_gap)
        return;
    m_cell = cellSize;
    m_gap = gap;
    // The tops include the gap, so a new gap makes them wrong even when no card changed its
    // height.
    forgetPlaces();
    updateGeometry();
    update();
}

void PaintedCardView::setSpareWidthAround(bool around)
{
    // This moves cards sideways only; the height stays, so no new layout is needed.
    m_spareAround = around;
    update();
}

int PaintedCardView::columns() const
{
    if (m_cell.width() <= 0)
        return 1;
    // A row of n cells has n - 1 gaps, so one gap is added to the width: 700 wide with cells of
    // 200 and a gap of 10 gives 710 / 210 = 3. A view narrower than one cell still has one column.
    return std::max(1, (width() + m_gap) / (m_cell.width() + m_gap));
}

// Works from the width asked about, which may differ from the present one, so it cannot use
// columns().
int PaintedCardView::heightForWidth(int width) const
{
    if (m_count == 0)
        return 0;
    if (isOneColumn())
        return cardTop(m_count, width) - m_gap;
    const int cols = m_cell.width() <= 0 ? 1 : std::max(1, (width + m_gap) / (m_cell.width() + m_gap));
    // Rounds up: 7 cards in 3 columns take (7 + 2) / 3 = 3 rows, and with cells 100 high and a gap
    // of 10 that makes 320.
    const int rows = (m_count + cols - 1) / cols;
    return rows * m_cell.height() + (rows - 1) * m_gap;
}

QSize PaintedCardView::sizeHint() const
{
    const int w = m_cell.width() > 0 ? m_cell.width() : 400;
    // The present width counts when it is larger than a cell, so the height hint matches the
    // columns that really fit.
    return {w, heightForWidth(std::max(width(), w))};
}

// An index out of range gives an empty rectangle, which is why callers may pass a hover or current
// index of -1 to update().
QRect PaintedCardView::cardRect(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    const int cols = columns();
    const int row = index / cols;
    const int col = index % cols;
    if (isOneColumn()) {
        const int top = cardTop(index, width());
        // The next card's top less the gap is this card's bottom: tops 50 and 120 with a gap of 10
        // make it 60 high.
        return {0, top, width(), cardTop(index + 1, width()) - top - m_gap};
    }
    if (m_spareAround) {
        const int spare = std::max(0, width() - cols * m_cell.width() - (cols - 1) * m_gap);
        // The spare width is split into equal shares before, between and after the columns. At 700
        // wide with three cells of 200 and a gap of 10, 80 are spare, so the cards start at 20,
        // 250 and 480.
        const int x = qRound(spare * (col + 1) / double(cols + 1)) + col * (m_cell.width() + m_gap);
        return {x, row * (m_cell.height() + m_gap), std::min(width(), m_cell.width()), m_cell.height()};
    }
    // Spare width goes to the columns; a card keeps its cell width, centred.
    const int columnWidth = (width() - (cols - 1) * m_gap) / cols;
    // For the same 700, each column is 226 wide and its card sits 13 in, so the cards start at 13
    // and 249 and so on. In a column narrower than the cell the card shrinks with it.
    const int x = col * (columnWidth + m_gap) + std::max(0, (columnWidth - m_cell.width()) / 2);
    return {x, row * (m_cell.height() + m_gap), std::min(columnWidth, m_cell.width()), m_cell.height()};
}

int PaintedCardView::indexAt(const QPoint &point) const
{
    if (m_count == 0 || point.y() < 0)
        return -1;
    if (isOneColumn()) {
        const int index = rowAt(point.y());
        return index >= 0 && cardRect(index).contains(point) ? index : -1;
    }
    // A y inside a gap still yields the row above; the rectangle test below rejects it, as it does
    // spare width beside a card.
    const int row = point.y() / (m_cell.height() + m_gap);
    const int cols = columns();
    for (int col = 0; col < cols; ++col) {
        const int index = row * cols + col;
        if (index < m_count && cardRect(index).contains(point))
            return index;
    }
    return -1;
}

// Looks a part up by its id and gives view coordinates; partAt goes the other way but returns a
// position in the list.
QRect PaintedCardView::partRect(int index, int partId) const
{
    const QRect card = cardRect(index);
    for (const Part &part : parts(index))
        if (part.id == partId)
            return part.rect.translated(card.topLeft());
    return {};
}

int PaintedCardView::partAt(int index, const QPoint &point) const
{
    const QPoint local = point - cardRect(index).topLeft();
    const QList<Part> all = parts(index);
    // Parts that cannot take the focus are passed over, so a click on one counts as a click on the
    // card.
    for (int i = 0; i < all.size(); ++i)
        if (all[i].focusable && all[i].rect.contains(local))
            return i;
    return -1;
}

bool PaintedCardView::hasFocusOn(int index, int part) const
{
    return hasFocus() && m_current == index && m_currentPart == part;
}

// Scrolls only when the stop really changed; mousePressEvent uses moveCurrent directly to avoid
// the scrolling.
void PaintedCardView::setCurrent(int index, int part)
{
    if (moveCurrent(index, part))
        ensureShown(m_current);
}

// Index -1 is allowed and means no current card. The part is not checked against the card, so
// callers must pass -1 or a position from parts().
bool PaintedCardView::moveCurrent(int index, int part)
{
    if (index < -1 || index >= m_count)
        return false;
    if (index == m_current && part == m_currentPart)
        return false;
    // Taken before the change, so that both the old and the new card are repainted.
    const QRect before = cardRect(m_current);
    m_current = index;
    m_currentPart = part;
    update(before);
    update(cardRect(m_current));
    emit currentChanged(m_current, m_currentPart);
    announceFocus();
    return true;
}

void PaintedCardView::announceFocus()
{
    if (!hasFocus() || m_current < 0 || !QAccessible::isActive())
        return;
    QAccessibleInterface *card = PaintedCardViewAccessible::element(this, m_current, -1);
    if (!card)
        return;
    if (m_currentPart >= 0) {
        // Focus is reported as a child of the element above: a part through its card, and a card
        // through the view.
        QAccessibleEvent event(card, QAccessible::Focus);
        event.setChild(m_currentPart);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(m_current);
        QAccessible::updateAccessibility(&event);
    }
}

void PaintedCardView::ensureShown(int index)
{
    if (index < 0)
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget())
            continue;
        const QRect r = cardRect(index);
        const QPoint centre = mapTo(area->widget(), r.center());
        // The margins are half the card plus 4, so the whole card comes in and not just its
        // centre: a card of 300 by 80 asks for 154 and 44 around it. The nearest scroll area is
        // the one that scrolls.
        area->ensureVisible(centre.x(), centre.y(), r.width() / 2 + 4, r.height() / 2 + 4);
        return;
    }
}

QVariant PaintedCardView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // QScrollArea uses this rectangle to bring a newly focused child into view; without it, it
    // would go by the whole list instead of the current card or part.
    if (query == Qt::ImCursorRectangle && m_current >= 0) {
        const QRect card = cardRect(m_current);
        if (m_currentPart >= 0) {
            const QList<Part> all = parts(m_current);
            if (m_currentPart < all.size())
                return all[m_currentPart].rect.translated(card.topLeft());
        }
        return card;
    }
    return QWidget::inputMethodQuery(query);
}

void PaintedCardView::setClickKeepsKeyboard(bool keep)
{
    m_clickKeepsKeyboard = keep;
    // Without click focus, the keys stay with the widget that has them, while Tab can still enter
    // the cards.
    if (keep && (focusPolicy() & Qt::ClickFocus))
        setFocusPolicy(Qt::TabFocus);
}

void PaintedCardView::activate(int index)
{
    if (index >= 0 && index < m_count)
        emit activated(index);
}

// `part` is the part's id, not its position in parts().
void PaintedCardView::pressPart(int index, int part)
{
    if (index >= 0 && index < m_count)
        emit partPressed(index, part);
}

QList<PaintedCardView::Stop> PaintedCardView::stopsOf(int index) const
{
    // The card itself comes first, so there is at least one stop and last() has something to
    // return. With parts 0 and 2 focusable, the stops are -1, 0 and 2.
    QList<Stop> stops{{index, -1}};
    const QList<Part> all = parts(index);
    for (int i = 0; i < all.size(); ++i)
        if (all[i].focusable)
            stops.append({index, i});
    return stops;
}

void PaintedCardView::paintEvent(QPaintEvent *event)
{
    if (m_count == 0)
        return;
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (isOneColumn()) {
        for (int index = std::max(0, rowAt(dirty.top())); index < m_count; ++index) {
            const QRect r = cardRect(index);
            // Tops grow with the index, so nothing after this card can reach the dirty area.
            if (r.top() > dirty.bottom())
                break;
            if (!r.intersects(dirty))
                continue;
            // Each card gets the painter in the same state, whatever the card before it set.
            painter.save();
            paintCard(painter, index, r);
            painter.restore();
        }
        return;
    }
    const int rowHeight = m_cell.height() + m_gap;
    const int cols = columns();
    // With rows 110 apart, a dirty area from 200 to 450 covers rows 1 to 4; cards beside it are
    // skipped below.
    const int firstRow = std::max(0, dirty.top() / rowHeight);
    const int lastRow = dirty.bottom() / rowHeight;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int index = row * cols + col;
            if (index >= m_count)
                return;
            const QRect r = cardRect(index);
            if (!r.intersects(dirty))
                continue;
            painter.save();
            paintCard(painter, index, r);
            painter.restore();
        }
    }
}

void PaintedCardView::mouseMoveEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (index != m_hover) {
        update(cardRect(m_hover));
        m_hover = index;
        update(cardRect(m_hover));
    }
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void PaintedCardView::leaveEvent(QEvent *event)
{
    update(cardRect(m_hover));
    m_hover = -1;
    QWidget::leaveEvent(event);
}

void PaintedCardView::mousePressEvent(QMouseEvent *event)
{
    // Cleared for any button, so pressing another one while the left is held cancels the click.
    m_pressIndex = m_pressPart = -1;
    if (event->button() != Qt::LeftButton) {
        // Left to the parents (a scroll area's pull, the back button).
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    m_pressIndex = indexAt(at);
    if (m_pressIndex < 0) {
        event->ignore();
        return;
    }
    m_pressPart = partAt(m_pressIndex, at);
    // Kept in screen coordinates, because the view itself may move under the pointer before the
    // release.
    m_pressGlobal = event->globalPosition().toPoint();
    if (m_clickKeepsKeyboard) {
        // A Return meant for the field that keeps the keys must find nothing to press here.
        setCurrent(-1);
    } else {
        setFocus(Qt::MouseFocusReason);
        // Not scrolled into view yet: the list would move the card away
        // from under the pointer before its release.
        moveCurrent(m_pressIndex, m_pressPart);
    }
    // Passed on as well: a scroll area around the cards may follow a drag
    // that starts on one (pull to refresh).
    event->ignore();
}

void PaintedCardView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = m_pressIndex;
    const int part = m_pressPart;
    // Cleared before anything is emitted, since a listener may change the cards; the copies above
    // carry the click on.
    m_pressIndex = m_pressPart = -1;
    if (event->button() != Qt::LeftButton || index < 0) {
        event->ignore();
        return;
    }
    event->ignore();
    // A release where the press was is a click on what was pressed, even
    // when the list moved under the pointer meanwhile (the sync card above
    // it came in). A pointer that went further was dragging: pulling the
    // list down or scrolling it presses nothing.
    const QPoint moved = event->globalPosition().toPoint() - m_pressGlobal;
    if (moved.manhattanLength() > QApplication::startDragDistance())
        return;
    // A card half out of view comes in whole once it is clicked.
    if (m_current == index)
        ensureShown(index);
    if (part >= 0)
        pressPart(index, parts(index).at(part).id);
    else
        activate(index);
}

void PaintedCardView::keyPressEvent(QKeyEvent *event)
{
    if (m_count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The moves below count from card 0 when none is current, while Return, Space and the menu
    // keys test m_current itself and then press nothing.
    const int current = std::max(0, m_current);
    const int cols = columns();
    const int page = parentWidget() ? parentWidget()->height() : height();
    // Cards of different heights: a page is as many as fit below the current one.
    const int pageRows = isOneColumn()
        ? std::max(1, rowAt(cardTop(current, width()) + page) - current)
        : std::max(1, page / (m_cell.height() + m_gap));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current < 0)
            break;
        if (m_currentPart >= 0)
            pressPart(m_current, parts(m_current).at(m_currentPart).id);
        else
            activate(m_current);
        return;
    case Qt::Key_Menu:
        if (m_current >= 0 && menuPart(m_current) >= 0) {
            pressPart(m_current, menuPart(m_current));
            return;
        }
        break;
    case Qt::Key_F10:
        if ((event->modifiers() & Qt::ShiftModifier) && m_current >= 0 && menuPart(m_current) >= 0) {
            pressPart(m_current, menuPart(m_current));
            return;
        }
        break;
    case Qt::Key_Down:
        // A step of `cols` keeps the column. With 7 cards in 3 columns, Down from card 5 would
        // need card 8, so the key goes on to the parents instead.
        if (m_current < 0 || current + cols < m_count) {
            setCurrent(m_current < 0 ? 0 : current + cols);
            return;
        }
        break;
    case Qt::Key_Up:
        if (current - cols >= 0) {
            setCurrent(current - cols);
            return;
        }
        break;
    case Qt::Key_Right:
        // In a single column, Left and Right are left to the parents.
        if (cols > 1 && current + 1 < m_count) {
            setCurrent(current + 1);
            return;
        }
        break;
    case Qt::Key_Left:
        if (cols > 1 && current > 0) {
            setCurrent(current - 1);
            return;
        }
        break;
    case Qt::Key_Home: setCurrent(0); return;
    case Qt::Key_End: setCurrent(m_count - 1); return;
    case Qt::Key_PageDown: setCurrent(std::min(m_count - 1, current + pageRows * cols)); return;
    case Qt::Key_PageUp: setCurrent(std::max(0, current - pageRows * cols)); return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void PaintedCardView::focusInEvent(QFocusEvent *event)
{
    if (m_count > 0) {
        // Tab enters at the first card and Backtab at the last stop of the last card, so the walk
        // in focusNextPrevChild covers the list from either end. Other reasons keep the current
        // stop.
        if (event->reason() == Qt::TabFocusReason) {
            setCurrent(0, -1);
        } else if (event->reason() == Qt::BacktabFocusReason) {
            const QList<Stop> stops = stopsOf(m_count - 1);
            setCurrent(stops.last().index, stops.last().part);
        } else if (m_current < 0 && event->reason() != Qt::MouseFocusReason) {
            // A click makes the card it presses current itself.
            setCurrent(0, -1);
        }
    }
    update(cardRect(m_current));
    // Needed even after setCurrent, which stays silent when the stop it is given is already the
    // current one.
    announceFocus();
    QWidget::focusInEvent(event);
}

void PaintedCardView::focusOutEvent(QFocusEvent *event)
{
    update(cardRect(m_current));
    QWidget::focusOutEvent(event);
}

bool PaintedCardView::focusNextPrevChild(bool next)
{
    // Tab walks every card and every button on it before it leaves the view.
    if (hasFocus() && m_current >= 0) {
        const QList<Stop> stops = stopsOf(m_current);
        int at = 0;
        // If the current part is no longer a stop, `at` ends past the list: Tab then goes on to
        // the next card and Backtab to this card's last stop.
        while (at < stops.size() && stops[at].part != m_currentPart)
            ++at;
        if (next) {
            if (at + 1 < stops.size()) {
                setCurrent(m_current, stops[at + 1].part);
                return true;
            }
            if (m_current + 1 < m_count) {
                setCurrent(m_current + 1, -1);
                return true;
            }
        } else {
            if (at > 0) {
                setCurrent(m_current, stops[at - 1].part);
                return true;
            }
            if (m_current > 0) {
                const QList<Stop> previous = stopsOf(m_current - 1);
                setCurrent(previous.last().index, previous.last().part);
                return true;
            }
        }
    }
    // Reached at either end of the list or with no current card, and hands the focus to the
    // neighbouring widget.
    return QWidget::focusNextPrevChild(next);
}

void PaintedCardView::changeEvent(QEvent *event)
{
    // Texts and colours follow the language, the theme and the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange || event->type() == QEvent::LanguageChange) {
        // Runs before the tops are dropped, so whatever it renews is in place when the cards are
        // measured again.
        lookChanged();
        // Heights may follow the font or the texts.
        if (isOneColumn()) {
            forgetPlaces();
            updateGeometry();
        }
        update();
    }
    QWidget::changeEvent(event);
}

bool PaintedCardView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index >= 0) {
            const QPoint local = help->pos() - cardRect(index).topLeft();
            // Parts that cannot take the focus count here too, unlike in partAt. The rectangle
            // passed along makes the tip vanish once the pointer leaves the part.
            for (const Part &part : parts(index)) {
                if (!part.toolTip.isEmpty() && part.rect.contains(local)) {
                    QToolTip::showText(help->globalPos(), part.toolTip, this,
                                       part.rect.translated(cardRect(index).topLeft()));
                    return true;
                }
            }
        }
        QToolTip::hideText();
        // Ignored so that a parent may show a tip of its own, while returning true keeps QWidget
        // from handling the event here.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Resize)
        update();
    return QWidget::event(event);
}
