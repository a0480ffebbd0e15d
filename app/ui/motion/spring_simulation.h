#pragma once

#include "ui/motion/spring_curve.h"

namespace tovrin {

/// @brief A damped spring running from a start to an end, starting with a
/// velocity: its position and velocity at a time, and whether it has come
/// to rest there (within a tolerance in both).
class SpringSimulation {
public:
    /// The toolkit's default: a thousandth in distance and in velocity.
    static constexpr double defaultTolerance = 0.001;

    SpringSimulation(const SpringDescription &spring, double start, double end, double velocity,
        double tolerance = defaultTolerance);

    [[nodiscard]] double x(double seconds) const;
    [[nodiscard]] double dx(double seconds) const;
    /// Strictly within the tolerance of the end, and as slow.
    [[nodiscard]] bool isDone(double seconds) const;
    [[nodiscard]] double end() const { return end_; }

private:
    enum class Kind { critical, overdamped, underdamped };

    Kind kind_ = Kind::critical;
    double end_;
    double tolerance_;
    // The displacement from the end: critical (c1 + c2 t) e^(r1 t);
    // overdamped c1 e^(r1 t) + c2 e^(r2 t); underdamped e^(r1 t) (c1 cos wt + c2 sin wt).
    double r1_ = 0;
    double r2_ = 0;
    double w_ = 0;
    double c1_ = 0;
    double c2_ = 0;
};

} // namespace tovrin
