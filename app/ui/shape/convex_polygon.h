#pragma once

#include <QPolygonF>

#include <array>
#include <vector>

namespace tovrin {

/// A convex polygon cut into n - 2 triangles (indices into it): the big
/// ones inside, the thin ones along its curves, so that a rasteriser
/// touches each small block of the inside about once.
[[nodiscard]] std::vector<std::array<int, 3>> convexPolygonTriangles(const QPolygonF &polygon);

} // namespace tovrin
