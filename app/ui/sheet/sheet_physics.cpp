/*
 * Computes where a sheet can rest and how it moves there, with no state beyond the values passed
 * in. SheetGeometry turns viewport, keyboard and content heights into two stops; `launch` turns a
 * release velocity into a damping and a start velocity of the kind SheetSpring takes. `heightIn`
 * and `isOpenIn` read an Activity against those stops, so the same activity gives a new height
 * when the geometry changes.
 */
#include "ui/sheet/sheet_physics.h"

#include <algorithm>
#include <cmath>

namespace tovrin::sheet {

namespace {

/// 1 − 0.8 in double arithmetic: how far a strong fling lowers the damping.
constexpr double dampingDrop = 0.19999999999999996;
/// A settling spring starts no faster than this share of ω·distance.
constexpr double settleCap = 0.75;
/// The fling share at which the damping reaches its lowest.
constexpr double bounciestAt = 0.3;

} // namespace

bool nearlyEqual(double a, double b)
{
    // The direct comparison covers equal infinities, whose difference is NaN.
    return a == b || std::abs(a - b) <= epsilon;
}

bool atLeast(double a, double b)
{
    return a >= b - epsilon;
}

bool below(double a, double b)
{
    return a < b - epsilon;
}

bool above(double a, double b)
{
    return a > b + epsilon;
}

// The quadratic meets both straight parts without a jump: at x = w it gives w, at x = −w it gives
// 0, and at x = 0 with w = 60 it gives 15. With w = 0 the two early returns take x on either side
// of 0, so the division is not reached.
double smax(double x, double w)
{
    if (x >= w) {
        return x;
    }
    if (x <= -w) {
        return 0;
    }
    return (x + w) * (x + w) / (4 * w);
}

double SheetGeometry::top() const
{
    const double h = viewHeight;
    const double a = std::max(h - topMargin, 0.0);
    const double room = a - detents.back() * h;
    // A viewport of unknown height (NaN) blends over the widest gap.
    const double gap = std::isnan(room) ? softGap : std::clamp(room, 0.0, softGap);
    // For a viewport of 1000, a is 986 and room is 86. Without a keyboard the top is 900, the
    // upper detent; an inset of 86 gives 964.5, and from 172 on it stays at 986.
    return a - smax(room - keyboardInset, gap);
}

Stops SheetGeometry::stops() const
{
    const double h = viewHeight;
    const double k = keyboardInset;
    const double limit = contentLimit;
    const double highest = top();
    const double lowest = detents.front() * h;
    Stops stops{};
    for (std::size_t i = 0; i < detents.size(); ++i) {
        // The inner maximum keeps the clamp's upper bound from falling below its lower one.
        const double c = std::clamp(limit, lowest, std::max(lowest, detents[i] * h));
        const double gap = c - std::min(limit, c);
        // `gap` is the empty part below short content, which the keyboard may cover before it
        // lifts the sheet. With H = 1000 and L = 400, both stops are 562.5 without a keyboard. At
        // K = 300 the gap of 162.5 is used up, the lift is 137.5, and 700 − 300 leaves 400, the
        // content's height.
        const double e = smax(k - gap, gap / 2);
        // Taking the maximum with k first keeps a stop from going negative under a tall keyboard.
        stops[i] = std::max(std::min(highest, c + e), k) - k;
    }
    return stops;
}

double SheetGeometry::tallestRoom() const
{
    return std::min(detents.back() * viewHeight, top() - keyboardInset);
}

Launch launch(bool settle, double toward, double velocity)
{
    // This also keeps `s` above zero for the division below. A fling away from the target starts
    // from rest with critical damping.
    if (toward == 0 || velocity == 0 || (toward > 0) != (velocity > 0)) {
        return {};
    }
    const double s = omega * std::abs(toward);
    const double f = std::abs(velocity) / s;
    const double sign = velocity > 0 ? 1 : -1;
    if (!settle) {
        return {1, sign * std::min(f, 1.0) * s};
    }
    // Over a distance of 100, s is about 1826. A fling of 1000 gives f ≈ 0.55, so damping is 0.8
    // and the velocity is kept; a fling of 2000 is cut to about 1369.
    return {1 - dampingDrop * std::min(f / bounciestAt, 1.0), sign * std::min(f, settleCap) * s};
}

SheetSpring::SheetSpring(
    double end, double damping, double startDisplacement, double startVelocity, Tolerance tolerance)
    : end_(end)
    , damping_(damping)
    , x0_(startDisplacement)
    , v0_(startVelocity)
    , tolerance_(tolerance)
    , damped_(damping < 1 ? omega * std::sqrt(1 - damping * damping) : 0)
{
}

double SheetSpring::offset(double t) const
{
    // `damped_` is 0 here, so the oscillating formula would divide by zero. Ratios above 1 are
    // also solved as critical damping.
    if (damping_ >= 1) {
        return (x0_ + (v0_ + omega * x0_) * t) * std::exp(-omega * t);
    }
    const double a = damping_ * omega;
    return std::exp(-a * t) * (x0_ * std::cos(damped_ * t) + (v0_ + a * x0_) / damped_ * std::sin(damped_ * t));
}

double SheetSpring::dx(double t) const
{
    if (damping_ >= 1) {
        return (v0_ - omega * (v0_ + omega * x0_) * t) * std::exp(-omega * t);
    }
    const double a = damping_ * omega;
    const double b = (v0_ + a * x0_) / damped_;
    return std::exp(-a * t)
        * ((b * damped_ - a * x0_) * std::cos(damped_ * t) - (x0_ * damped_ + a * b) * std::sin(damped_ * t));
}

bool SheetSpring::isDone(double t) const
{
    // Both tests are needed: a bouncy spring passes its end at speed, and at a turning point it is
    // slow but still away from it.
    return std::abs(offset(t)) < tolerance_.distance && std::abs(dx(t)) < tolerance_.velocity;
}

double SheetSpring::x(double t) const
{
    // Once done, the exact end is returned, so no remainder within the tolerance is left in the
    // height.
    return isDone(t) ? end_ : end_ + offset(t);
}

double heightIn(const Activity &activity, const Stops &stops)
{
    if (const auto *resting = std::get_if<Resting>(&activity)) {
        return stops[std::size_t(resting->index)];
    }
    if (const auto *holding = std::get_if<Holding>(&activity)) {
        return std::clamp(holding->height, stops.front(), std::max(stops.front(), stops.back()));
    }
    const auto &settling = std::get<Settling>(activity);
    // The displacement is not clamped, so a bouncy spring may carry the sheet past its stop.
    return stops[std::size_t(settling.index)] + settling.displacement;
}

bool isOpenIn(const Activity &activity, const Stops &stops)
{
    double reference = 0;
    if (const auto *resting = std::get_if<Resting>(&activity)) {
        reference = stops[std::size_t(resting->index)];
    } else if (const auto *holding = std::get_if<Holding>(&activity)) {
        reference = holding->height;
    } else {
        // A settling sheet is judged by its target, so it counts as open from the moment it heads
        // for the last stop. When short content makes both stops equal, index 0 counts as open
        // too.
        reference = stops[std::size_t(std::get<Settling>(activity).index)];
    }
    return atLeast(reference, stops.back());
}

} // namespace tovrin::sheet
