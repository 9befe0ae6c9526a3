#pragma once
// What the two chart cards share: the period offset with its title, the
// previous / next / current-period / refresh buttons, the 250 ms debounce of
// period changes, the loads through the dashboard's loader, the total line and
// the chart area with its shimmer, chart and empty state.
// Only the result of the latest load for the current offset is applied; an
// older one arriving late is dropped.
#include "views/Home/dashboard/dashboard_funtions.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QStackedWidget;
class QVariantAnimation;
class EmptyMetricState;
class ReadRetry;
class ShimmerList;

using ChartTitleFunction = std::function<QString(int offset)>;
// Nothing when the period could not be read.
using ChartLoader = std::function<QCoro::Task<std::optional<ChartSeries>>(ScreenContext context, int offset)>;

class MetricCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 250;
    // The chart dims to 35 % while a load runs, fading in 250 ms.
    static constexpr int kDimMs = 250;
    static constexpr double kLoadingOpacity = 0.35;

    int offset() const { return m_offset; }
    bool isLoading() const { return m_loading; }
    // The last load failed: the card says so and shows no false zero.
    bool loadFailed() const { return m_failed; }
    QString failureText() const;
    const ChartSeries &data() const { return m_data; }
    int animationRun() const { return m_animationRun; }
    int touchedIndex() const { return m_touched; }
    double total() const;
    // The grow progress of the chart (0..1 after the curve).
    double progress() const { return m_progress; }
    // The chart's opacity now, and the fade that takes it to its next one.
    double chartOpacity() const { return m_chartOpacity; }
    const QVariantAnimation *dimAnimation() const { return m_dim; }

    QString titleText() const;
    QString totalText() const;
    QToolButton *previousButton() const { return m_prev; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *todayButton() const { return m_today; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The part of the chart area in view: "shimmer", "chart", "empty" or
    // "failed" (nothing could be read for the period shown).
    QString areaShown() const;
    bool totalShown() const;
    EmptyMetricState *emptyState() const { return m_empty; }
    // Reads a failed period again while the card is shown.
    ReadRetry *readRetry() const { return m_readRetry; }

    void _goBack();
    void _goForward();
    void _goToday();
    void _reload();
    // The dashboard hands new initial data.
    void setInitialData(const ChartSeries &data);
    void setTouchedIndex(int index);
    void setDescription(const QString &description);

protected:
    MetricCard(ChartTitleFunction title, ChartLoader loader, const QString &description, const ChartSeries &initialData,
               const QString &todayTooltipKey, int chartHeight, bool animateOnNewInputs, QWidget *parent);
    // The chart drawn in the area; made by the card type.
    void setChartWidget(QWidget *chart);
    // Whether the data has anything to draw (the pie needs a positive amount).
    virtual bool hasChartData() const { return !m_data.isEmpty(); }
    // Length of the grow animation before the time scale.
    virtual int growMs() const = 0;
    // The data, the loading flag, the touched index or the look changed.
    virtual void chartInputsChanged() {}
    void start();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The pointer went down at `at` (card coordinates), on the card or on its
    // chart: a gesture begins there.
    void gesturePressed(QPoint at);
    // The gesture that began at the last press ends at `at`: more than 40 px
    // sideways is a drag, which moves the period (towards the right back, towards
    // the left forward). True for a drag. A release whose press was not seen
    // (the press went to a button) moves nothing.
    bool gestureReleased(QPoint at);
    void _triggerLoad();
    QCoro::Task<> _load();
    void apply();
    void restartGrow();
    void dimTo(double opacity, bool animate);
    void retranslate();

    ChartTitleFunction m_titleFunction;
    ChartLoader m_loader;
    QString m_description;
    QString m_todayTooltipKey;
    bool m_animateOnNewInputs;

    bool m_loading = true;
    bool m_failed = false;
    int m_offset = 0;
    int m_dataOffset = 0; // the period m_data belongs to
    int m_animationRun = 0;
    ChartSeries m_data;
    int m_touched = -1;
    quint64 m_loadSeq = 0;
    double m_progress = 1;
    QTimer m_debounce;
    QVariantAnimation *m_grow = nullptr;
    QVariantAnimation *m_dim = nullptr;
    double m_chartOpacity = 1;
    double m_dimTarget = 1;
    // Where the gesture in progress began; nothing between gestures.
    std::optional<QPoint> m_pressAt;

    QLabel *m_title = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_failureLine = nullptr;
    QLabel *m_failurePage = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_today = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_area = nullptr;
    ShimmerList *m_shimmer = nullptr;
    QWidget *m_chart = nullptr;
    EmptyMetricState *m_empty = nullptr;
    ReadRetry *m_readRetry = nullptr;

protected:
    friend class MetricChartView;
};

// The chart view of a card: repaints on the card's data, touch and progress.
class MetricChartView : public QWidget
{
    Q_OBJECT
public:
    explicit MetricChartView(MetricCard *card);
    MetricCard *card() const { return m_card; }

protected:
    // Drawn at 35 % while the card loads, with a small progress badge.
    void paintLoadingVeil(QPainter &painter);
    // The view's press and release are the card's gesture too, whoever
    // handles them: the card compares a release with the press of its own gesture.
    void pressOnCard(const QMouseEvent *event);
    // True when the gesture was a drag (the period moved).
    bool releaseOnCard(const QMouseEvent *event);
    MetricCard *m_card;
};
