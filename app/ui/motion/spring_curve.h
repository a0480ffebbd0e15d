#pragma once

#include <QEasingCurve>

#include <optional>

namespace tovrin {

/// @brief A damped spring: mass, stiffness and damping.
struct SpringDescription {
    double mass = 1.0;
    double stiffness = 100.0;
    double damping = 10.0;

    bool operator==(const SpringDescription &) const = default;

    /// Mass 1, stiffness (2π / duration)², damping ratio 1 − bounce.
    [[nodiscard]] static SpringDescription withDurationAndBounce(double durationSeconds, double bounce);
};

/// @brief An easing curve that moves like a spring: the spring's motion from
/// 0 towards 1 sampled over `sampledTime` seconds, corrected linearly so
/// that the curve ends exactly at 1 even before the spring has settled.
class SpringCurve {
public:
    SpringCurve(const SpringDescription &spring, double sampledTime);

    /// Exactly 0 at t = 0 and 1 at t = 1; transformInternal in between.
    [[nodiscard]] double transform(double t) const;
    /// x(t × s) + residual × t.
    [[nodiscard]] double transformInternal(double t) const;
    /// The spring's position at a time in seconds (0 at rest, heading for 1).
    [[nodiscard]] double position(double seconds) const;
    /// 1 − x(s), computed on first use.
    [[nodiscard]] double residual() const;

private:
    SpringDescription spring_;
    double sampledTime_;
    mutable std::optional<double> residual_;
};

/// The kit's shared spring curves, made on first use. QEasingCurve takes a
/// plain function pointer, so each gets a forwarding function.
namespace springCurves {
/// The sort handle's slide: 350 ms, bounce 0.55, sampled over 0.65 s.
[[nodiscard]] const SpringCurve &sortHandle();
[[nodiscard]] QEasingCurve sortHandleEasing();
/// The alert entrance: 275 ms, no bounce, sampled over 0.404 s.
[[nodiscard]] const SpringCurve &alertEntrance();
[[nodiscard]] QEasingCurve alertEntranceEasing();
} // namespace springCurves

} // namespace tovrin
