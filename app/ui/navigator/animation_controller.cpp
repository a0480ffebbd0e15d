/*
 * Turns time on Qt's animation clock into a value with a status, which other animations can
 * follow. Timed runs are worked out in animate and wrapped as an interpolation, while ready-made
 * simulations come in directly; both stop the previous run first and then go through start. From
 * there the clock calls tick, which reads the position, stores it clamped and ends the run once
 * the simulation says so. The direction of the run decides the status it shows while moving and
 * the one it ends with. A proxy relays the signals of its source and adds its own when a change of
 * source alters what it reads.
 */
#include "ui/navigator/animation_controller.h"

#include <QAbstractAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrin {

namespace {

class ConstantAnimation : public AnimationValue {
public:
    ConstantAnimation(double value, AnimationStatus status)
        : value_(value)
        , status_(status)
    {
    }
    [[nodiscard]] double value() const override { return value_; }
    [[nodiscard]] AnimationStatus status() const override { return status_; }

private:
    double value_;
    AnimationStatus status_;
};

class InterpolationSimulation : public Simulation {
public:
    InterpolationSimulation(double begin, double end, double seconds, AnimationController::Curve curve)
        : begin_(begin)
        , end_(end)
        , seconds_(seconds)
        , curve_(std::move(curve))
    {
    }
    [[nodiscard]] double x(double seconds) const override
    {
        // The end is returned exactly, even if the curve does not map 1 to 1.
        if (seconds >= seconds_) {
            return end_;
        }
        const double t = std::clamp(seconds / seconds_, 0.0, 1.0);
        return begin_ + (end_ - begin_) * (curve_ ? curve_(t) : t);
    }
    [[nodiscard]] bool isDone(double seconds) const override { return seconds >= seconds_; }

private:
    double begin_;
    double end_;
    double seconds_;
    AnimationController::Curve curve_;
};

} // namespace

AnimationValue *AnimationValue::alwaysDismissed()
{
    // Created on first use and not deleted, so the pointer stays valid for whoever follows it.
    static auto *const animation = new ConstantAnimation(0, AnimationStatus::dismissed);
    return animation;
}

AnimationValue *AnimationValue::alwaysComplete()
{
    static auto *const animation = new ConstantAnimation(1, AnimationStatus::completed);
    return animation;
}

ProxyAnimation::ProxyAnimation(AnimationValue *parentAnimation, QObject *parent)
    : AnimationValue(parent)
{
    setParentAnimation(parentAnimation);
}

void ProxyAnimation::setParentAnimation(AnimationValue *source)
{
    if (source == nullptr) {
        source = alwaysDismissed();
    }
    if (source == source_) {
        return;
    }
    // Taken before the source changes, so that followers are told only of a real difference.
    // During construction there is no source yet and these read 0 and dismissed, so starting on a
    // dismissed animation at 0 emits nothing.
    const double oldValue = value();
    const AnimationStatus oldStatus = status();
    disconnect(value_);
    disconnect(status_);
    source_ = source;
    value_ = connect(source, &AnimationValue::valueChanged, this, &AnimationValue::valueChanged);
    status_ = connect(source, &AnimationValue::statusChanged, this, &AnimationValue::statusChanged);
    if (value() != oldValue) {
        emit valueChanged();
    }
    if (status() != oldStatus) {
        emit statusChanged();
    }
}

double ProxyAnimation::value() const
{
    // The source is not owned: once it is destroyed, the proxy falls back to 0 here and to
    // dismissed in status.
    return source_ ? source_->value() : 0;
}

AnimationStatus ProxyAnimation::status() const
{
    return source_ ? source_->status() : AnimationStatus::dismissed;
}

/// Qt's animation clock, so every controller moves with the frames (and a
/// test's driver) rather than with a timer of its own.
class AnimationController::Clock : public QAbstractAnimation {
public:
    explicit Clock(AnimationController *owner)
        : QAbstractAnimation(owner)
        , owner_(owner)
    {
    }
    // To Qt, -1 is an undefined duration: the clock runs until stopped, and the simulation decides
    // when that is.
    [[nodiscard]] int duration() const override { return -1; }
    int lastMs = 0;

protected:
    void updateCurrentTime(int ms) override
    {
        lastMs = ms;
        owner_->tick(ms);
    }

private:
    AnimationController *owner_;
};

AnimationController::AnimationController(QObject *parent)
    : AnimationValue(parent)
    , clock_(new Clock(this))
{
}

AnimationController::~AnimationController() = default;

void AnimationController::setUnbounded()
{
    lower_ = -std::numeric_limits<double>::infinity();
    upper_ = std::numeric_limits<double>::infinity();
}

void AnimationController::setValue(double value)
{
    stop();
    setValueInternal(value);
    // A value between the bounds takes its moving status from the last direction, though nothing
    // runs. After a reverse, setting 0.5 on bounds 0 and 1 reports reverse.
    settleStatus();
}

void AnimationController::setValueInternal(double value)
{
    const double next = std::clamp(value, lower_, upper_);
    if (next != value_) {
        value_ = next;
        emit valueChanged();
    }
}

void AnimationController::setStatus(AnimationStatus status)
{
    if (status != status_) {
        status_ = status;
        emit statusChanged();
    }
}

void AnimationController::settleStatus()
{
    if (value_ == lower_) {
        setStatus(AnimationStatus::dismissed);
    } else if (value_ == upper_) {
        setStatus(AnimationStatus::completed);
    } else {
        setStatus(direction_ == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse);
    }
}

void AnimationController::forward(std::optional<double> from)
{
    if (from) {
        // This stops the old run and signals the jump before the new run begins, and the share of
        // the duration is then measured from the new value.
        setValue(*from);
    }
    animate(upper_, std::nullopt, {}, Direction::forward);
}

void AnimationController::reverse(std::optional<double> from)
{
    if (from) {
        setValue(*from);
    }
    animate(lower_, std::nullopt, {}, Direction::reverse);
}

void AnimationController::animateTo(double target, std::optional<int> ms, Curve curve)
{
    animate(target, ms, std::move(curve), Direction::forward);
}

void AnimationController::animateBack(double target, std::optional<int> ms, Curve curve)
{
    animate(target, ms, std::move(curve), Direction::reverse);
}

void AnimationController::animate(double target, std::optional<int> ms, Curve curve, Direction direction)
{
    stop();
    direction_ = direction;
    int runMs = 0;
    if (ms) {
        runMs = *ms;
    } else {
        const double range = upper_ - lower_;
        // With bounds 0 and 1, a value of 0.25, a target of 1 and a duration of 300 ms, the share
        // is 0.75 and the run takes 225 ms. An infinite or empty range has no usable share, so the
        // whole duration is taken.
        const double share = std::isfinite(range) && range > 0 ? std::abs(target - value_) / range : 1.0;
        const int whole = direction == Direction::reverse ? reverseDuration() : duration_;
        runMs = static_cast<int>(std::lround(whole * share));
    }
    // Also reached when the value already stands at the target and no duration was given, as the
    // share is then 0. The status follows the direction and not the target: animateTo(0.5, 0) ends
    // as completed. It also keeps a zero length out of the interpolation's division.
    if (runMs <= 0) {
        setValueInternal(target);
        setStatus(direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed);
        return;
    }
    start(std::make_unique<InterpolationSimulation>(value_, target, runMs / 1000.0, std::move(curve)));
}

void AnimationController::animateWith(std::unique_ptr<Simulation> simulation)
{
    stop();
    direction_ = Direction::forward;
    start(std::move(simulation));
}

void AnimationController::animateBackWith(std::unique_ptr<Simulation> simulation)
{
    stop();
    direction_ = Direction::reverse;
    start(std::move(simulation));
}

// Callers stop the clock first, since Qt ignores a start on an animation that is already running.
// The run is stored before the status changes, so a listener to that signal finds isRunning true.
void AnimationController::start(std::unique_ptr<Simulation> simulation)
{
    run_ = std::move(simulation);
    offsetMs_ = 0;
    setStatus(direction_ == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse);
    if (!muted_) {
        startClock();
    }
}

void AnimationController::startClock()
{
    // As a ticker does, the run's time starts at the first frame after the
    // start: the clock's first reading can carry time from before it (Qt
    // catches a fresh animation up to its timer), and the reading the start
    // itself makes is not a frame.
    baseMs_.reset();
    starting_ = true;
    clock_->start();
    starting_ = false;
}

void AnimationController::stop()
{
    clock_->stop();
    run_.reset();
}

void AnimationController::setMuted(bool muted)
{
    if (muted == muted_) {
        return;
    }
    muted_ = muted;
    // Without a run there is no clock to pause or resume; start looks at the flag later.
    if (run_ == nullptr) {
        return;
    }
    if (muted) {
        // Muted before its first frame, a run has counted nothing yet. Otherwise a base of 16 and
        // a last reading of 116 add 100 ms to the offset, and the run goes on from there at the
        // unmute.
        if (baseMs_) {
            offsetMs_ += clock_->lastMs - *baseMs_;
        }
        clock_->stop();
    } else {
        startClock();
    }
}

void AnimationController::tick(int elapsedMs)
{
    if (run_ == nullptr || starting_) {
        return;
    }
    if (!baseMs_) {
        baseMs_ = elapsedMs;
    }
    // At the first frame after a start the reading equals the base, so the run is read at 0
    // seconds. After a mute that kept 100 ms, a base of 16 and a reading of 32 give 0.116 seconds.
    const double seconds = (offsetMs_ + elapsedMs - *baseMs_) / 1000.0;
    const double x = run_->x(seconds);
    // Position and end are both read here because the run may be released before they are used.
    const bool done = run_->isDone(seconds);
    if (done) {
        // Let go of the run first: what the status change starts is a new run.
        clock_->stop();
        run_.reset();
    }
    // The clamp cuts an overshoot: at the default bounds a spring at 1.05 shows as 1. The value
    // goes out before the status, so listeners to the completion read the final position.
    setValueInternal(x);
    if (done) {
        setStatus(direction_ == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed);
    }
}

} // namespace tovrin
