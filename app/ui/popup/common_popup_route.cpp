/*
 * Builds, places and closes a popup that hangs off an anchor rectangle. buildContent stacks the
 * dismiss layer, the morph, the scope and the content, then wires size, metrics and animation
 * changes to relayout, the anchor check and updatePlatter. The content reaches back to the route
 * through PopupScope, which holds it weakly and has a fallback for when it is gone. Closing starts
 * in the dismiss layer for a modal popup or in the window event filter for a non-modal one, and
 * both end in handleDismiss. A picked action may wait in picked_ until the closing animation
 * reports dismissed.
 */
#include "ui/popup/common_popup_route.h"

#include "common/async/run_after_frame.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/popup/popup_morph.h"
#include "ui/scope/scope_tracker.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/view_metrics.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QTouchEvent>
#include <QWheelEvent>

#include <utility>

namespace tovrin {

namespace {

// The test that maybeOf hands to ScopeTracker::nearest; its static_cast relies on this accepting
// nothing but a PopupScope.
bool isPopupScope(const QQuickItem *item)
{
    return qobject_cast<const PopupScope *>(item) != nullptr;
}

/// @brief The modal popup's dismiss layer: every press outside the popup
/// stops here, and a tap asks the route to close.
class PopupDismissLayer : public QQuickItem {
public:
    PopupDismissLayer(CommonPopupRoute *route, QQuickItem *parent)
        : QQuickItem(parent)
        , route_(route)
    {
        setParentItem(parent);
        setAcceptedMouseButtons(Qt::AllButtons);
        setAcceptTouchEvents(true);
    }

protected:
    // Accepting the press makes this layer the mouse grabber, so the matching release arrives here
    // even when the pointer has moved away.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A press dragged off the layer before release closes nothing. The route is checked too,
        // since it may be destroyed between press and release.
        if (contains(event->position()) && route_) {
            route_->handleDismiss();
        }
    }
    void touchEvent(QTouchEvent *event) override
    {
        event->accept();
        // Closes only when the touch ends with a single point inside the layer; a final event that
        // carries two points is swallowed without closing.
        if (event->type() == QEvent::TouchEnd && event->pointCount() == 1 && contains(event->point(0).position())
            && route_) {
            route_->handleDismiss();
        }
    }

private:
    QPointer<CommonPopupRoute> route_;
};

} // namespace

void PopupSourceImage::setImage(const QImage &image)
{
    image_ = image;
    emit changed();
}

void PopupSourceImage::clear()
{
    // Clearing an empty holder emits nothing, so listeners hear of a real loss of the picture
    // only.
    if (!image_) {
        return;
    }
    image_.reset();
    emit changed();
}

// Empties all three slots; slide, release and cancel then do nothing, so an opener may keep
// calling them after the content is gone.
void CarriedPress::clear()
{
    slide_ = {};
    release_ = {};
    cancel_ = {};
}

void CarriedPress::slide(QPointF globalPosition) const
{
    if (slide_) {
        slide_(globalPosition);
    }
}

void CarriedPress::release(QPointF globalPosition) const
{
    if (release_) {
        release_(globalPosition);
    }
}

void CarriedPress::cancel() const
{
    if (cancel_) {
        cancel_();
    }
}

PopupScope::PopupScope(CommonPopupRoute *route, QQuickItem *parent)
    : QQuickItem(parent)
    , route_(route)
{
    setParentItem(parent);
    connect(route, &CommonPopupRoute::platterChanged, this, &PopupScope::platterChanged);
}

bool PopupScope::platter() const
{
    return route_ && route_->platter();
}

CarriedPress *PopupScope::carriedPress() const
{
    return route_ ? route_->carriedPress() : nullptr;
}

// Without a route there is no closing animation to wait for, so the action runs at once. An empty
// action is ignored on both paths.
void PopupScope::runPicked(std::function<void()> action) const
{
    if (route_) {
        route_->runPicked(std::move(action));
    } else if (action) {
        action();
    }
}

void PopupScope::notifyUnfold() const
{
    if (route_) {
        route_->setUnfolded();
    }
}

// The item itself counts as its own nearest scope. The const_cast only serves to return a mutable
// pointer; nothing is changed here.
PopupScope *PopupScope::maybeOf(const QQuickItem *item)
{
    if (auto *self = qobject_cast<PopupScope *>(const_cast<QQuickItem *>(item))) {
        return self;
    }
    return static_cast<PopupScope *>(ScopeTracker::nearest(item, isPopupScope));
}

CommonPopupRoute::CommonPopupRoute(AnchorGetter anchor, QString barrierLabel, ContentBuilder content,
    PopupPlacement placement, Options options, QObject *parent)
    : Route(parent)
    , anchorGetter_(std::move(anchor))
    , barrierLabel_(std::move(barrierLabel))
    , builder_(std::move(content))
    , placement_(placement)
    , options_(std::move(options))
{
}

CommonPopupRoute::CommonPopupRoute(
    AnchorGetter anchor, QString barrierLabel, ContentBuilder content, PopupPlacement placement, QObject *parent)
    : CommonPopupRoute(std::move(anchor), std::move(barrierLabel), std::move(content), placement, Options{}, parent)
{
}

CommonPopupRoute::~CommonPopupRoute()
{
    if (filteredWindow_) {
        filteredWindow_->removeEventFilter(this);
    }
}

AnimationController *CommonPopupRoute::createAnimationController()
{
    auto *controller = new AnimationController(this);
    controller->setDuration(popupMotion::openMs);
    // Chosen once, when the controller is made, by whether a picture holder exists, not by whether
    // it already holds an image.
    controller->setReverseDuration(hasSourceImage() ? popupMotion::morphBackMs : popupMotion::dismissMs);
    controller->setMuted(navigator() != nullptr && !navigator()->tickerMode());
    return controller;
}

void CommonPopupRoute::buildContent(QQuickItem *layer)
{
    QQuickItem *host = layer;
    if (options_.elevated) {
        host = new ElevatedSurfaceTheme(layer);
        host->setParentItem(layer);
        fillParent(host);
    }
    root_ = host;
    // Made before the morph, so as an earlier sibling it lies beneath the card and gets only the
    // presses that the card does not take.
    if (options_.modal) {
        dismissLayer_ = new PopupDismissLayer(this, host);
        fillParent(dismissLayer_);
    }
    morph_ = new PopupMorph(host);
    const ColorScheme scheme = ThemeController::instance().schemeFor(options_.elevated);
    const bool dark = ThemeController::instance().theme().colorScheme.isDark();
    const SurfaceLevel level = dark ? SurfaceLevel::block : SurfaceLevel::card;
    morph_->setSurfaceColor(SurfaceLevelExt::colorOf(level, scheme));
    morph_->setSourceColor(options_.sourceColor);
    morph_->setSourceImage(options_.sourceImage);
    if (LiquidGlassScope::of(layer)) {
        morph_->setShadows(glassMenuShadows(scheme));
        const LiquidGlassRim rim
            = scheme.isDark() ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
        morph_->setGlass(PopupGlass{LiquidGlassStyle::regular(scheme), rim, LiquidGlassStyle::menu(scheme)});
    } else {
        morph_->setShadows(popupCardShadows(scheme));
    }
    morph_->setAnimation(animation());
    if (navigator() != nullptr) {
        morph_->setBackdrop(navigator()->backdropOf(this));
    }
    // Made at the morph's first size, where the QML engine is reachable.
    morph_->setSize(QSizeF(1, 1));
    auto *scope = new PopupScope(this, morph_->contentParent());
    scope->setSize(morph_->contentParent()->size());
    fillParent(scope);
    markRouteNode(scope);
    auto *surface = new SurfaceScope(scope);
    surface->setParentItem(scope);
    fillParent(surface);
    surface->setLevel(static_cast<int>(level));
    content_ = builder_ ? builder_(surface) : nullptr;
    if (content_) {
        content_->setParentItem(surface);
        fillParent(content_);
        // The content fills the morph, so its actual size follows the card. It asks for another
        // size through its implicit size, which relayout reads.
        connect(content_, &QQuickItem::implicitWidthChanged, this, &CommonPopupRoute::relayout);
        connect(content_, &QQuickItem::implicitHeightChanged, this, &CommonPopupRoute::relayout);
    }
    // With no anchor at build time the popup is placed by an empty rectangle; a later anchor check
    // can replace it.
    anchor_ = anchorGetter_ ? anchorGetter_().value_or(QRectF()) : QRectF();
    // A resize is handled twice: relayout runs at once with the known anchor, and the check after
    // the frame asks the getter again and lays out once more if the anchor moved.
    connect(layer, &QQuickItem::widthChanged, this, &CommonPopupRoute::scheduleAnchorCheck);
    connect(layer, &QQuickItem::heightChanged, this, &CommonPopupRoute::scheduleAnchorCheck);
    connect(layer, &QQuickItem::widthChanged, this, &CommonPopupRoute::relayout);
    connect(layer, &QQuickItem::heightChanged, this, &CommonPopupRoute::relayout);
    auto *metrics = new ViewMetricsAttached(layer, this);
    connect(metrics, &ViewMetricsAttached::changed, this, &CommonPopupRoute::scheduleAnchorCheck);
    connect(metrics, &ViewMetricsAttached::changed, this, &CommonPopupRoute::relayout);
    connect(animation(), &AnimationValue::valueChanged, this, &CommonPopupRoute::updatePlatter);
    connect(animation(), &AnimationValue::statusChanged, this, &CommonPopupRoute::updatePlatter);
    // Connected after updatePlatter, so the platter is settled before the action runs. The
    // exchange empties picked_ before the call, so an action that triggers another status change
    // cannot run twice.
    connect(animation(), &AnimationValue::statusChanged, this, [this] {
        if (animation()->status() == AnimationStatus::dismissed && picked_) {
            std::exchange(picked_, {})();
        }
    });
    connect(this, &Route::stateChanged, this, &CommonPopupRoute::followCurrent);
    updatePlatter();
    relayout();
}

// Adds the two margins side by side: a bottom padding of 20 with a bottom view inset of 300 gives
// 320.
QMarginsF CommonPopupRoute::insets() const
{
    const ViewMetricsData metrics = ViewMetrics::of(layer());
    return metrics.padding + metrics.viewInsets;
}

// Places the card for the current layer, anchor and content, and does nothing until both morph and
// layer exist. The delegate is new on each call but works on the route's own pin_, which outlives
// it.
void CommonPopupRoute::relayout()
{
    if (!morph_ || layer() == nullptr) {
        return;
    }
    PopupLayoutDelegate delegate{PopupPlacing{anchor_, insets(), placement_, options_.avoid}, &pin_};
    const QSizeF layoutSize = layer()->size();
    const QSizeF limit = delegate.maxSize(layoutSize);
    QSizeF size(content_ ? content_->implicitWidth() : 0, content_ ? content_->implicitHeight() : 0);
    // Caps each axis on its own: content asking for 300 by 900 under a limit of 280 by 600 gets
    // 280 by 600. Without content the size is zero.
    size = size.boundedTo(limit);
    const QPointF at = delegate.place(layoutSize, size);
    delegate_ = delegate;
    morph_->setPosition(at);
    morph_->setSize(size);
    morph_->setAnchor(anchor_);
}

// Merges the changes of one frame into a single check: calls made while one is pending return
// early. The weak pointer covers a route destroyed before the callback runs.
void CommonPopupRoute::scheduleAnchorCheck()
{
    if (anchorCheckPending_) {
        return;
    }
    anchorCheckPending_ = true;
    runAfterFrame([route = QPointer<CommonPopupRoute>(this)] {
        if (route) {
            route->checkAnchor();
        }
    });
}

void CommonPopupRoute::checkAnchor()
{
    // Reset before the getter and relayout run, so a change they cause can schedule a further
    // check.
    anchorCheckPending_ = false;
    if (!anchorGetter_) {
        return;
    }
    const std::optional<QRectF> next = anchorGetter_();
    // A getter that returns nothing leaves the last anchor in place, so the popup keeps its
    // position and the morph its target after the anchor is gone.
    if (next && *next != anchor_) {
        anchor_ = *next;
        relayout();
    }
}

void CommonPopupRoute::updatePlatter()
{
    const AnimationValue *a = animation();
    const double content = popupMotion::content(a->value());
    // The current platter_ is an input as well, so the answer can depend on the previous one and
    // not just on the animation.
    const bool next = popupPlatter(a->status(), content, unfolded_, hasSourceImage(), platter_);
    // The morph is told before the signal goes out, so a listener that reacts to platterChanged
    // finds it already switched.
    if (morph_) {
        morph_->setPlatter(next);
    }
    if (next != platter_) {
        platter_ = next;
        emit platterChanged();
    }
}

void CommonPopupRoute::setUnfolded()
{
    if (unfolded_) {
        return;
    }
    unfolded_ = true;
    emit unfoldedChanged();
    // Needed here because unfolding can happen while the animation rests, when no value or status
    // change would recompute the platter.
    updatePlatter();
}

void CommonPopupRoute::runPicked(std::function<void()> action)
{
    if (!action) {
        return;
    }
    // Once the status is dismissed the handler in buildContent has had its turn, and a stored
    // action would wait for a change that may not come; so it runs directly.
    if (!hasSourceImage() || animation()->status() == AnimationStatus::dismissed) {
        action();
        return;
    }
    // Held until the animation is dismissed. A second pick before then replaces the first.
    picked_ = std::move(action);
}

void CommonPopupRoute::handleDismiss()
{
    // A second tap or press while the popup is closing finds it no longer current, so it does not
    // pop the route below.
    if (isCurrent() && navigator() != nullptr) {
        navigator()->pop();
    }
}

void CommonPopupRoute::didPush()
{
    AnimationController *c = controller();
    // A controller that is already muted is left so; otherwise the callback below would take
    // charge of a mute it did not set.
    if (c == nullptr || c->muted()) {
        Route::didPush();
        return;
    }
    // The entry runs from the first frame on but its clock starts at the
    // second, once the popup has been built and laid out.
    c->setMuted(true);
    Route::didPush();
    runAfterNextFrame([route = QPointer<CommonPopupRoute>(this)] {
        if (route && route->controller() != nullptr) {
            Navigator *navigator = route->navigator();
            // Reads the ticker mode afresh instead of simply unmuting, as it may have been
            // switched off since the push.
            route->controller()->setMuted(navigator != nullptr && !navigator->tickerMode());
        }
    });
    // Only a modal popup takes the keyboard; a non-modal one leaves focus where it was.
    if (options_.modal && content_) {
        content_->forceActiveFocus();
    }
}

void CommonPopupRoute::followCurrent()
{
    // The non-modal popup watches the window's presses while it is current.
    QQuickWindow *want = !options_.modal && isCurrent() && layer() != nullptr ? layer()->window() : nullptr;
    // Runs on every route state change, so an unchanged target returns early. Otherwise the filter
    // leaves the old window before it joins the new one, and one window at most is watched.
    if (want == filteredWindow_) {
        return;
    }
    if (filteredWindow_) {
        filteredWindow_->removeEventFilter(this);
    }
    filteredWindow_ = want;
    if (want != nullptr) {
        want->installEventFilter(this);
    }
}

// Maps the point into the morph's own coordinates first, so the test follows the card's current
// place and size. Without a morph every point counts as outside.
bool CommonPopupRoute::isOutsidePopup(QPointF scenePosition) const
{
    if (!morph_) {
        return true;
    }
    return !morph_->contains(morph_->mapFromScene(scenePosition));
}

bool CommonPopupRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != filteredWindow_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel: {
        // Mouse, touch and wheel events all derive from QPointerEvent, so one cast serves the
        // three cases. For a touch only the first point decides.
        auto *pointer = static_cast<QPointerEvent *>(event);
        if (pointer->pointCount() > 0 && isOutsidePopup(pointer->point(0).scenePosition())) {
            // Closing later in this turn: the event goes on to what lies below.
            handleDismiss();
        }
        break;
    }
    default:
        break;
    }
    // False on every path, so the window still handles the event that closed the popup.
    return false;
}

void CommonPopupRoute::dispose()
{
    if (filteredWindow_) {
        filteredWindow_->removeEventFilter(this);
        // Cleared so that the destructor does not remove the filter again.
        filteredWindow_ = nullptr;
    }
    // Drops the content's handlers before the base class tears the route down, so a press still
    // being carried finds empty slots.
    carriedPress_.clear();
    Route::dispose();
}

// Takes charge of the route even on failure: with no navigator it is deleted, so the caller must
// use the returned pointer and not the one it passed. The context may itself be the navigator.
CommonPopupRoute *showPopup(QQuickItem *context, CommonPopupRoute *route)
{
    auto *navigator = qobject_cast<Navigator *>(context);
    if (navigator == nullptr) {
        navigator = Navigator::of(context);
    }
    if (navigator == nullptr) {
        qWarning("showPopup: no navigator above the context");
        delete route;
        return nullptr;
    }
    navigator->push(route);
    return route;
}

} // namespace tovrin
