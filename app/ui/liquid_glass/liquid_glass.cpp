/*
 * Provides the Qt Quick side of the glass: a scope item that carries the mode, an attached object
 * that follows the nearest scope, an item that fades its children, and the pane itself. In the
 * pane, a press change drives an animation whose values set the press amount and ask for a
 * repaint. The paint step then gathers style, glow and shadows, hands them to the pane painter and
 * returns its node. Setters return early on an equal value, so repeated assignments cause no
 * signal or repaint.
 */
#include "ui/liquid_glass/liquid_glass.h"

#include "ui/env/motion.h"
#include "ui/scope/scope_tracker.h"
#include "ui/theme/theme_controller.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QSGNode>
#include <QTouchEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

bool isGlassScope(const QQuickItem *item)
{
    return qobject_cast<const LiquidGlassScope *>(item) != nullptr;
}

// The toolkit's easeOut: cubic-bezier(0, 0, 0.58, 1).
QEasingCurve glassEaseOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // A Bézier spline curve has to end at (1, 1), so the end point is given along with the two
    // control points.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

LiquidGlassScopeAttached::LiquidGlassScopeAttached(QObject *attachee)
    : QObject(attachee)
{
    // An attachee that is not an item gets no tracker and is treated as having no scope.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        tracker_ = new ScopeTracker(item, isGlassScope, this);
        connect(tracker_, &ScopeTracker::scopeChanged, this, &LiquidGlassScopeAttached::follow);
    }
    follow();
}

void LiquidGlassScopeAttached::follow()
{
    // The former scope's link is dropped first, even when no new scope is found; otherwise its
    // mode changes would still trigger updates here.
    disconnect(scopeConnection_);
    if (auto *scope = tracker_ != nullptr ? qobject_cast<LiquidGlassScope *>(tracker_->scope()) : nullptr)
        scopeConnection_ = connect(scope, &LiquidGlassScope::modeChanged, this, &LiquidGlassScopeAttached::update);
    // A new scope may differ in mode from the old one without emitting anything, so the values are
    // read again at once.
    update();
}

void LiquidGlassScopeAttached::update()
{
    // Without a scope, glass counts as disabled and the quality as ultra, the same answers the
    // static lookups give.
    const auto *scope = tracker_ != nullptr ? qobject_cast<LiquidGlassScope *>(tracker_->scope()) : nullptr;
    const bool enabled = scope != nullptr && scope->glassEnabled();
    const LiquidGlassQuality quality = scope != nullptr ? scope->quality() : LiquidGlassQuality::ultra;
    if (enabled != enabled_ || quality != quality_) {
        enabled_ = enabled;
        quality_ = quality;
        emit changed();
    }
}

LiquidGlassScope::LiquidGlassScope(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void LiquidGlassScope::setMode(int mode)
{
    // Out-of-range numbers are clamped before the cast: -1 becomes 0 and 7 becomes 2.
    setGlassMode(static_cast<LiquidGlassMode>(std::clamp(mode, 0, 2)));
}

void LiquidGlassScope::setGlassMode(LiquidGlassMode mode)
{
    if (mode == mode_)
        return;
    // Stored before the signal, because the attached objects read the scope back while handling
    // it.
    mode_ = mode;
    emit modeChanged();
}

// Looks the scope up once, at the time of the call; the attached object is the one that follows
// later changes.
bool LiquidGlassScope::of(const QQuickItem *item)
{
    const auto *scope = qobject_cast<LiquidGlassScope *>(ScopeTracker::nearest(item, isGlassScope));
    return scope != nullptr && scope->glassEnabled();
}

LiquidGlassQuality LiquidGlassScope::qualityOf(const QQuickItem *item)
{
    const auto *scope = qobject_cast<LiquidGlassScope *>(ScopeTracker::nearest(item, isGlassScope));
    return scope != nullptr ? scope->quality() : LiquidGlassQuality::ultra;
}

LiquidGlassScopeAttached *LiquidGlassScope::qmlAttachedProperties(QObject *object)
{
    // The attached object takes its attachee as QObject parent and is deleted with it.
    return new LiquidGlassScopeAttached(object);
}

LiquidGlassFade::LiquidGlassFade(QQuickItem *parent)
    : QQuickItem(parent)
{
}

// Rounds to one of 256 steps: 0.5 gives 128, and 0.001 gives 0, which hides the children although
// the value is not zero.
int LiquidGlassFade::alphaOf(double value)
{
    return int(std::lround(255 * std::clamp(value, 0.0, 1.0)));
}

void LiquidGlassFade::setValue(double value)
{
    if (value == value_)
        return;
    // The value is kept as given; only the opacity is clamped and rounded.
    value_ = value;
    // Item opacity composes the children in place; alpha 0 skips them.
    setOpacity(alphaOf(value) / 255.0);
    emit valueChanged();
}

LiquidGlass::LiquidGlass(QQuickItem *parent)
    : QQuickItem(parent)
    , pane_([this] { update(); })
{
    // Without this flag the scene graph would not call updatePaintNode; the next one makes Qt pass
    // the children's pointer events to childMouseEventFilter.
    setFlag(ItemHasContents, true);
    setFiltersChildMouseEvents(true);
    animation_ = new QVariantAnimation(this);
    animation_->setEasingCurve(glassEaseOut());
    connect(animation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setPress(value.toDouble()); });
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, [this] {
        // An explicit style does not depend on the theme, so only preset styles need a repaint
        // here.
        if (!style_)
            update();
    });
}

LiquidGlass::~LiquidGlass() = default;

void LiquidGlass::setPreset(Preset preset)
{
    if (preset == preset_)
        return;
    preset_ = preset;
    emit styleChanged();
    update();
}

void LiquidGlass::setTintColor(const QColor &color)
{
    if (color == tintColor_)
        return;
    tintColor_ = color;
    emit styleChanged();
    update();
}

LiquidGlassStyle LiquidGlass::style() const
{
    // An explicit style wins over the preset. Preset styles are built from the current theme on
    // each call, so there is no cached copy to renew when the theme changes.
    if (style_)
        return *style_;
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    switch (preset_) {
    case Tinted:
        return LiquidGlassStyle::tinted(scheme, tintColor_);
    case Menu:
        return LiquidGlassStyle::menu(scheme);
    case Pill:
        return LiquidGlassStyle::pill(scheme);
    case Alert:
        return LiquidGlassStyle::alert(scheme);
    case Regular:
        break;
    }
    return LiquidGlassStyle::regular(scheme);
}

void LiquidGlass::setStyle(std::optional<LiquidGlassStyle> style)
{
    if (style == style_)
        return;
    style_ = std::move(style);
    emit styleChanged();
    update();
}

void LiquidGlass::setShadows(std::vector<BoxShadow> shadows)
{
    if (shadows == shadows_)
        return;
    shadows_ = std::move(shadows);
    update();
}

void LiquidGlass::setGlow(std::optional<LiquidGlassGlow> glow)
{
    if (glow == glow_)
        return;
    glow_ = glow;
    update();
}

LiquidGlassGlow LiquidGlass::glow() const
{
    if (glow_)
        return *glow_;
    // Not being pressed counts as fading, which widens the glow as the press amount falls.
    return capsuleGlow(size(), origin_, press_, !pressed_);
}

void LiquidGlass::setPressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    // Set before the press amount moves, because the glow reads it to choose between pressing and
    // fading.
    pressed_ = pressed;
    emit pressedChanged();
    const double target = pressed ? 1.0 : 0.0;
    const int duration = motionDuration(pressed ? 120 : 360);
    // Stopped first, so a running animation cannot overwrite a value set directly below.
    animation_->stop();
    if (!isComponentComplete() || duration == 0) {
        setPress(target);
    } else {
        animation_->setDuration(duration);
        // Starts from the current amount, so a release at 0.4 fades from 0.4 and does not jump to
        // 1 first.
        animation_->setStartValue(press_);
        animation_->setEndValue(target);
        animation_->start();
    }
    // Needed even when the press amount is unchanged, since the pressed flag alone alters the
    // glow's radius.
    update();
}

void LiquidGlass::setPress(double press)
{
    // This also protects a fresh origin: a press that starts from 0 may report 0 as its first
    // value, and returning here keeps the point noted before it.
    if (press == press_)
        return;
    press_ = press;
    // Once the glow has faded out its origin is dropped, so a later press without a pointer
    // position is centred.
    if (press == 0)
        origin_.reset();
    emit pressChanged();
    update();
}

void LiquidGlass::notePointerAt(QPointF local)
{
    origin_ = local;
    // At press 0 the capsule glow has no strength, so the point is stored without a repaint.
    if (press_ > 0)
        update();
}

// Watches the children's pointer events to learn where the glow belongs. It returns false
// throughout, so the child still receives the event.
bool LiquidGlass::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    std::optional<QPointF> scenePosition;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        // The four types above are mouse and touch events, both derived from QPointerEvent, which
        // makes the cast valid. Only the first point is used.
        auto *pointer = static_cast<QPointerEvent *>(event);
        if (pointer->pointCount() > 0)
            scenePosition = pointer->point(0).scenePosition();
        break;
    }
    default:
        break;
    }
    if (scenePosition) {
        // The event's local position belongs to the child, so the scene position is mapped into
        // this item.
        notePointerAt(mapFromScene(*scenePosition));
    } else if (event->isPointerEvent() && press_ == 0) {
        // Other pointer events, such as a release, clear the origin only at press 0; during a fade
        // it stays, so the glow does not jump to the centre.
        origin_.reset();
    }
    Q_UNUSED(item);
    return false;
}

QSGNode *LiquidGlass::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // An item without area has no node: Qt leaves the old one to the item, so it is deleted before
    // null is returned.
    if (width() <= 0 || height() <= 0) {
        pane_.clear();
        delete oldNode;
        return nullptr;
    }
    const QRectF rect(0, 0, width(), height());
    // Half the shorter side makes a capsule: a 200 by 40 item gets radius 20.
    const double radius = std::min(width(), height()) / 2;
    // The pane gets the current values first, so that the node requested next is built from them.
    pane_.paint(rect, LiquidGlassCorners::circular(radius), style(), glow(), std::nullopt, std::nullopt, shadows_);
    return pane_.updateNode(oldNode, this);
}

void LiquidGlass::releaseResources()
{
    pane_.clear();
}

} // namespace tovrin
