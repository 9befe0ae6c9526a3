/*
 * Answers from the stored preference, where even a stored false wins over the environment
 * variable.
 */
#include "shared/motion_preference.h"

#include "platform/preferences.h"

namespace {
const QString kKey = QStringLiteral("reduce_motion");
}

MotionPreference &MotionPreference::instance()
{
    static MotionPreference preference;
    return preference;
}

bool MotionPreference::reducedMotion() const
{
    if (const std::optional<bool> stored = Preferences::instance().getBool(kKey))
        return *stored;
    const QString env = qEnvironmentVariable("QUENFOLD_REDUCED_MOTION").trimmed().toLower();
    return env == QLatin1String("1") || env == QLatin1String("true");
}

void MotionPreference::setReducedMotion(bool reduced)
{
    // Read before the write, to compare effective values: with nothing stored and the variable at
    // "1", storing true emits no signal.
    const bool before = reducedMotion();
    Preferences::instance().setBool(kKey, reduced);
    if (before != reduced)
        emit changed(reduced);
}
