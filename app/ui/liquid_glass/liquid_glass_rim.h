#pragma once

// The rim of a glass pane: a thin dark line just outside its edge, and a
// shine of light bands just inside it, brightest at the middle of the top
// and bottom edges and fading out towards the middle of the sides.

#include <QRectF>
#include <QSizeF>

#include <array>
#include <utility>
#include <vector>

class QPainter;

namespace tovrin {

/// @brief Alphas of the rim line at the ends, corners and middle, and the
/// strength of the shine.
struct LiquidGlassRim {
    double sideAlpha = 0;
    double cornerAlpha = 0;
    double middleAlpha = 0;
    double shine = 0;

    bool operator==(const LiquidGlassRim &) const = default;

    /// Every number times t clamped to 0..1.
    [[nodiscard]] LiquidGlassRim scale(double t) const;
    /// Strokes the line over the 0.67 px just outside the pane's edge.
    void paintLine(QPainter &painter, const QRectF &rect, double radius) const;
    /// Paints the shine bands inside the edge, added onto what is there.
    void paintShine(QPainter &painter, const QRectF &rect, double radius) const;
    /// The 40 shine numbers of the glass shader: 8 angles, 8 lits, 12 band
    /// boundaries, 12 band lits.
    [[nodiscard]] std::array<float, 40> uniforms(const QSizeF &size, double radius) const;

    /// Positions of the line's six gradient stops (side, corner, middle,
    /// middle, corner, side) across the pane's width.
    [[nodiscard]] static std::array<double, 6> lineStops(const QSizeF &size, double radius);
    /// The radius limited to 0..half the shortest side.
    [[nodiscard]] static double roundOf(const QSizeF &size, double radius);
    /// The shine's profile over a quarter of the outline: (angle from the
    /// top middle, lit), 8 pairs with angles that never decrease.
    [[nodiscard]] static std::array<std::pair<double, double>, 8> turns(const QSizeF &size, double radius);
    /// The profile over a whole turn: 29 (position, lit) pairs, 0 at the
    /// middle of the right side, growing clockwise on screen.
    [[nodiscard]] static std::vector<std::pair<double, double>> sweepStops(const QSizeF &size, double radius);
};

/// @brief A pane outline: four corner radii, each with a horizontal and a
/// vertical component (top-left, top-right, bottom-right, bottom-left).
struct LiquidGlassCorners {
    QSizeF topLeft;
    QSizeF topRight;
    QSizeF bottomRight;
    QSizeF bottomLeft;

    bool operator==(const LiquidGlassCorners &) const = default;

    [[nodiscard]] static LiquidGlassCorners circular(double radius);
};

/// The glass shader's corner numbers: for top-left, top-right, bottom-right
/// and bottom-left, 12 numbers each (the top/bottom octant's n, J.x, J.y, R,
/// the side octant's n, J.x, J.y, R, then the two arc centres).
[[nodiscard]] std::array<float, 48> liquidGlassCornerCurves(const QSizeF &size, const LiquidGlassCorners &corners);

} // namespace tovrin
