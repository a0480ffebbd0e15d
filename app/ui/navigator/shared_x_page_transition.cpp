/*
 * Moves and fades one page for its route's two animations. Four nested stages (enter, leave,
 * return, cover) each apply a horizontal slide and a PageFade, and place() recomputes them all
 * from the animations' current values and statuses. Route, drag, gesture, theme and size changes
 * all lead to place(), which turns each raw status into an effective one and then into a t for
 * each of the two stages sharing that animation. outer_ and inner_ carry the effective status from
 * call to call, so a run that turns round is not handed to the other stage.
 */
#include "ui/navigator/shared_x_page_transition.h"

#include "ui/motion/curves.h"
#include "ui/navigator/input_block.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/surface/surface_level.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

namespace tovrin {

namespace SharedXPage {

namespace {

// Slides are fractions of the page's width, not mirrored in right-to-left text.
constexpr double sharedAxisOffset = 0.25;
constexpr double handOverThreshold = 0.2;

double linearCurve(double t)
{
    return t;
}

// At the hand-over, t = 0.2, the interval is (0.2 − 0.15) / 0.4 = 0.125 of the way, which the
// ease-out lifts to about a third.
double takeOverInner(double t)
{
    return motionCurves::easeOutCubic(motionCurves::interval(t, 0.15, 0.55));
}

double handBackInner(double t)
{
    return motionCurves::interval(t, 0, 0.3);
}

bool isRunningStatus(AnimationStatus status)
{
    return status == AnimationStatus::forward || status == AnimationStatus::reverse;
}

// A secondary animation going forward means this page is being covered, so from this page's side
// it runs backwards; the two rests swap likewise.
AnimationStatus flipped(AnimationStatus status)
{
    switch (status) {
    case AnimationStatus::forward:
        return AnimationStatus::reverse;
    case AnimationStatus::reverse:
        return AnimationStatus::forward;
    case AnimationStatus::completed:
        return AnimationStatus::dismissed;
    case AnimationStatus::dismissed:
        break;
    }
    return AnimationStatus::completed;
}

} // namespace

double slideCurve(double t)
{
    static const motionCurves::ThreePointCubic curve(
        {0.05, 0}, {0.133333, 0.06}, {0.166666, 0.4}, {0.208333, 0.82}, {0.25, 1});
    return curve(t);
}

double fadeIn(double t)
{
    return motionCurves::easeOutCubic(motionCurves::interval(t, 0.15, 0.55));
}

double fadeOut(double t)
{
    return 1 - motionCurves::interval(t, 0, 0.3);
}

double handOver(double (*inner)(double), double threshold, bool holdsAfter, double t)
{
    if (holdsAfter) {
        return t >= threshold ? 1 : inner(t);
    }
    return t < threshold ? 0 : inner(t);
}

double takeOver(double t)
{
    return handOver(takeOverInner, handOverThreshold, false, t);
}

double handBack(double t)
{
    // The inner curve counts up, so it is inverted here: t = 0.1 gives 1 − 0.333 = 0.667, and from
    // 0.2 on the held 1 becomes 0.
    return 1 - handOver(handBackInner, handOverThreshold, true, t);
}

// The caller stores the result and passes it back as `last`. A push that turns round at 0.6 has
// last = forward and current = reverse and stays forward, so the page retraces its entrance from
// 0.6; taking reverse would jump to the leaving stage at 0.4. The next rest ends this memory.
AnimationStatus effectiveStatus(std::optional<AnimationStatus> last, AnimationStatus current)
{
    if (!isRunningStatus(current) || !last) {
        return current;
    }
    if (current == AnimationStatus::forward && *last == AnimationStatus::reverse) {
        return *last;
    }
    if (current == AnimationStatus::reverse && *last == AnimationStatus::forward) {
        return *last;
    }
    return current;
}

double forwardValue(AnimationStatus effective, double value)
{
    return effective == AnimationStatus::forward || effective == AnimationStatus::dismissed ? value : 1;
}

double reverseValue(AnimationStatus effective, double value)
{
    return effective == AnimationStatus::reverse || effective == AnimationStatus::completed ? 1 - value : 0;
}

// `effective` picks the builder and `current` tells whether anything moves, so a push that turned
// round still counts as a forward run.
bool forwardRuns(AnimationStatus effective, AnimationStatus current)
{
    return (effective == AnimationStatus::forward || effective == AnimationStatus::dismissed)
        && isRunningStatus(current);
}

bool reverseRuns(AnimationStatus effective, AnimationStatus current)
{
    return (effective == AnimationStatus::reverse || effective == AnimationStatus::completed)
        && isRunningStatus(current);
}

} // namespace SharedXPage

namespace {

template <typename T> T *fillingParent(T *item)
{
    fillParent(item);
    return item;
}

QColor scaledAlpha(QColor color, double share)
{
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * share, 0.0, 1.0)));
    return color;
}

} // namespace

ColorBox::ColorBox(QQuickItem *parent)
    : QQuickItem(parent)
{
    setParentItem(parent);
    // Without this flag Qt Quick does not call updatePaintNode and the box draws nothing.
    setFlag(ItemHasContents);
}

void ColorBox::setColor(const QColor &color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
    emit colorChanged();
}

QSGNode *ColorBox::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (color_.alpha() == 0 || width() <= 0 || height() <= 0) {
        // When null is returned, freeing the old node is left to the item.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGRectangleNode *>(old);
    if (node == nullptr) {
        node = window()->createRectangleNode();
    }
    node->setRect(boundingRect());
    node->setColor(color_);
    return node;
}

// Siblings paint in creation order, which follows the member declarations: fill, content, veil.
// Reordering the members would put the veil under the content.
PageFade::PageFade(QQuickItem *parent)
    : QQuickItem(parent)
    , fill_(new ColorBox(this))
    , content_(new QQuickItem(this))
    , veil_(new ColorBox(this))
{
    setParentItem(parent);
    content_->setParentItem(this);
}

void PageFade::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (QQuickItem *child : {static_cast<QQuickItem *>(fill_), content_, static_cast<QQuickItem *>(veil_)}) {
        child->setSize(size());
    }
}

void PageFade::set(double fade, const QColor &fill, bool opaque)
{
    const bool partial = fade > 0 && fade < 1;
    fill_->setColor(partial && opaque ? fill : QColor(Qt::transparent));
    // A fade of 0.25 lays a veil at 0.75 of the fill's alpha over the content; at 0 and 1 both
    // boxes turn transparent.
    veil_->setColor(partial ? scaledAlpha(fill, 1 - fade) : QColor(Qt::transparent));
    // Nothing drawn at 0, and nothing of it reachable by accessibility.
    setVisible(fade > 0);
    if (fade != fade_) {
        fade_ = fade;
        emit fadeChanged();
    }
}

// Each stage is parented into the content of the one before, so the slides add up and a stage at
// fade 0 hides everything nested in it.
SharedXPageTransition::SharedXPageTransition(PageRoute *route, QQuickItem *parent)
    : QQuickItem(parent)
    , route_(route)
{
    setParentItem(parent);
    enterBackdrop_ = fillingParent(new ColorBox(this));
    enterSlide_ = new QQuickItem(this);
    enterSlide_->setParentItem(this);
    enterSlide_->setObjectName(pageSlideName);
    fillParent(enterSlide_);
    enterFade_ = fillingParent(new PageFade(enterSlide_));
    leaveBackdrop_ = fillingParent(new ColorBox(enterFade_->content()));
    leaveSlide_ = new QQuickItem(enterFade_->content());
    leaveSlide_->setParentItem(enterFade_->content());
    leaveSlide_->setObjectName(pageSlideName);
    fillParent(leaveSlide_);
    leaveFade_ = fillingParent(new PageFade(leaveSlide_));
    secondaryBox_ = fillingParent(new ColorBox(leaveFade_->content()));
    // Created after secondaryBox_ under the same parent, so it stacks above the whole page.
    leaveBlock_ = fillingParent(new InputBlock(leaveFade_->content()));
    leaveBlock_->setVisible(false);
    returnSlide_ = new QQuickItem(secondaryBox_);
    returnSlide_->setParentItem(secondaryBox_);
    returnSlide_->setObjectName(pageSlideName);
    fillParent(returnSlide_);
    returnFade_ = fillingParent(new PageFade(returnSlide_));
    coverSlide_ = new QQuickItem(returnFade_->content());
    coverSlide_->setParentItem(returnFade_->content());
    coverSlide_->setObjectName(pageSlideName);
    fillParent(coverSlide_);
    coverFade_ = fillingParent(new PageFade(coverSlide_));
    background_ = fillingParent(new ColorBox(coverFade_->content()));

    if (route != nullptr) {
        connect(route->animation(), &AnimationValue::valueChanged, this, &SharedXPageTransition::place);
        connect(route->animation(), &AnimationValue::statusChanged, this, &SharedXPageTransition::place);
        connect(route->secondaryAnimation(), &AnimationValue::valueChanged, this, &SharedXPageTransition::place);
        connect(route->secondaryAnimation(), &AnimationValue::statusChanged, this, &SharedXPageTransition::place);
        connect(route, &PageRoute::dragBackChanged, this, &SharedXPageTransition::place);
        if (Navigator *navigator = route->navigator()) {
            connect(navigator, &Navigator::userGestureInProgressChanged, this, &SharedXPageTransition::place);
        }
    }
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &SharedXPageTransition::place);
    place();
}

void SharedXPageTransition::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    place();
}

void SharedXPageTransition::setPreviousSettled(bool settled)
{
    if (settled != previousSettled_) {
        previousSettled_ = settled;
        place();
    }
}

void SharedXPageTransition::place()
{
    using namespace SharedXPage;
    if (!route_) {
        return;
    }
    const QColor fill = SurfaceLevelExt::colorOf(
        SurfaceLevel::page, ThemeController::instance().schemeFor(ElevatedSurfaceTheme::isIn(this)));
    const bool dragging = route_->dragBack();
    const Navigator *navigator = route_->navigator();
    const bool gesture = navigator != nullptr && navigator->userGestureInProgress();
    // While dragged, the page stays whole and only the drag moves it.
    const AnimationValue *primary = dragging ? AnimationValue::alwaysComplete() : route_->animation();
    // These constants count as rests, so the direction remembered in outer_ and inner_ is cleared
    // and a run after the drag starts afresh.
    const AnimationValue *secondary = dragging ? AnimationValue::alwaysDismissed() : route_->secondaryAnimation();
    const double w = width();

    // Outer: entering while the route comes in, leaving while it pops.
    const AnimationStatus status = primary->status();
    outer_ = effectiveStatus(outer_, status);
    const double enterT = forwardValue(*outer_, primary->value());
    const double leaveT = reverseValue(*outer_, primary->value());
    const bool entering = forwardRuns(*outer_, status);
    const bool leaving = reverseRuns(*outer_, status);
    enterSlide_->setX(sharedAxisOffset * (1 - slideCurve(enterT)) * w);
    enterFade_->set(takeOver(enterT), fill, true);
    // The backdrop thickens as fadeOut falls: half the fill's alpha at enterT = 0.15, all of it
    // from 0.3. A settled previous page or the end of the run drops it.
    enterBackdrop_->setColor(scaledAlpha(fill, 1 - (previousSettled_ || !entering ? 1 : fadeOut(enterT))));
    leaveSlide_->setX(sharedAxisOffset * slideCurve(leaveT) * w);
    leaveFade_->set(handBack(leaveT), fill, true);
    leaveBackdrop_->setColor(scaledAlpha(fill, 1 - (previousSettled_ || !leaving ? 1 : fadeIn(leaveT))));
    // Reads the raw status, not outer_: a push that turned round keeps its forward stage but is
    // already on its way out.
    leaveBlock_->setVisible(status == AnimationStatus::reverse);

    secondaryBox_->setColor(secondary->isAnimating() ? fill : QColor(Qt::transparent));

    // Inner, on the reverse of the secondary animation: returning while the
    // page above pops, covered while one is pushed above.
    const AnimationStatus innerStatus = flipped(secondary->status());
    inner_ = effectiveStatus(inner_, innerStatus);
    // With the page above pushed to 0.3, inner_ is reverse, coverT = 1 − (1 − 0.3) = 0.3 and
    // returnT stays 1. Once fully covered, inner_ is dismissed and returnT is 0, so returnFade_
    // hides the page.
    const double returnT = forwardValue(*inner_, 1 - secondary->value());
    const double coverT = reverseValue(*inner_, 1 - secondary->value());
    // During a gesture the page follows the value in proportion: returnT = 0.5 on a width of 400
    // puts it at −50.
    const auto curve = gesture ? linearCurve : slideCurve;
    returnSlide_->setX(-sharedAxisOffset * (1 - curve(returnT)) * w);
    // No fill is asked for here, since secondaryBox_ paints it behind both stages while the
    // secondary animation runs.
    returnFade_->set(gesture ? returnT : fadeIn(returnT), fill, false);
    coverSlide_->setX(-sharedAxisOffset * curve(coverT) * w);
    coverFade_->set(gesture ? 1 - coverT : fadeOut(coverT), fill, false);

    background_->setColor(dragging ? QColor(Qt::transparent) : fill);
}

} // namespace tovrin
