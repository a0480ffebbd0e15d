#pragma once

#include "ui/navigator/animation_controller.h"
#include "ui/navigator/route.h"
#include "ui/navigator/route_result.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QSGNode;

namespace tovrin {

class LiquidGlassFade;

/// @brief An animation seen through a curve: the curve while it runs
/// forwards, the flipped curve (1 − curve(1 − t)) while it runs back. A run
/// keeps the direction it started with until it comes to rest, so turning
/// back mid-way goes back along the same curve, without a jump.
class CurvedAnimation : public tovrin::AnimationValue {
    Q_OBJECT

public:
    CurvedAnimation(AnimationValue *source, AnimationController::Curve curve, QObject *parent = nullptr);

    [[nodiscard]] double value() const override;
    [[nodiscard]] AnimationStatus status() const override;

private:
    void followStatus();

    QPointer<AnimationValue> source_;
    AnimationController::Curve curve_;
    std::optional<AnimationStatus> direction_;
};

/// @brief The alert's content motion: it fades with the animation (glass
/// included) and scales about its centre from 1.2 at 0 to 1.0 at 1. Once
/// the animation turns back, the scale holds where it was, so a closing
/// alert only fades.
class AlertTransition : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double contentScale READ contentScale NOTIFY motionChanged)

public:
    explicit AlertTransition(QQuickItem *parent = nullptr);

    void setAnimation(AnimationValue *animation);
    [[nodiscard]] AnimationValue *animation() const { return animation_; }
    /// Where the content goes: it fills the transition.
    [[nodiscard]] QQuickItem *content() const { return scaled_; }
    [[nodiscard]] double contentScale() const;
    [[nodiscard]] double fade() const;

signals:
    void motionChanged();

private:
    void update();
    void followStatus();

    QPointer<AnimationValue> animation_;
    QMetaObject::Connection value_;
    QMetaObject::Connection status_;
    LiquidGlassFade *fade_;
    QQuickItem *scaled_;
    std::optional<double> frozenScale_;
};

/// @brief A modal barrier: it takes every pointer press below the route's
/// content and paints `color`. A tap on it asks for dismissal
/// (`dismissRequested`) when it is dismissible; otherwise it only blocks.
class ModalBarrier : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    ModalBarrier(bool dismissible, QString label, QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);
    [[nodiscard]] bool dismissible() const { return dismissible_; }
    [[nodiscard]] QString label() const { return label_; }

signals:
    void colorChanged();
    void dismissRequested();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;

private:
    QColor color_ = Qt::transparent;
    bool dismissible_;
    QString label_;
};

/// @brief The alert motion of modal routes: 404 ms each way on the alert
/// spring (flipped while closing), the content scaled and faded by
/// AlertTransition, and a scrim that fades in along the same curve.
class AlertMotionRouteMixin {
public:
    static constexpr int durationMs = 404;

    AlertMotionRouteMixin() = default;
    virtual ~AlertMotionRouteMixin() = default;
    AlertMotionRouteMixin(const AlertMotionRouteMixin &) = delete;
    AlertMotionRouteMixin &operator=(const AlertMotionRouteMixin &) = delete;

    /// The route's animation through the alert spring, made on first use.
    [[nodiscard]] AnimationValue *alertSpring(Route *route);
    /// A controller of the alert's duration each way.
    [[nodiscard]] static AnimationController *createAlertController(Route *route);
    /// The content's transition, driven by the alert spring.
    [[nodiscard]] AlertTransition *buildAlertTransition(Route *route, QQuickItem *parent);
    /// The scrim: plain while the route is offstage, else `scrim` from
    /// alpha 0 to its own on the alert spring.
    [[nodiscard]] ModalBarrier *buildAlertScrim(
        Route *route, QQuickItem *parent, QColor scrim, bool dismissible, const QString &label);

private:
    QPointer<CurvedAnimation> spring_;
};

/// @brief The route of a floating alert: modal, not opaque (the page stays
/// in view under the scrim), with the alert motion. Its content comes from
/// a builder, inside a pane that keeps clear of the view's paddings and
/// sees a surface of block (dark) or card (light).
class AlertRoute : public tovrin::Route, public AlertMotionRouteMixin {
    Q_OBJECT

public:
    using ContentBuilder = std::function<QQuickItem *(QQuickItem *parent)>;

    AlertRoute(ContentBuilder content, QColor scrim, bool dismissible, QString scrimLabel, QObject *parent = nullptr);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] bool hostsAlerts() const override { return true; }
    [[nodiscard]] bool dismissible() const { return dismissible_; }
    [[nodiscard]] QColor scrimColor() const { return scrim_; }
    [[nodiscard]] ModalBarrier *barrier() const { return barrier_; }
    [[nodiscard]] AlertTransition *transition() const { return transition_; }
    /// The item the builder made, or null.
    [[nodiscard]] QQuickItem *content() const { return content_; }

protected:
    AnimationController *createAnimationController() override;
    void buildContent(QQuickItem *layer) override;

private:
    void placeContent();

    ContentBuilder builder_;
    QColor scrim_;
    bool dismissible_;
    QString scrimLabel_;
    QPointer<ModalBarrier> barrier_;
    QPointer<AlertTransition> transition_;
    QPointer<QQuickItem> safeArea_;
    QPointer<QQuickItem> content_;
};

/// Shows content built by `content` as a floating alert on the nearest
/// navigator of `context` (or on `context` itself when it is one). The
/// scrim is the theme's alert scrim; a dismissible alert closes with null
/// on a tap outside. The result is the value the alert is popped with; it
/// completes with null at once when there is no navigator.
RouteResult showFloatingDialog(QQuickItem *context, AlertRoute::ContentBuilder content, bool dismissible = true);

/// The distance the content keeps from the view's edges: 40 beside it, 24
/// above and below.
inline constexpr double alertInsetX = 40;
inline constexpr double alertInsetY = 24;

} // namespace tovrin
