#include "ui/icons/glyph_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

// Layers larger than this are painted afresh each time rather than keeping
// images of their steps.
constexpr int maxCachedSide = 128;
// Scales and colours one glyph keeps step images for (a glyph shown at two
// sizes, or in a list and in a bar).
constexpr std::size_t imageSetsPerGlyph = 4;
// Glyphs one thread keeps prepared; past this the table starts over.
constexpr std::size_t maxPreparedGlyphs = 256;
// Bytes of step images and body coverage one thread keeps at most; past
// this, steps paint afresh.
constexpr qsizetype imageBudget = 8 * 1024 * 1024;

qsizetype &keptImageBytes()
{
    thread_local qsizetype bytes = 0;
    return bytes;
}

QPen glyphStroke(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

struct ShapeGeometry {
    QPainterPath path;
    QRectF bounds;
    GlyphRole role;
    bool filled;
};

// The outline of a shape's stroke at one width. Qt strokes in the glyph's
// own units whatever the scale, and filling the outline is what its raster
// engine does with a stroke, so a kept outline paints the same pixels.
struct StrokeOutline {
    qsizetype shape;
    double width;
    QPainterPath outline;
};

// One step of the paint that reads nothing that changes with the fill,
// painted alone into a transparent layer-sized image. Painting a solid colour
// with some coverage and compositing an image holding that colour at that
// coverage blend alike, so replaying the image gives the same pixels.
struct StepImage {
    qsizetype shape;
    double width; // 0: the shape filled
    QImage image;
};

struct ImageKey {
    double deviceScale = 0;
    int side = 0;
    QRgb colour = 0;
    bool operator==(const ImageKey &) const = default;
};

// The step images of a glyph at one layer scale and colour, and the
// coverage of its bodies there (for their bands).
struct StepImages {
    ImageKey key;
    std::vector<StepImage> steps;
    std::vector<std::pair<qsizetype, QImage>> bodies;
    qsizetype bytes = 0;

    // Whether an image of the layer's size may be kept within the budget,
    // counting it if so.
    bool keep()
    {
        const qsizetype size = qsizetype(key.side) * key.side * qsizetype(sizeof(QRgb));
        if (keptImageBytes() + size > imageBudget) {
            return false;
        }
        keptImageBytes() += size;
        bytes += size;
        return true;
    }
};

// What a glyph needs on every paint, built on its first paint: its paths
// (building a circle or a rounded polyline each time cost as much as
// stroking it), the outlines of its steady strokes, and images of its
// fill-independent steps per layer scale and colour. Kept per thread, since
// painted items may render on several threads and Qt's paths cache lazily
// on paint.
struct PreparedGlyph {
    // The shapes this was built from; holding them keeps their storage, so
    // the glyph still has the same shapes while it points at the same storage.
    QList<GlyphShape> shapes;
    std::vector<ShapeGeometry> geometry;
    std::vector<StrokeOutline> strokes;
    // Per shape, the latest width that changes with the fill, with its
    // outline once that width comes again: icons sharing a fill in one frame
    // (a list morphing together) fill it, while a lone icon mid-morph, whose
    // width is new every frame, strokes as before at no extra cost.
    std::vector<StrokeOutline> recent;
    std::vector<StepImages> images; // most recently used last
    // Keys asked for once: a glyph whose scale animates asks for a new one
    // every frame, and images made for a single frame would cost more than
    // they save.
    std::vector<ImageKey> seen;

    // The outline to fill for a stroke, or null where it should be stroked.
    const QPainterPath *strokeOf(qsizetype index, double width, bool steady)
    {
        if (!steady) {
            StrokeOutline &latest = recent[static_cast<std::size_t>(index)];
            if (latest.width != width) {
                latest = StrokeOutline{index, width, {}};
                return nullptr;
            }
            if (latest.outline.isEmpty()) {
                latest.outline = outlineOf(index, width);
            }
            return &latest.outline;
        }
        for (const StrokeOutline &s : strokes) {
            if (s.shape == index && s.width == width) {
                return &s.outline;
            }
        }
        strokes.push_back(StrokeOutline{index, width, outlineOf(index, width)});
        return &strokes.back().outline;
    }

    [[nodiscard]] QPainterPath outlineOf(qsizetype index, double width) const
    {
        return QPainterPathStroker(glyphStroke(Qt::black, width))
            .createStroke(geometry[static_cast<std::size_t>(index)].path);
    }

    StepImages *imagesFor(const ImageKey &key)
    {
        const auto it = std::find(images.begin(), images.end(), key);
        if (it != images.end()) {
            std::rotate(it, it + 1, images.end());
            return &images.back();
        }
        const auto once = std::find(seen.begin(), seen.end(), key);
        if (once == seen.end()) {
            if (seen.size() >= imageSetsPerGlyph) {
                seen.erase(seen.begin());
            }
            seen.push_back(key);
            return nullptr;
        }
        seen.erase(once);
        if (images.size() >= imageSetsPerGlyph) {
            keptImageBytes() -= images.front().bytes;
            images.erase(images.begin());
        }
        images.push_back(StepImages{key, {}, {}, 0});
        return &images.back();
    }

    void forgetImages()
    {
        for (const StepImages &set : images) {
            keptImageBytes() -= set.bytes;
        }
        images.clear();
    }
};

bool operator==(const StepImages &images, const ImageKey &key)
{
    return images.key == key;
}

// The path without its slivers: lines much shorter than a pixel at any
// size, left where two computed pieces meet a hair apart. A stroker gives each
// one a direction of its own and joins it with full round joins on both
// sides, which made a rounded box's stroke many times dearer to build and
// fill than the box itself, for no visible ink.
QPainterPath withoutSlivers(const QPainterPath &path)
{
    constexpr double sliver = 1e-3;
    const int count = path.elementCount();
    bool any = false;
    for (int i = 1; i + 1 < count && !any; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPainterPath::Element before = path.elementAt(i - 1);
        any = e.isLineTo() && !path.elementAt(i + 1).isMoveTo() && std::abs(e.x - before.x) < sliver
            && std::abs(e.y - before.y) < sliver;
    }
    if (!any) {
        return path;
    }
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.moveTo(e);
        } else if (e.isLineTo()) {
            const QPointF at = out.currentPosition();
            const bool last = i + 1 == count || path.elementAt(i + 1).isMoveTo();
            if (last || std::abs(e.x - at.x()) >= sliver || std::abs(e.y - at.y()) >= sliver) {
                out.lineTo(e);
            }
        } else if (e.isCurveTo()) {
            out.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 2;
        }
    }
    return out;
}

PreparedGlyph &preparedOf(const Glyph &glyph)
{
    thread_local std::unordered_map<const Glyph *, PreparedGlyph> table;
    const auto it = table.find(&glyph);
    if (it != table.end() && it->second.shapes.constData() == glyph.shapes.constData()
        && it->second.shapes.size() == glyph.shapes.size()) {
        return it->second;
    }
    if (it == table.end() && table.size() >= maxPreparedGlyphs) {
        for (auto &[key, old] : table) {
            old.forgetImages();
        }
        table.clear();
    }
    PreparedGlyph &prepared = table[&glyph];
    prepared.forgetImages();
    prepared = PreparedGlyph{glyph.shapes, {}, {}, {}, {}, {}};
    prepared.geometry.reserve(static_cast<std::size_t>(glyph.shapes.size()));
    prepared.recent.resize(static_cast<std::size_t>(glyph.shapes.size()), StrokeOutline{0, -1.0, {}});
    for (const GlyphShape &shape : glyph.shapes) {
        QPainterPath path = withoutSlivers(pathOf(shape));
        const QRectF bounds = path.boundingRect();
        prepared.geometry.push_back(ShapeGeometry{std::move(path), bounds, roleOf(shape), isFilled(shape)});
    }
    return prepared;
}

// Qt's premultiplied scaling of a colour by a coverage, rounding as its
// raster engine does.
QRgb byteMul(QRgb x, uint a)
{
    uint t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// A layer-sized scratch image of one format, kept per thread with its
// raster engine, transparent when handed out.
QImage &scratch(int slot, int side, QImage::Format format)
{
    thread_local std::array<QImage, 3> images;
    QImage &image = images[static_cast<std::size_t>(slot)];
    if (image.width() != side || image.format() != format) {
        image = QImage(side, side, format);
    }
    image.fill(0);
    return image;
}

// Puts back the composition mode and transform, all a step changes: a full
// save and restore of the painter cost more than some steps.
class PainterSteps {
public:
    explicit PainterSteps(QPainter &painter)
        : painter_(painter)
        , mode_(painter.compositionMode())
        , transform_(painter.worldTransform())
    {
    }
    ~PainterSteps()
    {
        painter_.setCompositionMode(mode_);
        painter_.setWorldTransform(transform_);
    }
    PainterSteps(const PainterSteps &) = delete;
    PainterSteps &operator=(const PainterSteps &) = delete;

private:
    QPainter &painter_;
    QPainter::CompositionMode mode_;
    QTransform transform_;
};

// Paints the steps of a glyph at a fill. Steps that read nothing that
// changes with the fill are steady: their stroke outlines are kept, and in a
// layer their images (`images` is null outside one, or at a new scale).
class ShapePass {
public:
    // `layerSide` is the side of the layer the painter paints (0: none).
    ShapePass(QPainter &painter, const QColor &color, PreparedGlyph &prepared, StepImages *images, double deviceScale,
        int layerSide)
        : painter_(painter)
        , color_(color)
        , prepared_(prepared)
        , images_(images)
        , deviceScale_(deviceScale)
        , layerSide_(layerSide)
    {
    }

    void run(double fill) const
    {
        const bool second = fill > 0.5;
        const double k = second ? (fill - 0.5) / 0.5 : 1.0 - fill / 0.5;
        const double lineWidth = 1.8 + (2.2 - 1.8) * std::clamp(fill, 0.0, 1.0);
        const auto &geometry = prepared_.geometry;
        const auto count = static_cast<qsizetype>(geometry.size());

        for (qsizetype i = 0; i < count; ++i) {
            if (geometry[static_cast<std::size_t>(i)].role == GlyphRole::body) {
                paintBand(i, fill);
            }
        }
        if (k > 0) {
            const auto mode = second ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver;
            for (qsizetype i = 0; i < count; ++i) {
                const ShapeGeometry &shape = geometry[static_cast<std::size_t>(i)];
                if (shape.role != GlyphRole::detail) {
                    continue;
                }
                // Only the full-size detail is the same at every fill.
                const bool steady = k == 1.0;
                if (shape.filled) {
                    step(i, 0.0, steady, mode, [&](QPainter &p) {
                        const QPointF centre = shape.bounds.center();
                        p.translate(centre);
                        p.scale(k, k);
                        p.translate(-centre);
                        p.fillPath(shape.path, color_);
                    });
                } else {
                    step(i, k * 1.8, steady, mode, [&](QPainter &p) { stroke(p, i, k * 1.8, steady); });
                }
            }
        }
        for (qsizetype i = 0; i < count; ++i) {
            const ShapeGeometry &shape = geometry[static_cast<std::size_t>(i)];
            if (shape.role == GlyphRole::detail) {
                continue;
            }
            if (shape.filled) {
                step(i, 0.0, true, QPainter::CompositionMode_SourceOver,
                    [&](QPainter &p) { p.fillPath(shape.path, color_); });
            } else {
                const double width = shape.role == GlyphRole::line ? lineWidth : 1.8;
                // Lines thicken with the fill: only their resting widths repeat.
                const bool steady = shape.role != GlyphRole::line || fill <= 0.0 || fill >= 1.0;
                step(i, width, steady, QPainter::CompositionMode_SourceOver,
                    [&](QPainter &p) { stroke(p, i, width, steady); });
            }
        }
    }

private:
    // Bodies fill from the edge inward: only the inner half of a stroke shows.
    void paintBand(qsizetype index, double fill) const
    {
        if (fill <= 0) {
            return;
        }
        const ShapeGeometry &shape = prepared_.geometry[static_cast<std::size_t>(index)];
        if (fill >= 1) {
            step(index, 0.0, true, QPainter::CompositionMode_SourceOver,
                [&](QPainter &p) { p.fillPath(shape.path, color_); });
            return;
        }
        const double half = std::min(shape.bounds.width(), shape.bounds.height()) / 2.0;
        const double width = ((half - 0.9) * fill + 0.9) * 2.0;
        // A thin pen's stroke meets the clip its own way (see strokeIn).
        if (layerSide_ > 0 && !thin(painter_, width)) {
            paintBandInLayer(index, width);
            return;
        }
        painter_.save();
        painter_.setClipPath(shape.path, Qt::IntersectClip);
        stroke(painter_, index, width, false);
        painter_.restore();
    }

    // The band as the clipped stroke paints it, without building a clip on
    // every paint (a fifth of an icon's cost): Qt covers a pixel of a clipped
    // fill by the fill's coverage times the clip's, divided by 255 with its
    // rounding, and the body's coverage at a layer scale is kept.
    void paintBandInLayer(qsizetype index, double width) const
    {
        const QImage &body = bodyCoverage(index);
        QImage &stroke = scratch(0, layerSide_, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&stroke);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(deviceScale_, deviceScale_);
            strokeIn(p, index, width, false, Qt::black);
        }
        QImage &band = scratch(1, layerSide_, QImage::Format_ARGB32_Premultiplied);
        const QRgb colour = color_.rgba();
        for (int y = 0; y < layerSide_; ++y) {
            const auto *s = reinterpret_cast<const QRgb *>(stroke.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(body.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(band.scanLine(y));
            for (int x = 0; x < layerSide_; ++x) {
                const uint t = uint(qAlpha(s[x])) * uint(qAlpha(b[x]));
                const uint coverage = (t + (t >> 8) + 0x80u) >> 8;
                if (coverage != 0) {
                    out[x] = byteMul(colour, coverage);
                }
            }
        }
        const PainterSteps keep(painter_);
        painter_.resetTransform();
        painter_.drawImage(QPointF(0, 0), band);
    }

    const QImage &bodyCoverage(qsizetype index) const
    {
        const auto paintBody = [&](QImage &image) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(deviceScale_, deviceScale_);
            p.fillPath(prepared_.geometry[static_cast<std::size_t>(index)].path, Qt::black);
        };
        if (images_ != nullptr) {
            for (const auto &[shape, image] : images_->bodies) {
                if (shape == index) {
                    return image;
                }
            }
        }
        if (images_ == nullptr || !images_->keep()) {
            QImage &coverage = scratch(2, layerSide_, QImage::Format_ARGB32_Premultiplied);
            paintBody(coverage);
            return coverage;
        }
        QImage coverage(layerSide_, layerSide_, QImage::Format_ARGB32_Premultiplied);
        coverage.fill(0);
        paintBody(coverage);
        images_->bodies.emplace_back(index, std::move(coverage));
        return images_->bodies.back().second;
    }

    void stroke(QPainter &p, qsizetype index, double width, bool steady) const
    {
        strokeIn(p, index, width, steady, color_);
    }

    // Qt strokes a pen a device pixel wide or thinner with a cosmetic stroker
    // of its own, whose pixels no outline reproduces: such strokes are
    // stroked. Others fill their outline, which is what Qt does with them.
    static bool thin(const QPainter &p, double width)
    {
        const QTransform t = p.deviceTransform();
        const double scale
            = std::sqrt(std::max(t.m11() * t.m11() + t.m21() * t.m21(), t.m12() * t.m12() + t.m22() * t.m22()));
        return width * scale < 1.01;
    }

    void strokeIn(QPainter &p, qsizetype index, double width, bool steady, const QColor &color) const
    {
        const QPainterPath *outline = thin(p, width) ? nullptr : prepared_.strokeOf(index, width, steady);
        if (outline != nullptr) {
            p.fillPath(*outline, color);
        } else {
            p.strokePath(prepared_.geometry[static_cast<std::size_t>(index)].path, glyphStroke(color, width));
        }
    }

    // Paints one step in a composition mode, from its image when it is
    // steady and there is a layer to replay it into.
    template <typename Paint>
    void step(qsizetype index, double width, bool steady, QPainter::CompositionMode mode, const Paint &paint) const
    {
        const PainterSteps keep(painter_);
        // A thin stroke may cover a pixel twice, which blends differently
        // onto what is below than onto nothing: it is painted each time.
        const QImage *image = images_ == nullptr || !steady || (width > 0 && thin(painter_, width))
            ? nullptr
            : imageOf(index, width, paint);
        if (image == nullptr) {
            painter_.setCompositionMode(mode);
            paint(painter_);
            return;
        }
        painter_.resetTransform();
        // A clear with some coverage keeps the rest of what is below, as
        // removing that coverage of alpha from it does.
        painter_.setCompositionMode(
            mode == QPainter::CompositionMode_Clear ? QPainter::CompositionMode_DestinationOut : mode);
        painter_.drawImage(QPointF(0, 0), *image);
    }

    // The kept image of a step, made now if there is room for it.
    template <typename Paint> const QImage *imageOf(qsizetype index, double width, const Paint &paint) const
    {
        for (const StepImage &s : images_->steps) {
            if (s.shape == index && s.width == width) {
                return &s.image;
            }
        }
        if (!images_->keep()) {
            return nullptr;
        }
        QImage image(images_->key.side, images_->key.side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter alone(&image);
            alone.setRenderHint(QPainter::Antialiasing);
            alone.scale(deviceScale_, deviceScale_);
            paint(alone);
        }
        images_->steps.push_back(StepImage{index, width, std::move(image)});
        return &images_->steps.back().image;
    }

    QPainter &painter_;
    const QColor &color_;
    PreparedGlyph &prepared_;
    StepImages *images_;
    double deviceScale_;
    int layerSide_;
};

} // namespace

void GlyphPainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (glyph_ == nullptr) {
        return;
    }
    PreparedGlyph &prepared = preparedOf(*glyph_);
    QColor opaque = color_;
    opaque.setAlphaF(1.0f);
    const bool second = fill_ > 0.5;
    const double k = second ? (fill_ - 0.5) / 0.5 : 1.0 - fill_ / 0.5;
    const double scale = std::min(size.width(), size.height()) / 24.0;
    const bool layered = color_.alphaF() < 1.0f || (second && k > 0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!layered) {
        painter.scale(scale, scale);
        ShapePass(painter, opaque, prepared, nullptr, 1.0, 0).run(fill_);
        painter.restore();
        return;
    }
    const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform world = painter.worldTransform();
    const double deviceScale = scale * dpr * std::max(std::abs(world.m11()), std::abs(world.m22()));
    const int side = std::max(1, static_cast<int>(std::ceil(24.0 * deviceScale)));
    // One layer per thread, reused: a fresh image would also build a fresh
    // raster engine on every paint.
    thread_local QImage layer;
    if (layer.width() != side) {
        layer = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    }
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.scale(deviceScale, deviceScale);
        StepImages *images
            = side <= maxCachedSide ? prepared.imagesFor(ImageKey{deviceScale, side, opaque.rgb()}) : nullptr;
        ShapePass(inner, opaque, prepared, images, deviceScale, side).run(fill_);
    }
    painter.setOpacity(painter.opacity() * color_.alphaF());
    const double drawn = 24.0 * deviceScale;
    if (std::abs(drawn - side) > 1e-6) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(QRectF(0, 0, 24.0 * scale, 24.0 * scale), layer);
    painter.restore();
}

bool GlyphPainter::shouldRepaint(const GlyphPainter &old) const
{
    return old.glyph_ != glyph_ || old.fill_ != fill_ || old.color_ != color_;
}

} // namespace tovrin
