/*
 * Shapes linear progress with fixed cubic Bézier curves. Each named function builds its curve
 * once, on its first call, and evaluates it with the ends pinned to 0 and 1. interval stretches a
 * part of a longer run to 0..1, so that its result can be fed to one of the curves.
 */
#include "ui/motion/curves.h"

#include <algorithm>

namespace tovrin::motionCurves {

namespace {

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2)
{
    // The spline starts at (0, 0) by itself, so only the control points vary.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double along(const QEasingCurve &curve, double t)
{
    // Answering the ends here makes them exact and holds a t outside 0..1 at the nearer end.
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    return curve.valueForProgress(t);
}

} // namespace

ThreePointCubic::ThreePointCubic(QPointF a1, QPointF b1, QPointF midpoint, QPointF a2, QPointF b2)
    : curve_(QEasingCurve::BezierSpline)
{
    // Order matters: each segment starts where the one before ended, and the last must end at (1,
    // 1).
    curve_.addCubicBezierSegment(a1, b1, midpoint);
    curve_.addCubicBezierSegment(a2, b2, QPointF(1, 1));
}

double ThreePointCubic::operator()(double t) const
{
    return along(curve_, t);
}

double fastEaseInToSlowEaseOut(double t)
{
    static const ThreePointCubic curve({0.056, 0.024}, {0.108, 0.3085}, {0.198, 0.541}, {0.3655, 1}, {0.5465, 0.989});
    return curve(t);
}

double easeIn(double t)
{
    static const QEasingCurve curve = cubicCurve(0.42, 0, 1, 1);
    return along(curve, t);
}

double easeOut(double t)
{
    static const QEasingCurve curve = cubicCurve(0, 0, 0.58, 1);
    return along(curve, t);
}

double fastOutSlowIn(double t)
{
    static const QEasingCurve curve = cubicCurve(0.4, 0, 0.2, 1);
    return along(curve, t);
}

double easeInOut(double t)
{
    static const QEasingCurve curve = cubicCurve(0.42, 0, 0.58, 1);
    return along(curve, t);
}

double easeOutCubic(double t)
{
    static const QEasingCurve curve = cubicCurve(0.215, 0.61, 0.355, 1);
    return along(curve, t);
}

double easeInCubic(double t)
{
    static const QEasingCurve curve = cubicCurve(0.55, 0.055, 0.675, 0.19);
    return along(curve, t);
}

double emphasizedAccelerate(double t)
{
    static const QEasingCurve curve = cubicCurve(0.3, 0, 0.8, 0.15);
    return along(curve, t);
}

double easeInOutCubic(double t)
{
    static const QEasingCurve curve = cubicCurve(0.645, 0.045, 0.355, 1);
    return along(curve, t);
}

double easeOutBack(double t)
{
    static const QEasingCurve curve = cubicCurve(0.175, 0.885, 0.32, 1.275);
    return along(curve, t);
}

double emphasizedDecelerate(double t)
{
    static const QEasingCurve curve = cubicCurve(0.05, 0.7, 0.1, 1);
    return along(curve, t);
}

double interval(double t, double begin, double end)
{
    // With begin 0.3 and end 1, t = 0.65 gives 0.35 / 0.7 = 0.5, and t = 0.1 is clamped to 0.
    // begin and end must differ, as their distance is the divisor.
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

} // namespace tovrin::motionCurves
