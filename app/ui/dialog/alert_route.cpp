/*
 * Shows content as a modal alert above the page and moves it in and out along a spring curve.
 * showFloatingDialog pushes an AlertRoute, which builds a scrim, then the content's transition
 * above it. One CurvedAnimation per route reshapes the controller's value and drives both, so the
 * scrim's alpha and the content's fade stay in step. The route's animation has to exist before the
 * content is built, because the curve connects to it when first asked for. A tap on a dismissible
 * scrim pops the route.
 */
#include "ui/dialog/alert_route.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/kit_localizations.h"
#include "ui/env/route_scope.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/motion/spring_curve.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/view_metrics.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTouchEvent>

#include <algorithm>
#include <utility>

namespace tovrin {

CurvedAnimation::CurvedAnimation(AnimationValue *source, AnimationController::Curve curve, QObject *parent)
    : AnimationValue(parent)
    , source_(source)
    , curve_(std::move(curve))
{
    connect(source, &AnimationValue::statusChanged, this, [this] {
        // The direction is settled before the signal is passed on, so listeners that read value()
        // in response get the right branch of the curve.
        followStatus();
        emit statusChanged();
    });
    connect(source, &AnimationValue::valueChanged, this, &AnimationValue::valueChanged);
    followStatus();
}

// Latches the direction of a run until it rests. If an opening is turned back at t = 0.5 where the
// curve gives 0.9, the value stays 0.9; taking the new direction at once would make it jump to 1 −
// 0.9 = 0.1.
void CurvedAnimation::followStatus()
{
    const AnimationStatus now = status();
    if (now == AnimationStatus::dismissed || now == AnimationStatus::completed) {
        direction_.reset();
    } else if (!direction_) {
        direction_ = now;
    }
}

AnimationStatus CurvedAnimation::status() const
{
    return source_ ? source_->status() : AnimationStatus::dismissed;
}

double CurvedAnimation::value() const
{
    const double t = source_ ? source_->value() : 0.0;
    // The ends stay exact whatever the curve does near them.
    if (t <= 0 || t >= 1 || !curve_) {
        return std::clamp(t, 0.0, 1.0);
    }
    const AnimationStatus direction = direction_.value_or(status());
    // Closing from rest, t = 0.75 with curve(0.25) = 0.6 gives 0.4. The curve's result is not
    // clamped, so users that need 0 to 1 must clamp it themselves.
    return direction == AnimationStatus::reverse ? 1 - curve_(1 - t) : curve_(t);
}

AlertTransition::AlertTransition(QQuickItem *parent)
    : QQuickItem(parent)
    , fade_(new LiquidGlassFade(this))
    , scaled_(new QQuickItem(fade_))
{
    setParentItem(parent);
    fade_->setParentItem(this);
    scaled_->setParentItem(fade_);
    scaled_->setTransformOrigin(QQuickItem::Center);
    fillParent(fade_);
    fillParent(scaled_);
    update();
}

void AlertTransition::setAnimation(AnimationValue *animation)
{
    if (animation == animation_) {
        return;
    }
    // The old animation is cut off first, or it would keep driving this item next to the new one.
    disconnect(value_);
    disconnect(status_);
    animation_ = animation;
    frozenScale_.reset();
    if (animation != nullptr) {
        value_ = connect(animation, &AnimationValue::valueChanged, this, &AlertTransition::update);
        status_ = connect(animation, &AnimationValue::statusChanged, this, &AlertTransition::followStatus);
    }
    followStatus();
}

double AlertTransition::fade() const
{
    // With no animation the content counts as fully shown: fade 1 and scale 1.0.
    return animation_ ? animation_->value() : 1.0;
}

double AlertTransition::contentScale() const
{
    return frozenScale_.value_or(1.2 - 0.2 * fade());
}

void AlertTransition::followStatus()
{
    if (animation_ && animation_->status() == AnimationStatus::reverse) {
        // Captured once, on the first reverse status: an alert closed when fully open holds 1.0,
        // one turned back at fade 0.5 holds 1.1. Any other status releases the hold.
        if (!frozenScale_) {
            frozenScale_ = 1.2 - 0.2 * fade();
        }
    } else {
        frozenScale_.reset();
    }
    update();
}

void AlertTransition::update()
{
    fade_->setValue(fade());
    scaled_->setScale(contentScale());
    emit motionChanged();
}

ModalBarrier::ModalBarrier(bool dismissible, QString label, QQuickItem *parent)
    : QQuickItem(parent)
    , dismissible_(dismissible)
    , label_(std::move(label))
{
    setParentItem(parent);
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
    if (dismissible_) {
        markAccessible(this, QAccessible::Button, label_);
    }
}

void ModalBarrier::setColor(const QColor &color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    QQuickItem::update();
    emit colorChanged();
}

QSGNode *ModalBarrier::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // A fully transparent barrier has no node to draw but still takes input.
    if (color_.alpha() == 0 || window() == nullptr) {
        delete old;
        return nullptr;
    }
    // The cast holds because this method returns no other kind of node.
    auto *node = static_cast<QSGRectangleNode *>(old);
    if (node == nullptr) {
        node = window()->createRectangleNode();
    }
    node->setRect(boundingRect());
    node->setColor(color_);
    return node;
}

void ModalBarrier::mousePressEvent(QMouseEvent *event)
{
    // Every press stops here: nothing below a modal route may be reached.
    event->accept();
}

void ModalBarrier::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Accepting the press brings the release here even when the pointer has moved away, so the
    // position is checked: a press dragged off the barrier does not dismiss.
    if (dismissible_ && event->button() == Qt::LeftButton && contains(event->position())) {
        emit dismissRequested();
    }
}

void ModalBarrier::touchEvent(QTouchEvent *event)
{
    // Accepted so that Qt does not also synthesize mouse events from the touch, which could ask
    // for dismissal twice. Lifting several fingers together is not a tap.
    event->accept();
    if (dismissible_ && event->type() == QEvent::TouchEnd && event->pointCount() == 1
        && contains(event->point(0).position())) {
        emit dismissRequested();
    }
}

AnimationValue *AlertMotionRouteMixin::alertSpring(Route *route)
{
    // Scrim and content must share one curve object, since the latched direction lives in it. The
    // route is its parent and deletes it; later calls return the same object whichever route they
    // pass.
    if (!spring_) {
        spring_ = new CurvedAnimation(
            route->animation(), [](double t) { return springCurves::alertEntrance().transform(t); }, route);
    }
    return spring_;
}

AnimationController *AlertMotionRouteMixin::createAlertController(Route *route)
{
    auto *controller = new AnimationController(route);
    controller->setDuration(durationMs);
    controller->setReverseDuration(durationMs);
    Navigator *navigator = route->navigator();
    // Muting is decided once, at creation; without a navigator the controller is not muted.
    controller->setMuted(navigator != nullptr && !navigator->tickerMode());
    return controller;
}

AlertTransition *AlertMotionRouteMixin::buildAlertTransition(Route *route, QQuickItem *parent)
{
    auto *transition = new AlertTransition(parent);
    fillParent(transition);
    transition->setAnimation(alertSpring(route));
    return transition;
}

ModalBarrier *AlertMotionRouteMixin::buildAlertScrim(
    Route *route, QQuickItem *parent, QColor scrim, bool dismissible, const QString &label)
{
    auto *barrier = new ModalBarrier(dismissible, dismissible ? label : QString(), parent);
    fillParent(barrier);
    AnimationValue *spring = alertSpring(route);
    // A scrim of alpha 0.4 is painted at 0.2 when the spring is at 0.5. The clamp keeps a spring
    // that overshoots from giving an alpha beyond the scrim's own.
    auto paint = [barrier, route, spring, scrim] {
        if (route->offstage()) {
            barrier->setColor(Qt::transparent);
            return;
        }
        QColor now = scrim;
        now.setAlphaF(float(scrim.alphaF() * std::clamp(spring->value(), 0.0, 1.0)));
        // At rest the scrim is exactly the theme's colour.
        barrier->setColor(spring->value() >= 1 ? scrim : now);
    };
    QObject::connect(spring, &AnimationValue::valueChanged, barrier, paint);
    // Painted once by hand, as no valueChanged comes until the animation moves.
    paint();
    QObject::connect(barrier, &ModalBarrier::dismissRequested, route, [route] {
        Navigator *navigator = route->navigator();
        // pop() names no route, so this check makes sure that a late tap does not close a
        // different one.
        if (navigator != nullptr && route->isCurrent()) {
            navigator->pop();
        }
    });
    return barrier;
}

AlertRoute::AlertRoute(ContentBuilder content, QColor scrim, bool dismissible, QString scrimLabel, QObject *parent)
    : Route(parent)
    , builder_(std::move(content))
    , scrim_(scrim)
    , dismissible_(dismissible)
    , scrimLabel_(std::move(scrimLabel))
{
}

AnimationController *AlertRoute::createAnimationController()
{
    return createAlertController(this);
}

void AlertRoute::buildContent(QQuickItem *layer)
{
    // The barrier is made before the transition, so as the earlier sibling it lies underneath: the
    // content gets presses first and the barrier those that miss it.
    barrier_ = buildAlertScrim(this, layer, scrim_, dismissible_, scrimLabel_);
    transition_ = buildAlertTransition(this, layer);
    auto *scope = new RouteScope(transition_->content());
    scope->setParentItem(transition_->content());
    fillParent(scope);
    markRouteNode(scope);
    // Surfaces inside the alert rise above it: block in dark, card in light.
    auto *surface = new SurfaceScope(scope);
    surface->setParentItem(scope);
    fillParent(surface);
    const bool dark = ThemeController::instance().theme().colorScheme.isDark();
    surface->setLevel(static_cast<int>(dark ? SurfaceLevel::block : SurfaceLevel::card));
    safeArea_ = new QQuickItem(surface);
    safeArea_->setParentItem(surface);
    // An empty builder, or one that returns null, leaves an alert of scrim alone; placeContent
    // copes with that.
    content_ = builder_ ? builder_(safeArea_) : nullptr;
    if (content_) {
        connect(content_, &QQuickItem::implicitWidthChanged, this, &AlertRoute::placeContent);
        connect(content_, &QQuickItem::implicitHeightChanged, this, &AlertRoute::placeContent);
    }
    connect(surface, &QQuickItem::widthChanged, this, &AlertRoute::placeContent);
    connect(surface, &QQuickItem::heightChanged, this, &AlertRoute::placeContent);
    placeContent();
}

// In a view 390 wide without side paddings the content may take 390 − 80 = 310: one that asks for
// 500 gets 310 at x 40, one that asks for 270 sits at 60. Runs again when the surface or the
// content's implicit size changes.
void AlertRoute::placeContent()
{
    if (!safeArea_) {
        return;
    }
    QQuickItem *surface = safeArea_->parentItem();
    const QMarginsF padding = ViewMetrics::of(surface).padding;
    const QRectF safe = QRectF(QPointF(0, 0), surface->size()).marginsRemoved(padding);
    safeArea_->setPosition(safe.topLeft());
    safeArea_->setSize(safe.size());
    if (!content_) {
        return;
    }
    // The content takes its own size within the inset, centred.
    const double w = std::clamp(content_->implicitWidth(), 0.0, std::max(0.0, safe.width() - 2 * alertInsetX));
    // The inner max keeps the upper bound from going negative in a very small view, since
    // std::clamp needs its bounds in order.
    const double h = std::clamp(content_->implicitHeight(), 0.0, std::max(0.0, safe.height() - 2 * alertInsetY));
    content_->setSize({w, h});
    content_->setPosition({(safe.width() - w) / 2, (safe.height() - h) / 2});
}

RouteResult showFloatingDialog(QQuickItem *context, AlertRoute::ContentBuilder content, bool dismissible)
{
    auto *navigator = qobject_cast<Navigator *>(context);
    if (navigator == nullptr) {
        navigator = Navigator::of(context);
    }
    if (navigator == nullptr) {
        qWarning("showFloatingDialog: no navigator above the context");
        // An already completed result lets a waiting caller go on instead of hanging.
        RouteResult none;
        none.complete({});
        return none;
    }
    // The colour is read once here, so an open alert keeps its scrim through a theme change.
    const QColor scrim = ColorSchemeExtension::alertScrim(ThemeController::instance().theme().colorScheme);
    const QString label = dismissible ? UiLocalizations::instance().close() : QString();
    auto *route = new AlertRoute(std::move(content), scrim, dismissible, label);
    // The result is taken before the route, made without a parent, is handed to the navigator.
    RouteResult result = route->popped();
    navigator->push(route);
    return result;
}

} // namespace tovrin
