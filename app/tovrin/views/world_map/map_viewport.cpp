/*
 * Maps unit map points to box coordinates. For an aspect of 2, a 400 × 300 box at zoom 1 gives
 * scale max(400, 600) = 600: the map is 600 wide and 300 high.
 */
#include "tovrin/views/world_map/map_viewport.h"

#include "tovrin/views/world_map/world_map_data.h"

#include <algorithm>

namespace tovrin {

double MapViewport::scaleIn(QSizeF box) const
{
    return std::max(box.width(), box.height() * worldAspect()) * zoom;
}

QPointF MapViewport::toBox(QSizeF box, QPointF point) const
{
    const double s = scaleIn(box);
    return {box.width() / 2 + (point.x() - center.x()) * s,
        box.height() / 2 + (point.y() - center.y()) * s / worldAspect()};
}

MapViewport MapViewport::lerp(const MapViewport &a, const MapViewport &b, double t)
{
    return {a.center + (b.center - a.center) * t, a.zoom + (b.zoom - a.zoom) * t};
}

} // namespace tovrin
