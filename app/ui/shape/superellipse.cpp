#include "ui/shape/superellipse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovrin {

namespace {

struct FitRow {
    double ratio;
    double n;
    double k;
};

constexpr std::array<FitRow, 11> octantFitTable{{
    {2.0, 2.0, 1.13276676},
    {2.1, 2.18349805, 1.20311921},
    {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941},
    {2.4, 2.62226596, 1.44717976},
    {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283},
    {3.5, 4.08649929, 2.23811846},
    {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597},
    {5.0, 6.43023796, 2.98020421},
}};

// Cubic segments per superellipse arc. Cubics (not many short lines) keep
// strokes cheap: a stroker joins every line segment, but offsets a curve.
constexpr int octantSegments = 4;

// Maps an octant's local coordinates onto the canvas: p is the rectangle's
// corner, u points from it back along the edge the octant follows, v along
// the other edge.
struct Frame {
    QPointF p;
    QPointF u;
    QPointF v;

    [[nodiscard]] QPointF map(double a, double x, double y) const { return p + u * (a - x) + v * (a - y); }
};

// The superellipse |x|^n + |y|^n = a^n from the edge middle (0, a) to J, or
// back, as Hermite cubics over x: y(x) = a (1 - (x/a)^n)^(1/n), whose slope
// stays finite before J. The knots crowd towards J, where the curve bends.
void superellipseArc(QPainterPath &path, const Frame &f, double a, const SuperellipseOctant &o, bool forward)
{
    // Height and slope at each knot, through log and exp: pow() of a base
    // near 1 can take glibc's slow exact path.
    std::array<double, octantSegments + 1> knots{};
    std::array<double, octantSegments + 1> heights{};
    std::array<double, octantSegments + 1> slopes{};
    for (int i = 0; i <= octantSegments; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double s = static_cast<double>(i) / octantSegments;
        knots[k] = o.j.x() * (1.0 - (1.0 - s) * (1.0 - s));
        if (i == 0) {
            heights[k] = a;
            slopes[k] = 0.0;
            continue;
        }
        const double logU = std::log(knots[k] / a);
        const double un = std::exp(o.n * logU);
        const double logRest = std::log1p(-un);
        heights[k] = i == octantSegments ? o.j.y() : a * std::exp(logRest / o.n);
        slopes[k] = -std::exp((o.n - 1.0) * logU + (1.0 / o.n - 1.0) * logRest);
    }
    const auto map = [&](const QPointF &q) { return f.map(a, q.x(), q.y()); };
    for (int i = 0; i < octantSegments; ++i) {
        const int k = forward ? i : octantSegments - 1 - i;
        const auto k0 = static_cast<std::size_t>(k);
        const auto k1 = k0 + 1;
        const double h = knots[k1] - knots[k0];
        const QPointF p0(knots[k0], heights[k0]);
        const QPointF p1(knots[k1], heights[k1]);
        const QPointF c0 = p0 + QPointF(h / 3.0, h / 3.0 * slopes[k0]);
        const QPointF c1 = p1 - QPointF(h / 3.0, h / 3.0 * slopes[k1]);
        if (forward) {
            path.cubicTo(map(c0), map(c1), map(p1));
        } else {
            path.cubicTo(map(c1), map(c0), map(p0));
        }
    }
}

// Continues the path from its current point along the circle of this centre
// and radius to `to`, the short way round.
void arcThrough(QPainterPath &path, const QPointF &centre, double radius, const QPointF &to)
{
    const QPointF from = path.currentPosition();
    // Qt's angles run counter-clockwise on screen, with y pointing down.
    const double start = std::atan2(-(from.y() - centre.y()), from.x() - centre.x()) * 180.0 / std::numbers::pi;
    const double end = std::atan2(-(to.y() - centre.y()), to.x() - centre.x()) * 180.0 / std::numbers::pi;
    double sweep = std::fmod(end - start, 360.0);
    if (sweep > 180.0) {
        sweep -= 360.0;
    } else if (sweep <= -180.0) {
        sweep += 360.0;
    }
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, sweep);
}

} // namespace

AppRadius AppRadius::scaled(double t) const
{
    return {topLeft * t, topRight * t, bottomLeft * t, bottomRight * t};
}

AppRadius AppRadius::grown(double d) const
{
    const auto g = [d](double r) { return std::max(0.0, r + d); };
    return {g(topLeft), g(topRight), g(bottomLeft), g(bottomRight)};
}

AppRadius AppRadius::lerp(const AppRadius &a, const AppRadius &b, double t)
{
    const auto l = [t](double x, double y) { return x + (y - x) * t; };
    return {l(a.topLeft, b.topLeft), l(a.topRight, b.topRight), l(a.bottomLeft, b.bottomLeft),
        l(a.bottomRight, b.bottomRight)};
}

QPainterPath AppShape::pathOf(const QRectF &rect) const
{
    return superellipse::path(rect, radius);
}

std::pair<double, double> superellipse::octantFit(double ratio)
{
    double n = 0;
    double k = 0;
    if (ratio > 5.0) {
        n = 6.43023796 + (ratio - 5.0) * 1.559599389;
        k = 2.98020421 + (ratio - 5.0) * 0.522807185;
    } else {
        std::size_t i = 9;
        for (std::size_t row = 0; row <= 9; ++row) {
            if (octantFitTable[row + 1].ratio >= ratio) {
                i = row;
                break;
            }
        }
        const FitRow &lo = octantFitTable[i];
        const FitRow &hi = octantFitTable[i + 1];
        const double t = std::max(0.0, (ratio - lo.ratio) / (hi.ratio - lo.ratio));
        n = lo.n + (hi.n - lo.n) * t;
        k = lo.k + (hi.k - lo.k) * t;
    }
    return {n, 1.0 - 1.0 / k};
}

SuperellipseOctant superellipse::octant(double a, double r)
{
    if (r <= 0.001) {
        return {};
    }
    const auto [n, x] = octantFit(2.0 * a / r);
    const QPointF j(x * a, std::pow(1.0 - std::pow(x, n), 1.0 / n) * a);
    const double t = std::pow(j.x() / j.y(), n - 1.0);
    const double d = (j.x() - j.y() * t) / (1.0 - t);
    const double g = 0.2928932188134524 * r;
    const QPointF m(a - g, a - g);
    const double radius = (a - g - d) * std::numbers::sqrt2;
    const QPointF dv = m - j;
    const double len = std::hypot(dv.x(), dv.y());
    const double e = std::max(0.0, radius * radius - len * len / 4.0);
    const QPointF c = (j + m) / 2.0 + QPointF(dv.y(), -dv.x()) / len * std::sqrt(e);
    return {c, j, n, radius};
}

QPainterPath superellipse::path(const QRectF &rect, const AppRadius &radius)
{
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0) {
        return path;
    }
    const double hw = rect.width() / 2.0;
    const double hh = rect.height() / 2.0;
    const double limit = std::min(hw, hh);
    const auto clampR = [limit](double r) { return std::clamp(r, 0.0, limit); };
    const QPointF centre = rect.center();

    struct Corner {
        Frame frame;
        double r;
        double firstHalf; // half-size of the square along the edge the path arrives on
        double secondHalf; // along the edge it leaves on
    };
    // Clockwise from the middle of the top edge.
    const Corner corners[] = {
        {{rect.topRight(), {-1, 0}, {0, 1}}, clampR(radius.topRight), hw, hh},
        {{rect.bottomRight(), {0, -1}, {-1, 0}}, clampR(radius.bottomRight), hh, hw},
        {{rect.bottomLeft(), {1, 0}, {0, -1}}, clampR(radius.bottomLeft), hw, hh},
        {{rect.topLeft(), {0, 1}, {1, 0}}, clampR(radius.topLeft), hh, hw},
    };
    path.moveTo(centre.x(), rect.top());
    for (const Corner &corner : corners) {
        const Frame &f = corner.frame;
        if (corner.r <= 0.001) {
            path.lineTo(f.p);
            continue;
        }
        const double a = corner.firstHalf;
        const double b = corner.secondHalf;
        const SuperellipseOctant first = octant(a, corner.r);
        const SuperellipseOctant second = octant(b, corner.r);
        // The second octant runs along the other edge: swap the frame's axes.
        const Frame g{f.p, f.v, f.u};
        superellipseArc(path, f, a, first, true);
        const double gap = 0.2928932188134524 * corner.r;
        const QPointF m = f.p + f.u * gap + f.v * gap;
        arcThrough(path, f.map(a, first.c.x(), first.c.y()), first.r, m);
        arcThrough(path, g.map(b, second.c.x(), second.c.y()), second.r, g.map(b, second.j.x(), second.j.y()));
        superellipseArc(path, g, b, second, false);
    }
    path.closeSubpath();
    return path;
}

QPainterPath superellipse::shrunk(const QRectF &rect, const AppRadius &radius, double d)
{
    return path(rect.adjusted(d, d, -d, -d), radius.grown(-d));
}

} // namespace tovrin
