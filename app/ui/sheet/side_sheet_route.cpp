/*
 * Slides a full-height panel in from the right edge of a view, over a scrim. The route's animation
 * value goes through panelValue() to the layout, which turns it into the panel's x; the same pass
 * in place() sets the panel's width and tells the barrier how much of its right side is covered.
 * The layout reports the panel's size back to the route, which keeps the barrier's accessible node
 * clear of it. place() does nothing until buildContent() has made the layout.
 */
#include "ui/sheet/side_sheet_route.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/kit_localizations.h"
#include "ui/navigator/drag_back_detector.h"
#include "ui/navigator/navigator.h"
#include "ui/sheet/snap_sheet_route.h"
#include "ui/surface/surface_level.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

/// A cubic curve from (0, 0) to (1, 1) with the two control points.
QEasingCurve sideSheetCubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({x1, y1}, {x2, y2}, {1, 1});
    return curve;
}

/// The standard decelerate curve, cubic (0, 0, 0, 1).
double sideSheetDecelerate(double t)
{
    // Built once, on the first call. The ends are answered without the curve, so progress at or
    // beyond them gives exactly 0 or 1.
    static const QEasingCurve curve = sideSheetCubic(0, 0, 0, 1);
    return t <= 0 ? 0 : t >= 1 ? 1 : curve.valueForProgress(t);
}

/// The scrim's ease, cubic (0.25, 0.1, 0.25, 1).
double sideSheetScrimEase(double t)
{
    static const QEasingCurve curve = sideSheetCubic(0.25, 0.1, 0.25, 1);
    return t <= 0 ? 0 : t >= 1 ? 1 : curve.valueForProgress(t);
}

} // namespace

double sideSheetWidthFor(double viewWidth)
{
    // A view 800 wide gives 320, raised to 360; 1200 gives 480; 1600 gives 640, cut to 560. A view
    // of 300 still gives 360 here, and relayout() cuts that to the view.
    return std::clamp(0.4 * viewWidth, 360.0, 560.0);
}

SideSheetLayout::SideSheetLayout(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void SideSheetLayout::setChild(QQuickItem *child)
{
    child_ = child;
    relayout();
}

void SideSheetLayout::setValue(double value)
{
    if (value != value_) {
        value_ = value;
        relayout();
    }
}

void SideSheetLayout::setPanelWidth(double width)
{
    if (width != panelWidth_) {
        panelWidth_ = width;
        relayout();
    }
}

void SideSheetLayout::setOnChildSizeChanged(SizeListener listener)
{
    onChildSizeChanged_ = std::move(listener);
    // This reports only a size that differs from the last one held, so a listener set after the
    // child first hears of the next change. In buildContent() that comes from the width place()
    // sets.
    relayout();
}

void SideSheetLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        relayout();
    }
}

void SideSheetLayout::relayout()
{
    if (child_ == nullptr) {
        return;
    }
    // With width 1000 and a panel of 400, value 0 puts the child at x = 1000, just outside the
    // right edge, 0.25 at 900 and 1 at 600.
    const QSizeF size(std::min(panelWidth_, width()), height());
    child_->setSize(size);
    child_->setPosition({width() - size.width() * value_, 0});
    // reported_ starts as an invalid size, so the first layout of a child counts as a change. It
    // is stored before the call, so a listener that leads back here does not hear the same size
    // twice.
    if (size != reported_) {
        reported_ = size;
        if (onChildSizeChanged_) {
            onChildSizeChanged_(size);
        }
    }
}

SideSheet::SideSheet(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
}

void SideSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SideSheet::touchEvent(QTouchEvent *event)
{
    event->accept();
}

void SideSheet::setColor(const QColor &color)
{
    if (color != color_) {
        color_ = color;
        update();
    }
}

QSGNode *SideSheet::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    auto *rect = static_cast<QSGRectangleNode *>(node);
    if (rect == nullptr) {
        rect = window()->createRectangleNode();
    }
    rect->setRect(boundingRect());
    rect->setColor(color_);
    return rect;
}

ModalSideSheetRoute::ModalSideSheetRoute(PageSpec builder, QColor barrierColor, QString barrierLabel, QObject *parent)
    : Route(parent)
    , DragBackRouteMixin(this)
    , builder_(std::move(builder))
    , barrierColor_(barrierColor)
    , barrierLabel_(std::move(barrierLabel))
{
}

ModalSideSheetRoute::~ModalSideSheetRoute() = default;

AnimationController *ModalSideSheetRoute::createAnimationController()
{
    auto *controller = new AnimationController(this);
    controller->setDuration(forwardMs);
    controller->setReverseDuration(reverseMs);
    controller->setMuted(navigator() != nullptr && !navigator()->tickerMode());
    return controller;
}

double ModalSideSheetRoute::panelValue() const
{
    const double v = animation()->value();
    // The curve covers much of the way early, so a panel dragged through it would move unevenly;
    // the raw value keeps it in step with the drag.
    return dragBack() ? v : sideSheetDecelerate(v);
}

bool ModalSideSheetRoute::didChangeBarrierSemanticsClip(const QMarginsF &insets)
{
    if (insets == semanticsClip_) {
        return false;
    }
    semanticsClip_ = insets;
    if (barrierNode_ != nullptr && barrier_ != nullptr) {
        // A barrier 1000 wide with 400 taken on the right leaves a node of 600; insets wider than
        // the barrier leave 0, not a negative width.
        barrierNode_->setWidth(std::max(barrier_->width() - insets.left() - insets.right(), 0.0));
        barrierNode_->setX(insets.left());
    }
    emit barrierSemanticsClipChanged();
    return true;
}

void ModalSideSheetRoute::didPush()
{
    Route::didPush();
    place();
}

void ModalSideSheetRoute::didChangePrevious(Route *previous)
{
    Route::didChangePrevious(previous);
    coverPrevious(this, previous);
}

void ModalSideSheetRoute::dispose()
{
    Route::dispose();
    uncover(this);
}

void ModalSideSheetRoute::place()
{
    if (layout_ == nullptr) {
        return;
    }
    layout_->setValue(panelValue());
    const QQuickItem *view = layout_->parentItem();
    layout_->setPanelWidth(sideSheetWidthFor(view != nullptr ? view->width() : layout_->width()));
    // This comes last because it reads the child's x, which both setters above can move through
    // relayout().
    hideScrimUnderPanel();
}

void ModalSideSheetRoute::hideScrimUnderPanel()
{
    if (barrier_ == nullptr || layout_ == nullptr) {
        return;
    }
    // The scrim under the opaque panel never shows: painting it there would
    // blend a third of the window for nothing on every frame of the slide.
    const QQuickItem *child = layout_->child();
    const bool opaque = panel_ != nullptr && panel_->color().alpha() == 255;
    // With the layout 1000 wide and the panel at x = 700, 300 is hidden. A translucent panel lets
    // the scrim show through, so nothing is hidden then.
    barrier_->setHiddenRight(child != nullptr && opaque ? layout_->width() - child->x() : 0);
}

void ModalSideSheetRoute::buildContent(QQuickItem *layer)
{
    barrier_ = new SheetBarrier(
        barrierColor_, animation(),
        [this] {
            // A tap dismisses as the back action does, through the guards.
            if (navigator() != nullptr && isCurrent()) {
                navigator()->maybePop();
            }
        },
        layer, sideSheetScrimEase);
    barrier_->setPlain(offstage());
    barrier_->setObjectName(QStringLiteral("sideSheetBarrier"));
    fillParent(barrier_);
    // Qt has no semantics clip: the barrier's accessible node is a child
    // that keeps clear of the panel.
    barrierNode_ = new QQuickItem(barrier_);
    // heightChanged tells only of later changes, so the present height is copied first. The width
    // follows with the barrier's next width change or the first clip change.
    barrierNode_->setHeight(barrier_->height());
    connect(
        barrier_, &QQuickItem::heightChanged, barrierNode_, [this] { barrierNode_->setHeight(barrier_->height()); });
    connect(barrier_, &QQuickItem::widthChanged, barrierNode_, [this] {
        barrierNode_->setWidth(std::max(barrier_->width() - semanticsClip_.left() - semanticsClip_.right(), 0.0));
    });
    markAccessible(barrierNode_, QAccessible::Button, barrierLabel_);

    auto *elevated = new ElevatedSurfaceTheme(layer);
    fillParent(elevated);
    // Linux has no hinge or fold: the display-feature sub-screen is the
    // whole window.
    auto *node = new QQuickItem(elevated);
    fillParent(node);
    // The catalogue has no dialog label: the route is a dialog node without
    // a name of its own.
    markAccessible(node, QAccessible::Dialog);
    // At value 0 the panel lies just right of this node, and the clip keeps it from being painted
    // there.
    node->setClip(true);

    layout_ = new SideSheetLayout(node);
    layout_->setObjectName(QStringLiteral("sideSheetLayout"));
    fillParent(layout_);
    auto *detector = new DragBackDetector(this, layout_);
    detector->setObjectName(QStringLiteral("sideSheetDragBack"));
    panel_ = new SideSheet(detector);
    panel_->setObjectName(QStringLiteral("sideSheet"));
    fillParent(panel_);
    // A theme change can alter the panel's alpha, so the hidden part of the scrim is worked out
    // again with the colour. On the first call the layout has no child yet, so nothing is hidden.
    const auto paint = [this] {
        panel_->setColor(SurfaceLevelExt::colorOf(
            SurfaceLevel::page, ThemeController::instance().schemeFor(ElevatedSurfaceTheme::isIn(panel_))));
        hideScrimUnderPanel();
    };
    paint();
    connect(&ThemeController::instance(), &ThemeController::themeChanged, panel_, paint);
    QQuickItem *pageParent = panel_;
    if (wrapper_) {
        pageParent = wrapper_(panel_);
        fillParent(pageParent);
    }
    content_ = buildPage(builder_, pageParent);

    // The layout moves the detector and the panel fills it, so the drag area travels with the
    // panel.
    layout_->setChild(detector);
    layout_->setOnChildSizeChanged(
        [this](QSizeF size) { didChangeBarrierSemanticsClip(QMarginsF(0, 0, size.width(), 0)); });
    connect(animation(), &AnimationValue::valueChanged, this, &ModalSideSheetRoute::place);
    // Starting or ending a drag back switches the curve in panelValue() even if the animation
    // value stays put, so it needs a placing of its own.
    connect(this, &ModalSideSheetRoute::dragBackChanged, this, &ModalSideSheetRoute::place);
    connect(node, &QQuickItem::widthChanged, this, &ModalSideSheetRoute::place);
    place();
}

RouteResult showModalSideSheet(
    QQuickItem *context, PageSpec builder, QColor barrierColor, std::function<QQuickItem *(QQuickItem *parent)> wrapper)
{
    Navigator *navigator = sheetNavigatorOf(context);
    if (navigator == nullptr) {
        qWarning("showModalSideSheet: no navigator above the item");
        RouteResult none;
        // The result is completed at once, so a caller waiting on it is not left hanging.
        none.complete({});
        return none;
    }
    auto *route = new ModalSideSheetRoute(std::move(builder), barrierColor, UiLocalizations::instance().close());
    route->setPageWrapper(std::move(wrapper));
    RouteResult result = route->popped();
    navigator->push(route);
    return result;
}

} // namespace tovrin
