#include "support/session_routes.h"
#include "support/test_environment.h"

#include "API/pos.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "views/Home/dashboard/empty_metric_state.h"
#include "views/Home/dashboard/graphic_bar_metric_card.h"
#include "views/Home/dashboard/graphic_pie_metric_card.h"
#include "theme/app_themes.h"
#include "theme/contrast.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>
#include <memory>

// The two chart cards over a scripted loader: period moves with their
// debounce, refresh, stale answers, empty states and the pie's legend.
class TestMetricCards : public QObject
{
    Q_OBJECT

    struct Script
    {
        QList<int> calls;
        QHash<int, ChartSeries> answers;
        QHash<int, int> delaysMs;
        QSet<int> failing; // offsets whose read fails
    };
    std::shared_ptr<Script> script;

    ChartLoader loader()
    {
        auto s = script;
        return [s](ScreenContext, int offset) -> QCoro::Task<std::optional<ChartSeries>> {
            s->calls << offset;
            const int delay = s->delaysMs.value(offset, 0);
            if (delay > 0)
                co_await async::delay(std::chrono::milliseconds(delay));
            std::optional<ChartSeries> answer;
            if (!s->failing.contains(offset))
                answer = s->answers.value(offset);
            co_return answer;
        };
    }
    static QString title(int offset) { return QStringLiteral("offset %1").arg(offset); }

private slots:
    void init()
    {
        resetSessionState();
        Localization::instance().setLanguage("es");
        Clock::setTimeScale(1.0);
        script = std::make_shared<Script>();
        POS::docTypesComplete.clear();
        POS::refundDocTypeID.reset();
    }

    void barCardMovesThroughMonths()
    {
        script->answers[0] = {{"Ana", 500}};
        script->answers[-3] = {{"Beto", 70}};
        GraphicBarMetricCard card(title, loader(), QStringLiteral("desc"), {});
        card.resize(600, 500);
        card.show();
        QTRY_VERIFY(!card.isLoading());
        QCOMPARE(script->calls, QList<int>{0});
        QVERIFY(!card.nextButton()->isEnabled());
        QVERIFY(card.todayButton()->isHidden());
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));

        // Three quick presses: the title follows at once, one load for -3.
        card._goBack();
        card._goBack();
        card._goBack();
        QCOMPARE(card.titleText(), QStringLiteral("offset -3"));
        QCOMPARE(card.data(), (ChartSeries{{"Ana", 500}})); // old data until the load
        QTRY_VERIFY(!card.isLoading() && card.data() == (ChartSeries{{"Beto", 70}}));
        QCOMPARE(script->calls, (QList<int>{0, -3}));
        QVERIFY(card.nextButton()->isEnabled());
        QVERIFY(!card.todayButton()->isHidden());

        card._goToday();
        QTRY_COMPARE(script->calls.size(), 3);
        QCOMPARE(script->calls.last(), 0);
        QTRY_VERIFY(!card.isLoading());
        card._goForward(); // nothing above 0
        QTest::qWait(300);
        QCOMPARE(script->calls.size(), 3);
    }

    void refreshEmptiesBothCachesAndReloads()
    {
        GraphicBarMetricCard card(title, loader(), QString(), {{"Ana", 5}});
        QVERIFY(!card.isLoading());
        QVERIFY(script->calls.isEmpty()); // the dashboard's data, no load
        card._goBack();
        card._goBack();
        QTRY_COMPARE(script->calls, QList<int>{-2});
        QTRY_VERIFY(!card.isLoading());
        DashboardChartRows::salesYTDBySalesRepRowsCache = Json::array();
        DashboardChartRows::salesPerDayByProductCategoryRowsCache = Json::array();
        card._reload();
        QVERIFY(!DashboardChartRows::salesYTDBySalesRepRowsCache);
        QVERIFY(!DashboardChartRows::salesPerDayByProductCategoryRowsCache);
        QCOMPARE(script->calls, (QList<int>{-2, -2})); // at once, no debounce
    }

    void anOlderOffsetsAnswerIsDropped()
    {
        script->answers[-1] = {{"Old", 1}};
        script->answers[-2] = {{"New", 2}};
        script->delaysMs[-1] = 600;
        GraphicBarMetricCard card(title, loader(), QString(), {{"Now", 3}});
        card._goBack();
        QTRY_COMPARE(script->calls, QList<int>{-1});
        card._goBack();
        QTRY_VERIFY(!card.isLoading());
        QCOMPARE(card.data(), (ChartSeries{{"New", 2}}));
        QTest::qWait(700);
        QCOMPARE(card.data(), (ChartSeries{{"New", 2}}));
        QCOMPARE(card.offset(), -2);
    }

    // With the server away: a refresh keeps the month on show and says so;
    // another month shows the failure, never "Total: $ 0.00" or the empty
    // state of a month without sales.
    void failedReadsShowTheFailureAndNoFalseZero()
    {
        script->answers[0] = {{"Ana", 500}};
        GraphicBarMetricCard card(title, loader(), QString(), {});
        card.resize(600, 500);
        card.show();
        QTRY_VERIFY(!card.isLoading());
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));

        script->failing = {0, -1};
        card._reload();
        QTRY_VERIFY(!card.isLoading());
        QVERIFY(card.loadFailed());
        QCOMPARE(card.data(), (ChartSeries{{"Ana", 500}}));
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));
        QCOMPARE(card.failureText(), tx(QStringLiteral("chartRefreshFailed")));
        QVERIFY(card.findChild<QLabel *>(QStringLiteral("metricFailure"))->isVisible());

        card._goBack();
        QTRY_COMPARE(script->calls.size(), 3);
        QTRY_VERIFY(!card.isLoading());
        QVERIFY(card.data().isEmpty()); // not this month's data under last month's title
        QCOMPARE(card.areaShown(), QStringLiteral("failed"));
        QCOMPARE(card.failureText(), tx(QStringLiteral("chartLoadFailed")));
        QVERIFY(!card.totalShown());

        // Back with the server: the failure goes.
        script->failing.clear();
        script->answers[-1] = {{"Beto", 7}};
        card._reload();
        QTRY_VERIFY(!card.isLoading());
        QVERIFY(!card.loadFailed());
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));
        QVERIFY(card.totalShown());
        QVERIFY(card.findChild<QLabel *>(QStringLiteral("metricFailure"))->isHidden());
    }

    // The server back: a shown card reads its failed period again by itself;
    // a hidden one asks nothing until it is shown again.
    void aFailedReadIsReadAgainWhileShown()
    {
        Clock::setTimeScale(0.01); // the retry every 100 ms
        script->failing = {0};
        script->answers[0] = {{"Ana", 500}};
        GraphicBarMetricCard card(title, loader(), QString(), {});
        card.resize(600, 500);
        card.show();
        QTRY_VERIFY(card.loadFailed());
        QCOMPARE(card.areaShown(), QStringLiteral("failed"));
        QTRY_VERIFY(script->calls.size() >= 3); // still failing: tried again

        card.hide();
        QTRY_VERIFY(!card.isLoading());
        const qsizetype callsWhileHidden = script->calls.size();
        QTest::qWait(500);
        QCOMPARE(script->calls.size(), callsWhileHidden);

        script->failing.clear();
        card.show();
        QTRY_VERIFY(!card.loadFailed());
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));
        QCOMPARE(card.data(), (ChartSeries{{"Ana", 500}}));
        const qsizetype callsOnceRead = script->calls.size();
        QTest::qWait(500);
        QCOMPARE(script->calls.size(), callsOnceRead);
    }

    void emptyMonthShowsTheEmptyState()
    {
        GraphicBarMetricCard card(title, loader(), QString(), {});
        card.show();
        QTRY_VERIFY(!card.isLoading());
        QCOMPARE(card.areaShown(), QStringLiteral("empty"));
        QCOMPARE(card.totalText(), QStringLiteral("Total: $ 0.00"));

        // Without document types: a help toast.
        card.emptyState()->newOrder();
        const auto toasts = ToastHost::forWindow(card.window())->toasts();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->message(), QStringLiteral("No hay tipos de documento disponibles para convertir."));
        QCOMPARE(toasts[0]->type(), ToastType::help);
    }

    void newOrderSheetLeavesOutReturnTypes()
    {
        const QList<Json> onlyReturns{Json{{"id", 5}, {"name", "Devolución"}, {"DocSubTypeSO", "RM"}},
                                      Json{{"id", 6}, {"name", "Nota"}}};
        QVERIFY(newOrderDocTypes(onlyReturns, 6).isEmpty());
        QWidget window;
        NewOrderSheet empty(newOrderDocTypes(onlyReturns, 6), &window);
        QVERIFY(empty.showsNoTypes());
        QVERIFY(empty.findChild<QLabel *>(QStringLiteral("sheetNoTypes")));

        const QList<Json> mixed{Json{{"id", "7"}, {"Name", "Orden POS"}}, Json{{"id", 8}}, Json{{"id", "x"}},
                                onlyReturns[0]};
        const QList<Json> types = newOrderDocTypes(mixed, std::nullopt);
        NewOrderSheet sheet(types, &window);
        QCOMPARE(sheet.entries().size(), 3);
        QCOMPARE(sheet.entries()[0]->text(), QStringLiteral("Orden POS"));
        QCOMPARE(sheet.entries()[1]->text(), QStringLiteral("Documento"));
        QCOMPARE(newOrderTypeId(types[0]), std::optional<qint64>(7));
        QCOMPARE(newOrderTypeId(types[1]), std::optional<qint64>(8));
        QCOMPARE(newOrderTypeId(types[2]), std::nullopt);
    }

    void pieCard()
    {
        script->answers[0] = {{"Pan", 200}, {"Devueltos", -50}};
        GraphicPieMetricCard card(title, loader(), QString(), {});
        card.resize(600, 600);
        card.show();
        QTRY_VERIFY(!card.isLoading());
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));
        QCOMPARE(card.totalText(), QStringLiteral("Total: $ 150.00"));
        card.tapLegend(0);
        QCOMPARE(card.touchedIndex(), 0);
        card.tapLegend(0);
        QCOMPARE(card.touchedIndex(), -1);

        script->answers[-1] = {{"Pan", 0}, {"Leche", 0}};
        card._goBack();
        QTRY_VERIFY(!card.isLoading() && card.offset() == -1 && script->calls.size() == 2);
        QCOMPARE(card.areaShown(), QStringLiteral("empty"));
        QCOMPARE(card.totalText(), QStringLiteral("Total: $ 0.00"));
        // A different initial map from the dashboard does not restart the growth.
        const int run = card.animationRun();
        card.setInitialData({{"Pan", 9}});
        QCOMPARE(card.animationRun(), run);
        QCOMPARE(card.palette().size(), 8);
    }

    // The pie's three changes run as fades, none at once: the glow behind
    // the ring (300 ms) and the legend (200 ms) when a slice is touched, the
    // chart's dimming (250 ms) while a load runs.
    void thePieFadesItsGlowLegendAndDimming()
    {
        const ChartSeries day{{"Bebidas", 200}, {"Snacks", 100}};
        GraphicPieMetricCard card(title, loader(), QString(), day);
        card.resize(600, 640);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const GraphicPieMetricCard::Glow untouched = card.glow();
        QCOMPARE(untouched.spread, 2.0);
        QCOMPARE(untouched.blur, 20.0);
        QCOMPARE(card.legendOpacity(0), 1.0);

        card.tapLegend(1);
        const QVariantAnimation *glow = card.glowAnimation();
        const QVariantAnimation *legend = card.legendFade();
        QCOMPARE(glow->state(), QAbstractAnimation::Running);
        QCOMPARE(glow->duration(), GraphicPieMetricCard::kGlowMs);
        QCOMPARE(legend->state(), QAbstractAnimation::Running);
        QCOMPARE(legend->duration(), GraphicPieMetricCard::kLegendFadeMs);
        QVERIFY(card.glow() == untouched);
        QCOMPARE(card.legendOpacity(0), 1.0);
        QTRY_COMPARE(glow->state(), QAbstractAnimation::Stopped);
        QTRY_COMPARE(legend->state(), QAbstractAnimation::Stopped);
        QColor slice = GraphicPieMetricCard::palette()[1];
        slice.setAlphaF(0.55);
        QCOMPARE(card.glow().color, slice);
        QCOMPARE(card.glow().spread, 8.0);
        QCOMPARE(card.glow().blur, 40.0);
        QCOMPARE(card.legendOpacity(0), 0.35);
        QCOMPARE(card.legendOpacity(1), 1.0);

        // The same item again: back to the untouched forms, fading too.
        card.tapLegend(1);
        QCOMPARE(glow->state(), QAbstractAnimation::Running);
        QCOMPARE(legend->state(), QAbstractAnimation::Running);
        QTRY_VERIFY(glow->state() == QAbstractAnimation::Stopped && legend->state() == QAbstractAnimation::Stopped);
        QVERIFY(card.glow() == untouched);
        QCOMPARE(card.legendOpacity(0), 1.0);

        // A load dims the chart on show and brings it back when it ends.
        script->answers[0] = day;
        script->delaysMs[0] = 1500;
        const QVariantAnimation *dim = card.dimAnimation();
        card._reload();
        QVERIFY(card.isLoading());
        QCOMPARE(card.areaShown(), QStringLiteral("chart"));
        QCOMPARE(dim->state(), QAbstractAnimation::Running);
        QCOMPARE(dim->duration(), MetricCard::kDimMs);
        QCOMPARE(card.chartOpacity(), 1.0);
        QTRY_COMPARE(dim->state(), QAbstractAnimation::Stopped);
        QCOMPARE(card.chartOpacity(), MetricCard::kLoadingOpacity);
        QTRY_VERIFY(!card.isLoading());
        QCOMPARE(dim->state(), QAbstractAnimation::Running);
        QTRY_COMPARE(dim->state(), QAbstractAnimation::Stopped);
        QCOMPARE(card.chartOpacity(), 1.0);
    }

    void thePeriodArrowsStayUnderThePointer()
    {
        script->answers[0] = {{"Ana", 500}};
        GraphicBarMetricCard card(title, loader(), QString(), {});
        card.resize(600, 500);
        card.show();
        QTRY_VERIFY(!card.isLoading());
        const QPoint previous = card.previousButton()->mapTo(&card, QPoint(0, 0));
        const QPoint next = card.nextButton()->mapTo(&card, QPoint(0, 0));
        // The current-period button appears beside them: they do not move.
        QTest::mouseClick(card.previousButton(), Qt::LeftButton);
        QVERIFY(!card.todayButton()->isHidden());
        QCOMPARE(card.previousButton()->mapTo(&card, QPoint(0, 0)), previous);
        QCOMPARE(card.nextButton()->mapTo(&card, QPoint(0, 0)), next);
        card._goToday();
        QVERIFY(card.todayButton()->isHidden());
        QCOMPARE(card.previousButton()->mapTo(&card, QPoint(0, 0)), previous);
    }

    void aTouchOfTheRingEndsWithThePointer()
    {
        script->answers[0] = {{"Pan", 200}, {"Leche", 100}};
        GraphicPieMetricCard card(title, loader(), QString(), {});
        card.resize(600, 600);
        card.show();
        QTRY_VERIFY(!card.isLoading());
        QTest::qWait(800); // the ring has grown
        QWidget *chart = nullptr;
        for (QWidget *w : card.findChildren<QWidget *>())
            if (w->inherits("MetricChartView"))
                chart = w;
        QVERIFY(chart);
        // Down the middle from the top: the first slice under the pointer.
        QPoint over;
        for (int y = 0; y < chart->height() && card.touchedIndex() < 0; y += 4) {
            over = QPoint(chart->width() / 2 + 20, y);
            QTest::mouseMove(chart, over);
        }
        QVERIFY(card.touchedIndex() >= 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chart, &leave);
        QCOMPARE(card.touchedIndex(), -1);
        QTest::mouseMove(chart, over);
        QTest::mousePress(chart, Qt::LeftButton, {}, over);
        QVERIFY(card.touchedIndex() >= 0);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, over);
        QCOMPARE(card.touchedIndex(), -1);
        // A legend choice stays when the pointer goes.
        card.tapLegend(1);
        QCoreApplication::sendEvent(chart, &leave);
        QCOMPARE(card.touchedIndex(), 1);
    }

    // Through the window, as the desktop delivers the pointer: a tap on a
    // legend item sets that item and leaves the day, wherever the card's
    // last gesture began (a release is compared with its own press only); a
    // drag of 60 px to the right that begins on the legend, even one that
    // ends on another item, moves the day back and leaves the touched item.
    void aLegendTapSetsTheItemAndOnlyADragMovesTheDay()
    {
        script->answers[-1] = {{"Leche", 40}, {"Pan", 20}};
        GraphicPieMetricCard card(title, loader(), QString(), {{"Bebidas", 300}, {"Snacks", 200}, {"Pan", 100}});
        card.resize(600, 640);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QWindow *handle = card.windowHandle();
        const auto inWindow = [&](QPoint p) { return card.mapTo(card.window(), p); };
        // An earlier gesture far to the left of the legend: a click on the card's margin.
        QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow(QPoint(4, card.height() - 4)));
        const QRect snacks = card.legendItemRect(1);
        QVERIFY(!snacks.isEmpty());
        QVERIFY(snacks.center().x() > 4 + 40);

        QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow(snacks.center()));
        QCOMPARE(card.touchedIndex(), 1);
        QTest::qWait(MetricCard::kDebounceMs + 150);
        QCOMPARE(card.offset(), 0);
        QCOMPARE(card.titleText(), QStringLiteral("offset 0"));
        QVERIFY(script->calls.isEmpty());

        // From "Bebidas" 60 px to the right, by steps as a hand moves.
        const QPoint from = card.legendItemRect(0).center();
        QTest::mousePress(handle, Qt::LeftButton, {}, inWindow(from));
        for (int dx = 10; dx <= 60; dx += 10)
            QTest::mouseMove(handle, inWindow(from + QPoint(dx, 0)));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow(from + QPoint(60, 0)));
        QCOMPARE(card.offset(), -1);
        QCOMPARE(card.touchedIndex(), 1);
        QTRY_VERIFY(!card.isLoading() && card.data() == (ChartSeries{{"Leche", 40}, {"Pan", 20}}));
        QCOMPARE(script->calls, QList<int>{-1});

        // The day before: a tap sets its item, the day stays.
        QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow(card.legendItemRect(0).center()));
        QCOMPARE(card.touchedIndex(), 0);
        QTest::qWait(MetricCard::kDebounceMs + 150);
        QCOMPARE(card.offset(), -1);
        QCOMPARE(script->calls, QList<int>{-1});
    }

    void slicePercentagesReadOnEverySlice()
    {
        for (bool dark : {false, true}) {
            appThemeNotifier().setValue(dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            for (const QColor &slice : GraphicPieMetricCard::palette()) {
                const QColor ink = GraphicPieMetricCard::labelColour(slice);
                // 4:1 at least for the bold labels; white on the light
                // slices gave 1.7:1.
                QVERIFY2(contrastRatio(ink, slice) >= 4.0, qPrintable(slice.name() + " " + ink.name()));
            }
        }
        appThemeNotifier().setValue(AppThemes::lightTheme());
    }
};

QUENFOLD_TEST_MAIN(TestMetricCards)
#include "tst_metric_cards.moc"
