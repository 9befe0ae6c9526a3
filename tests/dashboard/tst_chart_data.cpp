/*
 * Checks the two dashboard chart reads from request to finished series. A read fetches a chart's
 * points from the fake server, keeps them in a static cache, and cuts a month or a day out of them
 * by an offset from today; further periods come from the same cached points. The tests therefore
 * count requests as closely as they compare series. Since the caches, chart ids, token and clock
 * are global, init() sets them anew before each test. Some tests call the cutting and date
 * functions directly, and others hold the server's answer back to act while a read is under way.
 */
#include "support/fake_idempiere.h"
#include "support/session_routes.h"
#include "support/test_ca.h"
#include "support/test_environment.h"

#include "API/end_points.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/current_log_message.h"
#include "views/Home/dashboard/dashboard_funtions.h"

#include <ctime>
#include <memory>

// The chart reads: one server read per chart and session, the month and day
// cut of the cached points, the tolerant reading of points and the failures
// that leave the cache empty.
class TestChartData : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeIdempiere> fake;
    // The ids in these paths must match the chart ids set in init(), or the reads would miss the
    // routes served here.
    const QString repPath = QStringLiteral("/api/v1/charts/50001/data");
    const QString catPath = QStringLiteral("/api/v1/charts/50002/data");

    static Json point(const char *row, const char *column, Json value)
    {
        return Json{{"row", row}, {"column", column}, {"value", value}};
    }
    void serve(const QString &path, const Json &answer, int status = 200)
    {
        fake->server().route("GET", path,
                             [answer, status](const FakeRequest &) { return FakeResponse::json(answer, status); });
    }
    void serveRaw(const QString &path, int status, const QByteArray &body)
    {
        fake->server().route("GET", path,
                             [status, body](const FakeRequest &) { return FakeResponse::raw(status, body); });
    }
    // The offset counts months from the clock's today: 0 is the current month, -1 the one before.
    // An empty optional means the read failed, an empty series that the period has no points.
    std::optional<ChartSeries> monthRead(int offset)
    {
        return async::waitFor(fetchSalesYTDBySalesRepCurrentMonth(nullptr, offset));
    }
    std::optional<ChartSeries> dayRead(int offset)
    {
        return async::waitFor(fetchSalesPerDayByProductCategory(nullptr, offset));
    }
    // A failed read shows as a series no server sends.
    static ChartSeries orFailed(const std::optional<ChartSeries> &read)
    {
        // Keeps a failure apart from a period without sales, so a comparison with an empty series
        // cannot pass on a failed read.
        return read.value_or(ChartSeries{{"failed", -1}});
    }
    // Today's day read left running; `out` holds its result once it ends.
    static void startDayRead(std::optional<std::optional<ChartSeries>> &out)
    {
        // The outer optional tells whether the read has ended, the inner one whether it succeeded.
        // The lambda captures nothing and gets the pointer as an argument, because the closure is
        // gone after this statement while the coroutine runs on. `out` must outlive the read.
        async::spawn([](std::optional<std::optional<ChartSeries>> *result) -> QCoro::Task<> {
            // Named locals stay in the coroutine's frame until the read ends, so a reference to
            // them would hold across the wait.
            const ScreenContext noScreen;
            const int today = 0;
            std::optional<ChartSeries> series = co_await fetchSalesPerDayByProductCategory(noScreen, today);
            *result = series;
        }(&out));
    }
    ChartSeries month(int offset) { return orFailed(monthRead(offset)); }
    ChartSeries day(int offset) { return orFailed(dayRead(offset)); }

private slots:
    void initTestCase()
    {
        // A zone with clock changes, set before any date is worked out. It also tells UTC from
        // local dates: 23:30 UTC on 31 March 2024 is already 1 April in Madrid.
        qputenv("TZ", "Europe/Madrid");
        tzset();
        Clock::setTimeScale(0.001);
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
    }

    void init()
    {
        resetSessionState();
        // The cached rows are static and would otherwise answer the next test without a request.
        DashboardChartRows::clearAll();
        fake = std::make_unique<FakeIdempiere>();
        QVERIFY(fake->start());
        EndPoints::baseURL = fake->baseUrl();
        Token::authorization = QStringLiteral("Bearer chart-token");
        Charts::salesYTDBySalesRepID = 50001;
        Charts::salesPerDayByProductCategoryID = 50002;
        Clock::setNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    }

    void cleanup()
    {
        Clock::reset();
        fake.reset();
    }

    // The period step and the row step on a fixed list of points.
    void cutReadsPointsAndSumsLabels()
    {
        // For March, Ana adds up to 12 + 12.5 + 1 + 1 = 26.5: a number, a numeric text, and the
        // two points whose UTC date falls in March. The 1000 of April stays out. A value of zero
        // or below still keeps its label, as Caro and Dani show.
        const Json rows = Json::array({
            point("Ana", "2024-03-02", 12), point("Ana", "2024-03-20 18:30:00", "12.50"),
            point("Beto", "2024-03-31", " 7 "), point("Beto", "2024-03-10", "doce"), // skipped: not a number
            point("Ana", "2024-04-01", 1000), // another month
            point("Ana", "2024-02-29T23:30:00-02:00", 1), // 01:30 UTC on 1 March
            point("Ana", "2024-03-31T23:30:00Z", 1), // UTC date as written
            point("Caro", "2024-03-05", 0), point("Dani", "2024-03-05", -4),
            point("Ana ", "2024-03-05", 2), // untrimmed label stands apart
            point("  ", "2024-03-05", 5), // blank label
            point("Eva", "no-date", 5), // skipped with a console line
            Json{{"row", "Fer"}, {"column", "2024-03-05"}}, // no value
        });
        // Collects the lines the cut reports. Only the unreadable date gives one; the value that
        // is no number, the blank label and the missing value are dropped silently.
        QStringList bad;
        const ChartSeries s = charts::cutPeriod(rows, charts::Period::Month, QDate(2024, 3, 1),
                                                [&](const QString &line) { bad << line; });
        const ChartSeries expected{{"Ana", 26.5}, {"Beto", 7}, {"Ana ", 2}, {"Caro", 0}, {"Dani", -4}};
        QCOMPARE(s, expected);
        QCOMPARE(bad,
                 QStringList{QStringLiteral(
                     "No se pudo parsear fecha column=\"no-date\": FormatException: Invalid date format")});

        const ChartSeries oneDay = charts::cutPeriod(rows, charts::Period::Day, QDate(2024, 3, 31));
        QCOMPARE(oneDay, (ChartSeries{{"Beto", 7}, {"Ana", 1}}));
    }

    void periodTargets_data()
    {
        // One offset is checked twice, as months and as days. With -12 from 15 March 2024 the
        // month is March 2023 and the day is 3 March 2024. The month is given as its first day.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("day");
        QTest::newRow("january back") << QDate(2024, 1, 1) << -1 << QDate(2023, 12, 1) << QDate(2023, 12, 31);
        QTest::newRow("a year back") << QDate(2024, 3, 15) << -12 << QDate(2023, 3, 1) << QDate(2024, 3, 3);
        QTest::newRow("first of march") << QDate(2024, 3, 1) << -1 << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        // Madrid moves its clocks on 31 March 2024 and 27 October 2024.
        QTest::newRow("after spring change") << QDate(2024, 4, 1) << -1 << QDate(2024, 3, 1) << QDate(2024, 3, 31);
        QTest::newRow("across spring change") << QDate(2024, 4, 2) << -3 << QDate(2024, 1, 1) << QDate(2024, 3, 30);
        QTest::newRow("after autumn change") << QDate(2024, 10, 28) << -1 << QDate(2024, 9, 1) << QDate(2024, 10, 27);
    }
    void periodTargets()
    {
        QFETCH(QDate, today);
        QFETCH(int, offset);
        QFETCH(QDate, month);
        QFETCH(QDate, day);
        QCOMPARE(charts::targetMonth(today, offset), month);
        QCOMPARE(charts::targetDay(today, offset), day);
    }

    // The day chart under a daylight-saving change, through the function.
    void dayChartAroundSpringChange()
    {
        serve(catPath,
              {{"data",
                Json::array({point("Bebidas", "2024-03-30", 3), point("Bebidas", "2024-03-31", 5),
                             point("Pan", "2024-04-01 08:00:00", 2)})}});
        // Half past midnight after the 23-hour day is the telling moment: 24 hours earlier was
        // 23:30 on 30 March, so stepping back by hours would skip the 31st. The point at 08:00
        // still counts for today, since the cut goes by date and not by hour.
        Clock::setNow(QDateTime(QDate(2024, 4, 1), QTime(0, 30)));
        QCOMPARE(day(0), (ChartSeries{{"Pan", 2}}));
        QCOMPARE(day(-1), (ChartSeries{{"Bebidas", 5}}));
        const ChartSeries twoBack = day(-2);
        QCOMPARE(twoBack, (ChartSeries{{"Bebidas", 3}}));
    }

    void cachedRowsServeEveryPeriod()
    {
        serve(repPath, {{"data", Json::array({point("Ana", "2024-03-02", 10), point("José", "2024-02-02", 4)})}});
        QCOMPARE(month(0), (ChartSeries{{"Ana", 10}}));
        QCOMPARE(month(-1), (ChartSeries{{"José", 4}}));
        // Seven months back is August 2023, which has no points: an empty series, not a failure.
        QCOMPARE(month(-7), ChartSeries{});
        QCOMPARE(fake->server().countTo("GET", repPath), 1);
        const FakeRequest r = fake->server().lastRequest();
        QCOMPARE(r.header("authorization"), QByteArray("Bearer chart-token"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=UTF-8"));
        // The request names no period; the month is cut from the cached rows afterwards.
        QVERIFY(r.rawQuery.isEmpty());

        // The refresh of a card empties both caches: the next call reads again.
        DashboardChartRows::clearAll();
        month(0);
        QCOMPARE(fake->server().countTo("GET", repPath), 2);
    }

    void noChartIdSendsNothing()
    {
        // The chart id is optional. Without one the read ends as failed before any request, and
        // the cache stays unset.
        Charts::salesYTDBySalesRepID.reset();
        QVERIFY(!monthRead(0));
        QCOMPARE(fake->server().requests().size(), 0);
        QVERIFY(!DashboardChartRows::salesYTDBySalesRepRowsCache);
    }

    void answersWithoutDataCacheAnEmptyList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no data") << QByteArray(R"({"title":"x"})");
        QTest::newRow("null data") << QByteArray(R"({"data":null})");
    }
    void answersWithoutDataCacheAnEmptyList()
    {
        QFETCH(QByteArray, body);
        serveRaw(catPath, 200, body);
        QCOMPARE(day(0), ChartSeries{});
        // The second day is answered from the cached empty list, hence one request. An empty list
        // counts as read, whereas an unset cache makes the next call ask again.
        QCOMPARE(day(-1), ChartSeries{});
        QCOMPARE(fake->server().countTo("GET", catPath), 1);
        const auto &cached = DashboardChartRows::salesPerDayByProductCategoryRowsCache;
        QVERIFY2(cached && cached->is_array() && cached->empty(), cached ? cached->dump().c_str() : "none");
    }

    void failedReadsLeaveTheCacheEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The start of the expected message. For a refused status it holds the code and the body;
        // for an exception it stops before the error's own text.
        QTest::addColumn<QString>("logged");
        QTest::newRow("404") << 404 << QByteArray(R"({"status":404})")
                             << QStringLiteral("Error fetchSalesPerDayByProductCategory: 404, {\"status\":404}");
        QTest::newRow("500") << 500 << QByteArray("boom")
                             << QStringLiteral("Error fetchSalesPerDayByProductCategory: 500, boom");
        QTest::newRow("data not a list") << 200 << QByteArray(R"({"data":{"row":"x"}})")
                                         << QStringLiteral("Excepción en fetchSalesPerDayByProductCategory: ");
        QTest::newRow("not json") << 200 << QByteArray("<html>")
                                  << QStringLiteral("Excepción en fetchSalesPerDayByProductCategory: ");
    }
    void failedReadsLeaveTheCacheEmpty()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        serveRaw(catPath, status, body);
        // Nothing, not an empty day: the card must not show a day without sales.
        QVERIFY(!dayRead(0));
        QVERIFY(!DashboardChartRows::salesPerDayByProductCategoryRowsCache);
        QCOMPARE(CurrentLogMessage::log.size(), 1);
        QVERIFY2(CurrentLogMessage::log.last().message.startsWith(logged),
                 qPrintable(CurrentLogMessage::log.last().message));
        QCOMPARE(CurrentLogMessage::log.last().level, QStringLiteral("ERROR"));
        QCOMPARE(CurrentLogMessage::log.last().tag, QStringLiteral("fetchSalesPerDayByProductCategory"));
        // With nothing cached, this call goes to the server again, fails again and adds the second
        // log entry.
        day(0);
        QCOMPARE(fake->server().countTo("GET", catPath), 2);

        // The other chart reports to the console only.
        serveRaw(repPath, status, body);
        month(0);
        // Still the two entries of the day chart's failed reads; the month chart's failure added
        // none.
        QCOMPARE(CurrentLogMessage::log.size(), 2);
    }

    // A dashboard left at a log-out may still be reading: what it reads is the
    // ended session's, never the next dashboard's rows.
    void rowsOfAnEndedSessionAreNotKept()
    {
        serve(catPath, Json{{"data", Json::array({point("Bebidas", "2024-03-15", 9)})}});
        fake->server().holdAnswers("GET", catPath);
        std::optional<std::optional<ChartSeries>> read;
        startDayRead(read);
        // The request must have reached the server before the log-out, so that the session ends in
        // the middle of the read.
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldAnswerCount(), 1, 10000);
        SessionState::logOut();
        QVERIFY(fake->server().releaseOldestAnswer());
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
        // The answer itself was good, yet the read ends as failed because its session is over.
        QVERIFY(!*read);
        QVERIFY(!DashboardChartRows::salesPerDayByProductCategoryRowsCache);

        // The next session reads its own.
        Token::authorization = QStringLiteral("Bearer next-token");
        // Emptied so that has_value() below speaks of the new read and not of the ended one.
        read.reset();
        startDayRead(read);
        // Answers on this path are still held, and the new request may not have arrived at the
        // first poll. Each poll therefore releases what is there, ignores whether there was
        // anything, and reports whether the read has ended.
        const auto released = [this, &read] {
            fake->server().releaseOldestAnswer();
            return read.has_value();
        };
        QTRY_VERIFY_WITH_TIMEOUT(released(), 10000);
        QCOMPARE(*read, std::optional<ChartSeries>(ChartSeries{{QStringLiteral("Bebidas"), 9}}));
        QCOMPARE(fake->server().countTo("GET", catPath), 2);
    }

    // Dashboards opened while a chart's read is on its way (a user going back
    // and forth) share it: one read, not one queued per dashboard ahead of
    // the next screen's reads.
    void dashboardsOpenedMeanwhileShareTheRead()
    {
        serve(catPath, Json{{"data", Json::array({point("Bebidas", "2024-03-15", 9)})}});
        fake->server().holdAnswers("GET", catPath);
        std::optional<std::optional<ChartSeries>> first, second;
        startDayRead(first);
        QTRY_COMPARE_WITH_TIMEOUT(fake->server().heldAnswerCount(), 1, 10000);
        startDayRead(second);
        // Gives a second request time to reach the server, if one were sent. Only one answer is
        // released below, so a read of its own would leave `second` waiting until the timeout.
        QTest::qWait(50);
        QVERIFY(fake->server().releaseOldestAnswer());
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value() && second.has_value(), 10000);
        const std::optional<ChartSeries> expected(ChartSeries{{QStringLiteral("Bebidas"), 9}});
        QCOMPARE(*first, expected);
        QCOMPARE(*second, expected);
        QCOMPARE(fake->server().countTo("GET", catPath), 1);
    }

    void namesArriveAsUtf8()
    {
        // Declared Latin-1, sent as UTF-8: the bytes are read as UTF-8 all the same.
        fake->server().route("GET", repPath, [](const FakeRequest &) {
            // Read as the declared Latin-1, each accented letter would turn into two characters
            // and the label would not match.
            return FakeResponse::raw(200, QByteArray(R"({"data":[{"row":"Núñez","column":"2024-03-01","value":3}]})"),
                                     "application/json; charset=ISO-8859-1");
        });
        QCOMPARE(month(0), (ChartSeries{{QStringLiteral("Núñez"), 3}}));
    }
};

QUENFOLD_TEST_MAIN(TestChartData)
#include "tst_chart_data.moc"
