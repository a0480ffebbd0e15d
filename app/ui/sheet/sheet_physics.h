#pragma once

// The snap sheet's arithmetic: where its detents lie for a viewport, a
// keyboard and a content height, how a fling launches its spring, and the
// spring itself. Heights count upwards from the keyboard's top edge (the
// viewport's bottom without a keyboard); velocities are pixels per second,
// positive upwards.

#include "ui/navigator/animation_controller.h"

#include <array>
#include <limits>
#include <variant>

namespace tovrin::sheet {

/// The detents as fractions of the viewport height: index 0 the lower
/// (where a sheet opens), index 1 the upper.
inline constexpr std::array<double, 2> detents{0.5625, 0.9};
/// The spring's angular frequency, √(1000/3) per second.
inline constexpr double omega = 18.257418583505537;
/// Room kept free above the sheet's highest top edge.
inline constexpr double topMargin = 14;
/// The widest blend over which a keyboard lifts the sheet's top edge.
inline constexpr double softGap = 120;
/// How far ahead a released drag is projected, in seconds (a friction of
/// 0.99 per millisecond, as computed in double arithmetic).
inline constexpr double projection = 0.09899999999999992;
/// Heights closer than this count as equal.
inline constexpr double epsilon = 1e-10;
inline constexpr double infinity = std::numeric_limits<double>::infinity();

/// Comparisons between heights, within `epsilon`.
[[nodiscard]] bool nearlyEqual(double a, double b);
[[nodiscard]] bool atLeast(double a, double b);
[[nodiscard]] bool below(double a, double b);
[[nodiscard]] bool above(double a, double b);

/// Quadratic smooth maximum of x and 0 over a half-width w ≥ 0.
[[nodiscard]] double smax(double x, double w);

using Stops = std::array<double, detents.size()>;

/// @brief What the detents depend on: the viewport height H, the keyboard
/// inset K and the content's natural height L (+infinity while unknown).
struct SheetGeometry {
    double viewHeight = 0;
    double keyboardInset = 0;
    double contentLimit = infinity;

    /// How high the sheet's top edge may rise, from the viewport's bottom.
    [[nodiscard]] double top() const;
    /// The two detent heights: never below the lower detent's fraction,
    /// never above the content, blended as the keyboard first covers the
    /// empty part of a short sheet and then lifts it.
    [[nodiscard]] Stops stops() const;
    /// The tallest the content can ever be shown.
    [[nodiscard]] double tallestRoom() const;
};

/// A spring's damping ratio and start velocity.
struct Launch {
    double damping = 1;
    double velocity = 0;
    bool operator==(const Launch &) const = default;
};

/// Launches a spring over the signed distance `toward` to its target with a
/// release velocity: only a fling that points at the target is kept, capped
/// (to 0.75 of ω·distance when settling the sheet, else to ω·distance), and
/// a settling spring grows bouncier (damping down to 0.8) as the fling grows.
[[nodiscard]] Launch launch(bool settle, double toward, double velocity);

/// @brief When a spring counts as arrived: within `distance` and moving
/// slower than `velocity`.
struct Tolerance {
    double distance = 0.001;
    double time = 0.001;
    double velocity = 0.001;
};

/// The sheet's own spring settles at half a pixel and 10 px/s.
inline constexpr Tolerance settleTolerance{0.5, 0.001, 10.0};

/// @brief A damped spring towards `end` (critically damped at ζ ≥ 1),
/// solved analytically from its start displacement and velocity.
class SheetSpring : public Simulation {
public:
    SheetSpring(double end, double damping, double startDisplacement, double startVelocity, Tolerance tolerance);

    /// Displacement from `end` at time t (seconds).
    [[nodiscard]] double offset(double t) const;
    /// Velocity at time t.
    [[nodiscard]] double dx(double t) const;
    [[nodiscard]] bool isDone(double t) const override;
    [[nodiscard]] double x(double t) const override;

    [[nodiscard]] double end() const { return end_; }
    [[nodiscard]] double damping() const { return damping_; }
    [[nodiscard]] double startDisplacement() const { return x0_; }
    [[nodiscard]] double startVelocity() const { return v0_; }

private:
    double end_;
    double damping_;
    double x0_;
    double v0_;
    Tolerance tolerance_;
    double damped_;
};

/// @brief Resting on a detent.
struct Resting {
    int index = 0;
    bool operator==(const Resting &) const = default;
};
/// @brief Held at a free height; `dragging` while a user drag goes on.
struct Holding {
    double height = 0;
    bool dragging = false;
    bool operator==(const Holding &) const = default;
};
/// @brief Springing towards a detent: the height is the detent's plus
/// `displacement`.
struct Settling {
    int index = 0;
    double displacement = 0;
    double velocity = 0;
    double damping = 1;
    bool operator==(const Settling &) const = default;
};
using Activity = std::variant<Resting, Holding, Settling>;

/// The sheet's height in an activity over these stops (a held height kept
/// between the first and last stop).
[[nodiscard]] double heightIn(const Activity &activity, const Stops &stops);
/// Whether the activity's own height (its detent's, or the raw held one)
/// reaches the last stop.
[[nodiscard]] bool isOpenIn(const Activity &activity, const Stops &stops);

} // namespace tovrin::sheet
