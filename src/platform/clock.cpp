/*
 * Keeps the wall clock, steady clock, run id and time scale as process-wide state. A fixed wall
 * time takes precedence over the real one and its shift, while steadyMs adds the advanced time to
 * a timer that keeps running.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QUuid>
#include <atomic>
#include <cmath>

namespace {
QDateTime g_fixed;                        // invalid while the real time is used
std::atomic<qint64> g_wallShiftMs{0};     // a test's correction of the real wall clock
std::atomic<qint64> g_steadyAdvanceMs{0}; // time a test let pass on the steady clock
std::atomic<double> g_scale{1.0};

QString &currentRunId()
{
    static QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

qint64 realSteadyMs()
{
    // The timer starts at the first call, so steady times count from there.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}
} // namespace

QDateTime Clock::now()
{
    if (g_fixed.isValid())
        return g_fixed;
    const qint64 shift = g_wallShiftMs.load();
    return shift == 0 ? QDateTime::currentDateTime() : QDateTime::currentDateTime().addMSecs(shift);
}

qint64 Clock::steadyMs() { return realSteadyMs() + g_steadyAdvanceMs.load(); }

QString Clock::runId() { return currentRunId(); }

void Clock::startNewRunForTests() { currentRunId() = QUuid::createUuid().toString(QUuid::WithoutBraces); }

void Clock::setNow(const QDateTime &fixed) { g_fixed = fixed; }

void Clock::advance(std::chrono::milliseconds by)
{
    // The first advance freezes the wall clock: at 10:00, advancing 5 minutes makes now() stay at
    // 10:05 until it is moved or reset.
    if (!g_fixed.isValid())
        g_fixed = now();
    g_fixed = g_fixed.addMSecs(by.count());
    g_steadyAdvanceMs += by.count();
}

void Clock::correctWallClock(std::chrono::milliseconds by)
{
    // The shift is not used while a fixed time is set, so the correction goes to whichever value
    // now() reads.
    if (g_fixed.isValid())
        g_fixed = g_fixed.addMSecs(by.count());
    else
        g_wallShiftMs += by.count();
}

void Clock::reset()
{
    g_fixed = QDateTime();
    g_wallShiftMs = 0;
    // The steady clock keeps what passed: it never runs backwards.
    g_scale = 1.0;
}

std::chrono::milliseconds Clock::scaled(std::chrono::milliseconds duration)
{
    // Rounding up keeps a short timer from becoming zero: 30 ms at scale 0.001 is 0.03, which
    // gives 1 ms.
    const double ms = std::ceil(static_cast<double>(duration.count()) * g_scale.load());
    return std::chrono::milliseconds(static_cast<qint64>(ms));
}

double Clock::timeScale() { return g_scale.load(); }
// Zero, a negative factor or NaN falls back to real speed.
void Clock::setTimeScale(double factor) { g_scale = factor > 0 ? factor : 1.0; }
