/*
 * Supplies the timing maths of entrance animations to C++ and QML. Progress runs from 0 to 1, is
 * clamped before it reaches a curve, and comes back as eased progress, an opacity, a scale or an
 * offset. The skip rule joins the reduced-motion flag with the state of the item's route.
 */
#include "ui/fade_box/entrance.h"

#include "ui/motion/curves.h"

#include "ui/env/motion.h"
#include "ui/env/route_scope.h"

#include <algorithm>

namespace tovrin {

namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0) by itself, so one segment ending at (1, 1) completes the easing.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

const QEasingCurve &entranceCurves::emphasizedDecelerate()
{
    static const QEasingCurve curve = bezier(0.05, 0.7, 0.1, 1.0);
    return curve;
}

const QEasingCurve &entranceCurves::legacyDecelerate()
{
    static const QEasingCurve curve = bezier(0.0, 0.0, 0.2, 1.0);
    return curve;
}

const QEasingCurve &entranceCurves::easeInOut()
{
    static const QEasingCurve curve = bezier(0.42, 0.0, 0.58, 1.0);
    return curve;
}

bool skipsEntrance(const QQuickItem *item)
{
    return Motion::instance().reducedMotion() || isRouteArriving(item);
}

double Entrance::emphasizedDecelerate(double t)
{
    return entranceCurves::emphasizedDecelerate().valueForProgress(std::clamp(t, 0.0, 1.0));
}

double Entrance::legacyDecelerate(double t)
{
    return entranceCurves::legacyDecelerate().valueForProgress(std::clamp(t, 0.0, 1.0));
}

double Entrance::easeInOut(double t)
{
    return entranceCurves::easeInOut().valueForProgress(std::clamp(t, 0.0, 1.0));
}

double Entrance::easeIn(double t)
{
    return motionCurves::easeIn(std::clamp(t, 0.0, 1.0));
}

double Entrance::interval(double t, double begin, double end)
{
    // An empty or reversed interval becomes a step at its end, which also avoids dividing by zero.
    if (end <= begin) {
        return t >= end ? 1.0 : 0.0;
    }
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

bool Entrance::skips(QQuickItem *item)
{
    return skipsEntrance(item);
}

double Entrance::enterStart(int delayMs)
{
    // A delay of 100 ms gives 100 / 400 = 0.25, so the item stays hidden for the first quarter of
    // its run.
    return delayMs <= 0 ? 0.0 : static_cast<double>(delayMs) / (delayMs + 300);
}

double Entrance::slideOffset(double t, double distance)
{
    return distance * (1.0 - emphasizedDecelerate(t));
}

} // namespace tovrin
