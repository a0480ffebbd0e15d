/*
 * Keeps a sheet's height as one activity: resting on a detent, settling towards one on a spring,
 * or held at a height. Drags and settleTowards replace the activity, and a ticker advances the
 * spring frame by frame. Each layout, bracketed by beginLayout and endLayout, feeds the view,
 * keyboard and content sizes into the geometry, which can move the detents under the current
 * activity. Movement below the lower detent goes to the route's presentation instead of the
 * height.
 */
#include "ui/sheet/sheet_model.h"

#include "common/async/run_after_frame.h"

#include <QAbstractAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {

using namespace sheet;

/// Calls the model's tick once a frame on Qt's animation clock (so a test's
/// animation driver steps it); its running time is the frame time stamp.
class SheetModel::Ticker : public QAbstractAnimation {
public:
    explicit Ticker(SheetModel *model)
        : QAbstractAnimation(model)
        , model_(model)
    {
    }

    // A duration of -1 is undefined to Qt, so the animation runs until it is stopped.
    [[nodiscard]] int duration() const override { return -1; }
    /// Starts at time stamp 0; the first frame brings the time since the
    /// previous frame of the animation clock.
    void begin()
    {
        starting_ = true;
        start();
        starting_ = false;
    }

protected:
    void updateCurrentTime(int ms) override
    {
        // Qt updates a starting animation at once, before any frame.
        if (!starting_) {
            // Milliseconds become microseconds: 16 ms is passed on as 16000.
            model_->tick(std::int64_t(ms) * 1000);
        }
    }

private:
    SheetModel *model_;
    bool starting_ = false;
};

SheetModel::SheetModel(SheetRoute *route, QObject *parent)
    : SheetScrollModel(parent)
    , route_(route)
    , presentation_(route != nullptr ? route->presentation() : nullptr)
    , ticker_(new Ticker(this))
{
    if (presentation_ != nullptr) {
        connect(presentation_, &AnimationValue::valueChanged, this, &SheetModel::syncLift);
    }
}

SheetModel::~SheetModel()
{
    dispose();
}

void SheetModel::dispose()
{
    if (disposed_) {
        return;
    }
    // Set first, so that settleTo no longer starts the ticker and a deferred open update does
    // nothing.
    disposed_ = true;
    if (presentation_ != nullptr) {
        disconnect(presentation_, nullptr, this, nullptr);
    }
    // Stopped directly rather than through stopTicker, which could emit settlingChanged during
    // destruction.
    ticker_->stop();
    lastTick_.reset();
}

double SheetModel::routeValue() const
{
    // Without a presentation the sheet counts as fully shown.
    return presentation_ != nullptr ? presentation_->value() : 1;
}

bool SheetModel::routeClosing() const
{
    return presentation_ != nullptr && presentation_->status() == AnimationStatus::reverse;
}

double SheetModel::height() const
{
    return heightIn(activity_, stops());
}

double SheetModel::minHeight() const
{
    return stops().front();
}

bool SheetModel::isOpen() const
{
    return isOpenIn(activity_, stops());
}

double SheetModel::beginLayout(double viewHeight, double keyboardInset)
{
    inLayout_ = true;
    geometry_.viewHeight = viewHeight;
    geometry_.keyboardInset = keyboardInset;
    // The detents depend on the view height and keyboard inset, so both must be stored before
    // this.
    const Stops s = stops();
    const double h = height();
    std::optional<int> index;
    // Checked before the resting index: when short content brings the detents to one height, the
    // content is still offered the top detent's room.
    if (atLeast(h, s.back())) {
        index = int(s.size()) - 1;
    } else if (const auto *resting = std::get_if<Resting>(&activity_)) {
        index = resting->index;
    }
    // A detent's raw height ignores the content's: the content is offered
    // the room it would have there.
    targetHeight_ = index
        ? std::max(std::min(detents[std::size_t(*index)] * viewHeight, geometry_.top() - keyboardInset), h)
        : std::max(h, s.front());
    // Content that fits with room to spare keeps its old limit, which avoids a needless layout.
    // With content 200, limit 400 and target 500, the limit stays 400 until releaseLimit finds
    // that the content has outgrown it.
    if (below(contentHeight_, std::min(targetHeight_, layoutLimit_))) {
        return layoutLimit_;
    }
    layoutLimit_ = targetHeight_;
    return layoutLimit_;
}

std::optional<double> SheetModel::takePendingMeasure()
{
    auto measure = pendingMeasure_;
    pendingMeasure_.reset();
    return measure;
}

void SheetModel::measured(double took, double offered)
{
    const bool fills = atLeast(took, offered);
    refit(fills ? infinity : took);
    // Remembers the room already tried, so measureBeforeMoving does not ask for it again. This
    // must follow refit, which clears the value when the limit changes.
    if (fills) {
        measuredTall_ = offered;
    }
}

bool SheetModel::refit(double limit)
{
    if (nearlyEqual(limit, geometry_.contentLimit)) {
        return false;
    }
    measuredTall_ = 0;
    // The shown height has to be read before the new limit moves the detents.
    const double old = height();
    geometry_.contentLimit = limit;
    keepSettlingFrom(old);
    return true;
}

void SheetModel::keepSettlingFrom(double oldHeight)
{
    const auto *settling = std::get_if<Settling>(&activity_);
    if (settling == nullptr) {
        return;
    }
    // The detent moved under the spring: the spring carries on from where
    // the sheet is shown, so its height does not jump.
    const double d = oldHeight - stops()[std::size_t(settling->index)];
    const Launch l = launch(true, -d, settling->velocity);
    activity_ = Settling{settling->index, d, l.velocity, l.damping};
}

bool SheetModel::releaseLimit()
{
    if (nearlyEqual(layoutLimit_, targetHeight_) || below(contentHeight_, std::min(targetHeight_, layoutLimit_))) {
        return false;
    }
    layoutLimit_ = targetHeight_;
    return true;
}

bool SheetModel::fitContent()
{
    double limit = contentHeight_;
    if (atLeast(contentHeight_, layoutLimit_)) {
        // It filled its room: its natural height is at least that.
        limit = atLeast(geometry_.contentLimit, layoutLimit_) ? geometry_.contentLimit : infinity;
    }
    return refit(limit);
}

void SheetModel::measureBeforeMoving()
{
    // A finite limit means the natural height is known. Otherwise the tallest room is requested
    // once, unless the content was already laid out or measured with that much, so the detents are
    // right before the sheet moves.
    if (!std::isinf(geometry_.contentLimit)) {
        return;
    }
    const double room = geometry_.tallestRoom();
    if (below(layoutLimit_, room) && below(measuredTall_, room)) {
        pendingMeasure_ = room;
    }
}

void SheetModel::endLayout()
{
    // Both run while inLayout_ is still set, which makes syncOpen defer its notification.
    syncLift();
    syncOpen();
    inLayout_ = false;
}

void SheetModel::settleTo(int index, double velocity)
{
    // The displacement is signed: negative when the sheet is below the detent and has to rise.
    const double d = height() - stops()[std::size_t(index)];
    if (std::abs(d) < settleTolerance.distance && std::abs(velocity) < settleTolerance.velocity) {
        rest(index);
        return;
    }
    const Launch l = launch(true, -d, velocity);
    activity_ = Settling{index, d, l.velocity, l.damping};
    measureBeforeMoving();
    setSettling(true);
    // A running ticker keeps its clock and last time stamp, so a retargeted spring goes on from
    // the previous frame.
    if (ticker_->state() != QAbstractAnimation::Running && !disposed_) {
        lastTick_ = 0;
        ticker_->begin();
    }
    notifyChanged();
}

void SheetModel::tick(std::int64_t frameUs)
{
    auto *settling = std::get_if<Settling>(&activity_);
    if (settling == nullptr) {
        stopTicker();
        return;
    }
    // Time stamps of 16000 and 33000 give 0.017 s; without a previous stamp the step is 0.
    const double dt = double(frameUs - lastTick_.value_or(frameUs)) / 1e6;
    lastTick_ = frameUs;
    // Restarted from where the spring stands, with the real elapsed time:
    // dropped frames do not change its path.
    const SheetSpring spring(0, settling->damping, settling->displacement, settling->velocity, settleTolerance);
    if (spring.isDone(dt)) {
        rest(settling->index);
        return;
    }
    settling->displacement = spring.x(dt);
    settling->velocity = spring.dx(dt);
    notifyChanged();
}

void SheetModel::rest(int index)
{
    stopTicker();
    activity_ = Resting{index};
    notifyChanged();
}

void SheetModel::stopTicker()
{
    ticker_->stop();
    lastTick_.reset();
    setSettling(false);
}

void SheetModel::hold(bool dragging)
{
    // Each drag step calls this, so a repeated hold must not stop the ticker or request a measure
    // again.
    if (const auto *holding = std::get_if<Holding>(&activity_); holding != nullptr && holding->dragging == dragging) {
        return;
    }
    // Read before the activity is replaced, so a spring is caught exactly where it stands.
    const double h = height();
    stopTicker();
    activity_ = Holding{h, dragging};
    if (dragging) {
        measureBeforeMoving();
    }
}

void SheetModel::stop()
{
    if (std::holds_alternative<Settling>(activity_)) {
        hold(false);
        notifyChanged();
    }
}

void SheetModel::notifyChanged()
{
    emit changed();
    syncOpen();
}

void SheetModel::settleTowards(double direction)
{
    const double h = height();
    const Stops s = stops();
    const int last = int(s.size()) - 1;
    // With detents 300 and 600 and the sheet at 400, a positive direction picks 600 and a negative
    // one 300. Past the outermost detent the choice stays on it, and direction 0 picks the lower
    // one.
    int chosen = 0;
    if (direction > 0) {
        chosen = last;
        for (int i = 0; i <= last; ++i) {
            if (above(s[std::size_t(i)], h)) {
                chosen = i;
                break;
            }
        }
    } else if (direction < 0) {
        for (int i = last; i >= 0; --i) {
            if (below(s[std::size_t(i)], h)) {
                chosen = i;
                break;
            }
        }
    }
    std::optional<int> current;
    if (const auto *resting = std::get_if<Resting>(&activity_)) {
        current = resting->index;
    } else if (const auto *settling = std::get_if<Settling>(&activity_)) {
        current = settling->index;
    }
    // Compares heights, not indexes, because detents can coincide; there is then nowhere to move.
    if (current && nearlyEqual(s[std::size_t(*current)], s[std::size_t(chosen)])) {
        return;
    }
    settleTo(chosen, 0);
}

double SheetModel::dragBy(double delta)
{
    if (routeClosing()) {
        // The whole delta is reported as used while the route closes, though nothing moves.
        return delta;
    }
    // Must come before std::get below, which needs a Holding activity.
    hold(true);
    const Stops s = stops();
    auto &holding = std::get<Holding>(activity_);
    // The detents may have moved since the last step. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    double h = std::clamp(holding.height, s.front(), std::max(s.front(), s.back()));
    const double b = s.front() + geometry_.keyboardInset;
    const double value = routeValue();
    double rest = 0;
    if (delta < 0) {
        // From 350 with the lower detent at 300, a delta of -80 takes 50 off the height. The other
        // 30 go to the route, which with b at 300 moves from 1 to 0.9.
        const double e = std::max(delta, std::min(s.front() - h, 0.0));
        h += e;
        rest = delta - e;
        if (rest < 0 && b > 0 && route_ != nullptr) {
            // Below the lower detent the whole sheet slides out through the
            // route's presentation, one unit per b pixels.
            routeDragged_ = true;
            route_->drag(std::max(value + rest / b, 0.0));
            rest = 0;
        }
    } else if (delta > 0) {
        rest = delta;
        // Upwards the route comes back first: at 0.9 with b at 300, a delta of 50 spends 30 on
        // reaching 1 and leaves 20 for the height.
        if (value < 1 && b > 0 && route_ != nullptr) {
            const double d = std::min(delta / b, 1 - value);
            route_->drag(value + d);
            rest = delta - d * b;
        }
        const double e = std::min(rest, std::max(s.back() - h, 0.0));
        h += e;
        rest -= e;
    }
    // The route's drag may have notified listeners that replaced the
    // activity: store into whatever holds now.
    activity_ = Holding{h, true};
    notifyChanged();
    // Returns the part used; what lies beyond the top detent is left to the caller.
    return delta - rest;
}

void SheetModel::dragEnd(double velocity)
{
    const auto *holding = std::get_if<Holding>(&activity_);
    if (holding == nullptr || !holding->dragging) {
        return;
    }
    if (routeClosing()) {
        hold(false);
        stop();
        return;
    }
    const Stops s = stops();
    const double k = geometry_.keyboardInset;
    const double v = routeValue();
    const double b = s.front() + k;
    // Measured in pixels from the closed position at 0, keyboard included, so a partly slid-out
    // sheet and a raised one share one scale.
    const double position = v < 1 ? b * v : k + holding->height;
    const double projected = position + velocity * projection;
    // Closing first: a later candidate wins only when strictly nearer, so
    // closing wins a tie with the lower detent.
    int nearest = -1;
    // With detents 300 and 600 and no keyboard, a projected 150 is a tie and closes, while 160
    // returns to 300.
    double distance = std::abs(projected);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double d = std::abs(projected - (s[i] + k));
        if (d < distance) {
            distance = d;
            nearest = int(i);
        }
    }
    if (nearest < 0) {
        closeAt(velocity, b);
    } else if (v < 1) {
        // Whichever detent was nearest, a sheet partly slid out returns to
        // the lower one as the route springs back.
        rest(0);
        if (route_ != nullptr) {
            // Pixels per second become presentation units per second: 600 over a b of 300 is 2.
            route_->restore(b > 0 ? velocity / b : 0);
        }
    } else {
        settleTo(nearest, velocity);
    }
}

void SheetModel::closeAt(double velocity, double b)
{
    // The fling's velocity goes to the route alone, so a sheet above the lower detent starts
    // towards it from zero velocity.
    if (routeValue() >= 1 && above(height(), minHeight())) {
        settleTo(0, 0);
    } else {
        rest(0);
    }
    if (route_ != nullptr) {
        route_->close(b > 0 ? velocity / b : 0);
    }
}

void SheetModel::syncOpen()
{
    if (disposed_) {
        return;
    }
    if (!inLayout_) {
        setOpen(isOpen());
        return;
    }
    // Watchers may not change the tree while the viewport lays it out:
    // they hear of it after the frame.
    if (openSyncPending_ || open_ == isOpen()) {
        return;
    }
    openSyncPending_ = true;
    // The model may be gone by the next frame, hence the guarded pointer. The state is read again
    // then, so one pending callback covers several layouts.
    runAfterNextFrame([self = QPointer<SheetModel>(this)] {
        if (self == nullptr) {
            return;
        }
        self->openSyncPending_ = false;
        if (!self->disposed_) {
            self->setOpen(self->isOpen());
        }
    });
}

void SheetModel::syncLift()
{
    // While closing, the lift keeps its last value.
    if (routeClosing()) {
        return;
    }
    // At presentation 0.9 with 300 pixels of sheet and keyboard, the lift is 30. Until a drag has
    // moved the route it stays 0, so the opening animation lifts nothing.
    const double lift = routeDragged_ ? (1 - routeValue()) * (minHeight() + geometry_.keyboardInset) : 0;
    if (lift != lift_) {
        lift_ = lift;
        emit liftChanged();
    }
}

void SheetModel::setSettling(bool settling)
{
    // Stored before the signal, so listeners read the new value, and emitted only on a real
    // change.
    if (settling != settling_) {
        settling_ = settling;
        emit settlingChanged();
    }
}

void SheetModel::setOpen(bool open)
{
    if (open != open_) {
        open_ = open;
        emit openChanged();
    }
}

} // namespace tovrin
