/*
 * Measures velocity as the slope from the oldest to the newest sample in a sliding time window.
 */
#include "ui/scroll/velocity_tracker.h"

namespace tovrin {

void VelocityTracker::add(quint64 time, double position)
{
    samples_.append({time, position});
    // Two samples stay however old they are, so velocity still has a pair to measure.
    while (samples_.size() > 2 && time - samples_.first().time > windowMs) {
        samples_.removeFirst();
    }
}

double VelocityTracker::velocity(quint64 releaseTime) const
{
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample &first = samples_.first();
    const Sample &last = samples_.last();
    if (last.time <= first.time || releaseTime > last.time + rested_) {
        return 0;
    }
    return (last.position - first.position) * 1000.0 / double(last.time - first.time);
}

} // namespace tovrin
