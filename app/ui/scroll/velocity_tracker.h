#pragma once

#include <QList>
#include <QtGlobal>

namespace tovrin {

/// @brief A pointer's velocity along one axis at its release, from the
/// samples of its last 100 ms; a pointer that rested 40 ms before letting go
/// has none.
class VelocityTracker {
public:
    /// Samples older than this say nothing about a release's velocity.
    static constexpr quint64 windowMs = 100;
    /// A pointer held still this long before its release was not flung.
    static constexpr quint64 restedMs = 40;

    VelocityTracker() = default;
    /// A tracker for which a pointer held still `rested` ms before its
    /// release was not flung.
    explicit VelocityTracker(quint64 rested)
        : rested_(rested)
    {
    }

    void reset() { samples_.clear(); }
    /// A position at an event time in milliseconds.
    void add(quint64 time, double position);
    /// Units per second at a release at `releaseTime`.
    [[nodiscard]] double velocity(quint64 releaseTime) const;

private:
    struct Sample {
        quint64 time = 0;
        double position = 0;
    };
    QList<Sample> samples_;
    quint64 rested_ = restedMs;
};

} // namespace tovrin
