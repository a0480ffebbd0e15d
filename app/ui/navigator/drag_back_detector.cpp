/*
 * Follows one pointer from press to release and turns a sideways motion into calls on a
 * DragBackRouteMixin. Events arrive by two ways: childMouseEventFilter sees those meant for items
 * on the page, and the detector's own handlers get those no item took. Both feed handle, which
 * sorts them into press, move, release and cancel. tracking_ holds the pointer being watched, and
 * dragging_ says that this pointer has become a drag. A drag starts the route's gesture, feeds it
 * movement as fractions of the detector's width and hands over the speed at release.
 */
#include "ui/navigator/drag_back_detector.h"

#include "ui/navigator/drag_back_route.h"
#include "ui/navigator/page_route.h"
#include "ui/navigator/route.h"

#include <QPointerEvent>
#include <QPointingDevice>

#include <algorithm>
#include <cmath>

namespace tovrin {

DragBackDetector::DragBackDetector(DragBackRouteMixin *route, QQuickItem *parent)
    : QQuickItem(parent)
    , route_(route)
    , routeAlive_(route != nullptr ? route->dragBackRoute() : nullptr)
{
    setParentItem(parent);
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

// Going away in the middle of a drag must still end the gesture the route has begun. After a
// release dragging_ is already false, so a settle under way is left to finish.
DragBackDetector::~DragBackDetector()
{
    if (dragging_ && route() != nullptr) {
        route()->abortDragBack();
    }
}

// route_ is a plain pointer that dangles once the route is deleted, so routeAlive_ is asked first
// and callers must expect null.
DragBackRouteMixin *DragBackDetector::route() const
{
    return routeAlive_ != nullptr ? route_ : nullptr;
}

double DragBackDetector::direction() const
{
    return isMirrored(this) ? -1 : 1;
}

// Walks from the item that holds the pointer up to the detector, so a container that keeps its
// grab counts as well as the grabber itself. With no grabber the answer is false.
bool DragBackDetector::belowKeepsGrab(QPointerEvent *event, const QEventPoint &point) const
{
    auto *grabber = qobject_cast<QQuickItem *>(event->exclusiveGrabber(point));
    for (QQuickItem *node = grabber; node != nullptr && node != this; node = node->parentItem()) {
        if (node->keepMouseGrab() || node->keepTouchGrab()) {
            return true;
        }
        // A horizontal list that is being dragged keeps its drag.
        if (node->property("draggingHorizontally").toBool()) {
            return true;
        }
    }
    return false;
}

bool DragBackDetector::press(QPointerEvent *event, const QEventPoint &point, bool own)
{
    // Only one pointer is followed at a time, so a second finger is ignored while the first is
    // tracked.
    if (tracking_ || route() == nullptr || !route()->canDragBack()) {
        return false;
    }
    Tracking tracking;
    tracking.pointId = point.id();
    tracking.press = point.scenePosition();
    tracking.lastX = point.scenePosition().x();
    const auto type
        = event->pointingDevice() != nullptr ? event->pointingDevice()->type() : QInputDevice::DeviceType::Mouse;
    tracking.slop = type == QInputDevice::DeviceType::Mouse ? mouseSlop : touchSlop;
    // The press is the first velocity sample, so even a short flick has a starting point to
    // measure from.
    tracking.velocity.add(event->timestamp(), tracking.lastX);
    tracking_ = tracking;
    // A press nothing below took is the detector's to follow.
    return own;
}

bool DragBackDetector::move(QPointerEvent *event, const QEventPoint &point, bool sample)
{
    if (!tracking_ || point.id() != tracking_->pointId) {
        return false;
    }
    Tracking &tracking = *tracking_;
    const double x = point.scenePosition().x();
    if (sample) {
        tracking.velocity.add(event->timestamp(), x);
    }
    if (!dragging_) {
        const QPointF moved = point.scenePosition() - tracking.press;
        const double dx = std::abs(moved.x());
        const double dy = std::abs(moved.y());
        // With a touch slop of 18, a move of (20, 5) starts a drag, (10, 12) keeps waiting, and
        // (20, 25) lets the pointer go. An exact diagonal such as (30, 30) counts as vertical.
        if (dx <= tracking.slop || dx <= dy) {
            if (dy > tracking.slop) {
                // Up or down first: the pointer belongs to what lies below.
                tracking_.reset();
            }
            return false;
        }
        // The route is asked again because its state may have changed since the press. A refusal
        // drops the tracking, so this pointer cannot start a drag later without a new press.
        if (belowKeepsGrab(event, point) || route() == nullptr || !route()->canDragBack()) {
            tracking_.reset();
            return false;
        }
        // Taking the grab ends the hold of the item that had the pointer, and the keep flags stop
        // an ancestor, such as a Flickable, from stealing it during the drag.
        event->setExclusiveGrabber(point, this);
        setKeepMouseGrab(true);
        setKeepTouchGrab(true);
        dragging_ = true;
        route()->startDragBack();
        // Movement starts counting here, so the distance spent on passing the slop does not make
        // the page jump.
        tracking.lastX = x;
        return true;
    }
    const double delta = x - tracking.lastX;
    tracking.lastX = x;
    if (route() != nullptr && width() > 0) {
        route()->updateDragBack(delta / width() * direction());
    }
    return true;
}

void DragBackDetector::release(QPointerEvent *event, const QEventPoint &point)
{
    if (!tracking_ || point.id() != tracking_->pointId) {
        return;
    }
    if (dragging_) {
        // The release moves the page to where it ends, but is no sample of
        // the motion: a finger that rested before it lifted flings nothing.
        move(event, point, false);
        double velocity = tracking_->velocity.velocity(event->timestamp());
        if (std::abs(velocity) < minFlingVelocity) {
            velocity = 0;
        }
        velocity = std::clamp(velocity, -maxFlingVelocity, maxFlingVelocity);
        // Cleared before the route is told and before Qt takes the grab away, so that the ungrab
        // handlers do not take a normal release for a cancelled drag.
        dragging_ = false;
        setKeepMouseGrab(false);
        setKeepTouchGrab(false);
        if (route() != nullptr && width() > 0) {
            route()->endDragBack(velocity / width() * direction());
        }
    }
    tracking_.reset();
}

// A lost drag ends with velocity 0, which leaves the page's position to decide where it settles.
// The flag is read before it is cleared, since a pointer that was merely tracked has no gesture to
// end.
void DragBackDetector::cancel()
{
    const bool wasDragging = dragging_;
    tracking_.reset();
    dragging_ = false;
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
    if (wasDragging && route() != nullptr) {
        route()->endDragBack(0);
    }
}

bool DragBackDetector::handle(QPointerEvent *event, bool own)
{
    // Mouse events synthesized from touch are single-point events, not
    // QMouseEvents: read every kind through its points.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QSinglePointEvent *>(event)->button() != Qt::LeftButton) {
            return false;
        }
        return press(event, event->point(0), own);
    case QEvent::MouseMove:
        return move(event, event->point(0));
    case QEvent::MouseButtonRelease: {
        // Read before release clears the flag: the release that ends a drag is withheld from the
        // item below, while a plain click goes through.
        const bool wasDragging = dragging_;
        release(event, event->point(0));
        return wasDragging;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        bool taken = false;
        for (const QEventPoint &point : event->points()) {
            switch (point.state()) {
            case QEventPoint::Pressed:
                // The call stands before the || so that it runs for each point; the other way
                // round, one taken point would keep later ones from being handled.
                taken = press(event, point, own) || taken;
                break;
            case QEventPoint::Updated:
                taken = move(event, point) || taken;
                break;
            case QEventPoint::Released: {
                const bool wasDragging = dragging_ && tracking_ && tracking_->pointId == point.id();
                release(event, point);
                taken = wasDragging || taken;
                break;
            }
            default:
                break;
            }
        }
        return taken;
    }
    case QEvent::TouchCancel:
        cancel();
        return false;
    default:
        return false;
    }
}

// Presses are passed with own false, so the item below still gets them and can react. Events are
// filtered out once a drag has begun.
bool DragBackDetector::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    if (!event->isPointerEvent()) {
        return false;
    }
    return handle(static_cast<QPointerEvent *>(event), false);
}

void DragBackDetector::mousePressEvent(QMouseEvent *event)
{
    // A press that cannot start tracking is left unaccepted, so Qt offers it to the items beneath.
    event->setAccepted(handle(event, true));
}

void DragBackDetector::mouseMoveEvent(QMouseEvent *event)
{
    handle(event, true);
    event->accept();
}

void DragBackDetector::mouseReleaseEvent(QMouseEvent *event)
{
    handle(event, true);
    event->accept();
}

void DragBackDetector::mouseUngrabEvent()
{
    if (dragging_) {
        cancel();
    }
}

void DragBackDetector::touchEvent(QTouchEvent *event)
{
    // A touch reaches the detector itself only when nothing on the page
    // took it, as touch or as the mouse events Qt makes of it (children come
    // first): following it takes it from no one.
    const bool followed = handle(event, true);
    event->setAccepted(followed || event->type() != QEvent::TouchBegin);
}

void DragBackDetector::touchUngrabEvent()
{
    if (dragging_) {
        cancel();
    }
}

} // namespace tovrin
