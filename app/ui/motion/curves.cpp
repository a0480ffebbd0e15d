#include "ui/motion/curves.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace tovrin::motionCurves {

namespace {

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double along(const QEasingCurve &curve, double t)
{
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    return curve.valueForProgress(t);
}

} // namespace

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
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

} // namespace tovrin::motionCurves
