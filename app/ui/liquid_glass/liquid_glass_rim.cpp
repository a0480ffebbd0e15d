/*
 * Turns a pane's size, corner radius and four rim strengths into a dark edge line and a light
 * shine, either drawn with QPainter or packed as numbers for the glass shader. Both shine routes
 * read the same two constant tables, one for fading with depth and one for fading round the
 * outline, so a change to a table reaches both. The painting and packing methods limit the radius
 * first, because the angle helpers take it as given. No state is kept between calls.
 */
#include "ui/liquid_glass/liquid_glass_rim.h"

#include "ui/shape/superellipse.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovrin {

namespace {

struct ShineBand {
    double depth;
    double lit;
    double width;
};

// After the first, each band begins where the one before it ends, so the nine cover depths 0 to 5
// (13/3 + 2/3). Keep it so: uniforms() passes on only the end of each band, and a gap would be
// lost there.
constexpr std::array<ShineBand, 9> shineBands{{
    {0.0, 1.0, 1.0 / 3},
    {1.0 / 3, 0.7, 1.0 / 3},
    {2.0 / 3, 0.47, 1.0 / 3},
    {1.0, 0.18, 2.0 / 3},
    {5.0 / 3, 0.12, 2.0 / 3},
    {7.0 / 3, 0.085, 2.0 / 3},
    {3.0, 0.065, 2.0 / 3},
    {11.0 / 3, 0.045, 2.0 / 3},
    {13.0 / 3, 0.035, 2.0 / 3},
}};

struct TurnPoint {
    double along;
    double down;
    double lit;
};

// Points on a quarter of the outline, in multiples of the radius from the rectangle's corner. They
// run from the top towards the side, so their angles grow, and turns() has room for exactly six
// between its fixed ends.
constexpr std::array<TurnPoint, 6> turnPoints{{
    {1.53, 0, 0.68},
    {1.0, 0, 0.48},
    {0.3, 0.3, 0.38},
    {0, 1.0, 0.17},
    {0, 1.5, 0.07},
    {0, 2.0, 0.03},
}};

QColor blackAt(double alpha)
{
    QColor c(Qt::black);
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

LiquidGlassRim LiquidGlassRim::scale(double t) const
{
    const double f = std::clamp(t, 0.0, 1.0);
    return {sideAlpha * f, cornerAlpha * f, middleAlpha * f, shine * f};
}

double LiquidGlassRim::roundOf(const QSizeF &size, double radius)
{
    // The inner max keeps the upper bound from going below 0 for a negative size, since std::clamp
    // is undefined when its bounds cross.
    return std::clamp(radius, 0.0, std::max(0.0, std::min(size.width(), size.height()) / 2.0));
}

std::array<std::pair<double, double>, 8> LiquidGlassRim::turns(const QSizeF &size, double a)
{
    const double hw = size.width() / 2.0;
    const double hh = size.height() / 2.0;
    std::array<std::pair<double, double>, 8> out{};
    out[0] = {0.0, 1.0};
    for (std::size_t i = 0; i < turnPoints.size(); ++i) {
        const TurnPoint &p = turnPoints[i];
        // On a 200 by 100 pane with radius 20 the first point is 30.6 in, so x = 69.4, y = 50 and
        // the angle is about 0.95. The min stops a point at the centre line.
        const double x = hw - std::min(p.along * a, hw);
        const double y = hh - std::min(p.down * a, hh);
        // Passing x first measures the angle from the vertical. The max keeps the order even where
        // x and y are both 0 and atan2 gives 0.
        out[i + 1] = {std::max(std::atan2(x, y), out[i].first), p.lit};
    }
    out[7] = {std::numbers::pi / 2.0, 0.0};
    return out;
}

std::vector<std::pair<double, double>> LiquidGlassRim::sweepStops(const QSizeF &size, double a)
{
    const auto t = turns(size, a);
    constexpr double pi = std::numbers::pi;
    std::vector<std::pair<double, double>> out;
    out.reserve(29);
    // Mirrors the quarter profile four times, here from the right side (0) to the bottom middle
    // (0.25). The later loops skip the point they share with the one before, hence 8 + 7 + 7 + 7 =
    // 29 pairs.
    for (auto it = t.rbegin(); it != t.rend(); ++it) {
        out.emplace_back((pi / 2.0 - it->first) / (2.0 * pi), it->second);
    }
    for (std::size_t i = 1; i < t.size(); ++i) {
        out.emplace_back((pi / 2.0 + t[i].first) / (2.0 * pi), t[i].second);
    }
    for (auto it = t.rbegin() + 1; it != t.rend(); ++it) {
        out.emplace_back((3.0 * pi / 2.0 - it->first) / (2.0 * pi), it->second);
    }
    for (std::size_t i = 1; i < t.size(); ++i) {
        out.emplace_back((3.0 * pi / 2.0 + t[i].first) / (2.0 * pi), t[i].second);
    }
    return out;
}

std::array<double, 6> LiquidGlassRim::lineStops(const QSizeF &size, double radius)
{
    // The cap keeps the middle stops apart: a circle gives 0.5, which would join them at the
    // centre, and gets 0.4 and 0.6 instead. The width divides, so it must not be 0; paintLine()
    // returns before that.
    const double q = std::min(roundOf(size, radius) / size.width(), 0.4);
    return {0.0, q / 4.0, q, 1.0 - q, 1.0 - q / 4.0, 1.0};
}

void LiquidGlassRim::paintLine(QPainter &painter, const QRectF &rect, double radius) const
{
    if (rect.left() >= rect.right() || rect.top() >= rect.bottom()) {
        return;
    }
    const double a = roundOf(rect.size(), radius);
    // Growing the outline by half the 0.67 pen puts the stroke's inner side on the pane's edge.
    const QPainterPath outline = superellipse::shrunk(rect, AppRadius::all(a), -0.335);
    const auto at = lineStops(rect.size(), radius);
    QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    gradient.setStops({{at[0], blackAt(sideAlpha)}, {at[1], blackAt(cornerAlpha)}, {at[2], blackAt(middleAlpha)},
        {at[3], blackAt(middleAlpha)}, {at[4], blackAt(cornerAlpha)}, {at[5], blackAt(sideAlpha)}});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(gradient), 0.67));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void LiquidGlassRim::paintShine(QPainter &painter, const QRectF &rect, double radius) const
{
    if (rect.isEmpty()) {
        return;
    }
    const double a = roundOf(rect.size(), radius);
    const AppRadius radii = AppRadius::all(a);
    const auto stops = sweepStops(rect.size(), a);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    for (const ShineBand &band : shineBands) {
        // Two nested outlines under the odd-even rule leave only the strip between them, so
        // neighbouring bands do not add up under the Plus mode.
        QPainterPath ring = superellipse::shrunk(rect, radii, band.depth);
        ring.addPath(superellipse::shrunk(rect, radii, band.depth + band.width));
        ring.setFillRule(Qt::OddEvenFill);
        // QConicalGradient runs counter-clockwise from 3 o'clock; the
        // profile's positions grow clockwise, so a stop at s goes to 1 - s.
        QConicalGradient gradient(rect.center(), 0.0);
        QGradientStops qtStops;
        qtStops.reserve(static_cast<qsizetype>(stops.size()));
        // Walking backwards makes 1 - s rise, as setStops() needs sorted positions.
        for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
            QColor white(Qt::white);
            // With shine 0.5, the second band (0.7) at the top middle (1.0) gets alpha 0.35.
            white.setAlphaF(static_cast<float>(std::min(1.0, shine * band.lit * it->second)));
            qtStops.append({1.0 - it->first, white});
        }
        gradient.setStops(qtStops);
        painter.setBrush(gradient);
        painter.drawPath(ring);
    }
    painter.restore();
}

std::array<float, 40> LiquidGlassRim::uniforms(const QSizeF &size, double radius) const
{
    const auto t = turns(size, roundOf(size, radius));
    std::array<float, 40> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        out[i] = static_cast<float>(t[i].first);
        out[8 + i] = static_cast<float>(t[i].second * shine);
    }
    for (std::size_t i = 0; i < 12; ++i) {
        // Nine bands fill twelve slots: the last three repeat the boundary 5 with lit 0, so they
        // are empty.
        const ShineBand &band = shineBands[std::min<std::size_t>(i, 8)];
        out[16 + i] = static_cast<float>(band.depth + band.width);
        out[28 + i] = i < 9 ? static_cast<float>(band.lit) : 0.0f;
    }
    return out;
}

LiquidGlassCorners LiquidGlassCorners::circular(double radius)
{
    const QSizeF r(radius, radius);
    return {r, r, r, r};
}

std::array<float, 48> liquidGlassCornerCurves(const QSizeF &size, const LiquidGlassCorners &corners)
{
    std::array<float, 48> out{};
    const double hw = size.width() / 2.0;
    const double hh = size.height() / 2.0;
    const QSizeF radii[] = {corners.topLeft, corners.topRight, corners.bottomRight, corners.bottomLeft};
    // Runs on through all four corners, so bottom-left fills 36 to 47. Four times twelve fills the
    // array exactly; another number per corner needs a larger one.
    std::size_t i = 0;
    for (const QSizeF &radius : radii) {
        const SuperellipseOctant a = superellipse::octant(hw, radius.width());
        const SuperellipseOctant b = superellipse::octant(hh, radius.width());
        const double numbers[]
            = {a.n, a.j.x(), a.j.y(), a.r, b.n, b.j.x(), b.j.y(), b.r, a.c.x(), a.c.y(), b.c.x(), b.c.y()};
        for (double v : numbers) {
            out[i++] = static_cast<float>(v);
        }
    }
    return out;
}

} // namespace tovrin
