/*
 * Turns a pulled distance into display figures and keeps the state of one pull. Drag movements go
 * straight to pullTo, while wheel notches reach it through wheelNotch, which adds each notch to
 * the distance so far. Once a pull arms, pullTo ignores further distance until refreshEnded and
 * then settle bring the state back to Inactive.
 */
#include "views/Home/order/history/pull_to_refresh.h"

#include <algorithm>

PullMetrics pullMetrics(double distance)
{
    PullMetrics m;
    m.progress = std::clamp(distance / kPullTriggerDistance, 0.0, 1.0);
    // Reveal is complete at 0.72 x 64 = 46.08, long before the trigger at 96: a distance of 48
    // gives progress 0.5 and reveal 1.
    m.reveal = std::clamp(distance / (0.72 * kPullHeldHeight), 0.0, 1.0);
    m.opacity = m.reveal;
    m.scale = 0.9 + 0.1 * m.reveal;
    return m;
}

double PullController::height() const
{
    switch (m_state) {
    case PullState::Inactive: return 0;
    case PullState::Drag: return m_distance;
    case PullState::Armed:
    case PullState::Refresh:
    case PullState::Done: return kPullHeldHeight;
    }
    return 0;
}

bool PullController::pullTo(double distance)
{
    if (m_state == PullState::Armed || m_state == PullState::Refresh || m_state == PullState::Done)
        return false;
    m_distance = std::max(0.0, distance);
    if (m_distance >= kPullTriggerDistance) {
        m_state = PullState::Armed;
        m_distance = kPullHeldHeight;
        return true;
    }
    m_state = m_distance > 0 ? PullState::Drag : PullState::Inactive;
    return false;
}

void PullController::release()
{
    if (m_state == PullState::Drag) {
        m_state = PullState::Inactive;
        m_distance = 0;
    }
}

bool PullController::wheelNotch(double distance, qint64 atMs)
{
    // The first notch, a time earlier than the last one and a gap over 250 ms each count as
    // rested; a gap of exactly 250 ms does not.
    const bool rested = !m_lastNotchMs || atMs < *m_lastNotchMs || atMs - *m_lastNotchMs > kWheelRestMs;
    m_lastNotchMs = atMs;
    if (rested)
        m_wheelArmed = false;
    // Its refresh ran (and may have ended, the area closed): the same turn of
    // the wheel arms nothing more.
    if (m_wheelArmed)
        return false;
    m_wheelArmed = pullTo(m_distance + distance);
    return m_wheelArmed;
}

void PullController::leaveTop()
{
    m_lastNotchMs.reset();
    m_wheelArmed = false;
}

void PullController::refreshStarted()
{
    m_state = PullState::Refresh;
    m_distance = kPullHeldHeight;
}

void PullController::refreshEnded() { m_state = PullState::Done; }

void PullController::settle()
{
    if (m_state == PullState::Done) {
        m_state = PullState::Inactive;
        m_distance = 0;
    }
}
