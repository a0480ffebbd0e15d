/*
 * Paints a glyph on a rounded shape with a halo and three accents, and plays a short entrance for
 * it. Each item draws one of three entrances at construction; componentComplete() starts a run of
 * progress_ from 0 to 1, and every step asks for a repaint. paint() passes progress_ to
 * paintIllustration, which gets the positions, scales and turns from poseAt and accentAt,
 * functions of the entrance and t alone. The items share one random generator, and fills go
 * through an image kept per thread.
 */
#include "ui/null_status/empty_illustration.h"

#include "ui/fade_box/entrance.h"
#include "ui/icons/glyph_painter.h"
#include "ui/icons/glyphs.h"
#include "ui/theme/theme_controller.h"

#include <QEasingCurve>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>

namespace tovrin {

namespace {

constexpr double pi = std::numbers::pi;

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// The second control point lies above 1, so the result passes 1 before it settles; scales and
// turns driven by it overshoot.
double easeOutBack(double t)
{
    static const QEasingCurve curve = cubic(0.175, 0.885, 0.32, 1.275);
    return curve.valueForProgress(t);
}

double easeInOutCubic(double t)
{
    static const QEasingCurve curve = cubic(0.645, 0.045, 0.355, 1.0);
    return curve.valueForProgress(t);
}

double easeOutCubic(double t)
{
    static const QEasingCurve curve = cubic(0.215, 0.61, 0.355, 1.0);
    return curve.valueForProgress(t);
}

// s puts the sine at −1 for t = 0, so the result starts at 0. At t = 1 a ripple of up to 2^−10 may
// be left, which segElastic cuts off by returning the clamped 1.
double elasticOut(double t, double period)
{
    const double s = period / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (2.0 * pi) / period) + 1.0;
}

using Curve = double (*)(double);

double linear(double t)
{
    return t;
}

// A curve over the part a..b of the run; 0 before, 1 after (exactly).
double seg(double t, double a, double b, Curve curve = linear)
{
    // Needs a below b. seg(0.2, 0.1, 0.3) is half way, 0.5 before the curve.
    const double p = std::clamp((t - a) / (b - a), 0.0, 1.0);
    if (p <= 0.0 || p >= 1.0) {
        return p;
    }
    return curve(p);
}

double segElastic(double t, double a, double b, double period)
{
    const double p = std::clamp((t - a) / (b - a), 0.0, 1.0);
    if (p <= 0.0 || p >= 1.0) {
        return p;
    }
    return elasticOut(p, period);
}

// s is not clamped, so an overshoot carries through: lerp(0.6, 1, 1.1) = 1.04.
double lerp(double x, double y, double s)
{
    return x + (y - x) * s;
}

struct AccentPlacement {
    QPointF offset;
    double size;
};

// Offsets from the centre and sizes are shares of the side, with y downwards: on a side of 200 the
// first stands at (−64, 60), 28 across. The index matters, as paintIllustration draws 0 as a
// cookie4 shape, 1 as a dot and 2 as a ring, and accentAt staggers by it.
constexpr std::array<AccentPlacement, 3> accents{{
    {{-0.32, 0.30}, 0.14},
    {{-0.40, -0.18}, 0.05},
    {{0.42, 0.15}, 0.075},
}};

GlyphBox box(GlyphRole role, double l, double t, double r, double b, double radius, bool filled = false)
{
    return GlyphBox{role, filled, l, t, r, b, radius};
}

GlyphPolyline line(GlyphRole role, double x1, double y1, double x2, double y2)
{
    return GlyphPolyline{role, false, {{x1, y1}, {x2, y2}}};
}

GlyphCircle dot(double x, double y, double r)
{
    return GlyphCircle{GlyphRole::detail, true, x, y, r};
}

// Shared by clock and clockPentagon, which differ only in their backdrop.
const Glyph &clockGlyph()
{
    static const Glyph g{{GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
        GlyphPolyline{GlyphRole::detail, false, {{12, 7.5}, {12, 12, 0.6}, {15.2, 14}}}}};
    return g;
}

// The glyphs built here are function-local statics, made on first use, so the reference outlives
// the call and artOf can hand out its address. Without a default case, a compiler can warn about
// an enumerator that has no glyph.
const Glyph &glyphOf(NullStatusIllustration illustration)
{
    using I = NullStatusIllustration;
    switch (illustration) {
    case I::data: {
        static const Glyph g{{box(GlyphRole::body, 3, 3.5, 21, 8.5, 1.8),
            box(GlyphRole::body, 4.5, 10.8, 19.5, 20.5, 2.2), line(GlyphRole::detail, 10, 14.2, 14, 14.2)}};
        return g;
    }
    case I::terminal: {
        static const Glyph g{{box(GlyphRole::body, 3, 4.5, 21, 19.5, 2.6),
            GlyphPolyline{GlyphRole::detail, false, {{7.5, 9.5}, {10.5, 12, 0.5}, {7.5, 14.5}}},
            line(GlyphRole::detail, 12.5, 15, 16.5, 15)}};
        return g;
    }
    case I::globe: {
        static const Glyph g{{GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
            GlyphOval{GlyphRole::detail, false, 8.2, 3.2, 15.8, 20.8}, line(GlyphRole::detail, 3.2, 12, 20.8, 12)}};
        return g;
    }
    case I::document: {
        static const Glyph g{{GlyphPolyline{GlyphRole::body, false,
                                  {{5, 3, 1.5}, {14, 3, 0.5}, {19, 8, 0.5}, {19, 21, 1.5}, {5, 21, 1.5}}, true},
            line(GlyphRole::detail, 8.5, 12.5, 15.5, 12.5), line(GlyphRole::detail, 8.5, 16, 13.5, 16)}};
        return g;
    }
    case I::code: {
        static const Glyph g{{GlyphPolyline{GlyphRole::line, false, {{8, 7}, {3.5, 12, 0.5}, {8, 17}}},
            GlyphPolyline{GlyphRole::line, false, {{16, 7}, {20.5, 12, 0.5}, {16, 17}}},
            line(GlyphRole::line, 13.5, 5.5, 10.5, 18.5)}};
        return g;
    }
    case I::rules: {
        static const Glyph g{{box(GlyphRole::body, 3, 4, 21, 20, 3), dot(7, 8, 1.1), dot(7, 12, 1.1), dot(7, 16, 1.1),
                                 line(GlyphRole::detail, 10.8, 8, 17.2, 8), line(GlyphRole::detail, 10.8, 12, 17.2, 12),
                                 line(GlyphRole::detail, 10.8, 16, 17.2, 16)},
            true};
        return g;
    }
    case I::nodes:
        return glyphs::network();
    case I::clock:
    case I::clockPentagon:
        return clockGlyph();
    case I::dns: {
        static const Glyph g{{box(GlyphRole::body, 3.5, 3.5, 20.5, 10.5, 2.5),
            box(GlyphRole::body, 3.5, 13.5, 20.5, 20.5, 2.5), dot(7.2, 7, 1.1), dot(7.2, 17, 1.1)}};
        return g;
    }
    case I::eye:
        return glyphs::eye();
    case I::shield: {
        static const Glyph g{
            {GlyphPolyline{GlyphRole::body, false,
                 {{12, 2.8, 0.8}, {19.5, 5.8, 1.5}, {19.5, 12, 4}, {12, 21.2, 2}, {4.5, 12, 4}, {4.5, 5.8, 1.5}}, true},
                GlyphCircle{GlyphRole::detail, true, 12, 10.5, 1.6}, line(GlyphRole::detail, 12, 12, 12, 15)}};
        return g;
    }
    case I::wifi: {
        // Both arcs are centred at about (12, 19.9) and span about 80 degrees; their tops lie at
        // 19.9 − 13.5 = 6.4 and 19.9 − 8.5 = 11.4. A changed radius needs new end points to keep
        // them concentric.
        static const Glyph g{{GlyphPath(GlyphRole::line, QStringLiteral("M3.32 9.56 A13.5 13.5 0 0 1 20.68 9.56")),
            GlyphPath(GlyphRole::line, QStringLiteral("M6.54 13.39 A8.5 8.5 0 0 1 17.46 13.39")),
            GlyphCircle{GlyphRole::line, true, 12, 18.6, 1.7}}};
        return g;
    }
    case I::checklist: {
        static const Glyph g{{box(GlyphRole::body, 3.5, 4, 7.5, 8, 1), box(GlyphRole::body, 3.5, 10, 7.5, 14, 1),
            box(GlyphRole::body, 3.5, 16, 7.5, 20, 1), line(GlyphRole::line, 10.5, 6, 20.5, 6),
            line(GlyphRole::line, 10.5, 12, 20.5, 12), line(GlyphRole::line, 10.5, 18, 20.5, 18)}};
        return g;
    }
    case I::picture: {
        static const Glyph g{{box(GlyphRole::body, 3, 4, 21, 20, 3),
            GlyphPolyline{
                GlyphRole::detail, false, {{5.5, 17}, {10, 12, 0.8}, {13.5, 15, 0.6}, {15.5, 13, 0.6}, {18.5, 16}}},
            dot(15.5, 8.5, 1.5)}};
        return g;
    }
    case I::letter: {
        static const Glyph g{{GlyphPolyline{GlyphRole::line, false, {{5, 20}, {12, 4, 0.6}, {19, 20}}},
            line(GlyphRole::line, 7.8, 14, 16.2, 14)}};
        return g;
    }
    case I::padlock: {
        static const Glyph g{{box(GlyphRole::body, 4.5, 10.5, 19.5, 21, 2.5),
            GlyphPath(GlyphRole::line, QStringLiteral("M8 10.5 V7.5 A4 4 0 0 1 16 7.5 V10.5")),
            line(GlyphRole::detail, 12, 14.3, 12, 17.2)}};
        return g;
    }
    case I::camera: {
        static const Glyph g{{GlyphPolyline{GlyphRole::body, false,
                                  {{3, 7.5, 2}, {8, 7.5, 0.6}, {9.5, 5, 0.6}, {14.5, 5, 0.6}, {16, 7.5, 0.6},
                                      {21, 7.5, 2}, {21, 19, 2}, {3, 19, 2}},
                                  true},
            GlyphCircle{GlyphRole::detail, false, 12, 13, 3.2}}};
        return g;
    }
    case I::error: {
        static const Glyph g{{GlyphCircle{GlyphRole::body, false, 12, 12, 8.8},
            line(GlyphRole::detail, 12, 7.3, 12, 12.2), dot(12, 16.5, 1.4)}};
        return g;
    }
    case I::search: {
        // The line starts on the circle's rim: 10.3 + 6.9 × cos 45° = 15.18 on both axes.
        static const Glyph g{
            {GlyphCircle{GlyphRole::line, false, 10.3, 10.3, 6.9}, line(GlyphRole::line, 15.18, 15.18, 20.6, 20.6)}};
        return g;
    }
    }
    return glyphOf(NullStatusIllustration::data);
}

// A value outside the enumerators gets a circle here, while glyphOf falls back to the data glyph.
RoundedShape backdropOf(NullStatusIllustration illustration)
{
    using I = NullStatusIllustration;
    using S = RoundedShape;
    switch (illustration) {
    case I::data:
        return S::cookie12;
    case I::terminal:
        return S::cookie9;
    case I::globe:
        return S::sunny;
    case I::document:
        return S::cookie7;
    case I::code:
        return S::cookie6;
    case I::rules:
        return S::clover8;
    case I::nodes:
        return S::cookie4;
    case I::clock:
        return S::softBurst;
    case I::dns:
        return S::puffy;
    case I::clockPentagon:
        return S::pentagon;
    case I::eye:
        return S::gem;
    case I::shield:
        return S::clamShell;
    case I::wifi:
        return S::cookie7;
    case I::checklist:
        return S::clover4;
    case I::picture:
        return S::verySunny;
    case I::letter:
        return S::puffyDiamond;
    case I::padlock:
        return S::sunny;
    case I::camera:
        return S::cookie6;
    case I::error:
        return S::softBurst;
    case I::search:
        return S::flower;
    }
    return S::circle;
}

QColor timesAlpha(QColor c, double factor)
{
    c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * factor, 0.0, 1.0)));
    return c;
}

// Fills a path exactly as QPainter::fillPath does, by way of a transparent
// image of the path's device bounds. Qt's raster engine hands a fill of more
// than about a hundred spans to its thread pool, and for shapes this size
// waking the workers cost the painting thread more than the blending (half
// of a frame). A Source fill into a transparent image never goes to the pool
// and writes the colour at each coverage as a SourceOver fill would there;
// compositing that image then blends each pixel as the fill would have.
bool blendsPremultiplied(const QPaintDevice *device)
{
    if (device->devType() == QInternal::Pixmap) {
        return true; // raster pixmaps hold premultiplied or opaque pixels
    }
    if (device->devType() != QInternal::Image) {
        return false;
    }
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBA8888_Premultiplied
        || format == QImage::Format_RGB32;
}

// The layer is used only when every condition of `plain` holds; a device pixel ratio of 2, a clip
// or a partial opacity takes the ordinary fillPath.
void fillThroughLayer(QPainter &painter, const QPainterPath &path, const QColor &color)
{
    const QPaintDevice *device = painter.device();
    // Onto other formats the image would be blended by another route.
    const bool plain = device != nullptr && painter.paintEngine() != nullptr
        && painter.paintEngine()->type() == QPaintEngine::Raster && blendsPremultiplied(device)
        && device->devicePixelRatio() == 1 && !painter.hasClipping() && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!plain) {
        painter.fillPath(path, color);
        return;
    }
    const QTransform toDevice = painter.deviceTransform();
    // Control points enclose the whole curve, so this rectangle may be too large but not too
    // small. Rounding outwards plus one pixel leaves room for antialiased edges: 10.3 to 50.2
    // becomes 9 to 52. The device rectangle then cuts off what cannot show.
    const QRect bounds = toDevice.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1)
        & QRect(0, 0, device->width(), device->height());
    if (bounds.isEmpty()) {
        return;
    }
    // Kept per thread and only grown, so its raster engine is built once.
    thread_local QImage layer;
    if (layer.width() < bounds.width() || layer.height() < bounds.height()) {
        layer = QImage(std::max(layer.width(), bounds.width()), std::max(layer.height(), bounds.height()),
            QImage::Format_ARGB32_Premultiplied);
    }
    // Only the part in use is cleared, row by row because the layer may be wider. This is needed
    // on each call, as the last shape's pixels or a new image's uninitialised ones are still
    // there.
    const auto rowBytes = static_cast<std::size_t>(bounds.width()) * sizeof(QRgb);
    for (int y = 0; y < bounds.height(); ++y) {
        std::memset(layer.scanLine(y), 0, rowBytes);
    }
    {
        // The enclosing scope ends this painter before the layer is read below.
        QPainter inner(&layer);
        inner.setRenderHints(painter.renderHints());
        inner.setCompositionMode(QPainter::CompositionMode_Source);
        // In a QTransform product the left factor applies first: to device pixels, then shifted so
        // that the corner of bounds falls on the layer's (0, 0).
        inner.setTransform(toDevice * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
        inner.fillPath(path, color);
    }
    painter.save();
    // bounds is already in device pixels; with the painter's transform left on, it would be
    // applied twice.
    painter.resetTransform();
    painter.drawImage(bounds.topLeft(), layer, QRect(QPoint(0, 0), bounds.size()));
    painter.restore();
}

// Takes a path in the unit square and a rotation in radians. The transform added last acts first:
// (0.5, 0.5) moves to the origin, then the path is scaled, turned and moved to `centre`, so it
// turns about its own middle.
void paintPath(
    QPainter &painter, const QPainterPath &unit, QPointF centre, const QColor &color, double extent, double rotation)
{
    painter.save();
    painter.translate(centre);
    painter.rotate(rotation * 180.0 / pi);
    painter.scale(extent, extent);
    painter.translate(-0.5, -0.5);
    fillThroughLayer(painter, unit, color);
    painter.restore();
}

void paintShape(
    QPainter &painter, RoundedShape shape, const ShapePose &pose, QPointF centre, const QColor &color, double extent)
{
    if (pose.morph >= 1.0) {
        paintPath(painter, roundedShapes::unitPath(shape), centre, color, extent * pose.scale, pose.rotation);
    } else {
        paintPath(painter, roundedShapes::morphFromCircle(shape, pose.morph), centre, color, extent * pose.scale,
            pose.rotation);
    }
}

std::mt19937 &entranceGenerator()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

IllustrationArt artOf(NullStatusIllustration illustration)
{
    return {backdropOf(illustration), &glyphOf(illustration)};
}

IllustrationPalette IllustrationPalette::of(NullStatusIllustration illustration, const ColorScheme &s)
{
    if (illustration == NullStatusIllustration::error) {
        return {s.errorContainer(), s.onErrorContainer(), s.error(), s.error(), s.errorContainer()};
    }
    return {s.primaryContainer(), s.onPrimaryContainer(), s.primary(), s.tertiary(), s.tertiaryContainer()};
}

// Each entrance reaches its rest by t = 1: full opacity, scale 1, no turn and no rise. A window
// that ended past 1 would leave its part unfinished.
IllustrationPose poseAt(IllustrationEntrance kind, double t)
{
    IllustrationPose p;
    switch (kind) {
    case IllustrationEntrance::spin: {
        const double h = seg(t, 0.08, 0.75, easeOutBack);
        const double b = seg(t, 0.0, 0.65, easeOutBack);
        // The halo trails the backdrop because its window starts and ends later. Both begin at 0.6
        // of their size, turned by −60 degrees, and the overshoot carries them slightly past
        // upright.
        p.halo = {1, 1, lerp(0.6, 1, h), (1 - h) * (-pi / 3)};
        p.backdrop = {1, 1, lerp(0.6, 1, b), (1 - b) * (-pi / 3)};
        // The sine adds a pulse once the growth has ended at 0.55: it peaks at t = 0.7 with a
        // scale of 1.08 and is gone by 0.85.
        p.glyph = {seg(t, 0.1, 0.3), seg(t, 0.2, 0.6, easeInOutCubic), 0,
            lerp(0.5, 1, seg(t, 0.1, 0.55, easeOutBack)) + 0.08 * std::sin(pi * seg(t, 0.55, 0.85))};
        break;
    }
    case IllustrationEntrance::morph: {
        const double mh = seg(t, 0.15, 0.8, easeInOutCubic);
        const double mb = seg(t, 0.05, 0.65, easeInOutCubic);
        p.halo = {1, mh, lerp(0.5, 1, seg(t, 0.15, 0.65, easeOutBack)), (1 - mh) * pi / 2};
        p.backdrop = {1, mb, lerp(0.5, 1, seg(t, 0.05, 0.55, easeOutBack)), (1 - mb) * pi / 2};
        const double g = seg(t, 0.2, 0.6, easeOutBack);
        // With y pointing down the glyph starts 0.14 of the side below the centre, 28 on a side of
        // 200.
        p.glyph = {seg(t, 0.2, 0.35), seg(t, 0.3, 0.7, easeInOutCubic), (1 - g) * 0.14, lerp(0.8, 1, g)};
        break;
    }
    case IllustrationEntrance::orbit: {
        const double o = seg(t, 0.2, 0.75, easeOutCubic);
        // The halo's full extent is 0.84 of the side, and 6/7 of that is 0.72, the backdrop's own
        // extent, so the halo grows out from the backdrop's resting edge.
        p.halo = {o, 1, lerp(6.0 / 7.0, 1, o), 0};
        p.backdrop = {1, 1, lerp(0.3, 1, segElastic(t, 0, 0.6, 0.6)), 0};
        p.glyph = {seg(t, 0.15, 0.25), seg(t, 0.3, 0.7, easeInOutCubic), 0, segElastic(t, 0.15, 0.7, 0.5)};
        break;
    }
    }
    return p;
}

// The index staggers the accents: spin starts them 0.08 apart from 0.4, so the last ends at 0.91;
// morph goes backwards, index 2 first at 0.45 and index 0 last; orbit ends its last sweep at 0.9.
// These ends must not pass 1, or an accent would stop short of its place.
AccentPose accentAt(IllustrationEntrance kind, int i, double t)
{
    switch (kind) {
    case IllustrationEntrance::spin: {
        const double s = seg(t, 0.4 + 0.08 * i, 0.75 + 0.08 * i, easeOutBack);
        return {lerp(0.7, 1, s), 0, s, (1 - s) * (-pi / 4)};
    }
    case IllustrationEntrance::morph: {
        const double a = 0.45 + 0.07 * (2 - i);
        const double s = seg(t, a, a + 0.3, easeOutBack);
        return {1, 0, s, (1 - s) * (-pi / 2)};
    }
    case IllustrationEntrance::orbit: {
        const double a = 0.3 + 0.1 * i;
        const double o = seg(t, a, a + 0.4, easeOutCubic);
        const double s = seg(t, a, a + 0.3, easeOutBack);
        // The accent sweeps 126 degrees clockwise into place while its distance grows from 0.55 of
        // the final one.
        return {lerp(0.55, 1, o), (1 - o) * (-0.7 * pi), s, (1 - o) * (-pi / 2)};
    }
    }
    return {};
}

// Draws from back to front: halo, backdrop, glyph, accents. At rest on a side of 200 the halo is
// 168 across, the backdrop 144 and the glyph's square 80.
void paintIllustration(QPainter &painter, const QSizeF &size, const IllustrationArt &art,
    const IllustrationPalette &palette, IllustrationEntrance kind, double t)
{
    const double side = std::min(size.width(), size.height());
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const IllustrationPose pose = poseAt(kind, t);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(
        painter, art.backdrop, pose.halo, c, timesAlpha(palette.haloColor, 0.14 * pose.halo.opacity), side * 0.84);
    paintShape(painter, art.backdrop, pose.backdrop, c, palette.shapeColor, side * 0.72);
    if (pose.glyph.scale > 0) {
        const double square = side * 0.4 * pose.glyph.scale;
        const QPointF centre = c + QPointF(0, side * pose.glyph.rise);
        painter.save();
        painter.translate(centre - QPointF(square / 2, square / 2));
        GlyphPainter(art.glyph, pose.glyph.fill, timesAlpha(palette.glyphColor, pose.glyph.opacity))
            .paint(painter, QSizeF(square, square));
        painter.restore();
    }
    for (int i = 0; i < 3; ++i) {
        const AccentPose a = accentAt(kind, i, t);
        if (a.scale <= 0) {
            continue;
        }
        const AccentPlacement &placement = accents[static_cast<std::size_t>(i)];
        // Polar form lets the pose turn and shorten the placement; angle 0 and distance 1 give
        // back the stored offset times the side.
        const double theta = std::atan2(placement.offset.y(), placement.offset.x()) + a.angle;
        const double r = std::hypot(placement.offset.x(), placement.offset.y()) * side * a.distance;
        const QPointF position = c + QPointF(std::cos(theta), std::sin(theta)) * r;
        const double h = side * placement.size * a.scale;
        if (i == 2) {
            // Pen and brush carry over from one accent to the next, so without this the dot's
            // brush would fill the ring.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette.haloColor, 0.28 * h));
            // The pen straddles the line, so half its width comes off: h = 15 gives a pen of 4.2
            // and a radius of 5.4, and 5.4 + 2.1 = 7.5 keeps the outer edge at h / 2.
            const double radius = (h - 0.28 * h) / 2.0;
            painter.drawEllipse(position, radius, radius);
        } else if (i == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.dotColor);
            painter.drawEllipse(position, h / 2.0, h / 2.0);
        } else {
            paintPath(painter, roundedShapes::unitPath(RoundedShape::cookie4), position, palette.blobColor, h,
                a.rotation + pi / 12.0);
        }
    }
    painter.restore();
}

// Both bounds are included, so the cast relies on the entrances being numbered 0 to 2. The
// standard leaves the distribution's algorithm open, so one seed may give different entrances with
// another standard library.
IllustrationEntrance nextIllustrationEntrance()
{
    std::uniform_int_distribution<int> pick(0, 2);
    return static_cast<IllustrationEntrance>(pick(entranceGenerator()));
}

void seedIllustrationEntrances(std::uint32_t seed)
{
    entranceGenerator().seed(seed);
}

EmptyIllustration::EmptyIllustration(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , entrance_(nextIllustrationEntrance())
{
    setAntialiasing(true);
    setImplicitSize(size_, size_);
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, [this] { update(); });
}

// The entrance is neither replayed nor drawn anew, so a change during the run carries on at the
// same progress.
void EmptyIllustration::setIllustration(int illustration)
{
    // Numbers out of range go to the nearest end, 25 to 19; the upper bound has to grow with the
    // enumeration.
    const auto next = static_cast<NullStatusIllustration>(std::clamp(illustration, 0, 19));
    if (next == illustration_) {
        return;
    }
    illustration_ = next;
    emit illustrationChanged();
    update();
}

void EmptyIllustration::setSize(double size)
{
    if (size == size_) {
        return;
    }
    size_ = size;
    setImplicitSize(size_, size_);
    emit sizeChanged();
    update();
}

void EmptyIllustration::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (started_) {
        return;
    }
    // Set before the skip test, so a skipped entrance is not played by a later call either.
    started_ = true;
    if (skipsEntrance(this)) {
        return;
    }
    controller_ = new QVariantAnimation(this);
    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    // The run itself is linear, so the windows in poseAt are plain shares of 900 ms: 0.1 to 0.3
    // lasts from 90 to 270 ms.
    controller_->setDuration(900);
    connect(controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        progress_ = value.toDouble();
        emit progressChanged();
        update();
    });
    // Set before start(), so a paint ahead of the first step already shows the beginning of the
    // entrance.
    progress_ = 0.0;
    emit progressChanged();
    controller_->start();
}

void EmptyIllustration::paint(QPainter *painter)
{
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    // An item of 300 × 200 gets a square of 200, shifted right by 50.
    const double side = std::min(width(), height());
    painter->save();
    painter->translate((width() - side) / 2.0, (height() - side) / 2.0);
    paintIllustration(*painter, QSizeF(side, side), artOf(illustration_),
        IllustrationPalette::of(illustration_, scheme), entrance_, progress_);
    painter->restore();
}

} // namespace tovrin
