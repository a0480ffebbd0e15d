#pragma once

#include <QPointF>
#include <QSizeF>

namespace tovrin {

/// @brief What part of the world map a box shows: the unit point at the
/// box's middle and the zoom over the scale at which the map just covers
/// the box.
struct MapViewport {
    QPointF center{0.7, 0.4};
    double zoom = 1.0;

    /// The default view: (0.7, 0.4) at zoom 1 (72° E, about 58.6° N).
    [[nodiscard]] static MapViewport defaultView() { return {}; }
    /// The zoom at which a highlighted country is shown.
    static constexpr double countryZoom = 3.2;

    /// The horizontal scale in a box: the map's width in box units.
    [[nodiscard]] double scaleIn(QSizeF box) const;
    /// Where a unit point lands in a box of this size.
    [[nodiscard]] QPointF toBox(QSizeF box, QPointF point) const;
    /// Centre and zoom each moved linearly from a to b by t.
    [[nodiscard]] static MapViewport lerp(const MapViewport &a, const MapViewport &b, double t);

    bool operator==(const MapViewport &) const = default;
};

/// @brief The viewport between two others at a fraction of an animation.
struct MapViewportTween {
    MapViewport begin;
    MapViewport end;

    [[nodiscard]] MapViewport transform(double t) const { return MapViewport::lerp(begin, end, t); }
};

} // namespace tovrin
