#include "views/Home/order/sale/sale_line_list.h"

#include "shared/icons/icon.h"
#include "shared/localization/localization.h"
#include "shared/widgets/eliding_label.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

namespace {

constexpr int kLineGap = 8;
// The bar over a line and the line's box, 2 apart.
constexpr int kBarGap = 2;
constexpr int kBarMarginLeft = 8;
constexpr int kBarMargin = 2;
constexpr int kBorder = 1;
constexpr int kBoxMarginLeft = 10;
constexpr int kBoxMarginRight = 4;
constexpr int kBoxMarginY = 6;
constexpr int kTextGap = 1;
constexpr int kIcon = 20;

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kWrapFlags = kTextFlags | Qt::TextWordWrap;

} // namespace

// The fonts, text heights and button size as the screen's labels and icon
// buttons take them from the style sheet: measured once on probes.
struct SaleLineList::Metrics
{
    QFont name, description, amount, bar;
    int nameHeight = 0;
    int descriptionHeight = 0;
    int amountHeight = 0;
    QSize button;
    int spacing = 6;
};

// Where each piece of a line goes, in card coordinates.
struct SaleLineList::Geometry
{
    QRect bar, barText, update, box, name, description, amount, remove;
    QString shownName, shownDescription;
    QStringList amountRows;
};

SaleLineList::SaleLineList(QWidget *parent)
    : PaintedCardView(parent)
{
    setObjectName(QStringLiteral("saleLineList"));
    setCellGeometry(QSize(0, 0), kLineGap);
    // A narrower list is taller (an amount or a bar wraps): the layout gives
    // it the height for the width it gets. A fixed height would cap it at the
    // size hint's, taken at another width, and centre the lines in their place.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::NoFocus);
    // The keys belong to the product field, where the scanner types: a click
    // on a line or its button leaves them there.
    setClickKeepsKeyboard(true);
    // A tap, Enter or an assistive tool's press on a line opens its editor.
    connect(this, &PaintedCardView::activated, this, &SaleLineList::lineTapped);
    connect(this, &PaintedCardView::partPressed, this, [this](int index, int part) {
        if (part == DeletePart)
            emit deleteRequested(index);
        else if (part == UpdatePricePart)
            emit updatePriceRequested(index);
    });
}

SaleLineList::~SaleLineList() = default;

void SaleLineList::setLines(QList<Line> lines)
{
    int from = 0;
    const int kept = int(std::min(lines.size(), m_lines.size()));
    while (from < kept && lines[from].revision == m_lines[from].revision)
        ++from;
    if (from == lines.size() && lines.size() == m_lines.size()) {
        m_laidOutFrom = int(lines.size());
        return;
    }
    m_lines = std::move(lines);
    m_measured.resize(m_lines.size());
    for (qsizetype i = from; i < m_measured.size(); ++i)
        m_measured[i] = Measured();
    m_laidOutFrom = from;
    cardsChanged(from, int(m_lines.size()));
    if (m_lineToBring >= m_lines.size())
        m_lineToBring = -1;
    // No stop for the keyboard while there is no line. Otherwise Tab only:
    // a click does not take the keys.
    setFocusPolicy(m_lines.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    if (m_lines.isEmpty() && hasFocus()) {
        emit emptiedWithKeys();
        // Nobody took them: on, as from a deleted widget.
        if (hasFocus())
            focusNextChild();
    }
}

void SaleLineList::bringIntoView(int index)
{
    if (index < 0 || index >= count())
        return;
    m_lineToBring = index;
    showLineToBring();
}

void SaleLineList::showLineToBring()
{
    QScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (m_lineToBring < 0 || !area || !area->widget() || !area->widget()->isAncestorOf(this)) {
        m_lineToBring = -1;
        return;
    }
    // The screen lays out the grown list in steps, after this returns: each
    // step that changes the scroll range tries again.
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SaleLineList::showLineToBring,
            Qt::UniqueConnection);
    const QRect card = cardRect(m_lineToBring);
    const QPoint centre = mapTo(area->widget(), card.center());
    area->ensureVisible(centre.x(), centre.y(), card.width() / 2, card.height() / 2 + kLineGap);
    const QRect inView(mapTo(area->viewport(), card.topLeft()), card.size());
    if (area->viewport()->rect().contains(inView) || card.height() >= area->viewport()->height())
        m_lineToBring = -1;
}

void SaleLineList::lookChanged()
{
    m_metrics.reset();
    for (Measured &kept : m_measured)
        kept = Measured();
}

const SaleLineList::Metrics &SaleLineList::metrics() const
{
    if (m_metrics)
        return *m_metrics;
    auto m = std::make_unique<Metrics>();
    // Polished by the application's style sheet as the screen's own labels are.
    const auto probe = [](const QFont &font, QFont &shown) {
        QLabel label(QStringLiteral("Ag"));
        label.setFont(font);
        label.ensurePolished();
        shown = label.font();
        return label.sizeHint().height();
    };
    m->nameHeight = probe(AppTheme::font(9, QFont::Bold), m->name);
    m->descriptionHeight = probe(AppTheme::font(8), m->description);
    m->amountHeight = probe(AppTheme::font(9), m->amount);
    probe(AppTheme::font(8, QFont::Bold), m->bar);
    QToolButton button;
    button.setAutoRaise(true);
    button.setMinimumSize(32, 32);
    button.setIcon(icons::icon(QStringLiteral("close"), Qt::black, kIcon));
    button.setIconSize(QSize(kIcon, kIcon));
    button.ensurePolished();
    m->button = button.sizeHint().expandedTo(button.minimumSize());
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    m->spacing = spacing >= 0 ? spacing : 6;
    m_metrics = std::move(m);
    return *m_metrics;
}

namespace {

// The line's text width in a card `width` wide: beside the delete button.
int lineTextWidth(int width, int spacing, int button)
{
    return std::max(0, width - 2 * kBorder - kBoxMarginLeft - kBoxMarginRight - spacing - button);
}

// The amount on one row where it fits; else its tax (from the last " + ")
// on a second row, each row cut only where even it alone does not fit.
QStringList amountRowsAt(const QString &amount, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(amount) <= width)
        return {amount};
    const qsizetype tax = amount.lastIndexOf(QStringLiteral(" + "));
    if (tax <= 0)
        return {fm.elidedText(amount, Qt::ElideRight, width)};
    return {fm.elidedText(amount.left(tax), Qt::ElideRight, width),
            fm.elidedText(amount.mid(tax + 1), Qt::ElideRight, width)};
}

} // namespace

const SaleLineList::Measured &SaleLineList::measured(int index, int width) const
{
    Measured &kept = m_measured[index];
    if (kept.width == width)
        return kept;
    const Line &l = m_lines[index];
    const Metrics &m = metrics();
    kept.width = width;
    kept.barHeight = 0;
    if (!l.priceChanged.isEmpty()) {
        // The text wraps beside the update button.
        const int textWidth = std::max(1, width - kBarMarginLeft - kBarMargin - m.spacing - m.button.width());
        const int text
            = QFontMetrics(m.bar).boundingRect(QRect(0, 0, textWidth, 2000), kWrapFlags, l.priceChanged).height();
        kept.barHeight = 2 * kBarMargin + std::max(text, m.button.height());
    }
    kept.amountRows = amountRowsAt(l.amount, m.amount, lineTextWidth(width, m.spacing, m.button.width()));
    return kept;
}

int SaleLineList::cardHeight(int index, int width) const
{
    const Metrics &m = metrics();
    int texts = m.nameHeight + kTextGap + int(measured(index, width).amountRows.size()) * m.amountHeight;
    if (!m_lines[index].description.isEmpty())
        texts += m.descriptionHeight + kTextGap;
    const int box = 2 * (kBorder + kBoxMarginY) + std::max(texts, m.button.height());
    const int bar = barHeight(index, width);
    return bar > 0 ? bar + kBarGap + box : box;
}

SaleLineList::Geometry SaleLineList::geometry(int index, int width) const
{
    const Metrics &m = metrics();
    const Line &l = m_lines[index];
    Geometry g;
    int top = 0;
    if (const int bar = barHeight(index, width); bar > 0) {
        g.bar = QRect(0, 0, width, bar);
        const int inner = bar - 2 * kBarMargin;
        const int textWidth = std::max(0, width - kBarMarginLeft - kBarMargin - m.spacing - m.button.width());
        g.barText = QRect(kBarMarginLeft, kBarMargin, textWidth, inner);
        g.update = QRect(width - kBarMargin - m.button.width(), kBarMargin + (inner - m.button.height()) / 2,
                         m.button.width(), m.button.height());
        top = bar + kBarGap;
    }
    g.box = QRect(0, top, width, cardHeight(index, width) - top);
    const int x = kBorder + kBoxMarginLeft;
    int y = top + kBorder + kBoxMarginY;
    const int textWidth = lineTextWidth(width, m.spacing, m.button.width());
    g.remove = QRect(width - kBorder - kBoxMarginRight - m.button.width(), y, m.button.width(), m.button.height());
    g.name = QRect(x, y, textWidth, m.nameHeight);
    g.shownName = ElidingLabel::fitted(l.name, m.name, textWidth, 1);
    y += m.nameHeight + kTextGap;
    if (!l.description.isEmpty()) {
        g.description = QRect(x, y, textWidth, m.descriptionHeight);
        g.shownDescription = ElidingLabel::fitted(l.description, m.description, textWidth, 1);
        y += m.descriptionHeight + kTextGap;
    }
    g.amountRows = measured(index, width).amountRows;
    g.amount = QRect(x, y, textWidth, int(g.amountRows.size()) * m.amountHeight);
    return g;
}

QList<PaintedCardView::Part> SaleLineList::parts(int index) const
{
    if (index < 0 || index >= m_lines.size())
        return {};
    const Geometry g = geometry(index, cardRect(index).width());
    QList<Part> out;
    if (!m_lines[index].priceChanged.isEmpty()) {
        out.append({PriceChangedPart, g.barText, m_lines[index].priceChanged, QString(), QAccessible::StaticText,
                    false});
        const QString update = tx(QStringLiteral("updatePrice"));
        out.append({UpdatePricePart, g.update, update, update, QAccessible::Button, true});
    }
    // Named for screen readers only: the button shows no tooltip.
    out.append({DeletePart, g.remove, tx(QStringLiteral("remove")), QString(), QAccessible::Button, true});
    return out;
}

QString SaleLineList::cardName(int index) const { return m_lines[index].name; }

QString SaleLineList::cardDescription(int index) const
{
    const Line &l = m_lines[index];
    return l.description.isEmpty() ? l.amount : l.description + QStringLiteral(", ") + l.amount;
}

int SaleLineList::partIdAt(int index, const QPoint &point) const
{
    if (index < 0)
        return 0;
    const QPoint local = point - cardRect(index).topLeft();
    for (const Part &part : parts(index))
        if (part.focusable && part.rect.contains(local))
            return part.id;
    return 0;
}

void SaleLineList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && currentIndex() >= 0) {
        emit deleteRequested(currentIndex());
        return;
    }
    PaintedCardView::keyPressEvent(event);
}

void SaleLineList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int index = indexAt(at);
    const int part = partIdAt(index, at);
    if (index != m_hoverIndex || part != m_hoverPart) {
        update(cardRect(m_hoverIndex));
        m_hoverIndex = index;
        m_hoverPart = part;
        update(cardRect(m_hoverIndex));
    }
    PaintedCardView::mouseMoveEvent(event);
}

void SaleLineList::leaveEvent(QEvent *event)
{
    update(cardRect(m_hoverIndex));
    m_hoverIndex = -1;
    m_hoverPart = 0;
    PaintedCardView::leaveEvent(event);
}

bool SaleLineList::event(QEvent *event)
{
    // The line's name anywhere on it, the description over the description,
    // the update button's own text over it.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const QRect card = cardRect(index);
        const Geometry g = geometry(index, card.width());
        const QPoint local = help->pos() - card.topLeft();
        QString text = m_lines[index].name;
        QRect over(QPoint(), card.size());
        if (g.update.contains(local)) {
            text = tx(QStringLiteral("updatePrice"));
            over = g.update;
        } else if (g.description.contains(local)) {
            text = m_lines[index].description;
            over = g.description;
        }
        QToolTip::showText(help->globalPos(), text, this, over.translated(card.topLeft()));
        return true;
    }
    return PaintedCardView::event(event);
}

void SaleLineList::paintCard(QPainter &p, int index, const QRect &rect) const
{
    const AppTheme &theme = appThemeNotifier().value();
    const Metrics &m = metrics();
    const Line &l = m_lines[index];
    const Geometry g = geometry(index, rect.width());
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // The colour the style sheet gives the screen's labels.
    const QColor text = theme.bodyText;

    const auto paintButton = [&](int partId, const QRect &box, const QString &icon, const QColor &color) {
        const qreal radius = std::min(20.0, box.height() / 2.0);
        if (m_hoverIndex == index && m_hoverPart == partId) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(theme.scheme.primary, 0.10));
            p.drawRoundedRect(QRectF(box), radius, radius);
        }
        // Parts are numbered by their place in parts(): the update button
        // is the second when there is a bar, the delete button the last.
        const int place = partId == UpdatePricePart ? 1 : (l.priceChanged.isEmpty() ? 0 : 2);
        if (hasFocusOn(index, place)) {
            p.setPen(QPen(theme.scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
        const QPixmap pixmap = icons::pixmap(icon, color, kIcon, p.device()->devicePixelRatioF());
        p.drawPixmap(QRect(box.x() + (box.width() - kIcon) / 2, box.y() + (box.height() - kIcon) / 2, kIcon, kIcon),
                     pixmap);
    };

    if (!g.bar.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.errorContainer);
        p.drawRoundedRect(QRectF(g.bar), 6, 6);
        p.setFont(m.bar);
        p.setPen(text);
        p.drawText(g.barText, kWrapFlags, l.priceChanged);
        paintButton(UpdatePricePart, g.update, QStringLiteral("refresh"), WidgetTheme::current().primary);
    }

    // The line's box: card colour, a 1-pixel border, corners of 8. The
    // border has always been drawn opaque (a style sheet colour by name).
    QColor border = theme.divider;
    border.setAlpha(255);
    p.setPen(QPen(border, kBorder));
    p.setBrush(theme.card);
    p.drawRoundedRect(QRectF(g.box).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    if (hasFocusOn(index, -1)) {
        // The keyboard's place, inside the border.
        p.setPen(QPen(withOpacity(theme.scheme.primary, 0.6), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(g.box).adjusted(3.5, 3.5, -3.5, -3.5), 6, 6);
    }
    p.setPen(text);
    p.setFont(m.name);
    p.drawText(g.name, kTextFlags, g.shownName);
    if (!g.description.isEmpty()) {
        p.setFont(m.description);
        p.drawText(g.description, kTextFlags, g.shownDescription);
    }
    p.setFont(m.amount);
    QRect row(g.amount.topLeft(), QSize(g.amount.width(), m.amountHeight));
    for (const QString &text : g.amountRows) {
        p.drawText(row, kTextFlags, text);
        row.translate(0, m.amountHeight);
    }
    paintButton(DeletePart, g.remove, QStringLiteral("close"), theme.scheme.error);
}
