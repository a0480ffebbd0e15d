/*
 * Orders proxies by delay in three steps: class of delay, then the number itself, then group
 * before plain proxy.
 */
#include "models/delay_state.h"

namespace tovrin {

namespace {

// Measured first, then unknown (0), then time-out (-1), then other failures.
int delayClass(std::int64_t delay)
{
    if (delay > 0) {
        return 0;
    }
    if (delay == 0) {
        return 1;
    }
    if (delay == -1) {
        return 2;
    }
    return 3;
}

} // namespace

int DelayState::compareTo(const DelayState &other) const
{
    // Comparing raw numbers would put -1 ahead of 20; the classes, 2 against 0, put the measured
    // delay first.
    const int mine = delayClass(delay);
    const int theirs = delayClass(other.delay);
    if (mine != theirs) {
        return mine < theirs ? -1 : 1;
    }
    if (delay != other.delay) {
        return delay < other.delay ? -1 : 1;
    }
    if (group != other.group) {
        return group ? -1 : 1;
    }
    // Reached only when both fields match, so 0 agrees with operator==.
    return 0;
}

QString DelayState::toString() const
{
    return QStringLiteral("DelayState(delay: %1, group: %2)")
        .arg(delay)
        .arg(group ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tovrin
