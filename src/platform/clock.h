#pragma once
// The application's clock and time scale. Tests set the time and shrink the
// long timers (40 minutes, 7 days, 30 s, ...) so they run in milliseconds.
#include <QDateTime>
#include <chrono>

class Clock
{
public:
    static QDateTime now();
    static void setNow(const QDateTime &fixed);
    static void advance(std::chrono::milliseconds by);
    static void reset();

    // A duration of the application's own timers, multiplied by the scale.
    static std::chrono::milliseconds scaled(std::chrono::milliseconds duration);
    static double timeScale();
    static void setTimeScale(double factor);
};
