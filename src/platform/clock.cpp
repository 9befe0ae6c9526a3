#include "platform/clock.h"

#include <atomic>
#include <cmath>

namespace {
QDateTime g_fixed; // invalid while the real time is used
std::atomic<double> g_scale{1.0};
} // namespace

QDateTime Clock::now() { return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime(); }

void Clock::setNow(const QDateTime &fixed) { g_fixed = fixed; }

void Clock::advance(std::chrono::milliseconds by)
{
    if (!g_fixed.isValid())
        g_fixed = QDateTime::currentDateTime();
    g_fixed = g_fixed.addMSecs(by.count());
}

void Clock::reset()
{
    g_fixed = QDateTime();
    g_scale = 1.0;
}

std::chrono::milliseconds Clock::scaled(std::chrono::milliseconds duration)
{
    const double ms = std::ceil(static_cast<double>(duration.count()) * g_scale.load());
    return std::chrono::milliseconds(static_cast<qint64>(ms));
}

double Clock::timeScale() { return g_scale.load(); }
void Clock::setTimeScale(double factor) { g_scale = factor > 0 ? factor : 1.0; }
