#include "ui/null_status/rounded_shapes.h"

#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace tovrin {

namespace {

constexpr int outlineSamples = 144;
constexpr double tau = 2.0 * std::numbers::pi;

// A wave between -1 and 1 with rounded crests: sharper than a cosine
// (pointy rays) for sharpness below 1, softer above.
double crest(double angle, double sharpness)
{
    const double c = std::cos(angle);
    return std::copysign(std::pow(std::abs(c), sharpness), c);
}

// The radius of a rounded regular polygon of n sides at an angle.
double polygonRadius(double angle, int n, double roundness)
{
    const double sector = tau / n;
    const double local = std::fmod(std::fmod(angle, sector) + sector, sector) - sector / 2.0;
    const double flat = std::cos(sector / 2.0) / std::cos(local);
    return flat * (1.0 - roundness) + roundness * std::cos(sector / 2.0) * 1.08;
}

// Radius at angle a, measured from 12 o'clock clockwise.
double radiusOf(RoundedShape shape, double a)
{
    switch (shape) {
    case RoundedShape::circle:
        return 1.0;
    case RoundedShape::cookie4:
        return 1.0 + 0.10 * crest(4 * a, 1.0);
    case RoundedShape::cookie6:
        return 1.0 + 0.08 * crest(6 * a, 1.0);
    case RoundedShape::cookie7:
        return 1.0 + 0.075 * crest(7 * a, 1.0);
    case RoundedShape::cookie9:
        return 1.0 + 0.065 * crest(9 * a, 1.0);
    case RoundedShape::cookie12:
        return 1.0 + 0.05 * crest(12 * a, 1.0);
    case RoundedShape::clover4:
        return 1.0 + 0.24 * crest(4 * a, 0.6);
    case RoundedShape::clover8:
        return 1.0 + 0.15 * crest(8 * a, 0.6);
    case RoundedShape::sunny:
        return 1.0 + 0.09 * crest(8 * a, 2.2);
    case RoundedShape::verySunny:
        return 1.0 + 0.14 * crest(8 * a, 3.0);
    case RoundedShape::softBurst:
        return 1.0 + 0.10 * crest(10 * a, 1.8);
    case RoundedShape::puffy:
        return 1.0 + 0.06 * crest(12 * a, 0.5) + 0.05 * std::cos(2 * a);
    case RoundedShape::puffyDiamond:
        return polygonRadius(a + std::numbers::pi / 4, 4, 0.35) * (1.0 + 0.04 * crest(12 * a, 0.5));
    case RoundedShape::pentagon:
        return polygonRadius(a + std::numbers::pi / 5, 5, 0.3);
    case RoundedShape::gem:
        return polygonRadius(a, 6, 0.25) * (1.0 + 0.12 * std::cos(2 * a));
    case RoundedShape::clamShell:
        return (1.0 + 0.05 * crest(9 * a, 0.8)) * (1.0 - 0.12 * std::cos(a));
    case RoundedShape::flower:
        return 1.0 + 0.2 * crest(8 * a, 0.8) * (crest(8 * a, 0.8) > 0 ? 1.0 : 0.6);
    }
    return 1.0;
}

// Radii at evenly spaced angles, scaled so the outline fits the unit square.
struct Samples {
    std::array<double, outlineSamples> radius{};
    double scale = 0.5;
    QPointF centre{0.5, 0.5};
};

// Outlines are painted on each window's render thread, so every thread keeps
// its own caches: a shared map filled lazily would be written by two render
// threads at once, and a QPainterPath caches state inside itself when painted.
const Samples &samplesOf(RoundedShape shape)
{
    thread_local std::map<RoundedShape, Samples> cache;
    if (const auto it = cache.find(shape); it != cache.end()) {
        return it->second;
    }
    Samples s;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (int i = 0; i < outlineSamples; ++i) {
        const double a = tau * i / outlineSamples;
        s.radius[static_cast<std::size_t>(i)] = radiusOf(shape, a);
        const double x = std::sin(a) * s.radius[static_cast<std::size_t>(i)];
        const double y = -std::cos(a) * s.radius[static_cast<std::size_t>(i)];
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const double extent = std::max(right - left, bottom - top);
    s.scale = 1.0 / extent;
    s.centre = QPointF(0.5 - (left + right) / 2.0 * s.scale, 0.5 - (top + bottom) / 2.0 * s.scale);
    return cache.emplace(shape, s).first->second;
}

// The sample directions, from 12 o'clock clockwise: every outline and every
// frame of a morph reads the same ones.
struct SampleDirections {
    std::array<double, outlineSamples> sin{};
    std::array<double, outlineSamples> cos{};
};

const SampleDirections &sampleDirections()
{
    static const SampleDirections table = [] {
        SampleDirections d;
        for (int i = 0; i < outlineSamples; ++i) {
            const double a = tau * i / outlineSamples;
            d.sin[static_cast<std::size_t>(i)] = std::sin(a);
            d.cos[static_cast<std::size_t>(i)] = std::cos(a);
        }
        return d;
    }();
    return table;
}

QPainterPath outlineOf(const Samples &from, const Samples &to, double t)
{
    QPolygonF polygon;
    polygon.reserve(outlineSamples + 1);
    const double scale = from.scale + (to.scale - from.scale) * t;
    const QPointF centre = from.centre + (to.centre - from.centre) * t;
    const SampleDirections &d = sampleDirections();
    for (int i = 0; i < outlineSamples; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double r = (from.radius[k] + (to.radius[k] - from.radius[k]) * t) * scale;
        polygon.append(centre + QPointF(d.sin[k] * r, -d.cos[k] * r));
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

} // namespace

const QPainterPath &roundedShapes::unitPath(RoundedShape shape)
{
    thread_local std::map<RoundedShape, QPainterPath> cache;
    if (const auto it = cache.find(shape); it != cache.end()) {
        return it->second;
    }
    const Samples &s = samplesOf(shape);
    return cache.emplace(shape, outlineOf(s, s, 0.0)).first->second;
}

QPainterPath roundedShapes::morphFromCircle(RoundedShape shape, double progress)
{
    return outlineOf(samplesOf(RoundedShape::circle), samplesOf(shape), std::clamp(progress, 0.0, 1.0));
}

} // namespace tovrin
