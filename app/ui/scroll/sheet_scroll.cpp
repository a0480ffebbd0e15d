/*
 * Shares drags and wheel movement between a sheet and the lists inside it. SheetScrollScope
 * filters its children's mouse and touch events into one gesture: a press picks the controller
 * under it, moves past a threshold start the drag, and a release or lost grab ends it. The drag
 * goes to that controller, or straight to the sheet's model if there is none or its list cannot
 * scroll. SheetScrollController lets SheetContentDrag split each movement into the sheet's part
 * and the list's. Controllers must be registered with the scope while they have a view, because
 * the scope searches that list.
 */
#include "ui/scroll/sheet_scroll.h"

#include "ui/scope/scope_tracker.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// Slack for rounding when a leftover movement or a list's distance from its start is tested for
// zero.
constexpr double epsilon = 1e-10;
/// A continuous wheel stream moves the sheet one detent until it pauses.
constexpr quint64 wheelPauseMs = 500;

bool isSheetScrollScope(const QQuickItem *item)
{
    return qobject_cast<const SheetScrollScope *>(item) != nullptr;
}

/// Wheel movement in pixels; positive moves the content up the screen.
double wheelDelta(const QWheelEvent *event)
{
    // Devices that report pixels are taken at their word. Otherwise, with three wheel lines, an
    // angle of -120 gives 60: the content moves up by 60 pixels.
    if (!event->pixelDelta().isNull()) {
        return -event->pixelDelta().y();
    }
    // One notch (120) scrolls the platform's wheel lines of 20 px each.
    return -event->angleDelta().y() / 120.0 * QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
}

} // namespace

// The delta is the finger's movement, positive downwards; the result is the part left for the
// list. While scrubbing, the list gets it all and the sheet stays put.
double SheetContentDrag::update(double delta, bool contentScrolled, bool scrubbing, SheetScrollModel &model)
{
    if (delta == 0 || scrubbing) {
        return delta;
    }
    if (delta < 0) {
        // A finger moving up moves the sheet first, unless the list is already scrolled or the
        // sheet is open. A drag the sheet already owns skips this test.
        if (!owning_ && (contentScrolled || model.isOpen())) {
            return delta;
        }
        owning_ = true;
        const double consumed = model.dragBy(-delta);
        // For a delta of -30 of which the model consumes 20, the leftover is 10: the sheet gives
        // up the drag and -10 goes to the list, so the movement passes from one to the other
        // without a jump.
        const double leftover = -delta - consumed;
        if (leftover <= epsilon) {
            return 0;
        }
        owning_ = false;
        return -leftover;
    }
    // A finger moving down moves the sheet only if the drag began with the list at its start and
    // the list is still there, or the sheet owns the drag already. A drag begun in a scrolled list
    // stops at the list's start instead of pulling the sheet along.
    if (owning_ || (startedAtTop_ && !contentScrolled)) {
        owning_ = true;
        model.dragBy(-delta);
        return 0;
    }
    return delta;
}

// The release velocity goes to whichever side owns the drag at that moment. The model counts
// upwards as positive, so the finger's sign is flipped for it. It is told of the end in both
// cases, since it may have moved earlier in the same drag.
SheetContentDrag::End SheetContentDrag::end(double velocity, SheetScrollModel &model) const
{
    End end;
    if (owning_) {
        end.sheetVelocity = -velocity;
    } else {
        end.listVelocity = velocity;
    }
    model.dragEnd(end.sheetVelocity);
    return end;
}

void SheetContentDrag::cancel(SheetScrollModel &model) const
{
    model.dragEnd(0);
}

SheetScrollController::SheetScrollController(
    SheetScrollScope *scope, SheetScrollModel *model, double initialScrollOffset)
    : ScrollController(initialScrollOffset)
    , scope_(scope)
    , model_(model)
{
    // The marker depends on the model's settling, on dragging and on the view's flicking. The
    // first two are connected here, the third in attached(), where there is a view.
    if (model_ != nullptr) {
        connect(model_, &SheetScrollModel::settlingChanged, this, &SheetScrollController::followSettling);
    }
    connect(this, &SheetScrollController::draggingChanged, this, &SheetScrollController::followSettling);
}

void SheetScrollController::followSettling()
{
    const bool flicking = view() != nullptr && view()->property("flicking").toBool();
    const bool marker = model_ != nullptr && model_->settling() && !dragging() && !flicking;
    if (marker != settlingMarker_) {
        settlingMarker_ = marker;
        emit settlingMarkerChanged();
    }
}

// Keeps the top edge of a bottom-up list in place when its height changes. It runs on height and
// on contentY changes, and viewHeight_ tells them apart: at the known height a move is recorded as
// the new top, or undone while a pin holds; at a new height the recorded top is pinned.
void SheetScrollController::correctForNewHeight()
{
    QQuickItem *list = view();
    if (list == nullptr) {
        return;
    }
    const double height = list->height();
    if (height == viewHeight_) {
        if (!pinnedTop_) {
            viewTop_ = pixels();
        } else if (pixels() != *pinnedTop_) {
            // Qt keeps a bottom-up list's bottom in place when it lays the
            // list out at its new height: put the top edge back.
            list->setProperty("contentY", std::clamp(*pinnedTop_, minScrollExtent(), maxScrollExtent()));
        }
        return;
    }
    // Stored before contentY is written below, because that write calls this method again through
    // contentYChanged. The inner call must find the known height and a pin equal to the position,
    // and so do nothing.
    viewHeight_ = height;
    if (!isReversed()) {
        viewTop_ = pixels();
        return;
    }
    pinnedTop_ = std::clamp(viewTop_, minScrollExtent(), maxScrollExtent());
    list->setProperty("contentY", *pinnedTop_);
    // Held until the frame's layout is done; the content then moves freely.
    if (QQuickWindow *window = list->window()) {
        // With a threaded render loop this signal comes from the render thread while the GUI
        // thread waits. The direct connection ends the pin within that frame; a queued one would
        // run later and could still hold back a move made in between.
        connect(
            window, &QQuickWindow::beforeSynchronizing, this, [this] { unpin(); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    } else {
        // Without a window there is no frame to wait for.
        unpin();
    }
}

// Ends the pin and takes the current position as the top to keep. dragStart() and pointerScroll()
// call it first, as the pin would otherwise undo the user's own movement.
void SheetScrollController::unpin()
{
    pinnedTop_.reset();
    viewTop_ = pixels();
}

// Destruction does not pass through detaching(), so the controller leaves the scope and gives the
// view its interactive value back here.
SheetScrollController::~SheetScrollController()
{
    if (scope_ != nullptr) {
        scope_->detach(this);
    }
    if (view() != nullptr && viewInteractive_.isValid()) {
        view()->setProperty("interactive", viewInteractive_);
    }
}

void SheetScrollController::setScrubbing(bool scrubbing)
{
    if (scrubbing == scrubbing_) {
        return;
    }
    scrubbing_ = scrubbing;
    emit scrubbingChanged();
}

// Whether the list is away from its start. A bottom-up list starts at its largest contentY, so
// there a smaller value means scrolled.
bool SheetScrollController::contentScrolled() const
{
    if (view() == nullptr) {
        return false;
    }
    if (isReversed()) {
        return pixels() < maxScrollExtent() - epsilon;
    }
    return pixels() > minScrollExtent() + epsilon;
}

// Content that fits its view has nothing to scroll, and the scope then drags the sheet directly. A
// drag already running stays accepted even if the content shrinks meanwhile.
bool SheetScrollController::acceptsUserOffset() const
{
    if (dragging()) {
        return true;
    }
    return view() != nullptr && maxScrollExtent() > minScrollExtent();
}

void SheetScrollController::dragStart()
{
    unpin();
    // Whether the list was at its start is fixed here for the whole drag; update() relies on it
    // when the finger moves down.
    drag_.emplace(!contentScrolled());
    emit draggingChanged();
}

void SheetScrollController::dragUpdate(double delta)
{
    if (!drag_) {
        return;
    }
    // Without a model the whole movement goes to the list.
    double listDelta = delta;
    if (model_ != nullptr) {
        listDelta = drag_->update(delta, contentScrolled(), scrubbing_, *model_);
    }
    // The finger moving down pulls the content towards its start.
    scrollBy(-listDelta);
}

void SheetScrollController::dragEnd(double velocity)
{
    if (!drag_) {
        return;
    }
    // The copy keeps who owns the drag, while drag_ is cleared before the signal, so a handler
    // that calls back in finds no drag running.
    const SheetContentDrag drag = *drag_;
    drag_.reset();
    emit draggingChanged();
    if (model_ == nullptr) {
        return;
    }
    const SheetContentDrag::End end = drag.end(velocity, *model_);
    if (end.listVelocity != 0 && view() != nullptr) {
        // Flickable.flick takes the finger's direction: positive moves the
        // content towards its start.
        QMetaObject::invokeMethod(view(), "flick", Q_ARG(qreal, 0), Q_ARG(qreal, end.listVelocity));
    }
}

void SheetScrollController::dragCancel()
{
    if (!drag_) {
        return;
    }
    const SheetContentDrag drag = *drag_;
    drag_.reset();
    emit draggingChanged();
    if (model_ != nullptr) {
        // A cancelled drag ends at velocity 0 and flicks nothing.
        drag.cancel(*model_);
    }
}

// The delta counts towards the content's end. The sheet gets first say: it may swallow the
// movement or settle towards it, and only what it does not claim scrolls the list.
void SheetScrollController::pointerScroll(double delta)
{
    unpin();
    // `towards` is the movement on screen: positive moves the content up.
    if (model_ != nullptr) {
        // While the sheet is on its way and not yet open, further wheel events are dropped, so the
        // same stream neither scrolls the list nor starts another step.
        if (model_->settling() && !model_->isOpen()) {
            return;
        }
        if (!scrubbing_ && !contentScrolled()) {
            const double towards = isReversed() ? -delta : delta;
            // With the list at its start, an open sheet takes only movement down the screen; a
            // sheet that is not open takes both directions.
            if (towards < 0 || !model_->isOpen()) {
                model_->settleTowards(towards);
                return;
            }
        }
    }
    // scrollBy() works in contentY, so a bottom-up list's sign is flipped back: a wheel movement
    // of 60 arrives as -60 and raises contentY by 60.
    scrollBy(isReversed() ? -delta : delta);
}

void SheetScrollController::attached(QQuickItem *view)
{
    if (view == nullptr) {
        return;
    }
    // The sheet's scope drives this view's drags and wheel; the view's own
    // handling would fight it for the pointer.
    viewInteractive_ = view->property("interactive");
    view->setProperty("interactive", false);
    if (scope_ != nullptr) {
        scope_->attach(this);
    }
    // The height and top are recorded before the signals are connected, so the first contentY
    // change is compared with a known height.
    viewHeight_ = view->height();
    viewTop_ = pixels();
    viewConnections_ = {
        connect(view, &QQuickItem::heightChanged, this, &SheetScrollController::correctForNewHeight),
        // Qt may move the content while resizing, before the new height is
        // reported: only a move at the known height is the user's.
        connect(view, SIGNAL(contentYChanged()), this, SLOT(correctForNewHeight())),
        connect(view, SIGNAL(flickingChanged()), this, SLOT(followSettling())),
    };
    followSettling();
}

void SheetScrollController::detaching(QQuickItem *view)
{
    // Disconnected first, so the cleanup below no longer reaches the correction or settling slots
    // through the old view.
    for (const auto &connection : viewConnections_) {
        disconnect(connection);
    }
    viewConnections_.clear();
    if (viewInteractive_.isValid()) {
        view->setProperty("interactive", viewInteractive_);
        // An invalid value marks the view as restored, which keeps the destructor from writing to
        // a later view.
        viewInteractive_ = QVariant();
    }
    // The drag is cancelled before the scope forgets the controller, so the model still hears that
    // it ended.
    dragCancel();
    if (scope_ != nullptr) {
        scope_->detach(this);
    }
}

SheetScrollScope::SheetScrollScope(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Filtering lets the scope see presses and moves before the items inside do. The accepted
    // button and touches let it also take presses that no item wanted.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

SheetScrollScope::~SheetScrollScope() = default;

void SheetScrollScope::setModel(SheetScrollModel *model)
{
    if (model == model_) {
        return;
    }
    model_ = model;
    emit modelChanged();
}

SheetScrollScope::Factory SheetScrollScope::of(const QQuickItem *item)
{
    auto *scope = qobject_cast<SheetScrollScope *>(ScopeTracker::nearest(item, isSheetScrollScope));
    if (scope == nullptr || scope->model() == nullptr) {
        return {};
    }
    // The factory can outlive the scope, so it holds a guarded pointer and falls back to a plain
    // controller once the scope is gone.
    return
        [guarded = QPointer<SheetScrollScope>(scope)](double initialScrollOffset) -> std::unique_ptr<ScrollController> {
            if (guarded == nullptr) {
                return std::make_unique<ScrollController>(initialScrollOffset);
            }
            return guarded->createScrollController(initialScrollOffset);
        };
}

std::unique_ptr<SheetScrollController> SheetScrollScope::createScrollController(double initialScrollOffset)
{
    return std::make_unique<SheetScrollController>(this, model_, initialScrollOffset);
}

void SheetScrollScope::attach(SheetScrollController *controller)
{
    if (!controllers_.contains(controller)) {
        controllers_.append(controller);
    }
}

void SheetScrollScope::detach(SheetScrollController *controller)
{
    controllers_.removeAll(controller);
    // A gesture in progress goes on without the controller: its further moves drag the model
    // directly.
    if (gesture_ && gesture_->controller == controller) {
        gesture_->controller = nullptr;
        gesture_->throughController = false;
    }
}

SheetScrollController *SheetScrollScope::controllerFor(const QQuickItem *view) const
{
    for (const auto &controller : controllers_) {
        if (controller != nullptr && controller->view() == view) {
            return controller;
        }
    }
    return nullptr;
}

SheetScrollController *SheetScrollScope::controllerAt(QPointF scenePos) const
{
    // The innermost view under the point wins.
    SheetScrollController *found = nullptr;
    const QQuickItem *foundView = nullptr;
    for (const auto &controller : controllers_) {
        QQuickItem *view = controller != nullptr ? controller->view() : nullptr;
        if (view == nullptr || !view->isVisible() || !view->contains(view->mapFromScene(scenePos))) {
            continue;
        }
        // A view replaces the one found only if it lies inside it, so of two overlapping siblings
        // the one registered first is kept.
        if (foundView == nullptr || foundView->isAncestorOf(view)) {
            found = controller;
            foundView = view;
        }
    }
    return found;
}

// Starts a new gesture in place of any old one. It stays inactive, and nothing is dragged, until
// move() sees enough vertical movement, so taps still reach the items below.
void SheetScrollScope::press(QPointF scenePos, quint64 time)
{
    Gesture gesture;
    gesture.press = scenePos;
    gesture.lastY = scenePos.y();
    gesture.controller = controllerAt(scenePos);
    gesture.samples.add(time, scenePos.y());
    gesture_ = gesture;
    if (gesture.controller != nullptr && gesture.controller->view() != nullptr) {
        // A press stops a running fling, as a finger on a moving list does.
        QMetaObject::invokeMethod(gesture.controller->view(), "cancelFlick");
    }
}

bool SheetScrollScope::move(QPointerEvent *event, const QEventPoint &point)
{
    if (!gesture_) {
        return false;
    }
    const QPointF scenePos = point.scenePosition();
    const quint64 time = event->timestamp();
    Gesture &gesture = *gesture_;
    gesture.samples.add(time, scenePos.y());
    if (!gesture.active) {
        const QPointF moved = scenePos - gesture.press;
        // The movement must exceed the platform's drag distance and be more vertical than
        // horizontal. With a distance of 10, a move of 4 across and 12 down starts the drag; 15
        // across and 12 down does not.
        if (model_ == nullptr || std::abs(moved.y()) <= QGuiApplication::styleHints()->startDragDistance()
            || std::abs(moved.y()) <= std::abs(moved.x())) {
            return false;
        }
        // An item that keeps its grab (a scroll bar's thumb) drags on its own.
        if (const auto *grabber = qobject_cast<const QQuickItem *>(event->exclusiveGrabber(point));
            grabber != nullptr && grabber != this && (grabber->keepMouseGrab() || grabber->keepTouchGrab())) {
            // With the gesture dropped, later moves of the same press return at once and stay with
            // that item.
            gesture_.reset();
            return false;
        }
        gesture.active = true;
        // Chosen once, when the drag starts, so that every later move and the release take the
        // same route.
        gesture.throughController = gesture.controller != nullptr && gesture.controller->acceptsUserOffset();
        if (gesture.throughController) {
            gesture.controller->dragStart();
        }
        // The drag is the sheet's from here: whoever took the press lets go.
        event->setExclusiveGrabber(point, this);
        // Keeping the grabs stops other items that filter events, such as an outer Flickable, from
        // taking the drag over.
        setKeepMouseGrab(true);
        setKeepTouchGrab(true);
    }
    // On the first active move lastY is still the press position, so the threshold distance is not
    // lost: a press at 100 that activates at 112 drags by 12.
    const double delta = scenePos.y() - gesture.lastY;
    gesture.lastY = scenePos.y();
    moveBy(delta);
    return true;
}

// The controller takes the finger's direction as it is; the model counts upwards as positive and
// gets it negated.
void SheetScrollScope::moveBy(double delta)
{
    Gesture &gesture = *gesture_;
    if (gesture.throughController && gesture.controller != nullptr) {
        gesture.controller->dragUpdate(delta);
    } else if (model_ != nullptr && delta != 0) {
        model_->dragBy(-delta);
    }
}

double SheetScrollScope::velocity(quint64 releaseTime) const
{
    return gesture_ ? gesture_->samples.velocity(releaseTime) : 0;
}

void SheetScrollScope::release(QPointF scenePos, quint64 time)
{
    if (!gesture_) {
        return;
    }
    if (gesture_->active) {
        // The release may lie beyond the last move. That rest is sampled and dragged first, so the
        // velocity and the final position include it.
        if (scenePos.y() != gesture_->lastY) {
            gesture_->samples.add(time, scenePos.y());
            const double delta = scenePos.y() - gesture_->lastY;
            gesture_->lastY = scenePos.y();
            moveBy(delta);
        }
        const double finger = velocity(time);
        if (gesture_->throughController && gesture_->controller != nullptr) {
            gesture_->controller->dragEnd(finger);
        } else if (model_ != nullptr) {
            model_->dragEnd(-finger);
        }
    }
    // Cleared only now, because velocity() and moveBy() read the gesture. An inactive one, a tap,
    // is dropped without telling the model.
    gesture_.reset();
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
}

// Returns true only when an active drag used the event, which makes the filter withhold it from
// the item below.
bool SheetScrollScope::touch(QTouchEvent *event)
{
    // The first finger down drives the gesture; others are ignored.
    for (const QEventPoint &point : event->points()) {
        switch (point.state()) {
        case QEventPoint::Pressed:
            if (event->type() == QEvent::TouchBegin || !gesture_) {
                press(point.scenePosition(), event->timestamp());
                // Set after press(), which replaces the whole gesture and would wipe the id.
                gesture_->touchId = point.id();
            }
            break;
        case QEventPoint::Updated:
            if (gesture_ && gesture_->touchId == point.id()) {
                return move(event, point);
            }
            break;
        case QEventPoint::Released:
            if (gesture_ && gesture_->touchId == point.id()) {
                // Read before release() clears the gesture.
                const bool active = gesture_->active;
                release(point.scenePosition(), event->timestamp());
                return active;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

// Returning true keeps an event from the child. Presses are passed on, so buttons and lists inside
// still react until a drag begins.
bool SheetScrollScope::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    // Mouse events synthesized from touch are single-point events, not
    // QMouseEvents: read them as such.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QSinglePointEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            press(mouse->scenePosition(), mouse->timestamp());
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QSinglePointEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        return move(mouse, mouse->points().first());
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QSinglePointEvent *>(event);
        // The release that ends a drag is withheld, so the item under the pointer does not take it
        // for a click.
        if (gesture_ && gesture_->active) {
            release(mouse->scenePosition(), mouse->timestamp());
            return true;
        }
        gesture_.reset();
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return touch(static_cast<QTouchEvent *>(event));
    case QEvent::TouchCancel:
        mouseUngrabEvent();
        return false;
    default:
        return false;
    }
}

void SheetScrollScope::mousePressEvent(QMouseEvent *event)
{
    // Nothing below took the press: the sheet's own drag surface does.
    press(event->scenePosition(), event->timestamp());
    event->accept();
}

void SheetScrollScope::mouseMoveEvent(QMouseEvent *event)
{
    move(event, event->points().first());
    event->accept();
}

void SheetScrollScope::mouseReleaseEvent(QMouseEvent *event)
{
    release(event->scenePosition(), event->timestamp());
    event->accept();
}

void SheetScrollScope::touchEvent(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        mouseUngrabEvent();
        return;
    }
    touch(event);
    event->accept();
}

void SheetScrollScope::touchUngrabEvent()
{
    mouseUngrabEvent();
}

// Ends a drag whose grab was lost or cancelled, with no throw: the model is told velocity 0. After
// a normal release the gesture is already gone, so an ungrab that follows does nothing.
void SheetScrollScope::mouseUngrabEvent()
{
    if (!gesture_) {
        return;
    }
    if (gesture_->active) {
        if (gesture_->throughController && gesture_->controller != nullptr) {
            gesture_->controller->dragCancel();
        } else if (model_ != nullptr) {
            model_->dragEnd(0);
        }
    }
    gesture_.reset();
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
}

void SheetScrollScope::wheelEvent(QWheelEvent *event)
{
    const double delta = wheelDelta(event);
    // Purely horizontal movement is ignored, so it can travel on to an item further up.
    if (delta == 0 || model_ == nullptr) {
        event->ignore();
        return;
    }
    // Every vertical wheel event counts for the pause, also one a list
    // inside takes.
    const quint64 time = event->timestamp();
    // The pause is measured from the previous event, not from the start of the stream. Events at
    // 1000, 1200, 1650 and 2200 ms leave gaps of 200, 450 and 550, so only the first and the last
    // count as paused.
    const bool paused = !lastWheel_ || time - *lastWheel_ >= wheelPauseMs;
    lastWheel_ = time;
    if (SheetScrollController *controller = controllerAt(event->scenePosition())) {
        // The controller counts towards the content's end, which a list laid
        // out from the bottom up has at the top.
        controller->pointerScroll(controller->isReversed() ? -delta : delta);
        event->accept();
        return;
    }
    // Over the sheet itself: a stream of wheel events changes the detent at
    // most once until it pauses.
    if (paused) {
        model_->settleTowards(delta);
    }
    event->accept();
}

} // namespace tovrin
