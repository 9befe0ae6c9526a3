/*
 * Draws held tickets as expandable cards and reports presses on their delete and resume buttons as
 * signals, leaving the tickets themselves untouched. setTickets stores the list and empties the
 * cache; card() then builds a card's texts and badges from the ticket's JSON the first time they
 * are needed. geometry() turns such a card into rectangles for a given width, and cardHeight,
 * parts and paintCard all go through it, so heights, press areas and drawing agree. Open cards are
 * remembered by index, and the cached texts have to be dropped through lookChanged whenever
 * language or look changes.
 */
#include "views/Home/order/held/held_ticket_cards.h"

#include "platform/json_read.h"
#include "shared/format/formatters.h"
#include "shared/format/money_text.h"
#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Pixel sizes shared by the measuring in geometry() and the drawing in section() and paintCard();
// both sides must use the same values or the text leaves its box.
constexpr int kHeldPadX = 16;
constexpr int kHeldPadY = 12;
constexpr int kHeldGap = 8;
constexpr int kHeldDeleteButton = 34;
constexpr int kHeldBadgeHeight = 24;
constexpr int kHeldSectionPadX = 12;

// The badge's width: icon, gap and text between its paddings.
int heldBadgeWidthFor(const QString &text, const QFont &font)
{
    // The left 28 pixels match where paintCard starts the text. A text 60 wide gives 98, and
    // paintCard leaves it 98 - 36 = 62, so an unsqueezed badge has two pixels to spare and is not
    // elided.
    return 8 + 15 + 5 + QFontMetrics(font).horizontalAdvance(text) + 10;
}

QFont heldBoldFont(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

bool heldTicketIsReturn(const HeldTicket &ticket) { return ticket.isReturn(); }

QString heldTicketTitle(const HeldTicket &ticket)
{
    // Trimming first makes a name of blanks count as none, so the card falls back to the
    // translated title.
    const QString name = json::textOrEmpty(ticket.data(), "orderName").trimmed();
    if (!name.isEmpty())
        return name;
    return tx(heldTicketIsReturn(ticket) ? QStringLiteral("creditNote") : QStringLiteral("newOrder"));
}

QList<QPair<QString, QString>> heldTicketPayments(const Json &data, const QHash<QString, QString> &methodNames)
{
    QList<QPair<QString, QString>> rows;
    const auto details = data.find("paymentDetails");
    // A list of details decides alone, even when it is empty: the rows are returned from inside
    // this block and "payments" is not looked at. Zero amounts are kept here, unlike in the
    // fallback below.
    if (details != data.end() && details->is_array()) {
        for (const Json &entry : *details) {
            if (!entry.is_object())
                continue;
            QString name = json::textOrEmpty(entry, "name");
            if (name.isEmpty())
                name = tx(QStringLiteral("paymentMethod"));
            QString amount = json::textOrEmpty(entry, "amount");
            if (amount.isEmpty())
                amount = QStringLiteral("0.00");
            rows.append({name, amount});
        }
        return rows;
    }
    const auto payments = data.find("payments");
    if (payments == data.end() || !payments->is_object())
        return rows;
    for (auto it = payments->begin(); it != payments->end(); ++it) {
        // A value may be stored as text or as another JSON type; the latter is written out as JSON
        // text, so the number 12.5 becomes "12.5" and goes through the same reading.
        const QString value
            = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
        // The parsed number only decides whether the row is kept. The row itself carries the
        // stored text, so "12,50" is shown with its comma and "0.00" is dropped.
        const auto amount = readAmount(value);
        if (!amount || *amount == 0)
            continue;
        const QString key = QString::fromStdString(it.key());
        // An id missing from the map gives an empty name, which the general payment text then
        // replaces.
        QString name = methodNames.value(key);
        if (name.isEmpty())
            name = tx(QStringLiteral("paymentMethod"));
        rows.append({name, value});
    }
    return rows;
}

HeldTicketCardList::HeldTicketCardList(QWidget *parent)
    : PaintedCardView(parent)
{
    setObjectName(QStringLiteral("heldTicketCards"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A card's height depends on its width, since names and badges wrap, so layouts have to ask
    // for the height at each width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCellGeometry(QSize(0, 0), 14);
    // Activating the card itself toggles it between closed and open.
    connect(this, &PaintedCardView::activated, this,
            [this](int index) { setExpanded(index, !m_expanded.contains(index)); });
    // Presses on the title or a badge carry other ids and fall through without effect.
    connect(this, &PaintedCardView::partPressed, this, [this](int index, int part) {
        if (part == DeletePart)
            emit deleteRequested(m_tickets[index]);
        else if (part == ResumePart)
            emit resumeRequested(m_tickets[index]);
    });
    // The texts follow the language; the colours are read as each card is drawn.
    followThemeAndLanguage(this, [this] {
        // The cached cards hold translated texts and badge widths measured from them, so they are
        // dropped before the view is told to lay out every card again.
        lookChanged();
        cardsChanged(0, count());
    });
}

void HeldTicketCardList::setTickets(const QList<HeldTicket> &tickets, const QHash<QString, QString> &methodNames)
{
    m_tickets = tickets;
    m_methodNames = methodNames;
    // Open cards are known by index only, and an index may now mean another ticket.
    m_expanded.clear();
    // card() indexes this vector without a bounds check, so it gets one empty slot per ticket
    // before resetCards announces the new count.
    m_cards.assign(size_t(m_tickets.size()), std::nullopt);
    resetCards(int(m_tickets.size()));
}

// Empties every slot but keeps the size and the set of open cards, so cards stay open across a
// change of language or theme and are rebuilt on next use.
void HeldTicketCardList::lookChanged() { m_cards.assign(size_t(m_tickets.size()), std::nullopt); }

// Fills the slot on first use, which is why m_cards is mutable. The index must be within the
// tickets, and the returned reference holds only until setTickets or lookChanged empties the
// slots.
const HeldTicketCardList::Card &HeldTicketCardList::card(int index) const
{
    std::optional<Card> &slot = m_cards[size_t(index)];
    if (slot)
        return *slot;
    const HeldTicket &ticket = m_tickets[index];
    const Json &data = ticket.data();
    Card c;
    c.title = heldTicketTitle(ticket);
    c.isReturn = heldTicketIsReturn(ticket);
    c.customer = json::textOrEmpty(data, "customerName").trimmed();
    const auto lines = data.find("invoiceLines");
    const bool hasLines = lines != data.end() && lines->is_array();
    // Counts lines, not quantities: one line with quantity 5 counts as 1. Without a list of lines
    // the badge shows 0.
    const int count = hasLines ? int(lines->size()) : 0;
    // The singular text is for exactly 1; 0 takes the plural.
    const QString countKey = count == 1 ? QStringLiteral("heldTicketProduct") : QStringLiteral("heldTicketProducts");
    c.badges.append({QStringLiteral("inventory_2"), tx(countKey, {{QStringLiteral("count"), QString::number(count)}}),
                     Tone::Accent});
    // A sale held while a line's tax was unknown has no total to show.
    const std::optional<double> total = json::number(data, "total");
    c.badges.append({QStringLiteral("attach_money"),
                     tx(QStringLiteral("total")) + QStringLiteral(": ")
                         + (total ? QStringLiteral("$") + moneyText(*total) : tx(QStringLiteral("totalUnknown"))),
                     Tone::Success});
    c.badges.append({QStringLiteral("schedule"),
                     formatDateUI(heldTimeToDateTime(ticket.updatedAt()).toString(Qt::ISODateWithMs)), Tone::Date});
    // Its order may exist: resuming it looks the order up before anything is sent.
    if (ticket.isPossiblySent()) {
        // A 2xx whose body could not be read is an answer, not a silence.
        const QString markKey
            = ticket.isBooked() ? QStringLiteral("heldTicketSentUnreadable") : QStringLiteral("heldTicketSentNoAnswer");
        c.badges.append({QStringLiteral("warning"), tx(markKey), Tone::Error});
        // Kept beside the badge so that hasSentMark need not search translated texts.
        c.sentMark = true;
    }
    // Measured once, after all badges are in, with the widget's current font; geometry() relies on
    // these widths, so a new font needs the cache dropped.
    for (Badge &badge : c.badges)
        badge.width = heldBadgeWidthFor(badge.text, font());
    if (hasLines) {
        for (const Json &line : *lines) {
            if (!line.is_object())
                continue;
            // Both spellings of the key are accepted, the lower-case one first; the same goes for
            // the quantity below.
            QString name = json::textOrEmpty(line, "name");
            if (name.isEmpty())
                name = json::textOrEmpty(line, "Name");
            if (name.isEmpty())
                name = tx(QStringLiteral("product"));
            QString quantity = json::textOrEmpty(line, "quantity");
            if (quantity.isEmpty())
                quantity = json::textOrEmpty(line, "Quantity");
            if (quantity.isEmpty())
                quantity = QStringLiteral("0");
            c.products.append({name, QStringLiteral("× ") + quantity});
        }
    }
    // The rows come as bare amounts; the dollar sign is added here, so cards, paymentRows and
    // cardDescription show the same text.
    for (const auto &[name, amount] : heldTicketPayments(data, m_methodNames))
        c.payments.append({name, QStringLiteral("$") + amount});
    slot = std::move(c);
    return *slot;
}

QFont HeldTicketCardList::titleFont() const
{
    QFont f = heldBoldFont(font());
    f.setPixelSize(15);
    return f;
}

// The button follows its translated text: 16 pixels on each side and one to spare, so a text 50
// wide gives a button 83 wide.
QSize HeldTicketCardList::resumeSize() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(tx(QStringLiteral("resumeHeldTicket"))) + 32 + 1, fm.height() + 14};
}

// Measures and draws with one run of arithmetic. Without a painter only the box's position and
// width matter, and the result is the height needed; geometry() builds the real box from it and
// paintCard passes that box back in with a painter. Any change to spacing must stay outside the
// painter blocks, or the two passes differ.
int HeldTicketCardList::section(QPainter *p, const QRect &box, const QString &icon, const QString &title,
                                const QColor &color, const QList<Row> &rows) const
{
    const QFontMetrics plain(font());
    const QFont bold = heldBoldFont(font());
    // At least 16, so the heading's icon fits even with a small font.
    const int head = std::max(16, QFontMetrics(bold).height());
    const int inner = box.width() - 2 * kHeldSectionPadX;
    if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(color, 0.07));
        p->drawRoundedRect(box, 10, 10);
        icons::paint(*p, icon, QRectF(box.x() + kHeldSectionPadX, box.y() + 8 + (head - 16) / 2, 16, 16), color);
        p->setFont(bold);
        p->setPen(color);
        // The 22 taken off the width are the icon's 16 and the gap of 6.
        const QRect headText(box.x() + kHeldSectionPadX + 16 + 6, box.y() + 8, std::max(1, inner - 22), head);
        p->drawText(headText, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(bold).elidedText(title, Qt::ElideRight, headText.width()));
    }
    int y = box.y() + 8 + head;
    for (const Row &row : rows) {
        y += 4;
        // The value gets its own width but at most half the row, the name the rest less a gap of
        // 8. In a box 300 wide, inner is 276: a value 60 wide takes 61 and leaves the name 207,
        // while one 400 wide is held to 138 and leaves 130.
        const int valueWidth = std::min(inner / 2, plain.horizontalAdvance(row.value) + 1);
        const int nameWidth = std::max(1, inner - valueWidth - 8);
        // The tall rectangle lets the name wrap over as many lines as it needs; only the resulting
        // height is used.
        const QRect name
            = plain.boundingRect(QRect(0, 0, nameWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, row.name);
        const int rowHeight = std::max(plain.height(), name.height());
        if (p) {
            p->setFont(font());
            p->setPen(palette().color(QPalette::WindowText));
            p->drawText(QRect(box.x() + kHeldSectionPadX, y, nameWidth, rowHeight), Qt::TextWordWrap | Qt::AlignLeft,
                        row.name);
            p->setPen(color);
            // The value stays on one line at the top of the row, beside the first line of a
            // wrapped name.
            const QRect value(box.x() + box.width() - kHeldSectionPadX - valueWidth, y, valueWidth, plain.height());
            // Cut from the left, so the last digits of a long amount stay readable.
            p->drawText(value, Qt::AlignVCenter | Qt::AlignRight,
                        plain.elidedText(row.value, Qt::ElideLeft, value.width()));
        }
        y += rowHeight;
    }
    // Ten pixels of bottom padding, then made relative to the box. With a heading of 16 and two
    // one-line rows of 16 this is 8 + 16 + 2 × 20 + 10 = 74.
    return y + 10 - box.y();
}

// Works in the card's own coordinates, with (0, 0) at its top left corner, running y downwards as
// each block is placed. Blocks that are absent keep empty rectangles, which paintCard tests before
// drawing.
HeldTicketCardList::CardLayout HeldTicketCardList::geometry(const Card &c, int width, bool expanded) const
{
    CardLayout g;
    const QSize resume = resumeSize();
    const int head = std::max(kHeldDeleteButton, resume.height());
    int y = kHeldPadY;
    // The buttons are placed from the right edge and the title takes what is left. At width 400
    // with a resume button 83 wide, resume starts at 301, delete at 261, and the title gets 261 -
    // 8 - 16 = 237.
    g.resume = QRect(width - kHeldPadX - resume.width(), y + (head - resume.height()) / 2, resume.width(), resume.height());
    g.remove = QRect(g.resume.left() - 6 - kHeldDeleteButton, y + (head - kHeldDeleteButton) / 2, kHeldDeleteButton,
                     kHeldDeleteButton);
    const int titleWidth = std::max(1, g.remove.left() - 8 - kHeldPadX);
    const QFont title = titleFont();
    g.titleText = ElidingLabel::fitted(c.title, title, titleWidth, 2);
    // The fitted title holds a line break between its lines, so breaks plus one is the number of
    // lines, two at most.
    const int titleHeight = QFontMetrics(title).lineSpacing() * int(g.titleText.count(QLatin1Char('\n')) + 1);
    // The taller of title and buttons sets the row, and the title is centred in it.
    const int row = std::max(head, titleHeight);
    g.title = QRect(kHeldPadX, y + (row - titleHeight) / 2, titleWidth, titleHeight);
    y += row + kHeldGap;
    if (!c.customer.isEmpty()) {
        g.customer = QRect(kHeldPadX, y, std::max(1, width - 2 * kHeldPadX), QFontMetrics(font()).height());
        y += g.customer.height() + kHeldGap;
    }
    // The badges side by side, wrapping when narrow.
    int x = kHeldPadX;
    const int right = width - kHeldPadX;
    for (const Badge &badge : c.badges) {
        // A badge moves down only when another already stands on its row; otherwise a badge wider
        // than the card would leave an empty row above it. At width 300 the limit is 284: badges
        // of 100 and 120 start at 16 and 124, and a third of 110 at 252 would end at 362, so it
        // wraps.
        if (x > kHeldPadX && x + badge.width > right) {
            x = kHeldPadX;
            y += kHeldBadgeHeight + 6;
        }
        // A badge too wide for a whole row is narrowed to it, and paintCard elides its text.
        const int w = std::min(badge.width, std::max(1, right - x));
        g.badges.append(QRect(x, y, w, kHeldBadgeHeight));
        x += w + 8;
    }
    // Steps below the last badge row; card() adds at least three badges, so there is always one.
    y += kHeldBadgeHeight;
    if (expanded) {
        y += 4 + kHeldGap;
        g.divider = y;
        y += 1 + kHeldGap;
        const int boxWidth = std::max(1, width - 2 * kHeldPadX);
        if (!c.products.isEmpty()) {
            // The probe has no height yet; section() reads only its position and width when
            // measuring.
            const QRect probe(kHeldPadX, y, boxWidth, 0);
            g.products = QRect(kHeldPadX, y, boxWidth,
                               section(nullptr, probe, QString(), QString(), QColor(), c.products));
            // QRect::bottom() is the last row of pixels inside the box, hence the 1 to get below
            // it.
            y = g.products.bottom() + 1 + kHeldGap;
        }
        if (!c.payments.isEmpty()) {
            const QRect probe(kHeldPadX, y, boxWidth, 0);
            g.payments = QRect(kHeldPadX, y, boxWidth,
                               section(nullptr, probe, QString(), QString(), QColor(), c.payments));
            y = g.payments.bottom() + 1 + kHeldGap;
        }
        // Takes back the gap left after the last section, or after the divider when there is no
        // section, so that only the bottom padding follows.
        y -= kHeldGap;
    }
    g.height = y + kHeldPadY;
    return g;
}

int HeldTicketCardList::cardHeight(int index, int width) const
{
    return geometry(card(index), width, m_expanded.contains(index)).height;
}

// On a return both the accent and the date badge take the error colour, while the total keeps the
// success colour.
QColor HeldTicketCardList::toneColor(Tone tone, bool isReturn) const
{
    const WidgetTheme &t = WidgetTheme::current();
    const QColor accent = isReturn ? t.error : t.primary;
    switch (tone) {
    case Tone::Accent: return accent;
    case Tone::Success: return t.success;
    case Tone::Date: return isReturn ? accent : t.secondary;
    case Tone::Error: return t.error;
    }
    return accent;
}

QString HeldTicketCardList::title(int index) const { return card(index).title; }

bool HeldTicketCardList::isReturn(int index) const { return card(index).isReturn; }

QColor HeldTicketCardList::accent(int index) const { return toneColor(Tone::Accent, card(index).isReturn); }

QStringList HeldTicketCardList::badgeTexts(int index) const
{
    QStringList out;
    for (const Badge &badge : card(index).badges)
        out << badge.text;
    return out;
}

bool HeldTicketCardList::hasSentMark(int index) const { return card(index).sentMark; }

// Read from the cached card whether it is open or closed.
QStringList HeldTicketCardList::paymentRows(int index) const
{
    QStringList out;
    for (const Row &row : card(index).payments)
        out << row.name + QLatin1Char(' ') + row.value;
    return out;
}

bool HeldTicketCardList::isExpanded(int index) const { return m_expanded.contains(index); }

void HeldTicketCardList::setExpanded(int index, bool expanded)
{
    // An index out of range or a state already set ends here, without a needless new layout.
    if (index < 0 || index >= count() || m_expanded.contains(index) == expanded)
        return;
    if (expanded)
        m_expanded.insert(index);
    else
        m_expanded.remove(index);
    // The cards below move; those above stay where they are.
    cardsChanged(index, count());
}

QList<PaintedCardView::Part> HeldTicketCardList::parts(int index) const
{
    const Card &c = card(index);
    // Uses the card's present width and state, as paintCard does, so that presses land on what is
    // drawn.
    const CardLayout g = geometry(c, cardRect(index).width(), m_expanded.contains(index));
    QList<Part> out;
    // A title cut to its place shows whole in its tooltip.
    const bool cut = g.titleText.endsWith(QChar(0x2026)) && !c.title.endsWith(QChar(0x2026));
    // The order of this list matters: paintCard asks for the focus by position here, with delete
    // at 1 and resume at 2, and not by PartId, where they are 2 and 3. A part put in before them
    // needs those numbers changed too.
    out.append({TitlePart, g.title, c.title, cut ? c.title : QString(), QAccessible::StaticText, false});
    const QString remove = tx(QStringLiteral("deleteHeldTicket"));
    out.append({DeletePart, g.remove, remove, remove, QAccessible::Button, true});
    out.append({ResumePart, g.resume, tx(QStringLiteral("resumeHeldTicket")), QString(), QAccessible::Button, true});
    // Badge ids run on from BadgePart, so the third badge has id 6; BadgePart must stay the last
    // of the enum or ids would clash.
    for (int i = 0; i < c.badges.size(); ++i)
        out.append({BadgePart + i, g.badges[i], c.badges[i].text, QString(), QAccessible::StaticText, false});
    return out;
}

QString HeldTicketCardList::cardName(int index) const
{
    const Card &c = card(index);
    return c.customer.isEmpty() ? c.title : c.title + QStringLiteral(", ") + c.customer;
}

QString HeldTicketCardList::cardDescription(int index) const
{
    const Card &c = card(index);
    QStringList parts;
    for (const Badge &badge : c.badges)
        parts << badge.text;
    // Products and payments are told only while the card is open, so the description matches what
    // is on screen.
    if (m_expanded.contains(index)) {
        for (const Row &row : c.products)
            parts << row.name + QLatin1Char(' ') + row.value;
        for (const Row &row : c.payments)
            parts << row.name + QLatin1Char(' ') + row.value;
    }
    return parts.join(QStringLiteral(", "));
}

void HeldTicketCardList::paintCard(QPainter &p, int index, const QRect &rect) const
{
    const WidgetTheme &t = WidgetTheme::current();
    const Card &c = card(index);
    const bool expanded = m_expanded.contains(index);
    const CardLayout g = geometry(c, rect.width(), expanded);
    const QColor accent = toneColor(Tone::Accent, c.isReturn);
    // Moves the origin to the card's corner, because geometry() gives its rectangles relative to
    // it.
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);

    // The card; a return's is tinted with the error colour (over the card's
    // colour, so its red texts read on it) and edged with it. The keyboard
    // on the card doubles its edge, in the main colour.
    const bool focused = hasFocusOn(index, -1);
    const qreal border = focused ? 2 : 1;
    const QColor background = c.isReturn ? blend(t.card, withOpacity(accent, 0.06)) : t.card;
    QColor edge = c.isReturn ? accent : t.divider;
    if (focused)
        edge = t.primary;
    p.setPen(QPen(edge, border));
    p.setBrush(background);
    // The rectangle is drawn in by half the pen's width, because a stroke is centred on its path;
    // a pen of 2 would otherwise spill one pixel outside the card.
    p.drawRoundedRect(
        QRectF(0, 0, rect.width(), rect.height()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 14, 14);

    // Title, delete and resume.
    p.setFont(titleFont());
    p.setPen(accent);
    p.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, g.titleText);
    // The ring lies two pixels outside the button, with its radius enlarged by as much, so the
    // curves run parallel.
    const auto focusRing = [&p, &t](const QRect &box, qreal radius) {
        p.setPen(QPen(t.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    };
    // The tint goes under the icon and the ring over it, so the focus is tested twice.
    if (hasFocusOn(index, 1)) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.error, 0.10));
        p.drawRoundedRect(g.remove, 8, 8);
    }
    icons::paint(p, QStringLiteral("delete"), QRectF(g.remove.center().x() - 10.5, g.remove.center().y() - 10.5, 22, 22),
                 t.error);
    if (hasFocusOn(index, 1))
        focusRing(g.remove, 8);
    // The text takes the colour made to stand on the accent: white on the
    // light theme's dark accents, dark on the dark theme's pale ones.
    const QColor onAccent = t.dark ? QColor(c.isReturn ? 0xFF690005 : 0xFF302A56) : QColor(Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(g.resume, 8, 8);
    p.setFont(font());
    p.setPen(onAccent);
    p.drawText(g.resume, Qt::AlignCenter, tx(QStringLiteral("resumeHeldTicket")));
    if (hasFocusOn(index, 2))
        focusRing(g.resume, 8);

    if (!g.customer.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(g.customer, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(c.customer, Qt::ElideRight, g.customer.width()));
    }

    // Badges: a small pill tinted with its colour, the icon and the text in it.
    for (int i = 0; i < c.badges.size() && i < g.badges.size(); ++i) {
        const Badge &badge = c.badges[i];
        const QRect box = g.badges[i];
        const QColor color = toneColor(badge.tone, c.isReturn);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.12));
        p.drawRoundedRect(box, 10, 10);
        icons::paint(p, badge.icon, QRectF(box.x() + 8, box.y() + (box.height() - 15) / 2.0, 15, 15), color);
        p.setFont(font());
        p.setPen(color);
        // Never below 0, for a badge squeezed narrower than its icon and paddings.
        const QRect text(box.x() + 8 + 15 + 5, box.y(), std::max(0, box.width() - 8 - 15 - 5 - 8), box.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(badge.text, Qt::ElideRight, text.width()));
    }

    // A closed card has no divider or section boxes in its layout, so drawing ends here.
    if (!expanded)
        return;
    p.fillRect(QRect(kHeldPadX, g.divider, rect.width() - 2 * kHeldPadX, 1), t.divider);
    // Draws into the box that geometry() measured with the same rows; a card without products has
    // an empty box and gets no heading either.
    if (!g.products.isEmpty())
        section(&p, g.products, QStringLiteral("inventory_2"), tx(QStringLiteral("products")), accent, c.products);
    if (!g.payments.isEmpty())
        section(&p, g.payments, QStringLiteral("payments"), tx(QStringLiteral("paymentMethods")), t.success,
                c.payments);
}
