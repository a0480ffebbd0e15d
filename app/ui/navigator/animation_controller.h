#pragma once

#include "enum/enum_table.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// Where an animation stands: at its start, running towards its end or its
/// start, or at its end.
enum class AnimationStatus { dismissed, forward, reverse, completed };

template <> struct EnumInfo<AnimationStatus> {
    using E = AnimationStatus;
    static constexpr std::string_view typeName = "AnimationStatus";
    static constexpr std::array table{
        TOVRIN_MEMBER(dismissed),
        TOVRIN_MEMBER(forward),
        TOVRIN_MEMBER(reverse),
        TOVRIN_MEMBER(completed),
    };
};
static_assert(enumTableInOrder<AnimationStatus>());

/// @brief A value that moves over time with a status, as transitions read
/// it. Subclasses: the controller that drives one, a proxy that follows
/// another, and the two constants.
class AnimationValue : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)

public:
    using QObject::QObject;

    [[nodiscard]] virtual double value() const = 0;
    [[nodiscard]] virtual AnimationStatus status() const = 0;
    [[nodiscard]] int statusValue() const { return static_cast<int>(status()); }
    [[nodiscard]] bool isAnimating() const
    {
        return status() == AnimationStatus::forward || status() == AnimationStatus::reverse;
    }

    /// Always at 0, dismissed; always at 1, completed.
    [[nodiscard]] static AnimationValue *alwaysDismissed();
    [[nodiscard]] static AnimationValue *alwaysComplete();

signals:
    void valueChanged();
    void statusChanged();
};

/// @brief Follows another animation (its parent), which can change; the
/// always-dismissed one without a parent.
class ProxyAnimation : public tovrin::AnimationValue {
    Q_OBJECT

public:
    explicit ProxyAnimation(AnimationValue *parentAnimation = nullptr, QObject *parent = nullptr);

    [[nodiscard]] AnimationValue *parentAnimation() const { return source_; }
    void setParentAnimation(AnimationValue *source);
    [[nodiscard]] double value() const override;
    [[nodiscard]] AnimationStatus status() const override;

private:
    QPointer<AnimationValue> source_;
    QMetaObject::Connection value_;
    QMetaObject::Connection status_;
};

/// @brief What an animation follows while it runs by a law of its own
/// (a spring, a fling): its position at a time, and when it is done.
class Simulation {
public:
    virtual ~Simulation() = default;
    [[nodiscard]] virtual double x(double seconds) const = 0;
    [[nodiscard]] virtual bool isDone(double seconds) const = 0;
};

/// @brief Drives a value between its bounds (0 and 1 unless unbounded) on
/// Qt's animation clock, so a test's animation driver steps it.
///
/// forward and reverse run the rest of the way in the share of their
/// duration the rest takes; animateTo and animateBack run to a target in a
/// given time along a curve; animateWith follows a simulation. Setting the
/// value stops a run. While the controller is muted its clock does not
/// start (a run begun while muted starts counting at the unmute) nor go on.
class AnimationController : public tovrin::AnimationValue {
    Q_OBJECT

public:
    using Curve = std::function<double(double)>;

    explicit AnimationController(QObject *parent = nullptr);
    ~AnimationController() override;
    AnimationController(const AnimationController &) = delete;
    AnimationController &operator=(const AnimationController &) = delete;

    /// An unbounded controller (for simulations that overshoot).
    void setUnbounded();
    [[nodiscard]] double lowerBound() const { return lower_; }
    [[nodiscard]] double upperBound() const { return upper_; }

    [[nodiscard]] int duration() const { return duration_; }
    void setDuration(int ms) { duration_ = ms; }
    [[nodiscard]] int reverseDuration() const { return reverseDuration_.value_or(duration_); }
    void setReverseDuration(int ms) { reverseDuration_ = ms; }

    [[nodiscard]] double value() const override { return value_; }
    /// Stops any run and sets the value (clamped to the bounds).
    void setValue(double value);
    [[nodiscard]] AnimationStatus status() const override { return status_; }

    void forward(std::optional<double> from = std::nullopt);
    void reverse(std::optional<double> from = std::nullopt);
    /// Runs towards the end (status forward) to `target`; without a
    /// duration, in the share of the duration the distance takes.
    void animateTo(double target, std::optional<int> ms = std::nullopt, Curve curve = {});
    /// The same towards the start (status reverse).
    void animateBack(double target, std::optional<int> ms = std::nullopt, Curve curve = {});
    void animateWith(std::unique_ptr<Simulation> simulation);
    /// The same towards the start (status reverse, dismissed at its end).
    void animateBackWith(std::unique_ptr<Simulation> simulation);
    /// Stops where it stands (the status stays).
    void stop();
    /// Whether a run is under way (muted or not).
    [[nodiscard]] bool isRunning() const { return run_ != nullptr; }

    [[nodiscard]] bool muted() const { return muted_; }
    void setMuted(bool muted);

private:
    class Clock;
    friend class Clock;
    enum class Direction { forward, reverse };

    void animate(double target, std::optional<int> ms, Curve curve, Direction direction);
    void start(std::unique_ptr<Simulation> simulation);
    void startClock();
    void tick(int elapsedMs);
    void setValueInternal(double value);
    void setStatus(AnimationStatus status);
    void settleStatus();

    double lower_ = 0;
    double upper_ = 1;
    int duration_ = 0;
    std::optional<int> reverseDuration_;
    double value_ = 0;
    AnimationStatus status_ = AnimationStatus::dismissed;
    Direction direction_ = Direction::forward;
    std::unique_ptr<Simulation> run_;
    Clock *clock_ = nullptr;
    bool muted_ = false;
    // What was counted before a mute, and the clock reading the counting
    // since the last start or unmute begins from (its first frame).
    int offsetMs_ = 0;
    std::optional<int> baseMs_;
    bool starting_ = false;
};

} // namespace tovrin
