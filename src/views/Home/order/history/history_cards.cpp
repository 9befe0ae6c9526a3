/*
 * Turns a mixed list of orders and payment receipts into painted cards, and builds the pills and
 * the order menu that go with them. setItems() takes the list, and card() works out an entry's
 * texts and widths on first use, then keeps them until the list or the look changes. geometry()
 * places those texts for a given width; height, painting and pressable parts all go through it, so
 * they agree. Both card() and geometry() read m_metrics, so remeasure() has to run first. Presses
 * arrive from PaintedCardView as an index and leave as signals carrying the order or receipt
 * itself.
 */
#include "views/Home/order/history/history_cards.h"

#include "shared/doc_status_color.h"
#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "shared/widgets/doc_type_chip.h"
#include "shared/widgets/widget_theme.h"
#include "shared/icons/icon.h"
#include "views/Home/order/history/order_card_logic.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

// Pixel sizes shared by remeasure() and geometry(). Changing one moves both, but the smaller gaps
// inside the summary box are plain numbers written in each of the two.
constexpr int kMarginX = 12;
constexpr int kMarginY = 10;
constexpr int kSpacing = 8;
constexpr int kAvatar = 40;
constexpr int kPillHeight = 24;
constexpr int kPillGap = 6;

QString statusIconName(StatusGlyph glyph)
{
    // There is no default case: Unknown leaves the switch and takes the flag, as would any value
    // outside the listed ones.
    switch (glyph) {
    case StatusGlyph::Draft: return QStringLiteral("edit");
    case StatusGlyph::Completed: return QStringLiteral("check_circle");
    case StatusGlyph::Closed: return QStringLiteral("lock");
    case StatusGlyph::Voided: return QStringLiteral("cancel");
    case StatusGlyph::HourglassBottom: return QStringLiteral("hourglass_bottom");
    case StatusGlyph::HourglassTop: return QStringLiteral("hourglass_top");
    case StatusGlyph::Approved: return QStringLiteral("thumb_up");
    case StatusGlyph::Rejected: return QStringLiteral("thumb_down");
    case StatusGlyph::Unknown: break;
    }
    return QStringLiteral("flag");
}

// A pill's text, colour and icon already resolved for one surface, so that the pill widget and the
// painted cards share the same choice.
struct PillLook
{
    QString text;
    QColor color;
    QString icon;
};

// A pill's colours depend on what it lies on: the history's cards follow the
// theme, the order detail's card is paper white in both.
std::optional<PillLook> statusPillLook(const OrderRecord &order, bool onDarkSurface)
{
    // A record that is not an object counts as one without a status, and no status means no pill
    // at all rather than an empty one.
    const QString code = order.is_object() ? recordText(order.value("DocStatus", Json())) : QString();
    if (code.isEmpty())
        return std::nullopt;
    const WidgetTheme &t = WidgetTheme::current();
    const DocStatusStyle style = docStatusStyle(code);
    QColor color = docStatusColor(code, onDarkSurface);
    // Any other status takes the primary colour of the surface's own theme:
    // the dark theme's light primary would not read on the white detail card.
    if (!color.isValid())
        color = onDarkSurface ? blend(t.primary, withOpacity(Qt::white, 0.4)) : WidgetTheme::lightDefaults().primary;
    return PillLook{tx(style.labelKey), color, statusIconName(style.glyph)};
}

PillLook returnPillLook(bool onDarkSurface)
{
    // The pale red is for dark surfaces, the deep red for light ones.
    const QColor red = onDarkSurface ? QColor(0xEF9A9A) : QColor(0xD32F2F);
    return {tx(QStringLiteral("refundGenerated")), red, QStringLiteral("receipt")};
}

// The card's menu button as the toolkit's style draws a raised-on-hover
// tool button: its size comes from a probe that has a menu, its look is the
// dots icon alone (the style's small menu arrow under it would read as a second,
// faint control).
const QStyleOptionToolButton &menuButtonOption()
{
    // Built on the first call and kept for the rest of the run, so measuring and painting work
    // with one button size. The probe is never shown, and its menu is its child and goes with it.
    static const QStyleOptionToolButton option = [] {
        QToolButton probe;
        probe.setAutoRaise(true);
        probe.setPopupMode(QToolButton::InstantPopup);
        probe.setMenu(new QMenu(&probe));
        probe.setIcon(icons::icon(QStringLiteral("more_vert"), Qt::black));
        probe.resize(probe.sizeHint());
        QStyleOptionToolButton o;
        o.initFrom(&probe);
        // The rectangle starts at the origin and serves only as a size; paintCard() puts the
        // card's own button place in its copy.
        o.rect = QRect(QPoint(), probe.sizeHint());
        o.iconSize = probe.iconSize();
        o.subControls = QStyle::SC_ToolButton;
        // The probe's menu has already counted in the size hint; with no features set, the style
        // draws no menu mark.
        o.features = QStyleOptionToolButton::None;
        o.toolButtonStyle = Qt::ToolButtonIconOnly;
        o.arrowType = Qt::NoArrow;
        // Neither hovered nor pressed, so an auto-raised button is drawn flat.
        o.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
        return o;
    }();
    return option;
}

// Receipt cards reserve the same box for their print icon, so the header is laid out alike for
// both kinds of card.
QSize iconButtonSize() { return menuButtonOption().rect.size(); }

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

// ---- HistoryPill --------------------------------------------------------------

HistoryPill::HistoryPill(const QString &text, const QColor &color, const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_iconName(iconName)
{
    // The accessible name is the whole text, even when the painted one is cut. The fixed policy
    // makes a layout keep to sizeHint().
    setObjectName(QStringLiteral("historyPill"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only size and weight are set here; the family comes from the base font. widthFor() and
// paintPill() both go through this, so the measured and the drawn text match.
QFont HistoryPill::pillFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Left inset 10, icon 14, gap 4, the text, right inset 12. A text 50 pixels wide gives a pill of
// 90; paintPill() starts the text at 28 and stops 8 before the end, which leaves it 54, so a pill
// at its full width is not cut.
int HistoryPill::widthFor(const QString &text, const QFont &baseFont)
{
    return 10 + 14 + 4 + QFontMetrics(pillFont(baseFont)).horizontalAdvance(text) + 12;
}

QSize HistoryPill::sizeHint() const { return {widthFor(m_text, font()), kPillHeight}; }

void HistoryPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPill(p, rect(), m_text, m_color, m_iconName, font());
}

// Shared by the pill widget and the painted cards, which have no child widget for a pill. The
// painter's state is saved and restored, so the caller's font, pen and brush survive.
void HistoryPill::paintPill(QPainter &p, const QRect &box, const QString &text, const QColor &color,
                            const QString &iconName, const QFont &baseFont)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1-pixel outline falls on whole pixels and stays inside
    // the box. A box 24 high gives an outline 23 high, whose corner radius of 11.5 makes the ends
    // round.
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(color, 1));
    p.setBrush(withOpacity(color, 0.12));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    icons::paint(p, iconName, QRectF(box.x() + 10, box.y() + (box.height() - 14) / 2, 14, 14), color);
    p.setFont(pillFont(baseFont));
    p.setPen(color);
    // A pill narrowed to its row ends its text with "…".
    const QRectF textBox(box.x() + 28, box.y(), std::max(0, box.width() - 28 - 8), box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, textBox.width()));
    p.restore();
}

// Returns null when the order has no status, so the caller must check before adding it to a
// layout. A pill that is made belongs to the parent.
HistoryPill *makeDocStatusPill(const OrderRecord &order, bool onDarkSurface, QWidget *parent)
{
    const std::optional<PillLook> look = statusPillLook(order, onDarkSurface);
    if (!look)
        return nullptr;
    return new HistoryPill(look->text, look->color, look->icon, parent);
}

HistoryPill *makeReturnPill(bool onDarkSurface, QWidget *parent)
{
    const PillLook look = returnPillLook(onDarkSurface);
    return new HistoryPill(look.text, look.color, look.icon, parent);
}

// orderMenuValues() decides which actions appear, while the table below decides their order, label
// and colour. A value with no row in the table is left out, and when nothing matches the menu
// comes back empty.
QMenu *makeOrderMenu(const OrderRecord &order, bool posMode, QWidget *parent)
{
    const WidgetTheme &t = WidgetTheme::current();
    const QStringList values = orderMenuValues(order, posMode);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("orderCardMenu"));
    struct Entry
    {
        // The value is what the chosen action reports, the key is what gets translated for
        // display. They can differ: "convert" is shown under "copyToNewDocument".
        const char *value;
        const char *key;
        const char *icon;
        QColor color;
    };
    const Entry entries[] = {
        {"printTicket", "printTicket", "print", t.success},
        {"printGiftInvoice", "giftInvoice", "card_giftcard", QColor(0xFF5722)},
        {"duplicate", "duplicate", "content_copy", t.primary},
        {"convert", "copyToNewDocument", "transform", t.purple},
        {"docComplete", "complete", "check", t.success},
        {"refund", "refund", "undo", QColor(0xF44336)},
        {"arc", "arc", "receipt", QColor(0xF44336)},
    };
    for (const Entry &e : entries) {
        const QString value = QString::fromLatin1(e.value);
        if (!values.contains(value))
            continue;
        QAction *action
            = menu->addAction(icons::icon(QString::fromLatin1(e.icon), e.color), tx(QString::fromLatin1(e.key)));
        // The label is translated, so the action carries its value as data; showMenu() reads it
        // back from there when the action is triggered.
        action->setData(value);
    }
    return menu;
}

// ---- HistoryCardList ----------------------------------------------------------

HistoryCardList::HistoryCardList(QWidget *parent)
    : PaintedCardView(parent)
{
    setObjectName(QStringLiteral("historyCards"));
    // A narrower list is taller (its cards wrap): the layout gives it the
    // height for the width it gets. A fixed height would cap it at the size
    // hint's, taken at another width, and centre the cards in their place.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Gives the base view a cell height before there are any items.
    remeasure();
    // A tap, Enter or an assistive tool's press, all alike.
    connect(this, &PaintedCardView::activated, this, [this](int index) {
        // An item is either a receipt or an order, so whatever is not a receipt can be taken as an
        // order without a further check.
        if (const auto *receipt = std::get_if<InvoicePaymentReceipt>(&m_items[index]))
            emit receiptActivated(*receipt);
        else
            emit orderActivated(std::get<OrderRecord>(m_items[index]));
    });
    connect(this, &PaintedCardView::partPressed, this, [this](int index, int part) {
        // showMenu() takes the item as an order and would throw on a receipt, so the kind is
        // checked here first.
        if (part == MenuPart && std::holds_alternative<OrderRecord>(m_items[index]))
            showMenu(index);
        else if (part == PrintPart)
            if (const auto *receipt = std::get_if<InvoicePaymentReceipt>(&m_items[index]))
                emit receiptPrintRequested(*receipt);
    });
}

// Takes every measure that depends on font, theme or language, and has to run again when one of
// them changes. Its height sum must stay in step with geometry(), which walks through the same
// parts in the same order.
void HistoryCardList::remeasure()
{
    // The height of a card whose amounts and pills each fit on one row; a
    // narrower card is taller (cardHeight).
    const WidgetTheme &t = WidgetTheme::current();
    m_metrics.title = QFontMetrics(boldOf(t.bodyLarge)).height();
    m_metrics.subtitle = QFontMetrics(t.bodySmall).height();
    m_metrics.plain = QFontMetrics(font()).height();
    m_metrics.strong = QFontMetrics(boldOf(font())).height();
    m_metrics.button = iconButtonSize();
    const QFontMetrics plain(font());
    const QFontMetrics strong(boldOf(font()));
    // The extra pixel here and in the widths below leaves the text a little room in its box, so
    // rounding does not cut it.
    m_metrics.summary = strong.horizontalAdvance(tx(QStringLiteral("summary"))) + 1;
    m_metrics.orderLabels.clear();
    // Subtotal, taxes, total: the same order as the amounts in card() and the labels in
    // paintCard(), since the three are matched by position.
    for (const char *key : {"subtotal", "taxes", "total"})
        m_metrics.orderLabels.append(plain.horizontalAdvance(tx(QString::fromLatin1(key)) + QStringLiteral(": ")) + 1);
    m_metrics.receiptLabel = plain.horizontalAdvance(tx(QStringLiteral("amountLabel")) + QLatin1Char(' ')) + 1;
    // The cached widths are stored by text alone, so they would be wrong after a change of font.
    m_pillWidths.clear();
    // With a title of 20, a subtitle of 15, a button of 32 and box texts of at most 17, names are
    // 37 and the header is 40, set by the avatar. The box is 8 + 17 + 6 + 17 + 8 = 56, and the
    // card 10 + 40 + 8 + 56 + 8 + 1 + 8 + 24 + 10 = 165.
    const int names = m_metrics.title + 2 + m_metrics.subtitle;
    const int header = std::max({kAvatar, names, m_metrics.button.height()});
    const int boxHead = std::max({16, m_metrics.strong, m_metrics.subtitle});
    const int boxRow = std::max({16, m_metrics.plain, m_metrics.strong});
    const int box = 8 + boxHead + 6 + boxRow + 8;
    m_cardHeight = kMarginY + header + kSpacing + box + kSpacing + 1 + kSpacing + kPillHeight + kMarginY;
    setCellGeometry(QSize(0, m_cardHeight), kSpacing);
}

void HistoryCardList::setItems(const QList<HistoryItem> &items, bool posMode)
{
    m_items = items;
    m_posMode = posMode;
    // One empty slot for each item. This must be done before resetCards(), because card() indexes
    // m_cards and m_items with the same number.
    m_cards.assign(size_t(m_items.size()), std::nullopt);
    // An open menu was made for an order of the previous list.
    if (m_menu)
        m_menu->close();
    remeasure();
    resetCards(int(m_items.size()));
}

void HistoryCardList::lookChanged()
{
    // Finished cards hold translated texts, theme colours and widths in the old font, so all of
    // them are dropped and built again when next asked for.
    m_cards.assign(size_t(m_items.size()), std::nullopt);
    remeasure();
}

// Builds the card on first use and returns the stored one afterwards, so a long list costs nothing
// for cards nobody has asked about. The reference holds only until setItems() or lookChanged()
// refills m_cards.
const HistoryCardList::Card &HistoryCardList::card(int index) const
{
    std::optional<Card> &slot = m_cards[size_t(index)];
    if (slot)
        return *slot;
    Card c;
    const HistoryItem &item = m_items[index];
    if (const auto *receipt = std::get_if<InvoicePaymentReceipt>(&item)) {
        c.receipt = true;
        c.title = receipt->customerName;
        c.subtitle = tx(QStringLiteral("receiptNumber"), {{QStringLiteral("number"), receipt->displayDocumentNo()}});
        c.date = formatDateUI(receipt->date.toString(Qt::ISODateWithMs));
        c.amountLabel = tx(QStringLiteral("amountLabel")) + QLatin1Char(' ');
        c.amounts = {QStringLiteral("B/.") + formatAmount(receipt->totalApplied())};
        const WidgetTheme &t = WidgetTheme::current();
        // A receipt has the same two pills whatever it holds: its kind, and "completed" in the
        // colour of status CO.
        c.pills = {{tx(QStringLiteral("invoicePayments")), t.success, QStringLiteral("receipt")},
                   {tx(QStringLiteral("statusCompleted")), docStatusColor(QStringLiteral("CO"), t.dark),
                    QStringLiteral("check_circle")}};
    } else {
        const OrderRecord &order = std::get<OrderRecord>(item);
        const OrderFacts facts = orderFacts(order);
        c.title = referenceText(order, "bpartner", "name");
        const QString docTypeName = referenceText(order, "doctypetarget", "name");
        const QString number = order.is_object() ? recordText(order.value("DocumentNo", Json())) : QString();
        c.subtitle = docTypeName + QStringLiteral(" #") + number;
        const QString created = order.is_object() ? recordText(order.value("Created", Json())) : QString();
        c.date = formatIdempiereDateUI(created);
        // Taxes are not read but derived as total minus net: a net of 100.00 and a total of 107.00
        // show 7.00.
        c.amounts = {formatAmount(facts.net), formatAmount(facts.total - facts.net), formatAmount(facts.total)};
        Pill docType;
        // An empty type name is passed on as no name, which leaves the text to show in that case
        // to DocTypeChip.
        docType.text
            = DocTypeChip::shownNameOf(docTypeName.isEmpty() ? std::nullopt : std::optional<QString>(docTypeName));
        docType.docType = true;
        docType.isReturn = facts.isReturn;
        c.pills.append(docType);
        // The document type pill is there for every order; the status pill needs a status and the
        // return pill an active return, so an order has one to three pills.
        if (const std::optional<PillLook> status = statusPillLook(order, WidgetTheme::current().dark))
            c.pills.append({status->text, status->color, status->icon});
        if (facts.activeReturn) {
            const PillLook back = returnPillLook(WidgetTheme::current().dark);
            c.pills.append({back.text, back.color, back.icon});
        }
    }
    const QFontMetrics strong(boldOf(font()));
    c.dateWidth = QFontMetrics(WidgetTheme::current().bodySmall).horizontalAdvance(c.date) + 1;
    // Labels and amounts are paired by position, and the loop stops at the shorter list so that
    // both width lists come out equally long, as geometry() needs.
    const QList<int> labelWidths = c.receipt ? QList<int>{m_metrics.receiptLabel} : m_metrics.orderLabels;
    for (int i = 0; i < c.amounts.size() && i < labelWidths.size(); ++i) {
        c.labelWidths.append(labelWidths[i]);
        c.amountWidths.append(strong.horizontalAdvance(c.amounts[i]) + 1);
    }
    for (const Pill &pill : std::as_const(c.pills))
        c.pillWidths.append(pillWidth(pill));
    slot = std::move(c);
    return *slot;
}

int HistoryCardList::pillWidth(const Pill &pill) const
{
    // The prefix keeps the two kinds of pill apart, since a type chip and a history pill measure
    // the same text by different rules. Few texts recur on many cards, so most lookups end here
    // without measuring.
    const QString key = (pill.docType ? QStringLiteral("type:") : QStringLiteral("pill:")) + pill.text;
    auto found = m_pillWidths.constFind(key);
    if (found == m_pillWidths.constEnd())
        found = m_pillWidths.insert(
            key, pill.docType ? DocTypeChip::widthFor(pill.text) : HistoryPill::widthFor(pill.text, font()));
    return *found;
}

// Places everything for a card of this width with its top left corner at 0,0, and changes nothing.
// Callers that need view coordinates shift the result, as cardLayout() does.
HistoryCardList::CardLayout HistoryCardList::geometry(const Card &c, int width) const
{
    CardLayout g;
    const int titleHeight = m_metrics.title;
    const int subtitleHeight = m_metrics.subtitle;
    const int names = titleHeight + 2 + subtitleHeight;
    const QSize button = m_metrics.button;
    const int header = std::max({kAvatar, names, button.height()});
    int y = kMarginY;
    g.avatar = QRect(kMarginX, y + (header - kAvatar) / 2, kAvatar, kAvatar);
    // The button sits at the top of the header, while the avatar and the names are centred in it.
    g.button = QRect(width - kMarginX - button.width(), y, button.width(), button.height());
    // QRect::right() is the last pixel inside, hence the + 1 here and below. The avatar covers 12
    // to 51, so the names start at 62; in a card 300 wide with a button of 32 they end 10 before
    // 256, which leaves them 184.
    const int namesX = g.avatar.right() + 1 + 10;
    const int namesWidth = std::max(1, g.button.left() - 10 - namesX);
    const int namesTop = y + (header - names) / 2;
    g.title = QRect(namesX, namesTop, namesWidth, titleHeight);
    g.subtitle = QRect(namesX, namesTop + titleHeight + 2, namesWidth, subtitleHeight);
    y += header + kSpacing;

    // Summary box: the title with the date at its right, or on the next
    // line when both do not fit; then the amounts, row after row.
    const int boxHead = std::max({16, m_metrics.strong, subtitleHeight});
    const int boxRow = std::max({16, m_metrics.plain, m_metrics.strong});
    const int boxLeft = kMarginX;
    const int boxWidth = std::max(1, width - 2 * kMarginX);
    const int inner = boxLeft + 10;
    const int innerWidth = std::max(1, boxWidth - 20);
    const int innerRight = inner + innerWidth; // one past the last pixel
    int rowY = y + 8;
    g.boxIcon = QRect(inner, rowY + (boxHead - 16) / 2, 16, 16);
    const int titleWidth = std::min(m_metrics.summary, std::max(1, innerRight - (g.boxIcon.right() + 1 + 6)));
    g.boxTitle = QRect(g.boxIcon.right() + 1 + 6, rowY, titleWidth, boxHead);
    // A long date gives way to the calendar icon and its gap, 16 + 6, so the two share a line even
    // when the title is on another.
    const int dateWidth = std::min(c.dateWidth, innerWidth - 16 - 6);
    // In a card 300 wide the inner row runs from 22 to 278 and the title starts at 44. A title of
    // 70 ends at 114, and gap and icon bring that to 148: a date of 120 ends at 268 and stays, one
    // of 140 would reach 288 and moves down a line.
    if (g.boxTitle.right() + 1 + 12 + 16 + 6 + dateWidth > innerRight)
        rowY += boxHead + 4;
    g.date = QRect(innerRight - dateWidth, rowY, dateWidth, boxHead);
    g.calendar = QRect(g.date.left() - 6 - 16, rowY + (boxHead - 16) / 2, 16, 16);
    rowY += boxHead + 6;
    int x = inner;
    for (int i = 0; i < c.amountWidths.size(); ++i) {
        int labelWidth = c.labelWidths[i];
        const int valueWidth = c.amountWidths[i];
        const int entry = 16 + 4 + labelWidth + 4 + valueWidth;
        // The first entry of a row never wraps, or a too wide one would leave an empty row above
        // it. With labels of 60 and values of 50 an entry takes 134: in a card 300 wide the first
        // starts at 22, the second would run from 170 to 304, past 278, and starts a new row.
        if (x > inner && x + entry > innerRight) {
            x = inner;
            rowY += boxRow + 6;
        }
        // An entry wider than the whole row keeps its amount and gives up
        // the end of its label.
        const int over = x + entry - innerRight;
        if (over > 0)
            labelWidth = std::max(0, labelWidth - over);
        g.amountIcons.append(QRect(x, rowY + (boxRow - 16) / 2, 16, 16));
        x += 16 + 4;
        g.amountLabels.append(QRect(x, rowY, labelWidth, boxRow));
        x += labelWidth + 4;
        g.amountValues.append(QRect(x, rowY, valueWidth, boxRow));
        x += valueWidth + 14;
    }
    // rowY still stands at the top of the last row, so that row's height and the bottom padding
    // are added before the box is closed.
    rowY += boxRow + 8;
    g.box = QRect(boxLeft, y, boxWidth, rowY - y);
    y = g.box.bottom() + 1 + kSpacing;
    g.divider = y;
    y += 1 + kSpacing;

    // Pills, wrapping like the amounts.
    x = kMarginX;
    const int pillsRight = width - kMarginX;
    for (int w : c.pillWidths) {
        // In a card 300 wide the pills may reach 288. Pills of 110, 100 and 90 start at 12 and
        // 128; the third would run from 234 to 324, so it goes back to 12, 30 pixels lower.
        if (x > kMarginX && x + w > pillsRight) {
            x = kMarginX;
            y += kPillHeight + kPillGap;
        }
        // Only a pill wider than a whole row is narrowed here, and paintPill() then shortens its
        // text.
        w = std::min(w, std::max(1, pillsRight - x));
        g.pills.append(QRect(x, y, w, kPillHeight));
        x += w + kPillGap;
    }
    // One pill row is counted even without pills, so no card is lower than the height remeasure()
    // works out.
    g.height = y + kPillHeight + kMarginY;
    return g;
}

// Asking for a height builds the card if need be, because its wrapping depends on the real widths
// of its texts.
int HistoryCardList::cardHeight(int index, int width) const { return geometry(card(index), width).height; }

// The same layout as geometry() gives, moved to where the card lies in the view. A rectangle added
// to CardLayout must be added to the lists below too, or it stays in card coordinates.
HistoryCardList::CardLayout HistoryCardList::cardLayout(int index) const
{
    const QRect place = cardRect(index);
    CardLayout g = geometry(card(index), place.width());
    const QPoint at = place.topLeft();
    for (QRect *r : {&g.avatar, &g.title, &g.subtitle, &g.button, &g.box, &g.boxIcon, &g.boxTitle, &g.calendar, &g.date})
        r->translate(at);
    for (QList<QRect> *list : {&g.amountIcons, &g.amountLabels, &g.amountValues, &g.pills})
        for (QRect &r : *list)
            r.translate(at);
    // The divider is only a height, so it has no sideways shift.
    g.divider += at.y();
    return g;
}

QString HistoryCardList::cardName(int index) const
{
    const Card &c = card(index);
    return c.title + QLatin1Char(' ') + c.subtitle;
}

QStringList HistoryCardList::amountTexts(int index) const { return card(index).amounts; }

QStringList HistoryCardList::pillTexts(int index) const
{
    QStringList out;
    for (const Pill &pill : card(index).pills)
        out << pill.text;
    return out;
}

// The rectangles are relative to the card, as geometry() returns them. The title comes first and
// the button second on both kinds of card; only the button is marked with true, the texts with
// false.
QList<PaintedCardView::Part> HistoryCardList::parts(int index) const
{
    const Card &c = card(index);
    const CardLayout g = geometry(c, cardRect(index).width());
    QList<Part> out;
    out.append({TitlePart, g.title, c.title, c.receipt ? QString() : c.title, QAccessible::StaticText, false});
    if (c.receipt) {
        const QString print = tx(QStringLiteral("printTicket"));
        out.append({PrintPart, g.button, print, print, QAccessible::Button, true});
    } else {
        out.append({MenuPart, g.button, tx(QStringLiteral("moreOptions")), QString(), QAccessible::ButtonMenu, true});
    }
    // Pill ids count up from PillPart in the card's own pill order, so the third pill is PillPart
    // + 2.
    for (int i = 0; i < c.pills.size(); ++i)
        out.append({PillPart + i, g.pills[i], c.pills[i].text, QString(), QAccessible::StaticText, false});
    return out;
}

// A receipt has a print button where an order has its menu, so it answers -1 for no menu.
int HistoryCardList::menuPart(int index) const { return card(index).receipt ? -1 : int(MenuPart); }

void HistoryCardList::paintCard(QPainter &p, int index, const QRect &rect) const
{
    const WidgetTheme &t = WidgetTheme::current();
    const Card &c = card(index);
    const CardLayout g = geometry(c, rect.width());
    // From here on geometry()'s card coordinates can be used as they are.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // A receipt's green accent throughout.
    const QColor accent = c.receipt ? t.success : t.primary;

    // The card: its colour under a 1-pixel border, 2 in the main colour with the keyboard on it.
    const bool focused = hasFocusOn(index, -1);
    // The outline is drawn half on each side of its path, so the path is moved in by half the
    // width: a focus border of 2 is inset by 1 and stays within the card.
    const qreal border = focused ? 2 : 1;
    p.setPen(QPen(focused ? t.primary : t.divider, border));
    p.setBrush(c.receipt ? blend(t.card, withOpacity(accent, t.dark ? 0.12 : 0.07)) : t.card);
    p.drawRoundedRect(
        QRectF(0, 0, rect.width(), rect.height()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);

    // Header.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accent, 0.15));
    p.drawEllipse(g.avatar);
    // QRect::center() rounds down: for an avatar from 12 to 51 it gives 31. Starting 10 before
    // that, the 22-pixel icon runs from 21 to 43, around the circle's true middle at 32.
    icons::paint(p, QStringLiteral("person"), QRectF(g.avatar.center().x() - 10, g.avatar.center().y() - 10, 22, 22),
                 accent);
    const QColor text = palette().color(QPalette::WindowText);
    p.setFont(boldOf(t.bodyLarge));
    p.setPen(text);
    p.drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(c.title, Qt::ElideRight, g.title.width()));
    p.setFont(t.bodySmall);
    p.setPen(t.bodyText);
    p.drawText(g.subtitle, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(c.subtitle, Qt::ElideRight, g.subtitle.width()));
    const bool buttonFocused = hasFocusOn(index, 1);
    if (buttonFocused) {
        p.setPen(QPen(t.primary, 1));
        p.setBrush(withOpacity(t.onSurface, 0.08));
        p.drawRoundedRect(QRectF(g.button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    if (c.receipt) {
        const QRectF icon(g.button.center().x() - 11.5, g.button.center().y() - 11.5, 24, 24);
        icons::paint(p, QStringLiteral("print"), icon, accent);
    } else {
        // A copy of the shared option takes this card's place, palette and icon colour, so a theme
        // change shows without building the option again. The style draws the button with no
        // QToolButton behind it.
        QStyleOptionToolButton option = menuButtonOption();
        option.rect = g.button;
        option.palette = palette();
        option.icon = icons::icon(QStringLiteral("more_vert"), t.onSurface);
        style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, this);
    }

    // Summary box.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.secondary, 0.08));
    p.drawRoundedRect(g.box, 8, 8);
    icons::paint(p, QStringLiteral("payments"), g.boxIcon, t.primary);
    const QFont bold = boldOf(font());
    p.setFont(bold);
    p.setPen(text);
    p.drawText(g.boxTitle, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(bold).elidedText(tx(QStringLiteral("summary")), Qt::ElideRight, g.boxTitle.width()));
    icons::paint(p, QStringLiteral("calendar_month"), g.calendar, t.bodyText);
    // Each text in its place; one that its place cannot hold ends with "…".
    const auto drawFitted = [&p](const QRect &box, const QString &line) {
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(line, Qt::ElideRight, box.width()));
    };
    // drawFitted() measures with the painter's current font, so the font must be set before each
    // call.
    p.setFont(t.bodySmall);
    p.setPen(t.bodyText);
    drawFitted(g.date, c.date);
    if (c.receipt) {
        // value(0) gives an empty rectangle or text when the list is empty, where indexing would
        // run past its end.
        icons::paint(p, QStringLiteral("account_balance_wallet"), g.amountIcons.value(0), accent);
        p.setFont(font());
        p.setPen(text);
        drawFitted(g.amountLabels.value(0), c.amountLabel);
        p.setFont(bold);
        drawFitted(g.amountValues.value(0), c.amounts.value(0));
    } else {
        const QString names[]
            = {QStringLiteral("receipt"), QStringLiteral("account_balance_wallet"), QStringLiteral("payments")};
        const QString labels[]
            = {tx(QStringLiteral("subtotal")), tx(QStringLiteral("taxes")), tx(QStringLiteral("total"))};
        for (int i = 0; i < 3 && i < g.amountIcons.size(); ++i) {
            // The third entry is the total, the only one in the secondary colour.
            const bool highlight = i == 2;
            icons::paint(p, names[i], g.amountIcons[i], highlight ? t.secondary : t.primary);
            p.setFont(font());
            p.setPen(t.bodyText);
            // The label has to be put together as in remeasure(), with the same key and the same
            // ": ", or it no longer fits the width measured for it.
            drawFitted(g.amountLabels[i], labels[i] + QStringLiteral(": "));
            p.setFont(bold);
            p.setPen(highlight ? t.secondary : t.onSurface);
            drawFitted(g.amountValues[i], c.amounts[i]);
        }
    }

    // Divider and pills.
    p.fillRect(QRect(kMarginX, g.divider, rect.width() - 2 * kMarginX, 1), t.divider);
    for (int i = 0; i < c.pills.size(); ++i) {
        const Pill &pill = c.pills[i];
        // A document type pill has no colour or icon of its own in the card; the chip picks its
        // look from the text, the return flag and the theme.
        if (pill.docType)
            DocTypeChip::paintChip(p, g.pills[i], pill.text, pill.isReturn, t.dark);
        else
            HistoryPill::paintPill(p, g.pills[i], pill.text, pill.color, pill.icon, font());
    }
}

// Only for orders: std::get throws when the item is a receipt.
void HistoryCardList::showMenu(int index)
{
    if (m_menu)
        m_menu->close();
    // A copy, so the chosen action is sent with the order the menu was opened on, even if the list
    // has been replaced meanwhile.
    const OrderRecord order = std::get<OrderRecord>(m_items[index]);
    QMenu *menu = makeOrderMenu(order, m_posMode, this);
    m_menu = menu;
    connect(menu, &QMenu::triggered, this,
            [this, order](QAction *action) { emit orderActionChosen(action->data().toString(), order); });
    // Gone once closed; the chosen action has been sent by then.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The button's place is shifted from card to view and then to screen coordinates, and the menu
    // opens at its lower left corner. popup() returns at once, so the menu must outlive this
    // method and cannot be a local object.
    const QRect card = cardRect(index);
    const CardLayout g = geometry(this->card(index), card.width());
    menu->popup(mapToGlobal(g.button.translated(card.topLeft()).bottomLeft()));
}
