/*
 * Stateless arithmetic: closing() takes the interruption verdict, while progress() and fade() take
 * the closing one.
 */
#include "ui/open_container/container_values.h"

#include "ui/motion/curves.h"

#include <algorithm>
#include <cmath>

namespace tovrin::containerValues {

namespace {

// An empty optional equals neither status, so a missing one never counts as running.
bool heldRunning(std::optional<AnimationStatus> status)
{
    return status == AnimationStatus::forward || status == AnimationStatus::reverse;
}

} // namespace

bool transitionWasInterrupted(std::optional<AnimationStatus> older, std::optional<AnimationStatus> newer)
{
    return heldRunning(older) && heldRunning(newer);
}

bool closing(AnimationStatus status, bool interrupted)
{
    return status == AnimationStatus::reverse && !interrupted;
}

double progress(double v, bool closing)
{
    if (v == 0 || v == 1) {
        return v;
    }
    // As v falls from 1, the flipped curve moves as opening does instead of retracing it.
    return closing ? 1 - motionCurves::fastOutSlowIn(1 - v) : motionCurves::fastOutSlowIn(v);
}

bool settled(AnimationStatus status, bool dragBack)
{
    return status == AnimationStatus::completed || dragBack;
}

double fade(double v, bool settled, bool closing)
{
    if (settled) {
        return 1;
    }
    // Closing fades out while v falls from 0.8 to 0.6: 0.7 gives 0.5.
    const double f = closing ? (v - 0.6) / 0.2 : (v - 0.2) / 0.2;
    return std::isnan(f) ? 1.0 : std::clamp(f, 0.0, 1.0);
}

} // namespace tovrin::containerValues
