#pragma once
// The application's clocks and time scale.
// - The wall clock (`now`) is the terminal's calendar time: what is shown and
//   what goes into records. Its owner may correct it at any moment.
// - The steady clock (`steadyMs`) never jumps: every wait and every "has this
//   much time passed" is counted on it.
// Tests set the wall time, advance both clocks together, correct the wall
// clock alone (as an owner or NTP would), and shrink the long timers
// (40 minutes, 7 days, 30 s, ...) so they run in milliseconds.
#include <QDateTime>
#include <QString>
#include <chrono>

class Clock
{
public:
    static QDateTime now();
    // Milliseconds on a clock that only moves forward, from an arbitrary
    // start within this process; comparable only within one run.
    static qint64 steadyMs();
    // This run of the program, new at every start: a steady time is
    // comparable only with another of the same run.
    static QString runId();

    static void setNow(const QDateTime &fixed);
    // Time passes: both clocks move on by `by`.
    static void advance(std::chrono::milliseconds by);
    // The terminal's clock is set right (or wrong): the wall clock jumps by
    // `by`, the steady clock does not move.
    static void correctWallClock(std::chrono::milliseconds by);
    static void reset();
    // A restart as far as the clocks go (tests): a new run, whose steady
    // times compare with none of the old one's.
    static void startNewRunForTests();

    // A duration of the application's own timers, multiplied by the scale.
    static std::chrono::milliseconds scaled(std::chrono::milliseconds duration);
    static double timeScale();
    static void setTimeScale(double factor);
};
