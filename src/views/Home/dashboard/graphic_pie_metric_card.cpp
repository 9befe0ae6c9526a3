/*
 * Paints sales shares as a ring with a legend below and turns the pointer into one touched row.
 * PieChartView lays out, paints and hit-tests. GraphicPieMetricCard holds the fades of glow and
 * legend, and m_ringTouched, which tells a passing touch of the ring from a legend choice that
 * stays. Input goes from the view through touchRing(), tapLegend() and endRingTouch() to
 * setTouchedIndex(). chartInputsChanged() aims both fades at the targets for the current data and
 * touch, and a paint reads their present values through glow() and legendOpacity().
 */
#include "views/Home/dashboard/graphic_pie_metric_card.h"

#include "API/pos.h"
#include "platform/clock.h"
#include "shared/widgets/paint_helpers.h"
#include "theme/app_themes.h"
#include "theme/contrast.h"
#include "views/Home/dashboard/chart_models.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>
#include <utility>

namespace {

constexpr double kGlowDiscRadius = 110;
// The smallest type a slice's share is written in (points).
constexpr int kSmallestSliceLabel = 7;

class PieChartView : public MetricChartView
{
public:
    explicit PieChartView(GraphicPieMetricCard *card)
        : MetricChartView(card)
        , m_pie(card)
    {}

protected:
    struct LegendItem
    {
        QRectF rect;
        // The position in chartRows(), the same count that touchedIndex() uses.
        int index;
    };

    // Breaks the items greedily into lines, centres each line and sets the block against the
    // view's bottom edge. Painting and hit tests both call this, so they agree as long as nothing
    // in it depends on the touched item. `legendHeight` is an output, which ringCentre() needs.
    QList<LegendItem> legendLayout(const QList<piechart::Row> &rows, double &legendHeight) const
    {
        const QFontMetricsF fm(AppTheme::font(9, QFont::Bold));
        QList<LegendItem> items;
        QList<QList<int>> lines(1);
        QList<double> lineWidths{0};
        const double maxW = width() - 16;
        QList<double> widths;
        for (int i = 0; i < rows.size(); ++i) {
            // Measured in bold even for items drawn in medium weight, so highlighting one moves
            // nothing. The 16 holds the dot and its space.
            const double w = 16 + fm.horizontalAdvance(rows[i].category);
            widths << w;
            const double add = (lines.last().isEmpty() ? 0 : 12) + w;
            // With 284 to fill and items of 100, 100 and 80, the first two take 212; the third
            // would make 304 and opens a new line. An item wider than a whole line still gets
            // placed, because an empty line is not wrapped.
            if (!lines.last().isEmpty() && lineWidths.last() + add > maxW) {
                lines.append(QList<int>());
                lineWidths.append(0);
            }
            // The gap is worked out again because the wrap may just have opened an empty line,
            // whose first item has no gap before it.
            lineWidths.last() += (lines.last().isEmpty() ? 0 : 12) + w;
            lines.last().append(i);
        }
        const double lineH = fm.height() + 2;
        // Two lines of 14 make 2 * 14 + 8 = 36. `lines` starts with one empty line, so a chart
        // without rows needs its own case.
        legendHeight = rows.isEmpty() ? 0 : lines.size() * lineH + (lines.size() - 1) * 8;
        double y = height() - legendHeight;
        for (int l = 0; l < lines.size(); ++l) {
            double x = (width() - lineWidths[l]) / 2;
            for (int i : lines[l]) {
                items.append({QRectF(x, y, widths[i], lineH), i});
                x += widths[i] + 12;
            }
            y += lineH + 8;
        }
        return items;
    }

    // The share on its slice, in the largest type that fits whole in the band
    // the badge leaves in view; none when even the smallest does not.
    static void paintSliceLabel(QPainter &p, const QPointF &c, const piechart::Slice &s, double start, double sweep,
                                const QColor &slice)
    {
        // A labelSize of 14 tries 11 points first and goes down to 7; with a labelSize under 10
        // there is nothing to try and no share is drawn. `s.label` must hold a value, which the
        // caller checks.
        for (int points = s.labelSize - 3; points >= kSmallestSliceLabel; --points) {
            const QFont font = AppTheme::font(points, QFont::Black);
            const QFontMetricsF fm(font);
            const QRectF tight = fm.tightBoundingRect(*s.label);
            // The ink, its shadow's pixel and a pixel's room all round.
            if (!piechart::labelFits(tight.size() + QSizeF(3, 3), start, sweep, s.radius))
                continue;
            // Angles here run clockwise from twelve o'clock, hence the sine for x and the negative
            // cosine for y: 90 degrees lies straight to the right.
            const double mid = qDegreesToRadians(start + sweep / 2);
            const double r = piechart::labelRadius(s);
            const QPointF at(c.x() + r * std::sin(mid), c.y() - r * std::cos(mid));
            // The baseline that centres the ink on that point.
            const QPointF origin = at - tight.center();
            p.setFont(font);
            // White with a soft shadow on dark slices; dark type on the
            // light ones, where white would not read.
            const QColor colour = GraphicPieMetricCard::labelColour(slice);
            if (colour == QColor(Qt::white)) {
                p.setPen(QColor(0, 0, 0, 90));
                p.drawText(origin + QPointF(1, 1), *s.label);
            }
            p.setPen(colour);
            p.drawText(origin, *s.label);
            p.setPen(Qt::NoPen);
            return;
        }
    }

    QPointF ringCentre(double legendHeight) const
    {
        // A view 340 high with a legend of 36 has its centre at (340 - 36 - 20) / 2 = 142. More
        // legend lines move the ring up, so hit tests need the same legend height as the paint.
        return QPointF(width() / 2.0, (height() - legendHeight - 20) / 2.0);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = appThemeNotifier().value();
        const ChartSeries &data = m_card->data();
        const QList<piechart::Row> rows = piechart::chartRows(data);
        const bool still = m_card->isLoading();
        const int touched = m_card->touchedIndex();
        const QList<QColor> colours = GraphicPieMetricCard::palette();
        double legendH = 0;
        const QList<LegendItem> legend = legendLayout(rows, legendH);
        const QPointF c = ringCentre(legendH);

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double opacity = m_card->chartOpacity();
        p.setOpacity(opacity);

        // Glow: the shadow of a 220-wide disc behind the ring, its colour
        // solid out to the spread less half the blur, clear past the other half.
        const GraphicPieMetricCard::Glow shade = m_pie->glow();
        // At rest the spread is 2 and the blur 20, so the glow is solid to 102 and gone at 122.
        // For a touched slice 8 and 40 give 98 and 138.
        const double outer = kGlowDiscRadius + shade.spread + shade.blur / 2;
        const double solid = std::max(0.0, kGlowDiscRadius + shade.spread - shade.blur / 2);
        QRadialGradient glow(c, outer);
        glow.setColorAt(0, shade.color);
        glow.setColorAt(solid / outer, shade.color);
        glow.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, outer, outer);

        const QList<piechart::Slice> ring = piechart::slices(data, still ? -1 : touched, m_card->progress(), !still);
        // The gap is a length along the ring, so dividing by the radius gives its angle: 2 at a
        // radius of 100 would be about 1.15 degrees. A slice gives up half of it at either end,
        // and one narrower than the gap shrinks to a sweep of 0 instead of turning backwards.
        const double gapDeg = piechart::gapBetween(static_cast<int>(rows.size())) / piechart::kRadius * 180 / M_PI;
        for (const piechart::Slice &s : ring) {
            if (s.row < 0 || s.sweepDeg <= 0)
                continue;
            const double sweep = std::max(0.0, s.sweepDeg - gapDeg);
            const double start = s.startDeg + gapDeg / 2;
            QPainterPath path;
            const QRectF outer(c.x() - s.radius, c.y() - s.radius, 2 * s.radius, 2 * s.radius);
            const QRectF inner(c.x() - piechart::kHoleRadius, c.y() - piechart::kHoleRadius, 2 * piechart::kHoleRadius,
                               2 * piechart::kHoleRadius);
            // Qt's angles run counter-clockwise from three o'clock.
            const double qtStart = 90 - start;
            // The outer arc runs clockwise and the inner one back. arcTo() joins them with a
            // straight line, and closing the path draws the other side.
            path.arcMoveTo(outer, qtStart);
            path.arcTo(outer, qtStart, -sweep);
            path.arcTo(inner, qtStart - sweep, sweep);
            path.closeSubpath();
            p.setBrush(colours[piechart::paletteIndex(s.row)]);
            p.drawPath(path);
            if (s.label)
                paintSliceLabel(p, c, s, start, sweep, colours[piechart::paletteIndex(s.row)]);
        }

        // A soft dark shadow in the ring's hole.
        QRadialGradient hole(c, piechart::kHoleRadius + 2.5);
        QColor holeShadow(0, 0, 0);
        holeShadow.setAlphaF(theme.isDark() ? 0.5 : 0.15);
        hole.setColorAt(0, holeShadow);
        hole.setColorAt(0.55, holeShadow);
        hole.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(hole);
        p.drawEllipse(c, piechart::kHoleRadius + 2.5, piechart::kHoleRadius + 2.5);

        if (!still) {
            if (const auto label = piechart::centerLabel(data, touched, POS::currencySymbol)) {
                QColor badge = theme.card;
                badge.setAlphaF(0.92);
                p.setBrush(badge);
                p.drawEllipse(c, piechart::kBadgeRadius, piechart::kBadgeRadius);
                const QRectF box(c.x() - 52, c.y() - 40, 104, 80);
                p.setPen(theme.bodyText);
                p.setFont(AppTheme::font(8, QFont::Bold));
                const QString cat = QFontMetricsF(p.font()).elidedText(label->category, Qt::ElideRight, box.width());
                p.drawText(QRectF(box.left(), box.top(), box.width(), 18), Qt::AlignCenter, cat);
                QFont big = AppTheme::font(14, QFont::Black);
                // A long amount steps down from 14 points until it fits the box's width of 104,
                // but not below 6.
                while (QFontMetricsF(big).horizontalAdvance(label->amount) > box.width() && big.pointSize() > 6)
                    big.setPointSize(big.pointSize() - 1);
                p.setFont(big);
                p.setPen(theme.scheme.primary);
                p.drawText(QRectF(box.left(), box.top() + 18, box.width(), 32), Qt::AlignCenter, label->amount);
                if (label->share) {
                    p.setPen(theme.bodyText);
                    p.setFont(AppTheme::font(8));
                    p.drawText(QRectF(box.left(), box.top() + 52, box.width(), 18), Qt::AlignCenter, *label->share);
                }
            }
        }

        for (const LegendItem &item : legend) {
            const bool hi = piechart::legendHighlighted(item.index, touched, static_cast<int>(rows.size()));
            // setOpacity() replaces the painter's value, so the chart's own opacity has to be
            // multiplied in for each item.
            p.setOpacity(opacity * m_pie->legendOpacity(item.index));
            const QColor dot = colours[piechart::paletteIndex(item.index)];
            if (hi) {
                QColor halo = dot;
                halo.setAlphaF(0.35);
                p.setPen(Qt::NoPen);
                p.setBrush(halo);
                p.drawEllipse(QPointF(item.rect.left() + 5, item.rect.center().y()), 8, 8);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QPointF(item.rect.left() + 5, item.rect.center().y()), 5, 5);
            p.setFont(AppTheme::font(9, hi ? QFont::Bold : QFont::Medium));
            p.setPen(hi ? theme.scheme.primary : theme.scheme.onSurfaceVariant);
            p.drawText(item.rect.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rows[item.index].category);
        }
        // Without this the veil would be painted at the last legend item's opacity.
        p.setOpacity(1);
        paintLoadingVeil(p);
    }

    void touchAt(const QPointF &pos)
    {
        if (m_card->isLoading())
            return;
        double legendH = 0;
        legendLayout(piechart::chartRows(m_card->data()), legendH);
        const QPointF d = pos - ringCentre(legendH);
        // The same clockwise angle from the top as in the painting: a point to the right gives 90,
        // one below 180 and one to the left -90.
        const double angle = qRadiansToDegrees(std::atan2(d.x(), -d.y()));
        // Asks for the slices as they stand now, with the touched one and the growth included, so
        // the test matches what is on screen.
        const auto ring = piechart::slices(m_card->data(), m_card->touchedIndex(), m_card->progress(), true);
        m_pie->touchRing(piechart::sliceAt(ring, angle, std::hypot(d.x(), d.y())));
    }
    // Writes `index` only on a hit, so the callers start it at -1.
    bool inLegend(const QPointF &pos, int *index) const
    {
        double legendH = 0;
        for (const LegendItem &item : legendLayout(piechart::chartRows(m_card->data()), legendH))
            if (item.rect.contains(pos)) {
                *index = item.index;
                return true;
            }
        return false;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // A drag that began on the legend touches no slice on its way.
        if (m_legendPressed >= 0 && (e->buttons() & Qt::LeftButton))
            return;
        int i = -1;
        // A pointer over a legend item leaves the touched row as it is.
        if (!inLegend(e->position(), &i))
            touchAt(e->position());
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton) {
            // Other buttons start no gesture here and go on to the parent widget.
            e->ignore();
            return;
        }
        pressOnCard(e);
        int i = -1;
        m_legendPressed = inLegend(e->position(), &i) ? i : -1;
        // On the legend the release decides: a tap sets the item, a drag moves the day.
        if (m_legendPressed < 0)
            touchAt(e->position());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // Taken and cleared at once, so the gesture is over whichever way the function returns.
        const int pressed = std::exchange(m_legendPressed, -1);
        const bool dragged = releaseOnCard(e);
        if (pressed < 0) {
            // A touch of the ring ends with the press; a legend choice stays.
            m_pie->endRingTouch();
            return;
        }
        int i = -1;
        // A release on another item, or after a drag, chooses nothing.
        if (!dragged && inLegend(e->position(), &i) && i == pressed)
            m_pie->tapLegend(i);
    }
    void leaveEvent(QEvent *) override { m_pie->endRingTouch(); }

public:
    QRect legendItemRect(int index) const
    {
        double legendH = 0;
        for (const LegendItem &item : legendLayout(piechart::chartRows(m_card->data()), legendH))
            if (item.index == index)
                return item.rect.toAlignedRect();
        return {};
    }

private:
    // The same card as m_card under its own type, for the calls that only the pie has, such as
    // glow() and touchRing().
    GraphicPieMetricCard *m_pie;
    // The legend item under the press of the gesture in progress, -1 for none.
    int m_legendPressed = -1;
};

} // namespace

GraphicPieMetricCard::GraphicPieMetricCard(ChartTitleFunction title, ChartLoader loader, const QString &description,
                                           const ChartSeries &initialData, QWidget *parent)
    : MetricCard(std::move(title), std::move(loader), description, initialData, QStringLiteral("today"), 340, false,
                 parent)
{
    setObjectName(QStringLiteral("graphicPieMetricCard"));
    // Both fades run a progress from 0 to 1 and get their duration at each start. They must exist
    // before start(), since chartInputsChanged() and glow() use them without a null check.
    m_glowFade = new QVariantAnimation(this);
    m_glowFade->setStartValue(0.0);
    m_glowFade->setEndValue(1.0);
    m_legendFade = new QVariantAnimation(this);
    m_legendFade->setStartValue(0.0);
    m_legendFade->setEndValue(1.0);
    auto *view = new PieChartView(this);
    m_view = view;
    // A step of a fade only asks for a repaint; the paint then reads the progress itself.
    for (QVariantAnimation *fade : {m_glowFade, m_legendFade})
        connect(fade, &QVariantAnimation::valueChanged, view, [view] { view->update(); });
    setChartWidget(view);
    start();
}

namespace {

// How far a fade of the pie is, 0..1; 1 when none runs.
double pieFadeProgress(const QVariantAnimation *fade)
{
    // A finished or stopped fade counts as 1, so stopping one jumps to its target.
    return fade->state() == QAbstractAnimation::Running ? fade->currentValue().toDouble() : 1.0;
}

int pieFadeMs(int ms) { return static_cast<int>(std::max<qint64>(1, Clock::scaled(std::chrono::milliseconds(ms)).count())); }

} // namespace

// The glow that fits the present touch, as colour, spread and blur: the touched slice's colour at
// 55 percent, or else black at an alpha of 15 of 255.
GraphicPieMetricCard::Glow GraphicPieMetricCard::glowTarget() const
{
    const int rows = static_cast<int>(piechart::chartRows(data()).size());
    const int touched = touchedIndex();
    if (touched >= 0 && touched < rows) {
        QColor color = palette()[piechart::paletteIndex(touched)];
        color.setAlphaF(0.55);
        return {color, 8, 40};
    }
    return {QColor(0, 0, 0, qRound(0.06 * 255)), 2, 20};
}

GraphicPieMetricCard::Glow GraphicPieMetricCard::glow() const
{
    const double at = pieFadeProgress(m_glowFade);
    // With no fade running the target itself is returned, so one replaced without a fade shows at
    // the next paint.
    if (at >= 1.0)
        return m_glowTo;
    return {mixColors(m_glowFrom.color, m_glowTo.color, at), std::lerp(m_glowFrom.spread, m_glowTo.spread, at),
            std::lerp(m_glowFrom.blur, m_glowTo.blur, at)};
}

double GraphicPieMetricCard::legendOpacity(int index) const
{
    // An item that has no target yet is drawn fully opaque.
    if (index < 0 || index >= m_legendTo.size())
        return 1.0;
    return std::lerp(m_legendFrom.value(index, 1.0), m_legendTo[index], pieFadeProgress(m_legendFade));
}

// Sets new targets for the glow and the legend. Both parts start a fade from the value shown at
// this moment, so a change in the middle of a running fade makes no jump. While the card is not
// visible, changed targets apply at once.
void GraphicPieMetricCard::chartInputsChanged()
{
    const int rows = static_cast<int>(piechart::chartRows(data()).size());
    const int touched = touchedIndex();
    const bool animate = isVisible();

    // The glow fades when the slice it stands for changes; a new look or
    // palette takes effect at once.
    const int glowRow = touched >= 0 && touched < rows ? touched : -1;
    const Glow target = glowTarget();
    // -1 stands for no slice. The -2 is neither a row nor that -1, and coming from it the glow is
    // set without a fade.
    if (glowRow != m_glowRow && m_glowRow != -2 && animate) {
        // Read before m_glowTo changes and before the fade stops, since glow() depends on both:
        // after the stop it would return the target.
        m_glowFrom = glow();
        m_glowTo = target;
        m_glowFade->stop();
        m_glowFade->setDuration(pieFadeMs(kGlowMs));
        m_glowFade->start();
    } else {
        // With the row unchanged a running fade goes on, now towards the new target.
        if (glowRow != m_glowRow)
            m_glowFade->stop();
        m_glowTo = target;
    }
    m_glowRow = glowRow;

    QList<double> legend;
    for (int i = 0; i < rows; ++i)
        legend << piechart::legendOpacity(i, touched, rows);
    // Compared with the targets, not with the opacities shown, so a fade already on its way to
    // them is left alone.
    if (legend == m_legendTo)
        return;
    if (legend.size() != m_legendTo.size() || !animate) {
        // New rows: their items come as they are.
        m_legendFade->stop();
        m_legendFrom = legend;
        m_legendTo = legend;
        return;
    }
    // Collected before m_legendFrom and m_legendTo are replaced, since legendOpacity() reads both.
    QList<double> now;
    for (int i = 0; i < rows; ++i)
        now << legendOpacity(i);
    m_legendFrom = now;
    m_legendTo = legend;
    m_legendFade->stop();
    m_legendFade->setDuration(pieFadeMs(kLegendFadeMs));
    m_legendFade->start();
}

// Built from the current theme at each call, so the next paint after a theme change has the new
// colours. piechart::paletteIndex() has to stay within these eight entries.
QList<QColor> GraphicPieMetricCard::palette()
{
    const ColorScheme &s = appThemeNotifier().value().scheme;
    return {s.primary,
            s.secondary,
            s.tertiary.isValid() ? s.tertiary : s.secondary,
            QColor(0xff, 0xab, 0x40), // orange accent
            QColor(0x00, 0xbf, 0xa5), // teal accent 700
            QColor(0x7c, 0x4d, 0xff), // deep purple accent
            QColor(0xff, 0x40, 0x81), // pink accent
            QColor(0x53, 0x6d, 0xfe)}; // indigo accent
}

QRect GraphicPieMetricCard::legendItemRect(int index) const
{
    // No view, a hidden one or a series without rows gives an empty rectangle. Otherwise the
    // item's place is mapped from the view's coordinates to the card's.
    if (!m_view || m_view->isHidden() || !hasChartData())
        return {};
    const QRect inView = static_cast<const PieChartView *>(m_view)->legendItemRect(index);
    return inView.isEmpty() ? QRect() : QRect(m_view->mapTo(this, inView.topLeft()), inView.size());
}

void GraphicPieMetricCard::tapLegend(int index)
{
    // The choice now belongs to the legend, so endRingTouch() will not clear it.
    m_ringTouched = false;
    setTouchedIndex(piechart::legendTap(index, touchedIndex()));
}

void GraphicPieMetricCard::touchRing(int slice)
{
    // Passing over the ring's hole or outside it keeps a legend choice.
    if (slice < 0 && !m_ringTouched)
        return;
    // Touching slice 1 over a legend choice of 2 replaces that choice; leaving the ring then sets
    // -1 and does not bring 2 back.
    m_ringTouched = slice >= 0;
    setTouchedIndex(slice);
}

// Called when a press off the legend is released and when the pointer leaves the view. Without a
// ring touch it does nothing, which is what keeps a legend choice.
void GraphicPieMetricCard::endRingTouch()
{
    if (!m_ringTouched)
        return;
    m_ringTouched = false;
    setTouchedIndex(-1);
}

// paintSliceLabel() adds its shadow only when this comes back as white.
QColor GraphicPieMetricCard::labelColour(const QColor &slice) { return readableOn(slice); }

// Asks for the rows the ring would draw, not for the entries of the series, so a series that
// yields no rows counts as having no data.
bool GraphicPieMetricCard::hasChartData() const { return !piechart::chartRows(data()).isEmpty(); }

int GraphicPieMetricCard::growMs() const { return piechart::kGrowMs; }
