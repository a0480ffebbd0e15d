/*
 * Moves a route's controller with the finger and, after the release, settles it open at 1 or pops
 * it towards 0. A drag runs through startDragBack, updateDragBack and endDragBack, and
 * finishDragBack closes it when the controller has come to rest. The dragBack_ flag and the
 * navigator's gesture count are raised together, and both finishDragBack and abortDragBack check
 * the flag so that the count is lowered once per drag.
 */
#include "ui/navigator/drag_back_route.h"

#include "common/async/run_after_frame.h"
#include "ui/motion/curves.h"
#include "ui/navigator/animation_controller.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovrin {

namespace {

// The drag never takes the controller to an end: it would complete or
// dismiss the route under the finger.
constexpr double dragBackLow = 0.000001;
constexpr double dragBackHigh = 0.999999;

} // namespace

DragBackRouteMixin::DragBackRouteMixin(Route *route)
    : route_(route)
{
}

// The route must rest fully open, with its secondary animation dismissed. A gesture still counted
// by the navigator refuses too, so no new drag begins while an earlier one settles.
bool DragBackRouteMixin::canDragBack() const
{
    const Route *route = route_;
    const Navigator *nav = route != nullptr ? route->navigator() : nullptr;
    return nav != nullptr && route->controller() != nullptr && route->isCurrent() && !route->isFirst()
        && !route->willHandlePopInternally() && route->popDisposition() != PopDisposition::doNotPop
        && route->animation()->status() == AnimationStatus::completed
        && route->secondaryAnimation()->status() == AnimationStatus::dismissed && !nav->userGestureInProgress();
}

void DragBackRouteMixin::setDragBack(bool dragBack)
{
    if (dragBack != dragBack_) {
        dragBack_ = dragBack;
        onDragBackChanged();
    }
}

void DragBackRouteMixin::startDragBack()
{
    setDragBack(true);
    if (route_ != nullptr && route_->navigator() != nullptr) {
        route_->navigator()->didStartUserGesture();
    }
}

void DragBackRouteMixin::updateDragBack(double delta)
{
    AnimationController *c = route_ != nullptr ? route_->controller() : nullptr;
    if (c == nullptr) {
        return;
    }
    // A quarter of the width towards the end takes the value from 1 to 0.75. NaN is caught apart
    // because std::clamp would let it through.
    const double next = c->value() - delta;
    c->setValue(std::isnan(next) ? dragBackHigh : std::clamp(next, dragBackLow, dragBackHigh));
}

void DragBackRouteMixin::endDragBack(double velocity)
{
    Route *route = route_;
    AnimationController *c = route != nullptr ? route->controller() : nullptr;
    if (c == nullptr) {
        finishDragBack();
        return;
    }
    bool settleOpen = false;
    if (route->isCurrent()) {
        // From one width per second the direction decides, below that the position. On a 400 px
        // page, 600 px/s towards the end is 1.5 and pops even at 0.9; 200 px/s is 0.5, so 0.6
        // settles open and 0.5 pops.
        settleOpen = std::abs(velocity) >= 1 ? velocity <= 0 : c->value() > 0.5;
    } else {
        settleOpen = route->isActive();
    }
    if (settleOpen) {
        c->animateTo(1, settleMs, motionCurves::fastEaseInToSlowEaseOut);
    } else {
        if (route->isCurrent() && route->navigator() != nullptr) {
            route->navigator()->pop();
        }
        // If the pop has left the controller running, that motion is replaced by the settle's own
        // length and curve.
        if (c->isRunning()) {
            c->animateBack(0, settleMs, motionCurves::fastEaseInToSlowEaseOut);
        }
    }
    if (!c->isRunning()) {
        finishDragBack();
        return;
    }
    // The handle is known only after connect returns, so the lambda shares it through a pointer to
    // disconnect itself at the first resting status.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(c, &AnimationValue::statusChanged, route, [this, c, connection] {
        if (c->status() == AnimationStatus::completed || c->status() == AnimationStatus::dismissed) {
            QObject::disconnect(*connection);
            finishDragBack();
        }
    });
}

void DragBackRouteMixin::finishDragBack()
{
    if (!dragBack_) {
        return;
    }
    setDragBack(false);
    if (route_ != nullptr && route_->navigator() != nullptr) {
        route_->navigator()->didStopUserGesture();
    }
}

void DragBackRouteMixin::abortDragBack()
{
    if (!dragBack_ || route_ == nullptr || route_->navigator() == nullptr) {
        return;
    }
    setDragBack(false);
    // The navigator may be gone by the next frame, hence the guarded pointer.
    runAfterNextFrame([navigator = QPointer<Navigator>(route_->navigator())] {
        if (navigator) {
            navigator->didStopUserGesture();
        }
    });
}

} // namespace tovrin
