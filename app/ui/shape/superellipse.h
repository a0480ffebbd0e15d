#pragma once

// The kit's one outline: a rounded superellipse. Each corner is a
// superellipse arc out of the middle of an edge, a circular arc through the
// corner's middle, and the mirrored superellipse down the other edge. The
// canvas path and the glass shader's corner numbers come from the same
// octant maths, so the two outlines coincide.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <utility>

namespace tovrin {

/// @brief Four circular corner radii.
struct AppRadius {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;

    bool operator==(const AppRadius &) const = default;

    [[nodiscard]] static AppRadius all(double radius) { return {radius, radius, radius, radius}; }
    /// Radius 28 on the two top corners, square bottom corners.
    [[nodiscard]] static AppRadius top() { return {28, 28, 0, 0}; }
    [[nodiscard]] static AppRadius vertical(double top, double bottom) { return {top, top, bottom, bottom}; }

    /// Every radius times t.
    [[nodiscard]] AppRadius scaled(double t) const;
    /// Every radius plus d, not below 0.
    [[nodiscard]] AppRadius grown(double d) const;
    /// Linear interpolation from a to b.
    [[nodiscard]] static AppRadius lerp(const AppRadius &a, const AppRadius &b, double t);
};

/// @brief A rounded-superellipse shape: corner radii, nothing stroked.
struct AppShape {
    AppRadius radius;

    bool operator==(const AppShape &) const = default;

    [[nodiscard]] static AppShape of(const AppRadius &radius) { return {radius}; }
    [[nodiscard]] static AppShape all(double radius) { return {AppRadius::all(radius)}; }
    [[nodiscard]] static AppShape top() { return {AppRadius::top()}; }

    [[nodiscard]] QPainterPath pathOf(const QRectF &rect) const;
};

/// One octant of a corner, in the coordinates of a square of half-size a
/// centred on the origin: x runs along the edge from its middle to the
/// corner, y from the centre to the edge.
struct SuperellipseOctant {
    /// Centre of the circular arc.
    QPointF c;
    /// Where the superellipse hands over to the circular arc.
    QPointF j;
    /// The superellipse exponent.
    double n = 0;
    /// Radius of the circular arc.
    double r = 0;

    bool operator==(const SuperellipseOctant &) const = default;
};

namespace superellipse {
/// Exponent n and hand-over factor x of the superellipse of a square whose
/// full side is `ratio` times the corner radius.
[[nodiscard]] std::pair<double, double> octantFit(double ratio);
/// The octant of half-size a and corner radius r; all zeros for r <= 0.001.
[[nodiscard]] SuperellipseOctant octant(double a, double r);
/// The outline of rect with these radii, each limited to half the shortest side.
[[nodiscard]] QPainterPath path(const QRectF &rect, const AppRadius &radius);
/// The outline moved inward by d (edges and radii; radii stop at 0). A
/// negative d grows it.
[[nodiscard]] QPainterPath shrunk(const QRectF &rect, const AppRadius &radius, double d);
} // namespace superellipse

} // namespace tovrin
