/*
 * Paints sales as vertical bars and handles the pointer over them. BarChartView keeps no state of
 * its own: it reads the series, the growth progress, the touched bar and the loading flag from the
 * card at each paint, and the pointer only changes the card's touched index. Scale, labels and bar
 * sizes come from the barchart functions. GraphicBarMetricCard hands the view to its base class
 * and then starts it.
 */
#include "views/Home/dashboard/graphic_bar_metric_card.h"

#include "API/pos.h"
#include "shared/format/formatters.h"
#include "theme/app_themes.h"
#include "views/Home/dashboard/chart_models.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

class BarChartView : public MetricChartView
{
public:
    using MetricChartView::MetricChartView;

protected:
    // The bars' area inside the label bands. Painting and touchAt() both use it, so a touch lands
    // on the bar seen there.
    QRectF plot() const
    {
        return QRectF(barchart::kLeftBand, 8, width() - barchart::kLeftBand - 8, height() - 8 - barchart::kBottomBand);
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = appThemeNotifier().value();
        const ChartSeries &data = m_card->data();
        const bool still = m_card->isLoading();
        // While a read runs, the bars stand at full growth and none is shown as touched.
        const double progress = still ? 1.0 : m_card->progress();
        const double top = barchart::top(data);
        const QRectF area = plot();
        const int n = static_cast<int>(data.size());
        // Maps a value to a y, with 0 on the bottom edge and `top` on the upper one; half of `top`
        // lies midway. A top of 0 puts values on the bottom edge instead of dividing by zero.
        auto yOf = [&](double v) { return area.bottom() - (top > 0 ? v / top : 0) * area.height(); };

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_card->chartOpacity());

        // Dashed horizontal grid and the compact labels on the left.
        QColor gridColor = theme.divider;
        gridColor.setAlphaF(0.10);
        QPen dashed(gridColor, 1, Qt::CustomDashLine);
        // Dash lengths count in pen widths, here 1, so 4 pixels are drawn and 4 left clear.
        dashed.setDashPattern({4, 4});
        // The theme's grey of quiet texts: the labels read on the card.
        const QColor grey = theme.scheme.onSurfaceVariant;
        p.setFont(AppTheme::font(8));
        for (double v : barchart::gridLines(top)) {
            p.setPen(dashed);
            p.drawLine(QPointF(area.left(), yOf(v)), QPointF(area.right(), yOf(v)));
        }
        p.setPen(grey);
        for (const auto &l : barchart::leftLabels(top))
            p.drawText(QRectF(0, yOf(l.value) - 8, barchart::kLeftBand - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       l.text);

        // Bars and labels are indexed by the data's positions below, so both lists must hold one
        // entry per data point.
        const QList<barchart::Bar> bars = barchart::bars(data, still ? -1 : m_card->touchedIndex(), progress);
        const QStringList labels = barchart::bottomLabels(data);
        QColor backing = theme.divider;
        backing.setAlphaF(0.05);
        p.setFont(AppTheme::font(8, QFont::Medium));
        for (int i = 0; i < n; ++i) {
            // An area 500 wide with 5 bars has slots of 100 and centres at 50, 150 and so on from
            // its left edge. Without data the loop does not run, so the division has no zero case.
            const double slot = area.width() / n;
            const double cx = area.left() + slot * (i + 0.5);
            const barchart::Bar &b = bars[i];
            const QRectF full(cx - b.width / 2, area.top(), b.width, area.height());
            p.setPen(Qt::NoPen);
            p.setBrush(backing);
            p.drawPath(topRounded(full));
            // A negative value counts as 0 and leaves just the backing.
            const double h = std::max(0.0, area.bottom() - yOf(std::max(0.0, b.height)));
            if (h > 0) {
                const QRectF bar(cx - b.width / 2, area.bottom() - h, b.width, h);
                QColor base = b.touched ? theme.scheme.secondary : theme.scheme.primary;
                QColor faded = base;
                faded.setAlphaF(b.touched ? 0.7 : 0.6);
                QLinearGradient g(bar.bottomLeft(), bar.topLeft());
                g.setColorAt(0, base);
                g.setColorAt(1, faded);
                p.setBrush(g);
                p.drawPath(topRounded(bar));
            }
            p.setPen(grey);
            p.drawText(QRectF(cx - slot / 2, area.bottom() + 4, slot, barchart::kBottomBand - 4),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, labels[i]);
        }

        // The touched bar's tooltip.
        const int t = m_card->touchedIndex();
        if (!still && t >= 0 && t < n) {
            const double slot = area.width() / n;
            const double cx = area.left() + slot * (t + 0.5);
            const QString line1 = data[t].first;
            const QString line2 = POS::currencySymbol + QLatin1Char(' ') + formatAmount(data[t].second);
            const QFont bold = AppTheme::font(9, QFont::Bold);
            const QFontMetricsF fm(bold);
            // Both lines are measured in the bold type, though the second is drawn in the normal
            // weight. The extra 20 leaves 10 on each side.
            const double w = std::max(fm.horizontalAdvance(line1), fm.horizontalAdvance(line2)) + 20;
            // The box is 42 high and starts 48 above the bar's top, which leaves a gap of 6. Near
            // the upper edge it stops at the plot's top: a bar top at 20 would ask for -28 and
            // gets 8.
            const double y = std::max(area.top(), yOf(bars[t].height) - 48);
            QRectF box(cx - w / 2, y, w, 42);
            box.moveLeft(std::clamp(box.left(), 0.0, width() - w));
            p.setOpacity(1);
            p.setPen(Qt::NoPen);
            p.setBrush(theme.isDark() ? QColor(0x42, 0x42, 0x42) : QColor(0x26, 0x32, 0x38));
            p.drawRoundedRect(box, 8, 8);
            p.setPen(Qt::white);
            p.setFont(bold);
            p.drawText(box.adjusted(0, 4, 0, -20), Qt::AlignCenter, line1);
            p.setFont(AppTheme::font(9));
            p.drawText(box.adjusted(0, 20, 0, -4), Qt::AlignCenter, line2);
        }
        paintLoadingVeil(p);
    }

    static QPainterPath topRounded(const QRectF &r)
    {
        // The radius shrinks for small bars: one 20 wide and 3 high gets at most 3, since a larger
        // one would start the curves below the bar's base.
        const double radius = std::min({barchart::kCornerRadius, r.width() / 2, r.height()});
        QPainterPath path;
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
        path.lineTo(r.bottomRight());
        path.closeSubpath();
        return path;
    }

    // Only the horizontal position counts, so the empty space above a short bar touches it too.
    void touchAt(const QPointF &pos)
    {
        if (m_card->isLoading())
            return;
        const QRectF area = plot();
        m_card->setTouchedIndex(
            barchart::groupAt(pos.x() - area.left(), area.width(), static_cast<int>(m_card->data().size())));
    }
    void mouseMoveEvent(QMouseEvent *e) override { touchAt(e->position()); }
    void mousePressEvent(QMouseEvent *e) override
    {
        pressOnCard(e);
        touchAt(e->position());
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Letting go clears the touched bar and its tooltip, unlike the pie, where a legend choice
        // stays.
        m_card->setTouchedIndex(-1);
        releaseOnCard(e);
    }
    void leaveEvent(QEvent *) override { m_card->setTouchedIndex(-1); }
};

} // namespace

GraphicBarMetricCard::GraphicBarMetricCard(ChartTitleFunction title, ChartLoader loader, const QString &description,
                                           const ChartSeries &initialData, QWidget *parent)
    : MetricCard(std::move(title), std::move(loader), description, initialData, QStringLiteral("thisMonth"), 300, true,
                 parent)
{
    setObjectName(QStringLiteral("graphicBarMetricCard"));
    setChartWidget(new BarChartView(this));
    // The view is in place before start(). This body runs after the base constructor, so virtual
    // calls now reach the growMs() of this class.
    start();
}

int GraphicBarMetricCard::growMs() const { return barchart::kGrowMs; }
