#pragma once

#include "ui/navigator/animation_controller.h"

#include <optional>

namespace tovrin {

/// @brief What the open container draws at a value v of its route's
/// animation, from the two statuses the animation last had.
namespace containerValues {

/// The animation turned round without coming to rest: both remembered
/// statuses are running ones.
[[nodiscard]] bool transitionWasInterrupted(std::optional<AnimationStatus> older, std::optional<AnimationStatus> newer);
/// Running back, and not from a turn mid-way.
[[nodiscard]] bool closing(AnimationStatus status, bool interrupted);
/// v at the ends; else the standard easing, flipped while closing.
[[nodiscard]] double progress(double v, bool closing);
/// Open at rest, or dragged back (the page then only slides).
[[nodiscard]] bool settled(AnimationStatus status, bool dragBack);
/// The page's opacity: 1 settled; else (v − 0.6) / 0.2 closing or
/// (v − 0.2) / 0.2 opening, clamped to 0..1 (not a number gives 1).
[[nodiscard]] double fade(double v, bool settled, bool closing);

} // namespace containerValues

} // namespace tovrin
