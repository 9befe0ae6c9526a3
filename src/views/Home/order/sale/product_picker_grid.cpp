/*
 * Draws a scrolling grid of product cards from data the owner hands in, and reports presses back
 * as signals. setProducts is the one way in: it replaces the products, counts and favourites
 * together and empties the card cache. card() then fills a slot on first request, and geometry()
 * turns that slot into rectangles which both parts() and paintCard() use, so what is pressed and
 * what is drawn agree. The grid changes no count or heart itself; a press emits a signal and the
 * new state has to come back through setProducts.
 */
#include "views/Home/order/sale/product_picker_grid.h"

#include "platform/clock.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "views/Home/order/sale/product_picker_logic.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>

namespace {

constexpr int kCardWidth = 220;
// 220 / 0.86 is about 255.8, times 0.6 about 153.5, and the cast cuts it to 153 pixels.
constexpr int kCardHeight = int(kCardWidth / 0.86 * 0.6);
constexpr int kCardGap = 14;
constexpr int kBadge = 26;
const QColor kFavoriteRed(0xE5, 0x39, 0x35);

// A string is returned as stored, an integer in plain digits, and other values as their JSON text,
// so 2.5 reads "2.5".
QString storedText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return QString::fromUtf8(json::dump(value));
}

// The card's icon buttons as the toolkit's style draws a raised-on-hover tool
// button with a 20-pixel icon: their size and look come from one probe.
const QStyleOptionToolButton &iconButtonOption()
{
    // Built on the first call and kept for the rest of the run, so that call needs a running
    // QApplication. paintCard copies the option before it sets the box, palette and icon, as this
    // one is shared by all the buttons.
    static const QStyleOptionToolButton option = [] {
        QToolButton probe;
        probe.setAutoRaise(true);
        probe.setIcon(icons::icon(QStringLiteral("favorite_border"), Qt::black, 20));
        QStyleOptionToolButton o;
        o.initFrom(&probe);
        o.rect = QRect(QPoint(), probe.sizeHint());
        o.iconSize = probe.iconSize();
        o.subControls = QStyle::SC_ToolButton;
        o.toolButtonStyle = Qt::ToolButtonIconOnly;
        o.arrowType = Qt::NoArrow;
        // Replaces the whole state that initFrom read from the probe, which leaves an enabled
        // button that is neither hovered nor pressed.
        o.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
        return o;
    }();
    return option;
}

// The margins and spacing a box layout inside a card takes from the style.
struct LayoutMetrics
{
    int margin = 9;
    int spacing = 6;
};

LayoutMetrics layoutMetrics(const QStyle *style)
{
    LayoutMetrics m;
    m.margin = style->pixelMetric(QStyle::PM_LayoutLeftMargin);
    // A style may answer -1 here when it works out spacing per pair of controls; 6 then stands in,
    // since a negative gap would make the rows overlap.
    const int spacing = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    m.spacing = spacing >= 0 ? spacing : 6;
    return m;
}

QFont nameFont() { return AppTheme::font(10, QFont::DemiBold); }
QFont smallFont() { return AppTheme::font(8); }
QFont priceFont() { return AppTheme::font(10, QFont::Bold); }

constexpr int kChipPadX = 6;
constexpr int kChipPadY = 2;

} // namespace

// The stock's type: bold while a positive stock is highlighted.
QFont ProductPickerGrid::stockFont(const Card &c) const
{
    // geometry() measures with this font and paintCard() draws with it, so both have to keep
    // asking here or the text would no longer fit its chip.
    if (c.stockLoading)
        return font();
    QFont f = smallFont();
    if (c.stockAvailable)
        f.setWeight(QFont::DemiBold);
    return f;
}

// Where each piece of a card goes, in card coordinates.
struct ProductPickerGrid::Geometry
{
    // A piece that is not shown keeps a null rectangle: code when it is empty, stock when there is
    // none, decrease and badge at zero units. shownName is the name already cut to two lines, so
    // painting needs no second measurement.
    QRect name, favorite, code, price, stock, decrease, badge;
    QString shownName;
};

ProductPickerGrid::ProductPickerGrid(QWidget *parent)
    : PaintedCardView(parent)
{
    setObjectName(QStringLiteral("productGrid"));
    setCellGeometry(QSize(kCardWidth, kCardHeight), kCardGap);
    setSpareWidthAround(true);
    // The scale runs from 1 to 1.3 and back, with the peak at 40 percent of the time: 88 ms into
    // an unscaled 220 ms.
    m_pop = new QVariantAnimation(this);
    m_pop->setStartValue(1.0);
    m_pop->setKeyValueAt(0.4, kBadgePopPeak);
    m_pop->setEndValue(1.0);
    // One animation drives every popping badge, so they share a single scale, and each step
    // repaints just the cards listed in m_popping.
    connect(m_pop, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_popScale = v.toDouble();
        for (const qint64 id : std::as_const(m_popping))
            update(cardRect(indexOf(id)));
    });
    connect(m_pop, &QVariantAnimation::finished, this, [this] {
        m_popScale = 1;
        m_popping.clear();
    });
    // A tap, Enter or an assistive tool's press, all alike.
    connect(this, &PaintedCardView::activated, this, [this](int index) { emit incrementRequested(m_products[index]); });
    // Here the part is a PartId, not its place in parts(). A press on UnitsPart matches neither
    // branch and does nothing.
    connect(this, &PaintedCardView::partPressed, this, [this](int index, int part) {
        if (part == FavoritePart)
            emit favoriteToggled(productId(index));
        else if (part == DecreasePart)
            emit decrementRequested(m_products[index]);
    });
}

void ProductPickerGrid::setProducts(const QList<Json> &products, const QHash<qint64, qint64> &units,
                                    const QSet<qint64> &favorites, bool loadingMore)
{
    // A badge pops when the number of a product already on show changes (a
    // count that appears with the products, as at opening, does not).
    QSet<qint64> changed;
    // This has to run before the members are replaced, because m_units and indexOf() still
    // describe the old state here. A shown product going from 0 to 1 or from 2 to 1 pops; one
    // going from 1 to 0 does not, as its badge disappears.
    for (auto it = units.cbegin(); it != units.cend(); ++it)
        if (it.value() > 0 && m_units.value(it.key(), 0) != it.value() && indexOf(it.key()) >= 0)
            changed.insert(it.key());
    m_products = products;
    m_units = units;
    m_favorites = favorites;
    m_loadingMore = loadingMore;
    // The slots are sized before resetCards, so that a card asked for during the reset finds a
    // slot of its own.
    m_cards.assign(size_t(m_products.size()), std::nullopt);
    resetCards(int(m_products.size()));
    if (!changed.isEmpty() && isVisible()) {
        // Stopping halfway does not emit finished, so the old set is replaced here by hand. The
        // new set and scale are in place before start, which may already emit a value.
        m_pop->stop();
        m_popping = changed;
        m_popScale = 1;
        // The duration stays at 1 ms or more even if the scaled time comes to 0.
        m_pop->setDuration(int(std::max<qint64>(1, Clock::scaled(std::chrono::milliseconds(kBadgePopMs)).count())));
        m_pop->start();
    }
}

double ProductPickerGrid::badgeScale(int index) const
{
    return m_popping.contains(productId(index)) ? m_popScale : 1.0;
}

// Drops the cached texts, among them the translated word in front of the stock, so that the next
// request builds them again.
void ProductPickerGrid::lookChanged() { m_cards.assign(size_t(m_products.size()), std::nullopt); }

// Needs an index from 0 up to the number of products less one. The reference points into m_cards
// and is no longer valid once setProducts or lookChanged has refilled it, so don't keep it across
// either.
const ProductPickerGrid::Card &ProductPickerGrid::card(int index) const
{
    std::optional<Card> &slot = m_cards[size_t(index)];
    if (slot)
        return *slot;
    const Json &product = m_products[index];
    Card c;
    // A record without an integer id counts as id 0 here, while indexOf() never matches such a
    // record.
    c.id = json::integer(product, "id").value_or(0);
    c.name = json::text(product, "name");
    c.code = json::text(product, "value").trimmed();
    if (c.code.isEmpty())
        c.code = json::text(product, "sku").trimmed();
    c.price = picker::plainPriceText(product);
    // Loading wins over a quantity that is already in the record. With neither, the stock stays
    // empty and no chip is drawn.
    if (json::boolean(product, "stockLoading")) {
        c.stockLoading = true;
        c.stock = QStringLiteral("…");
    } else if (product.contains("QtyAvailable") && !product["QtyAvailable"].is_null()) {
        const QString stock = storedText(product["QtyAvailable"]);
        c.stock = tx(QStringLiteral("exist")) + QStringLiteral(": ") + stock;
        bool ok = false;
        // The number is read back from the shown text: "5" is highlighted, while "0", "-2" or text
        // that is no number is shown plainly.
        const double qty = stock.toDouble(&ok);
        c.stockAvailable = ok && qty > 0;
    }
    slot = std::move(c);
    return *slot;
}

int ProductPickerGrid::indexOf(qint64 id) const
{
    // Searches the raw records rather than card(), so looking up an id does not fill the cache.
    // The first match wins if an id occurs twice.
    for (int i = 0; i < m_products.size(); ++i)
        if (json::integer(m_products[i], "id") == id)
            return i;
    return -1;
}

qint64 ProductPickerGrid::productId(int index) const { return card(index).id; }

qint64 ProductPickerGrid::units(int index) const { return m_units.value(card(index).id, 0); }

bool ProductPickerGrid::isFavorite(int index) const { return m_favorites.contains(card(index).id); }

ProductPickerGrid::Geometry ProductPickerGrid::geometry(int index, int width) const
{
    const Card &c = card(index);
    const LayoutMetrics lm = layoutMetrics(style());
    const QSize button = iconButtonOption().rect.size();
    Geometry g;
    // With a width of 220, a margin of 9, a spacing of 6 and a button 26 wide, inner is 202 and
    // the name gets 170.
    const int inner = width - 2 * lm.margin;
    // Top row: the name beside the heart, which keeps to the top.
    const int nameWidth = std::max(0, inner - button.width() - lm.spacing);
    const QFontMetrics nameMetrics(nameFont());
    // The name is cut first and the height measured on the cut text, so a one-line name takes no
    // room for a second line. The rectangle spans the whole top row and the text is centred in it.
    g.shownName = ElidingLabel::fitted(c.name, nameFont(), nameWidth, 2);
    const int nameHeight
        = nameMetrics.boundingRect(QRect(0, 0, std::max(1, nameWidth), 1000), Qt::AlignLeft, g.shownName).height();
    const int topRow = std::max(nameHeight, button.height());
    g.name = QRect(lm.margin, lm.margin, nameWidth, topRow);
    g.favorite = QRect(width - lm.margin - button.width(), lm.margin, button.width(), button.height());
    int y = lm.margin + topRow + lm.spacing;
    if (!c.code.isEmpty())
        g.code = QRect(lm.margin, y, inner, QFontMetrics(smallFont()).height());
    // From the bottom: the count row (once counted), then price and stock.
    int bottom = kCardHeight - lm.margin;
    if (units(index) > 0) {
        // Traced with a margin of 9, a spacing of 6 and a button 26 high: bottom starts at 153 - 9
        // = 144, the count row takes 118 to 144, and price and stock then end at 112. Without
        // units they end at 144.
        const int row = std::max(button.height(), kBadge);
        g.decrease = QRect(lm.margin, bottom - row + (row - button.height()) / 2, button.width(), button.height());
        QFont badgeFont = font();
        badgeFont.setWeight(QFont::Bold);
        // At least a square, wider for long numbers: a text of 24 pixels gives 24 + 8 = 32. The
        // bold font has to match the one paintCard sets for the badge.
        const int badgeWidth
            = std::max(kBadge, QFontMetrics(badgeFont).horizontalAdvance(QString::number(units(index))) + 8);
        g.badge = QRect(width - lm.margin - badgeWidth, bottom - row, badgeWidth, row);
        bottom -= row + lm.spacing;
    }
    // The stock sits on a chip; "…" while it loads is plain text.
    const QFontMetrics stockMetrics(stockFont(c));
    const int chipPad = c.stockLoading ? 0 : kChipPadX;
    const int stockHeight = stockMetrics.height() + (c.stockLoading ? 0 : 2 * kChipPadY);
    const int row = std::max(QFontMetrics(priceFont()).height(), stockHeight);
    const int priceWidth = QFontMetrics(priceFont()).horizontalAdvance(c.price) + 1;
    g.price = QRect(lm.margin, bottom - row, priceWidth, row);
    if (!c.stock.isEmpty()) {
        // One spare pixel over the measured text, plus the padding that paintCard takes off again
        // on both sides before it draws.
        const int stockWidth = stockMetrics.horizontalAdvance(c.stock) + 1 + 2 * chipPad;
        g.stock = QRect(width - lm.margin - stockWidth, bottom - row + (row - stockHeight) / 2, stockWidth,
                        stockHeight);
    }
    return g;
}

QList<PaintedCardView::Part> ProductPickerGrid::parts(int index) const
{
    const Geometry g = geometry(index, cardRect(index).width());
    const QString favorites = tx(QStringLiteral("favorites"));
    QList<Part> out;
    // The order is relied on: paintCard asks for the focus by place, 0 for the heart and 1 for the
    // minus button. Insert a part before them and those numbers have to change too.
    out.append({FavoritePart, g.favorite, favorites, favorites, QAccessible::Button, true});
    if (units(index) > 0) {
        const QString decrease = tx(QStringLiteral("decreaseQuantity"));
        out.append({DecreasePart, g.decrease, decrease, decrease, QAccessible::Button, true});
        out.append({UnitsPart, g.badge, QString::number(units(index)), QString(), QAccessible::StaticText, false});
    }
    return out;
}

QString ProductPickerGrid::cardName(int index) const { return card(index).name; }

QString ProductPickerGrid::cardDescription(int index) const
{
    return units(index) > 0 ? QStringLiteral("selected") : QString();
}

bool ProductPickerGrid::cardSelected(int index) const { return units(index) > 0; }

int ProductPickerGrid::heightForWidth(int width) const
{
    // The "…" of a page being loaded takes the cell after the last card.
    const int cards = int(m_products.size()) + (m_loadingMore ? 1 : 0);
    if (cards == 0)
        return 0;
    // A row of n cards has n - 1 gaps, hence the gap added to the width. For 700 pixels, 714 / 234
    // gives 3 columns; 7 cards then take 3 rows, and 3 * 153 + 2 * 14 = 487.
    const int cols = std::max(1, (width + kCardGap) / (kCardWidth + kCardGap));
    const int rows = (cards + cols - 1) / cols;
    return rows * kCardHeight + (rows - 1) * kCardGap;
}

void ProductPickerGrid::paintEvent(QPaintEvent *event)
{
    PaintedCardView::paintEvent(event);
    if (!m_loadingMore)
        return;
    const int n = int(m_products.size());
    const int cols = columns();
    const int spare = std::max(0, width() - cols * kCardWidth - (cols - 1) * kCardGap);
    const int col = n % cols;
    // Repeats the spread of spare width asked for in the constructor: equal shares before, between
    // and after the columns. At 700 pixels with 3 columns the spare is 12; after 7 cards col is 1,
    // so x is 6 + 234 = 240 and y is 2 * 167 = 334.
    const QRect cell(qRound(spare * (col + 1) / double(cols + 1)) + col * (kCardWidth + kCardGap),
                     (n / cols) * (kCardHeight + kCardGap), kCardWidth, kCardHeight);
    if (!cell.intersects(event->rect()))
        return;
    QPainter p(this);
    p.setPen(appThemeNotifier().value().scheme.onSurface);
    p.drawText(cell, Qt::AlignCenter, QStringLiteral("…"));
}

void ProductPickerGrid::paintCard(QPainter &p, int index, const QRect &rect) const
{
    const AppTheme &theme = appThemeNotifier().value();
    const Card &c = card(index);
    const Geometry g = geometry(index, rect.width());
    const qint64 count = units(index);
    // From here on the coordinates are those of geometry(). The shift is not undone at the end,
    // and pen, brush and font are left changed as well.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);

    // The card: a 1-pixel border, 2 in the main colour once counted.
    const int border = count > 0 ? 2 : 1;
    p.setPen(QPen(count > 0 ? theme.scheme.primary : theme.divider, border));
    p.setBrush(theme.card);
    // A pen is centred on its path, so moving in by half its width keeps the whole border inside
    // the card: 1 for a counted card, 0.5 otherwise.
    const qreal inset = border / 2.0;
    p.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()).adjusted(inset, inset, -inset, -inset), 10, 10);
    if (hasFocusOn(index, -1)) {
        // The keyboard's place, inside the border.
        p.setPen(QPen(withOpacity(theme.scheme.primary, 0.6), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0, 0, rect.width(), rect.height()).adjusted(3.5, 3.5, -3.5, -3.5), 8, 8);
    }

    // The colour the style sheet gives labels in a dialog (it wins over a label's palette).
    const QColor text = theme.scheme.onSurface;
    p.setFont(nameFont());
    p.setPen(text);
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, g.shownName);

    // May leave another pen and brush behind when the part has the focus, so the drawing after
    // each call sets its own again.
    const auto paintButton = [&](int part, const QRect &box, const QIcon &icon) {
        if (hasFocusOn(index, part)) {
            p.setPen(QPen(theme.scheme.primary, 1));
            p.setBrush(withOpacity(theme.scheme.onSurface, 0.08));
            p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        QStyleOptionToolButton option = iconButtonOption();
        option.rect = box;
        option.palette = palette();
        option.icon = icon;
        style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, this);
    };
    const bool favorite = isFavorite(index);
    // Parts are numbered by their place in parts(): the heart is the first.
    paintButton(0, g.favorite,
                icons::icon(favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                            favorite ? kFavoriteRed : theme.scheme.onSurfaceVariant, 20));

    if (!c.code.isEmpty()) {
        p.setFont(smallFont());
        p.setPen(text);
        p.drawText(g.code, Qt::AlignLeft | Qt::AlignVCenter, c.code);
    }
    p.setFont(priceFont());
    p.setPen(text);
    p.drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter, c.price);
    if (!c.stock.isEmpty()) {
        // A positive stock is highlighted in the main colour on a tint of it.
        const QColor ink = c.stockAvailable ? theme.scheme.primary : text;
        QRect textBox = g.stock;
        if (!c.stockLoading) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(c.stockAvailable ? theme.scheme.primary : theme.scheme.onSurface,
                                   c.stockAvailable ? 0.12 : 0.06));
            p.drawRoundedRect(QRectF(g.stock), g.stock.height() / 2.0, g.stock.height() / 2.0);
            textBox.adjust(kChipPadX, 0, -kChipPadX, 0);
        }
        p.setFont(stockFont(c));
        p.setPen(ink);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, c.stock);
    }
    if (count > 0) {
        paintButton(1, g.decrease, icons::icon(QStringLiteral("remove"), theme.scheme.primary, 20));
        // The badge grows about its centre while it pops.
        p.save();
        const double scale = badgeScale(index);
        const QPointF centre = QRectF(g.badge).center();
        // Moving to the centre, scaling and moving back keeps the centre fixed. The save and
        // restore around it confine the scale to the badge.
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.primary);
        // 13 is half of kBadge, so a badge of 26 by 26 becomes a circle and a wider one of that
        // height gets round ends.
        p.drawRoundedRect(g.badge, 13, 13);
        QFont badgeFont = font();
        badgeFont.setWeight(QFont::Bold);
        p.setFont(badgeFont);
        p.setPen(theme.scheme.onPrimary);
        p.drawText(g.badge, Qt::AlignCenter, QString::number(count));
        p.restore();
    }
}
