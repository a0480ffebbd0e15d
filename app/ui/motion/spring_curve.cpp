/*
 * Turns a damped spring into easing curves. position solves the spring's motion in closed form,
 * with one branch for each damping case, and transform samples it over sampledTime_ seconds and
 * adds a growing share of the residual. The shared curves are built on first use, and the easing
 * functions fetch them on each call.
 */
#include "ui/motion/spring_curve.h"

#include <cmath>
#include <numbers>

namespace tovrin {

SpringDescription SpringDescription::withDurationAndBounce(double durationSeconds, double bounce)
{
    // At mass 1 critical damping is 2 * sqrt(stiffness), so bounce 0 gives exactly that and bounce
    // 0.55 gives 0.45 of it. The duration is a divisor and must not be 0.
    const double stiffness = std::pow(2.0 * std::numbers::pi / durationSeconds, 2.0);
    return {1.0, stiffness, 2.0 * (1.0 - bounce) * std::sqrt(stiffness)};
}

SpringCurve::SpringCurve(const SpringDescription &spring, double sampledTime)
    : spring_(spring)
    , sampledTime_(sampledTime)
{
}

double SpringCurve::position(double t) const
{
    // The displacement from the target starts at -1 with no velocity.
    const double m = spring_.mass;
    const double k = spring_.stiffness;
    const double c = spring_.damping;
    const double x0 = -1.0;
    const double v0 = 0.0;
    const double discriminant = c * c - 4.0 * m * k;
    // A spring built from a bounce of 0 is critical up to rounding; treat it
    // so, or the under-damped form divides by a frequency of almost 0.
    if (std::abs(discriminant) <= 1e-9 * std::max(c * c, 4.0 * m * k)) {
        // Both roots coincide here, so the second solution is t * exp(r * t).
        const double r = -c / (2.0 * m);
        const double c1 = x0;
        const double c2 = v0 - r * c1;
        return 1.0 + (c1 + c2 * t) * std::exp(r * t);
    }
    if (discriminant > 0) {
        // Two real roots: the motion nears 1 without swinging past it. The constants solve c1 + c2
        // = x0 and r1 * c1 + r2 * c2 = v0.
        const double r1 = (-c - std::sqrt(discriminant)) / (2.0 * m);
        const double r2 = (-c + std::sqrt(discriminant)) / (2.0 * m);
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        return 1.0 + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    // Complex roots: the spring swings around 1 at angular frequency w, inside an envelope that
    // shrinks with exp(r * t).
    const double w = std::sqrt(4.0 * m * k - c * c) / (2.0 * m);
    const double r = -c / (2.0 * m);
    const double c1 = x0;
    const double c2 = (v0 - r * x0) / w;
    return 1.0 + std::exp(r * t) * (c1 * std::cos(w * t) + c2 * std::sin(w * t));
}

double SpringCurve::residual() const
{
    if (!residual_) {
        // Kept because each transform between the ends needs it, and it depends only on the spring
        // and the sampled time.
        residual_ = 1.0 - position(sampledTime_);
    }
    return *residual_;
}

double SpringCurve::transformInternal(double t) const
{
    return position(t * sampledTime_) + residual() * t;
}

double SpringCurve::transform(double t) const
{
    // Rounding in the sum could miss 0 or 1 by a hair, so the ends are returned as they are.
    if (t == 0.0 || t == 1.0) {
        return t;
    }
    return transformInternal(t);
}

namespace {

qreal sortHandleEase(qreal t)
{
    return springCurves::sortHandle().transform(t);
}

qreal alertEntranceEase(qreal t)
{
    return springCurves::alertEntrance().transform(t);
}

} // namespace

const SpringCurve &springCurves::sortHandle()
{
    // The damping ratio is 1 - 0.55 = 0.45, so this curve overshoots 1 and swings back.
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.35, 0.55), 0.65);
    return curve;
}

QEasingCurve springCurves::sortHandleEasing()
{
    QEasingCurve curve;
    curve.setCustomType(&sortHandleEase);
    return curve;
}

const SpringCurve &springCurves::alertEntrance()
{
    // Bounce 0 takes the critical branch of position, so this curve rises to 1 without overshoot.
    static const SpringCurve curve(SpringDescription::withDurationAndBounce(0.275, 0.0), 0.404);
    return curve;
}

QEasingCurve springCurves::alertEntranceEasing()
{
    QEasingCurve curve;
    curve.setCustomType(&alertEntranceEase);
    return curve;
}

} // namespace tovrin
