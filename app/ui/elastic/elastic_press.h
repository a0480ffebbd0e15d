#pragma once

#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/motion/spring_simulation.h"

#include <QPointF>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

class QPointerEvent;
class QEventPoint;

namespace tovrin {

class ColorScheme;

/// @brief A value that springs to its targets on Qt's animation clock (so a
/// test's animation driver steps it), each new spring starting with the
/// velocity the last one had. It ticks only while a spring runs.
class ElasticSpring : public QObject {
    Q_OBJECT

public:
    explicit ElasticSpring(QObject *parent = nullptr);
    ~ElasticSpring() override;
    ElasticSpring(const ElasticSpring &) = delete;
    ElasticSpring &operator=(const ElasticSpring &) = delete;

    [[nodiscard]] double value() const { return value_; }
    [[nodiscard]] double target() const { return target_; }
    [[nodiscard]] bool isRunning() const { return simulation_.has_value(); }
    /// The running spring's velocity now; 0 at rest.
    [[nodiscard]] double velocity() const;
    void springTo(const SpringDescription &spring, double target);

signals:
    void changed();

private:
    class Clock;
    void tick(int ms);

    Clock *clock_;
    double value_ = 0;
    double target_ = 0;
    std::optional<SpringSimulation> simulation_;
    double elapsed_ = 0;
    double startOffset_ = 0;
    std::optional<int> baseMs_;
    bool starting_ = false;
};

/// @brief The press transform: scales by (sx, sy) about the surface's
/// centre, then moves by the pull. Identity while everything rests.
class PressTransform : public QQuickTransform {
    Q_OBJECT

public:
    using QQuickTransform::QQuickTransform;
    void set(const QRectF &surface, double lift, QPointF pull, double growth);
    [[nodiscard]] bool isIdentity() const { return identity_; }
    [[nodiscard]] double scaleX() const { return sx_; }
    [[nodiscard]] double scaleY() const { return sy_; }
    void applyTo(QMatrix4x4 *matrix) const override;

private:
    QPointF centre_;
    QPointF pull_;
    double sx_ = 1;
    double sy_ = 1;
    bool identity_ = true;
};

/// @brief Springy press feedback around its content: a press swells it by
/// `growth` pixels, the pointer pulls it along a rubber band that never lets
/// it travel far, and a release springs both back, the swell reaching its
/// peak first so that a short tap still shows.
///
/// It watches the pointers over its content without taking them (the
/// content still gets every event), follows one primary-button pointer at a
/// time, and only paints: the content's geometry and layout never change.
/// `press`, `drag` and `release` let other kit code drive it.
class ElasticPress : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_CLASSINFO("DefaultProperty", "content")
    Q_PROPERTY(QQmlListProperty<QObject> content READ content CONSTANT)
    /// Whether presses swell it (the item's own `enabled` would disable the
    /// content too).
    Q_PROPERTY(bool pressEnabled READ pressEnabled WRITE setPressEnabled NOTIFY pressEnabledChanged)
    /// Only the part of a pull outside the surface counts.
    Q_PROPERTY(bool pullFromSurface READ pullFromSurface WRITE setPullFromSurface NOTIFY pullFromSurfaceChanged)
    Q_PROPERTY(double growth READ growth WRITE setGrowth NOTIFY growthChanged)
    /// The farthest a pull may go; unset: the surface's shortest side × 0.21875.
    Q_PROPERTY(QVariant pullLimit READ pullLimit WRITE setPullLimit NOTIFY pullLimitChanged)
    /// The visible surface inside the item; empty: the whole item.
    Q_PROPERTY(QRectF surfaceRect READ surfaceRect WRITE setSurfaceRect NOTIFY surfaceRectChanged)
    Q_PROPERTY(double lift READ lift NOTIFY motionChanged)
    Q_PROPERTY(QPointF pull READ pull NOTIFY motionChanged)

public:
    static constexpr double settleLift = 0.975;
    /// Mass 1, stiffness 311, damping ratio 0.593.
    static const SpringDescription pressSpring;
    /// 120 ms without bounce.
    static const SpringDescription trackSpring;

    explicit ElasticPress(QQuickItem *parent = nullptr);
    ~ElasticPress() override;
    ElasticPress(const ElasticPress &) = delete;
    ElasticPress &operator=(const ElasticPress &) = delete;

    [[nodiscard]] QQmlListProperty<QObject> content();
    /// The item the content lives in; the transform is on it.
    [[nodiscard]] QQuickItem *holder() const { return holder_; }
    [[nodiscard]] PressTransform *pressTransform() const { return transform_; }

    [[nodiscard]] bool pressEnabled() const { return pressEnabled_; }
    void setPressEnabled(bool enabled);
    [[nodiscard]] bool pullFromSurface() const { return pullFromSurface_; }
    void setPullFromSurface(bool fromSurface);
    [[nodiscard]] double growth() const { return growth_; }
    void setGrowth(double growth);
    [[nodiscard]] QVariant pullLimit() const;
    void setPullLimit(const QVariant &limit);
    [[nodiscard]] QRectF surfaceRect() const { return surfaceRect_; }
    void setSurfaceRect(const QRectF &rect);

    [[nodiscard]] double lift() const { return lift_.value(); }
    [[nodiscard]] QPointF pull() const { return {pullX_.value(), pullY_.value()}; }
    [[nodiscard]] bool tracking() const { return tracked_.has_value(); }

    /// Swells at a point given in global coordinates (when enabled).
    Q_INVOKABLE void press(QPointF globalPosition);
    /// Pulls towards a point in global coordinates (enabled or not).
    Q_INVOKABLE void drag(QPointF globalPosition);
    /// Lets go of the pull and, once the swell has peaked, of the swell.
    Q_INVOKABLE void release();

    /// limit × (1 − 1 / (|x| × 0.55 / limit + 1)), with the sign of x.
    [[nodiscard]] static double rubberBand(double x, double limit);

    // The popups' operations around a press (defined with the popups).
    /// The nearest press around the item, found without tracking; null.
    [[nodiscard]] static ElasticPress *maybeOf(const QQuickItem *item);
    /// Where the item is painted, in its own coordinates, while the presses
    /// around it deform it: its rectangle when none does.
    [[nodiscard]] static QRectF paintBoundsOf(const QQuickItem *item);

signals:
    void pressEnabledChanged();
    void pullFromSurfaceChanged();
    void growthChanged();
    void pullLimitChanged();
    void surfaceRectChanged();
    void motionChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Tracked {
        const QPointingDevice *device = nullptr;
        int id = 0;
    };

    [[nodiscard]] QRectF surface() const;
    void swellAt(QPointF local);
    void pullTowards(QPointF local);
    void settle();
    void updateTransform();
    void followPointer(QPointerEvent *event);
    [[nodiscard]] bool isTracked(const QPointerEvent *event, const QEventPoint &point) const;

    QQuickItem *holder_;
    PressTransform *transform_;
    ElasticSpring lift_;
    ElasticSpring pullX_;
    ElasticSpring pullY_;
    bool pressEnabled_ = true;
    bool pullFromSurface_ = false;
    double growth_ = 16;
    std::optional<double> pullLimit_;
    QRectF surfaceRect_;
    std::optional<Tracked> tracked_;
    QPointF pressPosition_;
    bool releasing_ = false;
};

/// The docked bar's two shadows, three times as strong in a dark scheme.
[[nodiscard]] std::vector<BoxShadow> dockShadows(const ColorScheme &scheme);
/// The docked glass bar's one faint shadow.
[[nodiscard]] std::vector<BoxShadow> dockGlassShadows(const ColorScheme &scheme);

} // namespace tovrin
