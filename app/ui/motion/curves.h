#pragma once

// The standard cubic curves the kit's motion is shaped with, as functions of
// t in 0..1 (easeOutBack overshoots 1 on the way).

#include <QEasingCurve>
#include <QPointF>

namespace tovrin::motionCurves {

/// @brief A curve of two cubic segments: from (0, 0) to `midpoint` with
/// control points a1 and b1, then on to (1, 1) with a2 and b2.
class ThreePointCubic {
public:
    ThreePointCubic(QPointF a1, QPointF b1, QPointF midpoint, QPointF a2, QPointF b2);
    [[nodiscard]] double operator()(double t) const;

private:
    QEasingCurve curve_;
};

/// The settle of a released drag: fast ease in to a slow ease out, through
/// (0.198, 0.541).
[[nodiscard]] double fastEaseInToSlowEaseOut(double t);

/// Cubic (0.4, 0, 0.2, 1), the standard easing.
[[nodiscard]] double fastOutSlowIn(double t);
/// Cubic (0.42, 0, 1, 1).
[[nodiscard]] double easeIn(double t);
/// Cubic (0, 0, 0.58, 1).
[[nodiscard]] double easeOut(double t);
/// Cubic (0.42, 0, 0.58, 1).
[[nodiscard]] double easeInOut(double t);
/// Cubic (0.215, 0.61, 0.355, 1).
[[nodiscard]] double easeOutCubic(double t);
/// Cubic (0.645, 0.045, 0.355, 1).
[[nodiscard]] double easeInOutCubic(double t);
/// Cubic (0.175, 0.885, 0.32, 1.275).
[[nodiscard]] double easeOutBack(double t);
/// Cubic (0.55, 0.055, 0.675, 0.19).
[[nodiscard]] double easeInCubic(double t);
/// Cubic (0.05, 0.7, 0.1, 1).
[[nodiscard]] double emphasizedDecelerate(double t);
/// Cubic (0.3, 0, 0.8, 0.15).
[[nodiscard]] double emphasizedAccelerate(double t);
/// (t − begin) / (end − begin) clamped to 0..1.
[[nodiscard]] double interval(double t, double begin, double end);

} // namespace tovrin::motionCurves
