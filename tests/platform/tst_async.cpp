/*
 * Checks two ways of running a coroutine: a wait with a limit, which yields the result, an empty
 * optional once time is up, or the work's own exception; and a detached start, whose exception can
 * only surface through the error hook.
 */
#include "platform/async.h"
#include "platform/clock.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestAsync : public QObject
{
    Q_OBJECT
private slots:
    // The time scale is static state, and this runs after a failed test too, so a shortened clock
    // can't leak into the next one.
    void cleanup() { Clock::reset(); }

    void boundedWaitGivesTheResultInTime()
    {
        auto work = []() -> QCoro::Task<int> {
            co_await async::delay(5ms);
            co_return 42;
        };
        auto result = async::waitFor(async::boundedWait(work(), 2000ms));
        QCOMPARE(result.value(), 42);
    }

    void boundedWaitEndsAtTheLimitAndDropsTheLateResult()
    {
        Clock::setTimeScale(0.001); // 30 s become 30 ms
        auto finished = std::make_shared<bool>(false);
        // The flag goes in as a parameter, so the coroutine's frame shares ownership while it
        // outlives the wait.
        auto slow = [](std::shared_ptr<bool> flag) -> QCoro::Task<int> {
            // Scaled to 300 ms: ten times the 30 ms limit, yet well within the 5000 ms allowed
            // below.
            co_await async::delay(std::chrono::milliseconds(300000));
            *flag = true;
            co_return 7;
        };
        QElapsedTimer timer;
        timer.start();
        auto result = async::waitFor(async::boundedWait(slow(finished), 30s));
        QVERIFY(!result.has_value());
        QVERIFY(!*finished);
        // The work itself goes on and ends later; its result goes nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(*finished, 5000);
    }

    void boundedWaitPassesFailuresOn()
    {
        auto failing = []() -> QCoro::Task<int> {
            co_await async::delay(1ms);
            throw std::runtime_error("nope");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, async::waitFor(async::boundedWait(failing(), 1000ms)));
    }

    void spawnedFailuresReachTheHook()
    {
        QString seen;
        async::setUnhandledErrorHandler(
            [&](std::exception_ptr e, const QString &ctx) { seen = ctx + ":" + async::describe(e); });
        async::spawn(
            []() -> QCoro::Task<> {
                co_await async::delay(1ms);
                throw std::runtime_error("lost");
            }(),
            "job");
        QTRY_COMPARE(seen, QString("job:lost"));
        // The hook holds a reference to the local string, so it is removed before that goes.
        async::setUnhandledErrorHandler({});
    }
};

QUENFOLD_TEST_MAIN(TestAsync)
#include "tst_async.moc"
