/*
 * Makes a surface swell while it is pressed and stretch towards the pointer, then spring back.
 * ElasticPress watches pointer events of its children without consuming them, or is driven through
 * press, drag and release, and turns them into targets for three springs: one for lift and two for
 * pull. Each spring runs on its own animation clock and reports every step, upon which the
 * transform of the inner holder is computed anew. Release lets the pull go at once but holds the
 * lift until it has risen far enough, so a short tap still shows. The shadow lists of the dock are
 * built at the end.
 */
#include "ui/elastic/elastic_press.h"

#include "ui/color/color_scheme.h"

#include <QAbstractAnimation>
#include <QMatrix4x4>
#include <QPointerEvent>
#include <QPointingDevice>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// A pull's default reach: this share of the surface's shortest side.
constexpr double pullLimitShare = 0.21875;
// The swell never scales the surface by more than a quarter.
constexpr double maxSwell = 0.25;

// The given alpha replaces the colour's own and is clamped to 0..1. The conversion to RGB comes
// first, so colours in another spec end up in one form.
QColor shadowOf(QColor color, double alpha)
{
    color = color.toRgb();
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace

// Used for the swell and for every return to rest; trackSpring is used while the pull follows the
// pointer.
const SpringDescription ElasticPress::pressSpring{1, 311, 20.915337817018397};
const SpringDescription ElasticPress::trackSpring = SpringDescription::withDurationAndBounce(0.12, 0);

// A frame source without an end: a duration of -1 keeps the animation running until tick stops it.
class ElasticSpring::Clock : public QAbstractAnimation {
public:
    explicit Clock(ElasticSpring *owner)
        : QAbstractAnimation(owner)
        , owner_(owner)
    {
    }
    [[nodiscard]] int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override { owner_->tick(ms); }

private:
    ElasticSpring *owner_;
};

ElasticSpring::ElasticSpring(QObject *parent)
    : QObject(parent)
    , clock_(new Clock(this))
{
}

ElasticSpring::~ElasticSpring()
{
    // Stops the clock while the spring's members still exist; the clock itself is a child and is
    // deleted later, by the QObject destructor.
    clock_->stop();
}

// Simulation time counts from the last retarget, hence the offset. A spring at rest has no
// simulation and reports 0.
double ElasticSpring::velocity() const
{
    return simulation_ ? simulation_->dx(elapsed_ - startOffset_) : 0;
}

void ElasticSpring::springTo(const SpringDescription &spring, double target)
{
    // Has to be read before emplace replaces the simulation it comes from. Value and velocity
    // carry over, so a new target causes no jump.
    const double startVelocity = velocity();
    target_ = target;
    if (clock_->state() == QAbstractAnimation::Running) {
        // The running clock is kept and the new simulation begins at the present moment.
        // Retargeted at 0.200 s, the next tick at 0.216 s evaluates it at 0.016 s.
        startOffset_ = elapsed_;
        simulation_.emplace(spring, value_, target, startVelocity);
        return;
    }
    elapsed_ = 0;
    startOffset_ = 0;
    simulation_.emplace(spring, value_, target, startVelocity);
    // As a ticker does, time starts at the first frame after the start: the
    // start's own reading is no frame, and Qt can hand a fresh animation
    // time from before it.
    baseMs_.reset();
    // QAbstractAnimation::start can call updateCurrentTime before it returns; the flag makes tick
    // ignore that reading.
    starting_ = true;
    clock_->start();
    starting_ = false;
}

void ElasticSpring::tick(int ms)
{
    if (!simulation_ || starting_) {
        return;
    }
    if (!baseMs_) {
        baseMs_ = ms;
    }
    elapsed_ = (ms - *baseMs_) / 1000.0;
    const double t = elapsed_ - startOffset_;
    if (simulation_->isDone(t)) {
        // Lands on the target exactly, not merely near it. PressTransform relies on this, since it
        // compares lift and pull with 0 to find the identity.
        value_ = target_;
        simulation_.reset();
        clock_->stop();
    } else {
        value_ = simulation_->x(t);
    }
    // Sent after the state is final, because a listener may call springTo from here, as settle
    // does; a finished spring is then already stopped and starts afresh.
    emit changed();
}

void PressTransform::set(const QRectF &surface, double lift, QPointF pull, double growth)
{
    const bool identity = surface.width() <= 0 || surface.height() <= 0 || (lift == 0 && pull.isNull());
    double sx = 1;
    double sy = 1;
    if (!identity) {
        // Growth is measured on the longer side, so small surfaces would swell most; the cap stops
        // that. For 40 by 40 and growth 16 the share would be 0.4 and becomes 0.25.
        const double s = 1 + lift * std::min(maxSwell, growth / std::max(surface.width(), surface.height()));
        sx = s * (1 + 0.5 * std::abs(pull.x()) / surface.width());
        sy = s * (1 + 0.5 * std::abs(pull.y()) / surface.height());
    }
    // All resting states store the same centre and shift, so a change of geometry at rest compares
    // equal and triggers no update.
    const QPointF centre = identity ? QPointF() : surface.center();
    const QPointF shift = identity ? QPointF() : pull;
    if (identity == identity_ && sx == sx_ && sy == sy_ && centre == centre_ && shift == pull_) {
        return;
    }
    identity_ = identity;
    sx_ = sx;
    sy_ = sy;
    centre_ = centre;
    pull_ = shift;
    update();
}

void PressTransform::applyTo(QMatrix4x4 *matrix) const
{
    if (identity_) {
        return;
    }
    // x' = c.x (1 − sx) + sx x + pull.x, and the same for y.
    matrix->translate(float(centre_.x() * (1 - sx_) + pull_.x()), float(centre_.y() * (1 - sy_) + pull_.y()));
    // Translate has to precede scale: the matrix then scales a point first and shifts it
    // afterwards. The centre thus moves by exactly the pull.
    matrix->scale(float(sx_), float(sy_));
}

ElasticPress::ElasticPress(QQuickItem *parent)
    : QQuickItem(parent)
    , holder_(new QQuickItem(this))
    , transform_(new PressTransform(this))
{
    // The QObject parent given above handles ownership only; the visual parent has to be set
    // separately.
    holder_->setParentItem(this);
    transform_->appendToItem(holder_);
    // It watches the pointers of its content and never takes one itself.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::NoButton);
    // Touch comes to the filter as touch only while the item accepts it.
    setAcceptTouchEvents(true);
    connect(holder_, &QQuickItem::childrenRectChanged, this,
        [this](const QRectF &rect) { setImplicitSize(rect.width(), rect.height()); });
    // The children's rectangle is tracked only once somebody asks for it:
    // asking here makes the implicit size follow the content from the start,
    // so a layout that measures the press before any frame sees its size.
    (void)holder_->childrenRect();
    for (ElasticSpring *spring : {&lift_, &pullX_, &pullY_}) {
        connect(spring, &ElasticSpring::changed, this, [this] {
            updateTransform();
            emit motionChanged();
        });
    }
    // Connected after the transform update, so a lift step is applied before settle may retarget
    // the spring.
    connect(&lift_, &ElasticSpring::changed, this, &ElasticPress::settle);
}

ElasticPress::~ElasticPress() = default;

QQmlListProperty<QObject> ElasticPress::content()
{
    // The content goes into the holder, whose transform moves it.
    return holder_->property("data").value<QQmlListProperty<QObject>>();
}

void ElasticPress::setPressEnabled(bool enabled)
{
    if (enabled != pressEnabled_) {
        pressEnabled_ = enabled;
        emit pressEnabledChanged();
    }
}

void ElasticPress::setPullFromSurface(bool fromSurface)
{
    if (fromSurface != pullFromSurface_) {
        pullFromSurface_ = fromSurface;
        emit pullFromSurfaceChanged();
    }
}

void ElasticPress::setGrowth(double growth)
{
    if (growth != growth_) {
        growth_ = growth;
        updateTransform();
        emit growthChanged();
    }
}

QVariant ElasticPress::pullLimit() const
{
    return pullLimit_ ? QVariant(*pullLimit_) : QVariant();
}

// Anything but a number above 0 clears the limit, so undefined or 0 brings back the default share
// of the surface. A pull under way picks up the new limit at its next move.
void ElasticPress::setPullLimit(const QVariant &limit)
{
    bool ok = false;
    const double value = limit.toDouble(&ok);
    const std::optional<double> next = ok && limit.isValid() && value > 0 ? std::optional(value) : std::nullopt;
    if (next != pullLimit_) {
        pullLimit_ = next;
        emit pullLimitChanged();
    }
}

void ElasticPress::setSurfaceRect(const QRectF &rect)
{
    if (rect != surfaceRect_) {
        surfaceRect_ = rect;
        updateTransform();
        emit surfaceRectChanged();
    }
}

// An unset or empty rectangle means the whole item.
QRectF ElasticPress::surface() const
{
    return surfaceRect_.isEmpty() ? QRectF(QPointF(), size()) : surfaceRect_;
}

// Resistance grows with distance: the result keeps the sign of x and approaches the limit without
// passing it. With a limit of 14, x = 14 gives 14 * (1 - 1 / 1.55), about 4.97, and x = 140 gives
// about 11.8. The limit must be above 0, which pullTowards checks.
double ElasticPress::rubberBand(double x, double limit)
{
    if (x == 0) {
        return 0;
    }
    const double magnitude = limit * (1 - 1 / (std::abs(x) * 0.55 / limit + 1));
    return std::copysign(magnitude, x);
}

void ElasticPress::press(QPointF globalPosition)
{
    if (pressEnabled_) {
        // Positions are mapped to this item, not to the holder, so the holder's own transform does
        // not feed back into the pull.
        swellAt(mapFromGlobal(globalPosition));
    }
}

void ElasticPress::drag(QPointF globalPosition)
{
    pullTowards(mapFromGlobal(globalPosition));
}

void ElasticPress::swellAt(QPointF local)
{
    pressPosition_ = local;
    // A new press cancels a pending release; otherwise settle would send the lift back down during
    // it.
    releasing_ = false;
    lift_.springTo(pressSpring, 1);
}

void ElasticPress::pullTowards(QPointF local)
{
    const QRectF r = surface();
    // A surface of 200 by 64 without a set limit gets 64 * 0.21875 = 14.
    const double limit = pullLimit_.value_or(std::min(r.width(), r.height()) * pullLimitShare);
    if (limit <= 0) {
        return;
    }
    // With pullFromSurface the pull counts from the nearest point of the surface, so it is zero
    // while the pointer is inside. On a surface from 0 to 200, a pointer at x = 230 pulls by 30;
    // otherwise, after a press at x = 100, it pulls by 130 before the rubber band.
    const QPointF anchor = pullFromSurface_
        ? QPointF(std::clamp(local.x(), r.left(), r.right()), std::clamp(local.y(), r.top(), r.bottom()))
        : pressPosition_;
    const QPointF d = local - anchor;
    pullX_.springTo(trackSpring, rubberBand(d.x(), limit));
    pullY_.springTo(trackSpring, rubberBand(d.y(), limit));
}

void ElasticPress::release()
{
    tracked_.reset();
    pullX_.springTo(pressSpring, 0);
    pullY_.springTo(pressSpring, 0);
    releasing_ = true;
    // Covers a lift that is already high enough; otherwise the lift's later steps call settle
    // until it is.
    settle();
}

void ElasticPress::settle()
{
    if (releasing_ && lift_.value() >= settleLift) {
        // Cleared before the retarget, so the descent starts once per release.
        releasing_ = false;
        lift_.springTo(pressSpring, 0);
    }
}

void ElasticPress::updateTransform()
{
    transform_->set(surface(), lift_.value(), pull(), growth_);
}

void ElasticPress::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The holder does not follow by itself; content that fills it needs this size.
    holder_->setSize(newGeometry.size());
    updateTransform();
}

// Point ids are compared together with the device, since the same id may occur on another one.
bool ElasticPress::isTracked(const QPointerEvent *event, const QEventPoint &point) const
{
    return tracked_ && tracked_->device == event->pointingDevice() && tracked_->id == point.id();
}

// Follows one pointer from press to release. Further fingers are ignored while one is tracked, and
// since only a new press checks pressEnabled_, a press already tracked still ends properly after
// pressing is disabled.
void ElasticPress::followPointer(QPointerEvent *event)
{
    const bool isMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
        || event->type() == QEvent::MouseButtonRelease;
    // Qt makes mouse events of a touch no item took; the touch itself
    // already came through here.
    if (isMouse && event->pointingDevice() != nullptr
        && event->pointingDevice()->type() != QInputDevice::DeviceType::Mouse) {
        return;
    }
    for (const QEventPoint &point : event->points()) {
        switch (point.state()) {
        case QEventPoint::Pressed: {
            const bool primary = !isMouse || static_cast<QSinglePointEvent *>(event)->button() == Qt::LeftButton;
            if (pressEnabled_ && !tracked_ && primary) {
                tracked_ = Tracked{event->pointingDevice(), point.id()};
                swellAt(mapFromScene(point.scenePosition()));
            }
            break;
        }
        case QEventPoint::Updated:
            if (isTracked(event, point)) {
                pullTowards(mapFromScene(point.scenePosition()));
            }
            break;
        case QEventPoint::Released:
            // Only the primary button's release ends the press.
            if (isTracked(event, point)
                && (!isMouse || static_cast<QSinglePointEvent *>(event)->button() == Qt::LeftButton)) {
                release();
            }
            break;
        default:
            break;
        }
    }
}

bool ElasticPress::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        followPointer(static_cast<QPointerEvent *>(event));
        break;
    case QEvent::TouchCancel:
    // Losing the grab or a cancelled touch ends the press as a release would. After a normal
    // release nothing is tracked, so an ungrab that follows does nothing.
    case QEvent::UngrabMouse:
        if (tracked_) {
            release();
        }
        break;
    default:
        break;
    }
    // False lets the event go on to the child, so buttons and other controls inside keep working.
    return false;
}

std::vector<BoxShadow> dockShadows(const ColorScheme &scheme)
{
    // Dark schemes triple the opacity: 0.08 and 0.04 become 0.24 and 0.12. A scheme without a
    // shadow colour falls back to black.
    const double k = scheme.isDark() ? 3 : 1;
    const QColor base = scheme.raw(ColorRole::shadow).value_or(QColor(Qt::black));
    return {BoxShadow{shadowOf(base, 0.08 * k), QPointF(0, 8), 24, 0},
        BoxShadow{shadowOf(base, 0.04 * k), QPointF(0, 1), 3, 0}};
}

std::vector<BoxShadow> dockGlassShadows(const ColorScheme &scheme)
{
    const QColor base = scheme.raw(ColorRole::shadow).value_or(QColor(Qt::black));
    return {BoxShadow{shadowOf(base, 0.013), QPointF(0, 6.5), 3.8, 0}};
}

} // namespace tovrin
