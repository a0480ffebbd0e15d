#pragma once

// The expressive rounded shapes of the empty-state illustrations, our own:
// each outline is a closed curve given by its radius at every angle around
// the centre, so any two can morph by blending radii at matched angles.

#include <QPainterPath>

namespace tovrin {

enum class RoundedShape {
    circle,
    cookie4,
    cookie6,
    cookie7,
    cookie9,
    cookie12,
    clover4,
    clover8,
    sunny,
    verySunny,
    softBurst,
    puffy,
    puffyDiamond,
    pentagon,
    gem,
    clamShell,
    flower,
};

namespace roundedShapes {
/// The outline in the unit square (0..1 on both axes, centred), built once per
/// thread (the reference stays valid while the calling thread lives).
[[nodiscard]] const QPainterPath &unitPath(RoundedShape shape);
/// The outline of the morph from the circle to the shape at a progress
/// (0: the circle, 1: the shape), in the unit square.
[[nodiscard]] QPainterPath morphFromCircle(RoundedShape shape, double progress);
} // namespace roundedShapes

} // namespace tovrin
