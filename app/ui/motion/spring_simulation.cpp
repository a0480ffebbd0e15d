/*
 * Solves the motion of a damped spring once, at construction, and then evaluates the closed form
 * at whatever time is asked. The sign of c² - 4mk picks one of three forms, and the constants are
 * fitted so that at time 0 the displacement is start - end and its slope is the given velocity.
 * The position and velocity methods branch on the same stored kind, so a change to one form has to
 * be made in both.
 */
#include "ui/motion/spring_simulation.h"

#include <cmath>

namespace tovrin {

SpringSimulation::SpringSimulation(
    const SpringDescription &spring, double start, double end, double velocity, double tolerance)
    : end_(end)
    , tolerance_(tolerance)
{
    const double m = spring.mass;
    const double k = spring.stiffness;
    const double c = spring.damping;
    const double distance = start - end;
    const double cmk = c * c - 4 * m * k;
    // A spring made critical (a bounce of 0) misses c² = 4mk by rounding;
    // the general forms lose their digits that close to it.
    if (std::abs(cmk) <= 1e-9 * c * c) {
        kind_ = Kind::critical;
        r1_ = -c / (2 * m);
        c1_ = distance;
        // At t = 0 the slope is r1 * c1 + c2. With m = 1, k = 100, c = 20, r1 is -10.
        c2_ = velocity - r1_ * distance;
    } else if (cmk > 0) {
        kind_ = Kind::overdamped;
        r1_ = (-c - std::sqrt(cmk)) / (2 * m);
        r2_ = (-c + std::sqrt(cmk)) / (2 * m);
        // Solves c1 + c2 = distance together with r1 * c1 + r2 * c2 = velocity.
        c2_ = (velocity - r1_ * distance) / (r2_ - r1_);
        c1_ = distance - c2_;
    } else {
        kind_ = Kind::underdamped;
        w_ = std::sqrt(4 * m * k - c * c) / (2 * m);
        r1_ = -c / (2 * m);
        c1_ = distance;
        c2_ = (velocity - r1_ * distance) / w_;
    }
}

double SpringSimulation::x(double t) const
{
    switch (kind_) {
    case Kind::critical:
        return end_ + (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::overdamped:
        return end_ + c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::underdamped:
        break;
    }
    return end_ + std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
}

double SpringSimulation::dx(double t) const
{
    switch (kind_) {
    case Kind::critical: {
        const double power = std::exp(r1_ * t);
        return r1_ * (c1_ + c2_ * t) * power + c2_ * power;
    }
    case Kind::overdamped:
        return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::underdamped:
        break;
    }
    const double power = std::exp(r1_ * t);
    const double cosine = std::cos(w_ * t);
    const double sine = std::sin(w_ * t);
    return power * (c2_ * w_ * cosine - c1_ * w_ * sine) + r1_ * power * (c2_ * sine + c1_ * cosine);
}

bool SpringSimulation::isDone(double t) const
{
    // Distance alone is not enough: an underdamped spring crosses its end at speed.
    return std::abs(x(t) - end_) < tolerance_ && std::abs(dx(t)) < tolerance_;
}

} // namespace tovrin
