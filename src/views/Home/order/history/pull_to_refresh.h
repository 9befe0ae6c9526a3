#pragma once
// The pull-to-refresh control's figures and states, apart from its widget.
#include <QtGlobal>
#include <optional>

enum class PullState { Inactive, Drag, Armed, Refresh, Done };

inline constexpr double kPullTriggerDistance = 96;
inline constexpr double kPullHeldHeight = 64;

// How the pull area's content shows at a pulled distance.
struct PullMetrics
{
    double progress = 0; // the ring: distance / 96, held in 0..1
    double reveal = 0; // distance / (0.72 x 64), held in 0..1
    double opacity = 0; // = reveal
    double scale = 0.9; // 0.9 + 0.1 x reveal
};
PullMetrics pullMetrics(double distance);

// The state machine: pulling past the trigger arms it and asks for one
// refresh; the area holds 64 while it runs and closes when it ends.
class PullController
{
public:
    PullState state() const { return m_state; }
    double distance() const { return m_distance; }
    // The area's height now.
    double height() const;
    // The pull moved to `distance`; true when this pull just armed (the
    // caller runs the refresh once).
    bool pullTo(double distance);
    // The user let go without arming.
    void release();
    // Wheel notches at the list's top are one pull until the wheel rests
    // (more than kWheelRestMs between two notches, on the notches' own times)
    // or the list leaves its top, as a drag is one pull until it is let go:
    // however long the wheel turns, the pull refreshes once.
    static constexpr qint64 kWheelRestMs = 250;
    // A notch that pulls `distance` further, made at `atMs`; true when it
    // armed the pull (the caller runs the refresh once).
    bool wheelNotch(double distance, qint64 atMs);
    // The list left its top: the wheel's next notch begins a new pull.
    void leaveTop();
    void refreshStarted();
    void refreshEnded();
    // After the done state has shown.
    void settle();

private:
    PullState m_state = PullState::Inactive;
    double m_distance = 0;
    std::optional<qint64> m_lastNotchMs;
    bool m_wheelArmed = false; // the wheel's pull in progress refreshed
};
