#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

namespace entranceCurves {
/// Emphasized decelerate: cubic (0.05, 0.7, 0.1, 1).
[[nodiscard]] const QEasingCurve &emphasizedDecelerate();
/// Legacy decelerate: cubic (0, 0, 0.2, 1).
[[nodiscard]] const QEasingCurve &legacyDecelerate();
/// Ease in and out: cubic (0.42, 0, 0.58, 1).
[[nodiscard]] const QEasingCurve &easeInOut();
} // namespace entranceCurves

/// Whether an entrance at this item shows its end state at once: under
/// reduced motion, or while the route holding it is still arriving.
[[nodiscard]] bool skipsEntrance(const QQuickItem *item);

/// @brief The entrances' maths for QML: curves, intervals, the skip rule
/// and the timing of delayed items.
class Entrance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static double emphasizedDecelerate(double t);
    Q_INVOKABLE static double legacyDecelerate(double t);
    Q_INVOKABLE static double easeInOut(double t);
    /// Cubic (0.42, 0, 1, 1).
    Q_INVOKABLE static double easeIn(double t);
    /// (t − begin) / (end − begin) clamped to 0..1.
    Q_INVOKABLE static double interval(double t, double begin, double end);
    Q_INVOKABLE static bool skips(QQuickItem *item);
    /// A delayed item runs delay + 300 ms and shows over delay / (delay + 300)..1.
    Q_INVOKABLE static int enterDuration(int delayMs) { return delayMs + 300; }
    Q_INVOKABLE static double enterStart(int delayMs);
    /// Fade-slide: opacity over the first quarter, offset eased to 0.
    Q_INVOKABLE static double slideOpacity(double t) { return interval(t, 0.0, 0.25); }
    Q_INVOKABLE static double slideOffset(double t, double distance);
    /// Fade-scale: opacity over the first 30 %, scale 0.7 + 0.3 × decelerate.
    Q_INVOKABLE static double scaleOpacity(double t) { return interval(t, 0.0, 0.3); }
    Q_INVOKABLE static double scaleOf(double t) { return 0.7 + 0.3 * legacyDecelerate(t); }
};

} // namespace tovrin
