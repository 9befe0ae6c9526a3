#pragma once
// Whether animations should stand still: the preference "reduce_motion",
// else the environment variable QUENFOLD_REDUCED_MOTION ("1" or "true").
// The desktop offers no such setting to read, so this one is ours; it
// tells its listeners when it changes.
#include <QObject>

class MotionPreference : public QObject
{
    Q_OBJECT
public:
    static MotionPreference &instance();
    bool reducedMotion() const;
    // Stores the choice (the settings and tests call this) and notifies.
    void setReducedMotion(bool reduced);

signals:
    void changed(bool reduced);

private:
    MotionPreference() = default;
};
