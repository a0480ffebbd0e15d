/*
 * Runs a bottom sheet's presentation on springs and builds the items its page sits in. drag(),
 * restore() and close() move one presentation value, from which the barrier takes its tint and the
 * viewport its presentation. A close goes through the navigator: close() stores the fling's
 * velocity, and didPop() replaces the plain reverse with a spring that uses it up. buildContent()
 * makes the model before the items that are handed a pointer to it.
 */
#include "ui/sheet/snap_sheet_route.h"

#include "common/async/run_after_frame.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/scope/scope_tracker.h"
#include "ui/scroll/sheet_scroll.h"
#include "ui/shape/outline_clip.h"
#include "ui/shape/superellipse.h"
#include "ui/sheet/sheet_surface.h"
#include "ui/sheet/sheet_viewport.h"
#include "ui/surface/surface_level.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/sheet_provider.h"
#include "ui/view/view_metrics.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QSGSimpleRectNode>
#include <QTouchEvent>

#include <algorithm>
#include <memory>

namespace tovrin {

namespace {

/// What the sheet's content sees: the safe area above and beside the sheet
/// is used up, and no keyboard, since the sheet itself stays above it.
ViewMetricsData sheetContentMetrics(ViewMetricsData data)
{
    for (QMarginsF *margins : {&data.padding, &data.viewPadding}) {
        margins->setLeft(0);
        margins->setTop(0);
        margins->setRight(0);
    }
    // This must read the keyboard inset before the next line clears it. A bottom padding of 34
    // under a keyboard of 300 becomes 0; without a keyboard it stays 34.
    data.viewPadding.setBottom(std::max(data.viewPadding.bottom() - data.viewInsets.bottom(), 0.0));
    data.viewInsets.setBottom(0);
    return data;
}

bool isSheetDismissScope(const QQuickItem *item)
{
    return qobject_cast<const SheetDismissScope *>(item) != nullptr;
}

} // namespace

SheetBarrier::SheetBarrier(
    QColor color, AnimationValue *presentation, std::function<void()> onTap, QQuickItem *parent, Curve curve)
    : QQuickItem(parent)
    , color_(color)
    , presentation_(presentation)
    , onTap_(std::move(onTap))
    , curve_(std::move(curve))
    , plain_(color.alpha() == 0)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    if (presentation_ != nullptr) {
        connect(presentation_, &AnimationValue::valueChanged, this, [this] {
            // A plain barrier's colour is transparent at every value, so the animation causes no
            // repaints or signals for it.
            if (!plain_) {
                update();
                emit colorChanged();
            }
        });
    }
}

QColor SheetBarrier::color() const
{
    if (plain_) {
        return Qt::transparent;
    }
    QColor tint = color_;
    // Clamped before the curve, since a spring started with a velocity can run past its ends.
    // Without a presentation the tint is at full strength. A colour of alpha 0.4 at value 0.5 with
    // no curve gives 0.2.
    double t = presentation_ != nullptr ? std::clamp(presentation_->value(), 0.0, 1.0) : 1;
    if (curve_) {
        t = curve_(t);
    }
    tint.setAlphaF(float(std::clamp(color_.alphaF() * t, 0.0, 1.0)));
    return tint;
}

void SheetBarrier::setPlain(bool plain)
{
    // A fully transparent colour stays plain whatever the caller asks for.
    plain = plain || color_.alpha() == 0;
    if (plain == plain_) {
        return;
    }
    plain_ = plain;
    update();
    emit colorChanged();
}

void SheetBarrier::setHiddenRight(double width)
{
    width = std::max(width, 0.0);
    if (width != hiddenRight_) {
        hiddenRight_ = width;
        update();
    }
}

QSGNode *SheetBarrier::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    const QColor tint = color();
    // A barrier 1000 wide with 300 hidden paints the left 700. The min keeps the rectangle from
    // turning inside out when more is hidden than there is.
    const QRectF shown = boundingRect().adjusted(0, 0, -std::min(hiddenRight_, width()), 0);
    if (tint.alpha() == 0 || shown.isEmpty()) {
        // Returning null does not free the old node, so it is deleted here; a later visible tint
        // makes a new one.
        delete node;
        return nullptr;
    }
    auto *rect = static_cast<QSGSimpleRectNode *>(node);
    if (rect == nullptr) {
        rect = new QSGSimpleRectNode();
    }
    rect->setRect(shown);
    rect->setColor(tint);
    return rect;
}

void SheetBarrier::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes this item the mouse grabber; without that, the release that
    // dismisses would not arrive.
    event->accept();
}

void SheetBarrier::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A press that is dragged off the barrier before its release does not count as a tap.
    if (contains(event->position()) && onTap_) {
        onTap_();
    }
}

void SheetBarrier::touchEvent(QTouchEvent *event)
{
    // The touch's begin has to be accepted too, or Qt would not deliver the end that the tap waits
    // for.
    event->accept();
    if (event->type() == QEvent::TouchEnd && !event->points().isEmpty() && contains(event->points().first().position())
        && onTap_) {
        onTap_();
    }
}

void SheetDismissScope::setHandler(const QJSValue &handler)
{
    // This compares as JavaScript's === does: two separate function objects with the same body
    // count as different handlers.
    if (handler.strictlyEquals(handler_)) {
        return;
    }
    handler_ = handler;
    emit handlerChanged();
}

SheetDismissScope *SheetDismissScope::of(const QQuickItem *item)
{
    return qobject_cast<SheetDismissScope *>(ScopeTracker::nearest(item, isSheetDismissScope));
}

SnapSheetRoute::SnapSheetRoute(QString barrierLabel, PageSpec builder, QColor barrierColor, QObject *parent)
    : Route(parent)
    , barrierLabel_(std::move(barrierLabel))
    , builder_(std::move(builder))
    , barrierColor_(barrierColor)
{
}

SnapSheetRoute::~SnapSheetRoute()
{
    if (model_ != nullptr) {
        // model_ stays set after dispose(), so the model's own dispose() can run twice and has to
        // allow for it.
        model_->dispose();
    }
}

AnimationController *SnapSheetRoute::createAnimationController()
{
    auto *controller = new AnimationController(this);
    // Every run is a spring; a pop's plain reverse is replaced at once, so
    // its duration only keeps it from ending before the spring takes over.
    controller->setDuration(300);
    return controller;
}

std::unique_ptr<sheet::SheetSpring> SnapSheetRoute::presentationSpring(double target, double velocity) const
{
    const double from = animation()->value();
    const sheet::Launch l = sheet::launch(false, target - from, velocity);
    // The spring takes its start as an offset from the target: opening from 0 to 1 starts at -1,
    // and closing from 0.8 to 0 starts at 0.8. The distance given to launch() has the opposite
    // sign.
    return std::make_unique<sheet::SheetSpring>(target, l.damping, from - target, l.velocity, presentationTolerance);
}

std::unique_ptr<sheet::SheetSpring> SnapSheetRoute::createSimulation(bool forward)
{
    const double velocity = forward ? 0 : closeVelocity_;
    // Cleared in both directions, so one fling's velocity drives at most one run. An opening
    // ignores it and starts from rest.
    closeVelocity_ = 0;
    return presentationSpring(forward ? 1 : 0, velocity);
}

void SnapSheetRoute::drag(double value)
{
    if (controller() != nullptr) {
        controller()->setValue(value);
    }
}

void SnapSheetRoute::restore(double velocity)
{
    if (controller() != nullptr) {
        controller()->animateWith(presentationSpring(1, velocity));
    }
}

void SnapSheetRoute::close(double velocity)
{
    // Springing back first: a refused pop leaves the sheet on its way to
    // fully shown.
    restore(0);
    // Stored before dismiss(), because a pop that goes through at once reads it in didPop().
    closeVelocity_ = velocity;
    // If no pop has used the velocity by the next frame, it is dropped, so a later tap on the
    // barrier does not close the sheet with an old fling's speed. The route may be gone by then,
    // hence the guarded pointer.
    runAfterNextFrame([self = QPointer<SnapSheetRoute>(this)] {
        if (self != nullptr) {
            self->closeVelocity_ = 0;
        }
    });
    dismiss();
}

void SnapSheetRoute::dismiss()
{
    Navigator *nav = navigator();
    // maybePop() names no route, so the check keeps a late call from this sheet from popping one
    // above it.
    if (nav != nullptr && isCurrent()) {
        nav->maybePop();
    }
}

void SnapSheetRoute::didPush()
{
    if (controller() != nullptr) {
        controller()->animateWith(createSimulation(true));
    }
}

bool SnapSheetRoute::didPop(const QVariant &result)
{
    if (!Route::didPop(result)) {
        return false;
    }
    // The spring takes over only a reverse that is already running. A pop that leaves the
    // controller in another status keeps what the base class did.
    if (controller() != nullptr && controller()->status() == AnimationStatus::reverse) {
        controller()->animateBackWith(createSimulation(false));
    }
    return true;
}

void SnapSheetRoute::didChangePrevious(Route *previous)
{
    Route::didChangePrevious(previous);
    coverPrevious(this, previous);
}

void SnapSheetRoute::didChangeNext(Route *next)
{
    Route::didChangeNext(next);
    // Only another snap sheet counts as covering; a side sheet on top gives null, so the viewport
    // is not told that it is covered.
    Route *covering = qobject_cast<SnapSheetRoute *>(next);
    if (covering != covering_) {
        covering_ = covering;
        // A route can be covered before its content exists; buildContent() then hands covering_ to
        // the new viewport.
        if (viewport_ != nullptr) {
            viewport_->setCovering(covering_ != nullptr);
        }
        emit coveringChanged();
    }
}

void SnapSheetRoute::dispose()
{
    Route::dispose();
    uncover(this);
    if (model_ != nullptr) {
        model_->dispose();
    }
}

void SnapSheetRoute::buildContent(QQuickItem *layer)
{
    model_ = std::make_unique<SheetModel>(this);
    if (controller() != nullptr) {
        // Once the route starts to leave, the model is stopped so that its own motion does not run
        // against the closing spring. The model is the connection's context, so the connection
        // ends with it.
        connect(controller(), &AnimationValue::statusChanged, model_.get(), [this] {
            if (controller()->status() == AnimationStatus::reverse) {
                model_->stop();
            }
        });
    }

    barrier_ = new SheetBarrier(
        barrierColor_, animation(), [this] { dismiss(); }, layer);
    barrier_->setPlain(offstage());
    barrier_->setObjectName(QStringLiteral("sheetBarrier"));
    fillParent(barrier_);

    auto *elevated = new ElevatedSurfaceTheme(layer);
    fillParent(elevated);
    // The safe area on the top, left and right; the sheet itself reaches
    // the bottom edge.
    auto *safeArea = new QQuickItem(elevated);
    viewport_ = new SheetViewport(safeArea);
    viewport_->setObjectName(QStringLiteral("sheetViewport"));
    fillParent(viewport_);
    viewport_->setModel(model_.get());
    viewport_->setPresentation(animation());
    viewport_->setCover(secondaryAnimation());
    viewport_->setCovering(covering_ != nullptr);

    scrollScope_ = new SheetScrollScope(viewport_);
    scrollScope_->setObjectName(QStringLiteral("sheet"));
    scrollScope_->setModel(model_.get());

    // The content is clipped to the sheet's rounded top corners.
    auto *surface = new OutlineClip(scrollScope_);
    surface->setObjectName(QStringLiteral("sheetClip"));
    surface->setRadius(AppRadius::top());
    fillParent(surface);
    auto *fill = new SheetSurface(surface);
    fill->setObjectName(QStringLiteral("sheetSurface"));
    fill->setTopRadius(AppRadius::top().topLeft);
    fillParent(fill);
    const auto paintSurface = [fill] {
        fill->setColor(SurfaceLevelExt::colorOf(
            SurfaceLevel::page, ThemeController::instance().schemeFor(ElevatedSurfaceTheme::isIn(fill))));
    };
    paintSurface();
    connect(&ThemeController::instance(), &ThemeController::themeChanged, fill, paintSurface);

    auto *contentBox = new SheetContent(surface);
    contentBox->setObjectName(QStringLiteral("sheetContent"));
    fillParent(contentBox);
    contentBox->setModel(model_.get());
    // From here each scope is the parent of the next, down to the content, so a search upwards
    // from the content passes all of them.
    auto *metrics = new ViewMetrics(contentBox);
    auto *provider = new SheetProvider(metrics);
    provider->setType(static_cast<int>(SheetType::bottomSheet));
    fillParent(provider);
    auto *overhang = new SheetOverhangScope(provider);
    overhang->setOverhang(model_.get());
    fillParent(overhang);
    dismissScope_ = new SheetDismissScope(overhang);
    fillParent(dismissScope_);
    // The scopes lie around the content; the content box measures the
    // content itself.
    content_ = buildPage(builder_, dismissScope_);
    contentBox->setContentItem(content_);

    // Read at safeArea, which lies outside the inner ViewMetrics, so follow() gets the surrounding
    // values and not the ones it writes for the content.
    auto *outer = qobject_cast<ViewMetricsAttached *>(qmlAttachedPropertiesObject<ViewMetrics>(safeArea, true));
    const auto follow = [this, outer, safeArea, metrics, elevated] {
        const ViewMetricsData data = outer->data();
        const QMarginsF safe = data.viewPadding;
        safeArea->setPosition({safe.left(), safe.top()});
        // In a layer of 400 by 800 with a top padding of 40 and none at the sides, the area is 400
        // by 760 at y = 40. The bottom padding is not taken off, and a layer smaller than its
        // padding gives 0.
        safeArea->setSize({std::max(elevated->width() - safe.left() - safe.right(), 0.0),
            std::max(elevated->height() - safe.top(), 0.0)});
        if (viewport_ != nullptr) {
            // The keyboard's height goes to the viewport alone; the content's metrics below have
            // it set to 0, so it is not allowed for twice.
            viewport_->setKeyboard(data.viewInsets.bottom());
        }
        metrics->setMetrics(sheetContentMetrics(data));
    };
    connect(outer, &ViewMetricsAttached::changed, safeArea, follow);
    connect(elevated, &QQuickItem::widthChanged, safeArea, follow);
    connect(elevated, &QQuickItem::heightChanged, safeArea, follow);
    // The signals tell only of later changes, so the first sizes and metrics are set by hand.
    follow();
}

} // namespace tovrin
