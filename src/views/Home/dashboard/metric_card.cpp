/*
 * Runs a dashboard chart card that shows one period at a time, counted as an offset from the
 * current one. Arrows, sideways drags and the current-period button change the offset and restart
 * a debounce timer; when it fires, a coroutine awaits the loader and stores the result. State
 * changes then go through apply(), which sets the texts, buttons, visible page and dimming from
 * the loading flag, the failure flag, the data and the offset. A card type supplies the chart
 * widget and grow length, then calls start(). The chart view forwards its mouse events so that
 * both widgets share one gesture.
 */
#include "views/Home/dashboard/metric_card.h"

#include "API/pos.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/format/formatters.h"
#include "shared/localization/localization.h"
#include "shared/icons/icon.h"
#include "shared/widgets/read_retry.h"
#include "shared/widgets/shimmer_list.h"
#include "shared/widgets/widget_theme.h"
#include "theme/app_themes.h"
#include "views/Home/dashboard/chart_models.h"
#include "views/Home/dashboard/empty_metric_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cstdlib>
#include <utility>

MetricCard::MetricCard(ChartTitleFunction title, ChartLoader loader, const QString &description,
                       const ChartSeries &initialData, const QString &todayTooltipKey, int chartHeight,
                       bool animateOnNewInputs, QWidget *parent)
    : QFrame(parent)
    , m_titleFunction(std::move(title))
    , m_loader(std::move(loader))
    , m_description(description)
    , m_todayTooltipKey(todayTooltipKey)
    , m_animateOnNewInputs(animateOnNewInputs)
{
    setObjectName(QStringLiteral("metricCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("metricTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(AppTheme::font(15, QFont::Bold));
    layout->addWidget(m_title);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto makeButton = [&](const QString &name) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIconSize(QSize(24, 24));
        buttons->addWidget(b);
        return b;
    };
    m_prev = makeButton(QStringLiteral("metricPrevious"));
    m_next = makeButton(QStringLiteral("metricNext"));
    m_today = makeButton(QStringLiteral("metricToday"));
    m_refresh = makeButton(QStringLiteral("metricRefresh"));
    // The current-period button keeps its place while hidden, so the arrows
    // stay under the pointer when it comes and goes.
    QSizePolicy keepPlace = m_today->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_today->setSizePolicy(keepPlace);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_prev, &QToolButton::clicked, this, &MetricCard::_goBack);
    connect(m_next, &QToolButton::clicked, this, &MetricCard::_goForward);
    connect(m_today, &QToolButton::clicked, this, &MetricCard::_goToday);
    connect(m_refresh, &QToolButton::clicked, this, &MetricCard::_reload);

    m_descriptionLabel = new QLabel(m_description, this);
    m_descriptionLabel->setObjectName(QStringLiteral("metricDescription"));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setAlignment(Qt::AlignCenter);
    m_descriptionLabel->setFont(AppTheme::font(9));
    // A description of blanks alone counts as empty, so the label takes no room in the layout.
    m_descriptionLabel->setVisible(!m_description.trimmed().isEmpty());
    layout->addWidget(m_descriptionLabel);

    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("metricTotal"));
    m_totalLabel->setAlignment(Qt::AlignCenter);
    m_totalLabel->setFont(AppTheme::font(12, QFont::Bold));
    layout->addWidget(m_totalLabel);

    m_failureLine = new QLabel(this);
    m_failureLine->setObjectName(QStringLiteral("metricFailure"));
    m_failureLine->setWordWrap(true);
    m_failureLine->setAlignment(Qt::AlignCenter);
    m_failureLine->hide();
    layout->addWidget(m_failureLine);

    // The height is fixed on the stack, so the card keeps its size when the pages are swapped.
    m_area = new QStackedWidget(this);
    m_area->setFixedHeight(chartHeight);
    m_shimmer = new ShimmerList(3, 8, m_area);
    m_empty = new EmptyMetricState(m_area);
    m_failurePage = new QLabel(m_area);
    m_failurePage->setObjectName(QStringLiteral("metricFailurePage"));
    m_failurePage->setWordWrap(true);
    m_failurePage->setAlignment(Qt::AlignCenter);
    m_area->addWidget(m_shimmer);
    m_area->addWidget(m_empty);
    m_area->addWidget(m_failurePage);
    layout->addWidget(m_area);

    // Single shot, so one burst of period changes ends in one load.
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { async::spawn(_load(), QStringLiteral("MetricCard::_load")); });
    // A retry is wanted only after a failure with nothing under way: a running load, or one
    // waiting on the debounce timer, will read the period anyway.
    m_readRetry = new ReadRetry(
        this, [this] { return m_failed && !m_loading && !m_debounce.isActive(); },
        [this] { async::spawn(_load(), QStringLiteral("MetricCard::_load")); });

    m_grow = new QVariantAnimation(this);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    // The animation itself runs linearly from 0 to 1 and the curve is applied here. An easing
    // curve set on m_grow as well would ease the progress twice.
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = easeOutCubic(v.toDouble());
        // The chart is missing until the card type hands it over with setChartWidget().
        if (m_chart)
            m_chart->update();
    });

    m_dim = new QVariantAnimation(this);
    connect(m_dim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_chartOpacity = v.toDouble();
        if (m_chart)
            m_chart->update();
    });

    m_data = initialData;
    // Connected last because apply() works on the labels, buttons, pages and dim animation created
    // above.
    followThemeAndLanguage(this, [this] { apply(); });
}

void MetricCard::setChartWidget(QWidget *chart)
{
    m_chart = chart;
    m_area->addWidget(chart);
}

// Kept apart from the constructor because apply() and _load() reach virtual functions; during the
// base constructor these would not resolve to the card type's versions, and growMs() has no base
// version at all. The chart widget has to be set first, or initial data would have no page to
// appear on.
void MetricCard::start()
{
    if (!m_data.isEmpty()) {
        // m_loading begins as true, so it has to be cleared here; otherwise the initial data would
        // be drawn dimmed with the buttons disabled.
        m_loading = false;
        apply();
    } else {
        apply();
        async::spawn(_load(), QStringLiteral("MetricCard::_load"));
    }
}

double MetricCard::total() const
{
    double sum = 0;
    for (const auto &e : m_data)
        sum += e.second;
    return sum;
}

QString MetricCard::titleText() const { return m_titleFunction ? m_titleFunction(m_offset) : QString(); }

QString MetricCard::totalText() const
{
    return tx(QStringLiteral("total")) + QStringLiteral(": ") + POS::currencySymbol + QLatin1Char(' ')
        + formatAmount(m_data.isEmpty() ? 0.0 : total());
}

QString MetricCard::areaShown() const
{
    if (m_area->currentWidget() == m_shimmer)
        return QStringLiteral("shimmer");
    if (m_area->currentWidget() == m_empty)
        return QStringLiteral("empty");
    if (m_area->currentWidget() == m_failurePage)
        return QStringLiteral("failed");
    // The chart is the only other page put into the stack.
    return QStringLiteral("chart");
}

// Asks isHidden() rather than isVisible(), so the answer reflects the label's own setting even
// while the card is not on screen.
bool MetricCard::totalShown() const { return !m_totalLabel->isHidden(); }

QString MetricCard::failureText() const
{
    if (!m_failed)
        return {};
    // With the period's earlier data still on show, say that it may be old.
    return tx(m_data.isEmpty() ? QStringLiteral("chartLoadFailed") : QStringLiteral("chartRefreshFailed"));
}

// Each call starts the wait afresh. Three steps back within the delay give one load, for offset
// -3, because _load() reads m_offset only when the timer fires.
void MetricCard::_triggerLoad()
{
    m_debounce.stop();
    m_debounce.start(static_cast<int>(Clock::scaled(std::chrono::milliseconds(kDebounceMs)).count()));
}

QCoro::Task<> MetricCard::_load()
{
    // The card may be destroyed while the loader is awaited. This guard has to be tested first
    // after the await, before any member is read.
    QPointer<MetricCard> self(this);
    // Numbers this load. A later _load() raises m_loadSeq, so an earlier one finds its own number
    // outdated when it resumes.
    const quint64 seq = ++m_loadSeq;
    const int offset = m_offset;
    m_loading = true;
    // Shows the shimmer, or dims the data already there, before the wait begins.
    apply();
    const ScreenContext context(this);
    std::optional<ChartSeries> result = co_await m_loader(context, offset);
    // Only the latest load of the offset still shown counts.
    if (!self || seq != m_loadSeq || offset != m_offset)
        co_return;
    // Reached only by the load that counts. A superseded one leaves the flag set, so the card
    // stays in its loading state until its successor finishes.
    m_loading = false;
    if (!result) {
        // A failed read is no period without sales: the period's own data
        // stays, another period's is not shown under this title.
        m_failed = true;
        // With data for offset 0, a failed refresh of 0 keeps the figures and adds the failure
        // line; a failed load of -1 clears them and leads to the failure page.
        if (m_dataOffset != offset)
            m_data.clear();
        m_dataOffset = offset;
        apply();
        co_return;
    }
    m_failed = false;
    m_data = std::move(*result);
    m_dataOffset = offset;
    ++m_animationRun;
    restartGrow();
    apply();
}

void MetricCard::_goBack()
{
    --m_offset;
    // The title and buttons follow at once, while the old data stays on show until the delayed
    // load brings its result.
    apply();
    _triggerLoad();
}

void MetricCard::_goForward()
{
    // Together with the other two moves this keeps m_offset at zero or below. Drags come here too,
    // so the disabled button alone would not hold the limit.
    if (m_offset >= 0)
        return;
    ++m_offset;
    apply();
    _triggerLoad();
}

void MetricCard::_goToday()
{
    if (m_offset == 0)
        return;
    m_offset = 0;
    apply();
    _triggerLoad();
}

void MetricCard::_reload()
{
    DashboardChartRows::clearAll();
    // A load still waiting on the timer is dropped, since the one started here already reads the
    // current m_offset.
    m_debounce.stop();
    async::spawn(_load(), QStringLiteral("MetricCard::_load"));
}

void MetricCard::setInitialData(const ChartSeries &data)
{
    // Empty data never wipes what is shown, and identical data returns early so that the grow
    // animation does not replay for no change.
    if (data.isEmpty() || data == m_data)
        return;
    m_data = data;
    m_dataOffset = 0;
    m_failed = false;
    m_loading = false;
    // Without this flag the new figures take over at the current progress, with no regrowth from
    // zero.
    if (m_animateOnNewInputs) {
        ++m_animationRun;
        restartGrow();
    }
    apply();
}

void MetricCard::setDescription(const QString &description)
{
    m_description = description;
    m_descriptionLabel->setText(description);
    m_descriptionLabel->setVisible(!description.trimmed().isEmpty());
}

void MetricCard::setTouchedIndex(int index)
{
    if (m_touched == index)
        return;
    m_touched = index;
    // The card type updates its own state before the chart repaints.
    chartInputsChanged();
    if (m_chart)
        m_chart->update();
}

void MetricCard::restartGrow()
{
    m_grow->stop();
    // The length is at least 1 ms, whatever the time scale makes of growMs().
    m_grow->setDuration(
        static_cast<int>(std::max<qint64>(1, Clock::scaled(std::chrono::milliseconds(growMs())).count())));
    // Reset by hand so that a repaint before the first animation step does not show the new data
    // at full size.
    m_progress = 0;
    m_grow->start();
}

// Rebuilds the whole look from the current state, so it can be called after any change and in any
// number.
void MetricCard::apply()
{
    const AppTheme &theme = appThemeNotifier().value();
    m_title->setText(titleText());
    m_totalLabel->setText(totalText());
    QPalette pal = m_totalLabel->palette();
    pal.setColor(QPalette::WindowText, theme.scheme.primary);
    m_totalLabel->setPalette(pal);
    m_descriptionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.onSurfaceVariant.name()));

    const QColor grey = theme.isDark() ? QColor(0xbd, 0xbd, 0xbd) : QColor(0x75, 0x75, 0x75);
    m_prev->setIcon(icons::icon(QStringLiteral("chevron_left"), theme.bodyText));
    const QColor pale = theme.isDark() ? QColor(0x61, 0x61, 0x61) : QColor(0xe0, 0xe0, 0xe0);
    m_next->setIcon(icons::icon(QStringLiteral("chevron_right"), m_offset >= 0 ? pale : theme.bodyText));
    m_today->setIcon(icons::icon(QStringLiteral("today"), theme.scheme.primary));
    m_refresh->setIcon(icons::icon(QStringLiteral("refresh"), grey));
    m_today->setToolTip(tx(m_todayTooltipKey));
    m_refresh->setToolTip(tx(QStringLiteral("refresh")));
    // While a load runs the buttons are off, but a drag can still move the period; the sequence
    // and offset checks in _load() cover that case.
    m_prev->setEnabled(!m_loading);
    m_next->setEnabled(!m_loading && m_offset < 0);
    m_today->setVisible(m_offset != 0);
    m_today->setEnabled(!m_loading);
    m_refresh->setEnabled(!m_loading);

    // The total is hidden in this case, as it would read as zero sales. If older data remains, the
    // total stays and the failure line appears beneath it.
    const bool nothingRead = m_failed && m_data.isEmpty();
    m_totalLabel->setVisible(!nothingRead);
    m_failureLine->setText(failureText());
    m_failureLine->setVisible(m_failed && !nothingRead);
    m_failurePage->setText(failureText());
    for (QLabel *failure : {m_failureLine, m_failurePage})
        failure->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.error.name()));

    // Has to be read before the page is switched below; afterwards the previous page is no longer
    // known.
    const bool chartWasShown = m_chart && m_area->currentWidget() == m_chart;
    // The order of the cases matters. Loading comes first, so a retry after a failure shows the
    // shimmer instead of the old failure page, and failure comes before the empty state, so an
    // unread period is not presented as one without sales.
    if (m_loading && m_data.isEmpty())
        m_area->setCurrentWidget(m_shimmer);
    else if (nothingRead)
        m_area->setCurrentWidget(m_failurePage);
    else if (!hasChartData())
        m_area->setCurrentWidget(m_empty);
    else if (m_chart)
        m_area->setCurrentWidget(m_chart);
    // The chart on show fades; one that comes in takes its opacity at once.
    const bool chartShown = m_chart && m_area->currentWidget() == m_chart;
    dimTo(m_loading ? kLoadingOpacity : 1.0, chartWasShown && chartShown && isVisible());
    chartInputsChanged();
    if (m_chart)
        m_chart->update();
}

void MetricCard::dimTo(double opacity, bool animate)
{
    // Compared with the target, not the present opacity, so repeated apply() calls during a fade
    // let it run on instead of restarting it.
    if (qFuzzyCompare(opacity, m_dimTarget))
        return;
    m_dimTarget = opacity;
    m_dim->stop();
    if (!animate) {
        m_chartOpacity = opacity;
        return;
    }
    m_dim->setDuration(static_cast<int>(std::max<qint64>(1, Clock::scaled(std::chrono::milliseconds(kDimMs)).count())));
    // Starts from the opacity reached so far. If a load ends when the chart has dimmed to 0.6, it
    // brightens from 0.6 to 1 without a jump.
    m_dim->setStartValue(m_chartOpacity);
    m_dim->setEndValue(opacity);
    m_dim->start();
}

void MetricCard::retranslate() { apply(); }

void MetricCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QFrame::changeEvent(event);
}

void MetricCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        gesturePressed(event->position().toPoint());
    QFrame::mousePressEvent(event);
}

void MetricCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        gestureReleased(event->position().toPoint());
    QFrame::mouseReleaseEvent(event);
}

void MetricCard::gesturePressed(QPoint at) { m_pressAt = at; }

bool MetricCard::gestureReleased(QPoint at)
{
    // Taking the press clears it, so one gesture moves the period at most once, even if the
    // release reaches both the chart view and the card.
    const std::optional<QPoint> pressedAt = std::exchange(m_pressAt, std::nullopt);
    if (!pressedAt)
        return false;
    // A horizontal drag: towards the right goes back, towards the left forward.
    const int dx = at.x() - pressedAt->x();
    // Exactly 40 px is not yet a drag: from x = 100, a release at 140 does nothing, while one at
    // 141 goes back a period.
    if (std::abs(dx) <= 40)
        return false;
    if (dx > 0)
        _goBack();
    else
        _goForward();
    // Also true for a leftward drag at offset 0, where _goForward() leaves the period as it is.
    return true;
}

MetricChartView::MetricChartView(MetricCard *card)
    : QWidget(card)
    , m_card(card)
{
    // Move events arrive without a button held, which hovering over the chart needs.
    setMouseTracking(true);
}

void MetricChartView::pressOnCard(const QMouseEvent *event)
{
    // Mapped to card coordinates, so that press and release are measured in the same system
    // whichever widget received them.
    if (event->button() == Qt::LeftButton)
        m_card->gesturePressed(mapTo(m_card, event->position().toPoint()));
}

bool MetricChartView::releaseOnCard(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    return m_card->gestureReleased(mapTo(m_card, event->position().toPoint()));
}

void MetricChartView::paintLoadingVeil(QPainter &painter)
{
    if (!m_card->isLoading())
        return;
    const AppTheme &theme = appThemeNotifier().value();
    const QPointF c = rect().center();
    painter.save();
    // The painter may still carry the chart's dimmed opacity; the badge is drawn at full strength,
    // and restore() gives the caller its settings back.
    painter.setOpacity(1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.card);
    painter.drawEllipse(c, 18, 18);
    QPen pen(theme.scheme.primary, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. From 12
    // o'clock, 270 degrees end at 9 o'clock, leaving the upper left quarter open.
    painter.drawArc(QRectF(c.x() - 10, c.y() - 10, 20, 20), 90 * 16, -270 * 16);
    painter.restore();
}
