#include "ui/liquid_glass/liquid_glass_pane.h"

#include "ui/shape/superellipse.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGOpacityNode>
#include <QSGRendererInterface>
#include <QSGTextureProvider>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tovrin {

namespace {

int captureGeneration = 0;
int frostCount = 0;
int materialCount = 0;

AppRadius glassCircularRadii(const LiquidGlassCorners &c)
{
    AppRadius r;
    r.topLeft = c.topLeft.width();
    r.topRight = c.topRight.width();
    r.bottomLeft = c.bottomLeft.width();
    r.bottomRight = c.bottomRight.width();
    return r;
}

} // namespace

namespace {

// Widths of three boxes whose successive passes come within a few levels of
// a Gaussian of `sigma` (the variance of a box of width w is (w² - 1) / 12).
std::array<int, 3> glassGaussBoxes(double sigma)
{
    const double ideal = std::sqrt(4 * sigma * sigma + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double lowerCount
        = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[std::size_t(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// One box of this radius along a line of four-channel floats, edges clamped.
void glassBoxLine(const float *in, float *out, int length, int radius)
{
    const float scale = 1.0f / float(2 * radius + 1);
    float acc[4];
    for (int c = 0; c < 4; ++c) {
        acc[c] = float(radius + 1) * in[c];
        for (int j = 1; j <= radius; ++j)
            acc[c] += in[std::min(j, length - 1) * 4 + c];
    }
    for (int i = 0; i < length; ++i) {
        const float *enter = in + std::min(i + radius + 1, length - 1) * 4;
        const float *leave = in + std::max(i - radius, 0) * 4;
        for (int c = 0; c < 4; ++c) {
            out[i * 4 + c] = acc[c] * scale;
            acc[c] += enter[c] - leave[c];
        }
    }
}

} // namespace

// A separable Gaussian over a premultiplied image, edges clamped. Small
// blurs take the exact kernel; larger ones three box passes a direction,
// whose cost does not grow with the radius (a dialog's shadow has a radius
// of some 75 pixels, which the kernel made cost most of a second).
void glassGaussianBlur(QImage &image, double sigma)
{
    if (sigma <= 0.0 || image.isNull())
        return;
    const int width = image.width();
    const int height = image.height();
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const bool exact = sigma < 2.0;
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel;
    if (exact) {
        kernel.resize(std::size_t(2 * radius + 1));
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            const float w = float(std::exp(-(i * i) / (2 * sigma * sigma)));
            kernel[std::size_t(i + radius)] = w;
            sum += w;
        }
        for (float &w : kernel)
            w /= sum;
    }
    const std::array<int, 3> boxes = exact ? std::array<int, 3>{} : glassGaussBoxes(sigma);
    const std::size_t longest = std::size_t(std::max(width, height)) * 4;
    std::vector<float> line(longest);
    std::vector<float> scratch(longest);
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? height : width;
        const int length = horizontal ? width : height;
        const qsizetype step = horizontal ? 4 : stride;
        for (int k = 0; k < count; ++k) {
            uchar *const first = horizontal ? bits + k * stride : bits + qsizetype(k) * 4;
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 4; ++c)
                    line[std::size_t(i * 4 + c)] = first[i * step + c];
            if (exact) {
                for (int i = 0; i < length; ++i) {
                    float acc[4] = {0, 0, 0, 0};
                    for (int j = -radius; j <= radius; ++j) {
                        const float *p = line.data() + std::clamp(i + j, 0, length - 1) * 4;
                        const float w = kernel[std::size_t(j + radius)];
                        for (int c = 0; c < 4; ++c)
                            acc[c] += w * p[c];
                    }
                    for (int c = 0; c < 4; ++c)
                        scratch[std::size_t(i * 4 + c)] = acc[c];
                }
                line.swap(scratch);
            } else {
                for (const int box : boxes) {
                    glassBoxLine(line.data(), scratch.data(), length, (box - 1) / 2);
                    line.swap(scratch);
                }
            }
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 4; ++c)
                    first[i * step + c] = uchar(std::clamp(std::lround(line[std::size_t(i * 4 + c)]), 0L, 255L));
        }
    };
    pass(true);
    pass(false);
}

QImage glassTransparentImage(const QSizeF &logical, double dpr)
{
    QImage image(std::max(1, int(std::ceil(logical.width() * dpr))),
        std::max(1, int(std::ceil(logical.height() * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The software renderer clips only to rectangles, so a picture drawn once
// per row band, each band showing only its own part, takes the outline's
// shape there.
std::vector<QRectF> glassOutlineRows(const QPainterPath &outline, const QRectF &rect, double dpr)
{
    std::vector<QRectF> rows;
    if (outline.isEmpty() || rect.isEmpty() || dpr <= 0)
        return rows;
    // Flattened at a quarter of a device pixel: the chords lie inside the
    // curves, and flattened coarser they would leave out whole pixels.
    QPolygonF polygon = outline.toFillPolygon(QTransform::fromScale(4 * dpr, 4 * dpr));
    for (QPointF &point : polygon)
        point /= 4;
    const QPointF origin = rect.topLeft() * dpr;
    const int count = int(std::ceil(rect.height() * dpr - 1e-9));
    for (int row = 0; row < count; ++row) {
        const double top = rect.top() + row / dpr;
        const double bottom = std::min(rect.bottom(), rect.top() + (row + 1) / dpr);
        const double y = (top + bottom) / 2 * dpr;
        double left = rect.right() * dpr;
        double right = rect.left() * dpr;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF p = polygon[i];
            const QPointF q = polygon[(i + 1) % polygon.size()];
            if ((p.y() <= y) == (q.y() <= y))
                continue;
            const double x = p.x() + (y - p.y()) * (q.x() - p.x()) / (q.y() - p.y());
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // Whole device pixels from the rectangle's left edge.
        left = rect.left() + std::round(left - origin.x()) / dpr;
        right = rect.left() + std::round(right - origin.x()) / dpr;
        if (right <= left)
            continue;
        if (!rows.empty() && rows.back().left() == left && rows.back().right() == right
            && std::abs(rows.back().bottom() - top) < 1e-9) {
            rows.back().setBottom(bottom);
            continue;
        }
        rows.emplace_back(QPointF(left, top), QPointF(right, bottom));
    }
    return rows;
}

namespace {

// The part of a sample's source that lands on `part` of the pane's rectangle.
QRectF glassSourceOfPart(const QRectF &part, const QRectF &rect, const QRectF &source)
{
    const double sx = rect.width() > 0 ? source.width() / rect.width() : 0;
    const double sy = rect.height() > 0 ? source.height() / rect.height() : 0;
    return QRectF(source.left() + (part.left() - rect.left()) * sx, source.top() + (part.top() - rect.top()) * sy,
        part.width() * sx, part.height() * sy);
}

// The blend mode in the pipeline: `source` (the material without the
// Blending flag) replaces what lies below even where inherited opacity puts
// the pane into a blended batch; otherwise premultiplied source-over.
// A live capture asks its item for one more frame each time its backdrop
// changes. The frame that changed the backdrop already renders the capture
// (the pane node's preprocess), so that frame would only repeat the last.
void quietenCapture(QSGTexture *texture, QQuickItem *item)
{
    if (!texture || texture->property("_tovrinQuiet").toBool())
        return;
    QObject::disconnect(texture, SIGNAL(updateRequested()), item, SLOT(update()));
    texture->setProperty("_tovrinQuiet", true);
}

// The triangles of a convex outline as a strip zig-zagging from its
// leftmost or topmost point (whichever axis is longer) along both sides: each
// triangle spans the shape across its short axis. A fan from the centre would
// be cheaper to build, but its slivers meet in the middle, and a software
// rasteriser shades every block under a triangle's edge once per triangle.
QPolygonF glassOutlineTriangles(const QPolygonF &polygon)
{
    qsizetype n = polygon.size();
    if (n > 1 && polygon.first() == polygon.last())
        --n;
    QPolygonF triangles;
    if (n < 3)
        return triangles;
    const QRectF box = polygon.boundingRect();
    const bool wide = box.width() >= box.height();
    qsizetype start = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const QPointF p = polygon[i];
        const QPointF best = polygon[start];
        if (wide ? p.x() < best.x() : p.y() < best.y())
            start = i;
    }
    auto at = [&](qsizetype k) { return polygon[(start + k) % n]; };
    QPointF a = at(0);
    QPointF b = at(1);
    qsizetype forward = 2;
    qsizetype backward = n - 1;
    bool fromBack = true;
    triangles.reserve(3 * (n - 2));
    while (forward <= backward) {
        const QPointF c = fromBack ? at(backward--) : at(forward++);
        triangles << a << b << c;
        a = b;
        b = c;
        fromBack = !fromBack;
    }
    return triangles;
}

bool glassPipelineBlend(QSGMaterialShader::GraphicsPipelineState *ps, const QSGMaterial *material)
{
    const bool blending = material->flags().testFlag(QSGMaterial::Blending);
    ps->blendEnable = blending;
    ps->srcColor = QSGMaterialShader::GraphicsPipelineState::One;
    ps->dstColor = QSGMaterialShader::GraphicsPipelineState::OneMinusSrcAlpha;
    return true;
}

// The glass material: our own shader with all 209 numbers in one block and
// the capture at binding 1. With a far sample it is the far variant of the
// shader, which also reads the far capture at binding 2 (its pixel size
// follows the 209 numbers); without one no far taps are paid for. A near
// sample read straight from its capture (`direct`) takes the variant that
// blurs it both ways; else its atlas is blurred across and the shader
// blurs down.
class GlassMaterial : public QSGMaterial {
public:
    GlassMaterial(std::shared_ptr<const GlassProgram::Program> program, bool far, bool direct)
        : program(std::move(program))
        , far(far)
        , direct(direct)
    {
        // The shader reads positions in the pane's own coordinates: a
        // merged batch would hand it vertices already moved into the
        // batch root's space.
        setFlag(RequiresFullMatrix);
    }

    QSGMaterialType *type() const override
    {
        static QSGMaterialType types[4];
        return &types[(far ? 1 : 0) + (direct ? 2 : 0)];
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override { return this == other ? 0 : (this < other ? -1 : 1); }

    std::shared_ptr<const GlassProgram::Program> program;
    bool far = false;
    bool direct = false;
    QSGTexture *texture = nullptr;
    QSGTexture *farTexture = nullptr;
    float farBlur = 0;
    GlassUniforms uniforms{};
};

class GlassMaterialShader : public QSGMaterialShader {
public:
    GlassMaterialShader(const GlassProgram::Program &program, bool far, bool direct)
    {
        setShaderFileName(VertexStage, program.vertex);
        const QString &chosen = direct ? (far ? program.fragmentFarDirect : program.fragmentDirect)
                                       : (far ? program.fragmentFar : program.fragment);
        setShaderFileName(FragmentStage, chosen.isEmpty() ? program.fragment : chosen);
        setFlag(UpdatesGraphicsPipelineState);
    }

    bool updateGraphicsPipelineState(
        RenderState &, GraphicsPipelineState *ps, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        return glassPipelineBlend(ps, newMaterial);
    }

    // std140: the matrix at 0, the opacity at 64, the 53 vectors from 80;
    // the far texture's pixel size and the far sample's blur in the three
    // floats after the 209 numbers.
    static constexpr int opacityOffset = 64;
    static constexpr int uniformsOffset = 80;
    static constexpr int farPixelsOffset = uniformsOffset + int(std::tuple_size_v<GlassUniforms>) * 4;
    static constexpr int blockSize = uniformsOffset + 53 * 16;

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        if (buffer->size() < blockSize)
            buffer->resize(blockSize);
        char *data = buffer->data();
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            std::memcpy(data, matrix.constData(), 64);
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + opacityOffset, &opacity, 4);
        }
        const auto *material = static_cast<GlassMaterial *>(newMaterial);
        std::memcpy(data + uniformsOffset, material->uniforms.data(), material->uniforms.size() * sizeof(float));
        const QSize far = material->farTexture ? material->farTexture->textureSize() : QSize(1, 1);
        const float farNumbers[3]
            = {float(std::max(1, far.width())), float(std::max(1, far.height())), material->farBlur};
        std::memcpy(data + farPixelsOffset, farNumbers, sizeof farNumbers);
        return true;
    }

    void updateSampledImage(
        RenderState &state, int binding, QSGTexture **texture, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        if (binding != 1 && binding != 2)
            return;
        auto *material = static_cast<GlassMaterial *>(newMaterial);
        // Binding 2 exists only in the far variant; it never lacks a texture.
        QSGTexture *wanted = binding == 1 || !material->farTexture ? material->texture : material->farTexture;
        if (wanted)
            wanted->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = wanted;
    }
};

QSGMaterialShader *GlassMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GlassMaterialShader(*program, far, direct);
}

// The capture fallback's material: the capture over the pane outline through
// the colour matrix of the style's saturation and brightness. The outline's
// geometry does the clipping; its texture coordinates do the sampling.
class GlassOpticsMaterial : public QSGMaterial {
public:
    QSGMaterialType *type() const override
    {
        static QSGMaterialType kind;
        return &kind;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override { return this == other ? 0 : (this < other ? -1 : 1); }

    QSGTexture *texture = nullptr;
    ColorMatrix optics{};
};

class GlassOpticsShader : public QSGMaterialShader {
public:
    GlassOpticsShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/tovrin/shaders/glass_optics.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/tovrin/shaders/glass_optics.frag.qsb"));
        setFlag(UpdatesGraphicsPipelineState);
    }

    bool updateGraphicsPipelineState(
        RenderState &, GraphicsPipelineState *ps, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        return glassPipelineBlend(ps, newMaterial);
    }

    // std140: the matrix at 0, the opacity at 64, the colour matrix (column
    // by column) from 80, its offset column from 144.
    static constexpr int opacityOffset = 64;
    static constexpr int opticsOffset = 80;
    static constexpr int offsetOffset = 144;
    static constexpr int blockSize = 160;

    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        if (buffer->size() < blockSize)
            buffer->resize(blockSize);
        char *data = buffer->data();
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            std::memcpy(data, matrix.constData(), 64);
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(data + opacityOffset, &opacity, 4);
        }
        const ColorMatrix &m = static_cast<GlassOpticsMaterial *>(newMaterial)->optics;
        float columns[16];
        float offset[4];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                columns[column * 4 + row] = m[std::size_t(row * 5 + column)];
            offset[row] = m[std::size_t(row * 5 + 4)];
        }
        std::memcpy(data + opticsOffset, columns, sizeof columns);
        std::memcpy(data + offsetOffset, offset, sizeof offset);
        return true;
    }

    void updateSampledImage(
        RenderState &state, int binding, QSGTexture **texture, QSGMaterial *newMaterial, QSGMaterial *) override
    {
        if (binding != 1)
            return;
        auto *material = static_cast<GlassOpticsMaterial *>(newMaterial);
        if (material->texture)
            material->texture->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = material->texture;
    }
};

QSGMaterialShader *GlassOpticsMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new GlassOpticsShader;
}

struct FrostKey {
    QRectF rect;
    LiquidGlassCorners radii;
    LiquidGlassStyle style;
    std::optional<LiquidGlassRim> rim;
    double dpr = 0;
    bool operator==(const FrostKey &) const = default;
};

struct ShadowKey {
    QRectF rect;
    LiquidGlassCorners radii;
    std::vector<BoxShadow> shadows;
    double dpr = 0;
    bool operator==(const ShadowKey &) const = default;
};

struct OutlineKey {
    QRectF rect;
    LiquidGlassCorners radii;
    bool operator==(const OutlineKey &) const = default;
};

// A picture of the pane (frost or shadows) as a texture, with its key.
template <typename Key> struct CachedTexture {
    std::unique_ptr<QSGTexture> texture;
    QRectF rect;
    std::optional<Key> key;
};

// The pane's subtree. Pictures, the material and the outline are cached
// here across frames; the child nodes only show them, and are made anew
// when the set of things shown changes. It is an opacity node (always 1)
// rather than a plain node: the software renderer repaints nothing for
// children that join a plain node after its first frame.
class GlassNode : public QSGOpacityNode {
public:
    enum Slot { shadowBelow, shader, nearSample, farSample, nearOptics, farOptics, frostAlone, frostOver, shadowAbove };

    explicit GlassNode(QQuickWindow *window)
        : window_(window)
    {
        setFlag(UsePreprocess, true);
    }
    ~GlassNode() override
    {
        own(nullptr);
        dropChildren();
    }

    void preprocess() override { refresh(); }

    // Brings the textures up to date, those of the panes below it first:
    // their glass is part of its captures, and a live capture re-renders
    // only when its subtree changed, not when a texture drawn in it did.
    // Then an atlas's inputs, in order (its captures, then the atlas): each
    // renders only when what it reads was updated, which the one before it
    // tells it. A texture that changed dirties every node that draws it,
    // and with them every capture that renders one. Guarded, should
    // captures ever form a cycle.
    void refresh()
    {
        if (refreshing_)
            return;
        refreshing_ = true;
        for (const QPointer<QSGTextureProvider> &below : below_) {
            const auto found = owners().find(below.data());
            if (!below || found == owners().end())
                continue;
            // A copy: a refresh may not change the owners, but it reaches
            // other nodes' code.
            const std::vector<GlassNode *> nodes = found->second;
            for (GlassNode *node : nodes)
                node->refresh();
        }
        // An atlas's capture may be drawn by a node too (a near sample the
        // shader blurs alone): what draws it is dirtied like for the atlas.
        // This node draws its own textures, so it is among their drawers.
        auto render = [](QSGTextureProvider *provider) {
            auto *dynamic = provider ? qobject_cast<QSGDynamicTexture *>(provider->texture()) : nullptr;
            if (dynamic && dynamic->updateTexture())
                dirtyDrawersOf(provider);
        };
        for (const QPointer<QSGTextureProvider> &provider : upstream_)
            render(provider);
        render(provider_);
        render(farProvider_);
        refreshing_ = false;
    }

    void beginFrame(QSGTextureProvider *provider, QSGTextureProvider *farProvider = nullptr,
        std::vector<QPointer<QSGTextureProvider>> below = {}, std::vector<QPointer<QSGTextureProvider>> upstream = {})
    {
        own(provider, farProvider);
        provider_ = provider;
        farProvider_ = farProvider;
        below_ = std::move(below);
        upstream_ = std::move(upstream);
        want_.clear();
    }

    void shadows(const LiquidGlassPane::Inputs &in, double dpr)
    {
        if (in.shadows.empty())
            return;
        ShadowKey key{in.rect, in.radii, in.shadows, dpr};
        if (!shadow_.texture || shadow_.key != key) {
            QPointF origin;
            const QImage image = LiquidGlassPane::paintShadows(in, dpr, &origin);
            shadow_.texture.reset(window_->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
            shadow_.rect = QRectF(origin, image.deviceIndependentSize());
            shadow_.key = std::move(key);
        }
        want_.push_back({in.hold ? shadowAbove : shadowBelow, shadow_.texture.get(), shadow_.rect, {}, 1});
    }

    void frost(const LiquidGlassPane::Inputs &in, double dpr, bool overCapture)
    {
        CachedTexture<FrostKey> &cache = overCapture ? frostOver_ : frost_;
        FrostKey key{in.rect, in.radii, in.style, in.rim, dpr};
        if (!cache.texture || cache.key != key) {
            QImage image = glassTransparentImage(in.rect.size(), dpr);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(-in.rect.topLeft());
                LiquidGlassPane::drawFrost(painter, in, overCapture);
            }
            ++frostCount;
            cache.texture.reset(window_->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
            cache.rect = QRectF(in.rect.topLeft(), image.deviceIndependentSize());
            cache.key = std::move(key);
        }
        want_.push_back({overCapture ? frostOver : frostAlone, cache.texture.get(), cache.rect, {}, 1});
    }

    void glass(const LiquidGlassPane::Inputs &in, std::shared_ptr<const GlassProgram::Program> program,
        QSGTexture *texture, QSGTexture *farTexture, float farBlur, bool direct, LiquidGlassPane::Blend blend,
        const GlassUniforms &uniforms)
    {
        outline(in);
        const bool far = farTexture != nullptr;
        if (!material_ || material_->program != program || material_->far != far || material_->direct != direct) {
            material_ = std::make_unique<GlassMaterial>(std::move(program), far, direct);
            material_->uniforms[0] = -1; // never equal to a real list
        }
        // The material is dirtied only when what the shader reads changed.
        const bool blending = blend == LiquidGlassPane::Blend::sourceOver;
        if (material_->texture != texture || material_->farTexture != farTexture || material_->farBlur != farBlur
            || material_->uniforms != uniforms || material_->flags().testFlag(QSGMaterial::Blending) != blending) {
            material_->texture = texture;
            material_->farTexture = farTexture;
            material_->farBlur = farBlur;
            material_->uniforms = uniforms;
            material_->setFlag(QSGMaterial::Blending, blending);
            materialChanged_ = true;
            ++materialCount;
        }
        want_.push_back({shader, nullptr, in.rect, {}, 1});
    }

    // The capture without the glass shader: the near sample, the far one
    // over it at the far weight, then (added by the caller) frost. The
    // matrix follows the capture's style, the frost the pane's own. On the
    // RHI both go through the colour-matrix material over the outline; the
    // software backend runs no material, so there they are images without
    // the matrix, one per row band of the outline.
    void fallback(const LiquidGlassPane::Inputs &in, QSGTexture *texture, QSGTexture *farTexture,
        const GlassCaptureValues &v, LiquidGlassPane::Blend blend, const LiquidGlassStyle &style, bool rhi, double dpr)
    {
        // A far sample captured apart lies in a texture of its own.
        QSGTexture *far = farTexture ? farTexture : texture;
        auto source = [&in](float x, float y, float sx, float sy) {
            return QRectF(-x / sx, -y / sy, in.rect.width() / sx, in.rect.height() / sy);
        };
        const bool withFar = v[18] > 0;
        if (rhi) {
            outline(in);
            const ColorMatrix optics = glassOptics(style.saturation, style.brightness);
            nearChanged_ = updateOptics(nearOptics_, texture, optics, blend == LiquidGlassPane::Blend::sourceOver);
            want_.push_back({nearOptics, texture, in.rect, source(v[0], v[1], v[2], v[3]), 1});
            if (withFar) {
                farChanged_ = updateOptics(farOptics_, far, optics, true);
                want_.push_back({farOptics, far, in.rect, source(v[10], v[11], v[12], v[13]), v[18]});
            }
            return;
        }
        outline(in);
        outlineRows(in.rect, dpr);
        want_.push_back({nearSample, texture, in.rect, source(v[0], v[1], v[2], v[3]), 1});
        if (withFar)
            want_.push_back({farSample, far, in.rect, source(v[10], v[11], v[12], v[13]), v[18]});
    }

    // Shows what this frame wants: in place when the same things are shown
    // as before, with fresh children otherwise.
    void show()
    {
        const bool same = std::equal(want_.begin(), want_.end(), have_.begin(), have_.end(),
            [](const Wanted &w, const Child &c) { return w.slot == c.slot; });
        // Samples drawn in row bands are made anew when the bands change.
        const bool rowsChanged = rowsChanged_ && std::any_of(want_.begin(), want_.end(), [](const Wanted &w) {
            return w.slot == nearSample || w.slot == farSample;
        });
        rowsChanged_ = false;
        if (!same || rowsChanged) {
            dropChildren();
            for (const Wanted &w : want_)
                have_.push_back(make(w));
            outlineChanged_ = materialChanged_ = nearChanged_ = farChanged_ = false;
            return;
        }
        for (std::size_t i = 0; i < want_.size(); ++i)
            refresh(want_[i], have_[i]);
        outlineChanged_ = materialChanged_ = nearChanged_ = farChanged_ = false;
    }

private:
    struct Wanted {
        Slot slot;
        QSGTexture *texture;
        QRectF rect;
        QRectF source;
        double opacity;
    };
    struct Child {
        Slot slot;
        QSGNode *outer = nullptr;
        QSGOpacityNode *opacity = nullptr;
        QSGImageNode *image = nullptr;
        QSGGeometryNode *glass = nullptr;
        // A sample on the software backend: one image per row band.
        std::vector<QSGImageNode *> bands;
        // What the texture coordinates of an optics child, or the bands'
        // source rectangles, were made from.
        QRectF rect;
        QRectF source;
        QRectF textureSpan;
    };

    void outline(const LiquidGlassPane::Inputs &in)
    {
        OutlineKey outline{in.rect, in.radii};
        if (outline_ == outline)
            return;
        path_ = superellipse::path(in.rect, glassCircularRadii(in.radii));
        polygon_ = path_.toFillPolygon();
        triangles_ = glassOutlineTriangles(polygon_);
        outline_ = outline;
        outlineChanged_ = true;
    }

    // The outline's row bands at this pixel ratio, made again only when the
    // outline or the ratio changed.
    void outlineRows(const QRectF &rect, double dpr)
    {
        if (!outlineChanged_ && rowsDpr_ == dpr)
            return;
        std::vector<QRectF> rows = glassOutlineRows(path_, rect, dpr);
        rowsDpr_ = dpr;
        if (rows == rows_)
            return;
        rows_ = std::move(rows);
        rowsChanged_ = true;
    }

    // Whether the material changed (and so must be marked dirty).
    static bool updateOptics(
        std::unique_ptr<GlassOpticsMaterial> &material, QSGTexture *texture, const ColorMatrix &optics, bool blending)
    {
        if (!material) {
            material = std::make_unique<GlassOpticsMaterial>();
            material->optics[0] = -1; // never equal to a real matrix
        }
        if (material->texture == texture && material->optics == optics
            && material->flags().testFlag(QSGMaterial::Blending) == blending)
            return false;
        material->texture = texture;
        material->optics = optics;
        material->setFlag(QSGMaterial::Blending, blending);
        ++materialCount;
        return true;
    }

    // Where a texture's pixels lie in its normalised coordinates: its size
    // in pixels and its sub-rectangle (a texture may sit in an atlas).
    static QRectF textureSpanOf(QSGTexture *texture)
    {
        const QRectF sub = texture->normalizedTextureSubRect();
        const QSize size = texture->textureSize();
        return QRectF(
            sub.left(), sub.top(), sub.width() / std::max(1, size.width()), sub.height() / std::max(1, size.height()));
    }

    // The outline with texture coordinates that map the pane's rectangle
    // onto the sample's source rectangle of the texture.
    void fillTextured(QSGGeometry *geometry, const QRectF &rect, const QRectF &source, const QRectF &span)
    {
        geometry->allocate(int(triangles_.size()));
        auto *v = geometry->vertexDataAsTexturedPoint2D();
        const double sx = rect.width() > 0 ? source.width() / rect.width() : 0;
        const double sy = rect.height() > 0 ? source.height() / rect.height() : 0;
        for (qsizetype i = 0; i < triangles_.size(); ++i) {
            const QPointF p = triangles_[i];
            const double px = source.left() + (p.x() - rect.left()) * sx;
            const double py = source.top() + (p.y() - rect.top()) * sy;
            v[i].set(float(p.x()), float(p.y()), float(span.left() + px * span.width()),
                float(span.top() + py * span.height()));
        }
    }

    void fillGeometry(QSGGeometry *geometry)
    {
        geometry->allocate(int(triangles_.size()));
        auto *v = geometry->vertexDataAsPoint2D();
        for (qsizetype i = 0; i < triangles_.size(); ++i)
            v[i].set(float(triangles_[i].x()), float(triangles_[i].y()));
    }

    static QRectF sourceOf(const Wanted &w)
    {
        return w.source.isNull() ? QRectF(QPointF(0, 0), w.texture->textureSize()) : w.source;
    }

    Child make(const Wanted &w)
    {
        Child child{w.slot};
        if (w.slot == shader) {
            child.glass = new QSGGeometryNode;
            auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            fillGeometry(geometry);
            child.glass->setGeometry(geometry);
            child.glass->setFlag(OwnsGeometry, true);
            child.glass->setMaterial(material_.get());
            child.outer = child.glass;
        } else if (w.slot == nearOptics || w.slot == farOptics) {
            child.glass = new QSGGeometryNode;
            auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            child.rect = w.rect;
            child.source = sourceOf(w);
            child.textureSpan = textureSpanOf(w.texture);
            fillTextured(geometry, child.rect, child.source, child.textureSpan);
            child.glass->setGeometry(geometry);
            child.glass->setFlag(OwnsGeometry, true);
            child.glass->setMaterial(w.slot == nearOptics ? nearOptics_.get() : farOptics_.get());
            child.outer = child.glass;
            if (w.slot == farOptics) {
                child.opacity = new QSGOpacityNode;
                child.opacity->setOpacity(w.opacity);
                child.opacity->appendChildNode(child.glass);
                child.outer = child.opacity;
            }
        } else if (w.slot == nearSample || w.slot == farSample) {
            child.rect = w.rect;
            child.source = sourceOf(w);
            child.opacity = new QSGOpacityNode;
            child.opacity->setOpacity(w.opacity);
            for (const QRectF &row : rows_) {
                QSGImageNode *band = window_->createImageNode();
                band->setFiltering(QSGTexture::Linear);
                band->setTexture(w.texture);
                band->setRect(row);
                band->setSourceRect(glassSourceOfPart(row, child.rect, child.source));
                child.opacity->appendChildNode(band);
                child.bands.push_back(band);
            }
            child.outer = child.opacity;
        } else {
            child.image = window_->createImageNode();
            child.image->setFiltering(QSGTexture::Linear);
            child.image->setTexture(w.texture);
            child.image->setRect(w.rect);
            child.image->setSourceRect(sourceOf(w));
            child.outer = child.image;
        }
        // Attached only once complete: the software renderer reads a node as
        // soon as it joins the tree.
        appendChildNode(child.outer);
        return child;
    }

    void refresh(const Wanted &w, Child &child)
    {
        if (w.slot == nearOptics || w.slot == farOptics) {
            const QRectF source = sourceOf(w);
            const QRectF span = textureSpanOf(w.texture);
            if (outlineChanged_ || child.rect != w.rect || child.source != source || child.textureSpan != span) {
                child.rect = w.rect;
                child.source = source;
                child.textureSpan = span;
                fillTextured(child.glass->geometry(), child.rect, child.source, child.textureSpan);
                child.glass->markDirty(DirtyGeometry);
            }
            if (w.slot == nearOptics ? nearChanged_ : farChanged_)
                child.glass->markDirty(DirtyMaterial);
            if (child.opacity && child.opacity->opacity() != w.opacity)
                child.opacity->setOpacity(w.opacity);
            return;
        }
        if (child.glass) {
            if (outlineChanged_) {
                fillGeometry(child.glass->geometry());
                child.glass->markDirty(DirtyGeometry);
            }
            if (child.glass->material() != material_.get())
                child.glass->setMaterial(material_.get());
            else if (materialChanged_)
                child.glass->markDirty(DirtyMaterial);
            return;
        }
        if (w.slot == nearSample || w.slot == farSample) {
            const QRectF source = sourceOf(w);
            const bool placed = child.rect != w.rect || child.source != source;
            child.rect = w.rect;
            child.source = source;
            for (std::size_t i = 0; i < child.bands.size(); ++i) {
                QSGImageNode *band = child.bands[i];
                if (band->texture() != w.texture)
                    band->setTexture(w.texture);
                if (placed)
                    band->setSourceRect(glassSourceOfPart(rows_[i], child.rect, child.source));
            }
            if (child.opacity->opacity() != w.opacity)
                child.opacity->setOpacity(w.opacity);
            return;
        }
        if (child.image->texture() != w.texture)
            child.image->setTexture(w.texture);
        if (child.image->rect() != w.rect)
            child.image->setRect(w.rect);
        const QRectF source = sourceOf(w);
        if (child.image->sourceRect() != source)
            child.image->setSourceRect(source);
        if (child.opacity && child.opacity->opacity() != w.opacity)
            child.opacity->setOpacity(w.opacity);
    }

    void dropChildren()
    {
        removeAllChildNodes();
        for (const Child &child : have_)
            delete child.outer;
        have_.clear();
    }

    QQuickWindow *window_;
    // The nodes of this render thread by the textures they draw (atlases
    // are drawn by every pane of theirs).
    static std::unordered_map<const QSGTextureProvider *, std::vector<GlassNode *>> &owners()
    {
        thread_local std::unordered_map<const QSGTextureProvider *, std::vector<GlassNode *>> map;
        return map;
    }

    // Every node drawing a texture that was just rendered again.
    static void dirtyDrawersOf(const QSGTextureProvider *provider)
    {
        if (const auto found = owners().find(provider); found != owners().end()) {
            for (GlassNode *node : found->second)
                node->markDirty(DirtyMaterial);
        }
    }

    void own(const QSGTextureProvider *provider, const QSGTextureProvider *farProvider = nullptr)
    {
        const std::array<const QSGTextureProvider *, 2> wanted{
            provider, farProvider != provider ? farProvider : nullptr};
        if (wanted == owned_)
            return;
        for (const QSGTextureProvider *texture : owned_) {
            const auto found = owners().find(texture);
            if (!texture || found == owners().end())
                continue;
            std::erase(found->second, this);
            if (found->second.empty())
                owners().erase(found);
        }
        owned_ = wanted;
        for (const QSGTextureProvider *texture : owned_) {
            if (texture)
                owners()[texture].push_back(this);
        }
    }

    QPointer<QSGTextureProvider> provider_;
    QPointer<QSGTextureProvider> farProvider_;
    std::vector<QPointer<QSGTextureProvider>> below_;
    std::vector<QPointer<QSGTextureProvider>> upstream_;
    std::array<const QSGTextureProvider *, 2> owned_{};
    bool refreshing_ = false;
    CachedTexture<ShadowKey> shadow_;
    CachedTexture<FrostKey> frost_;
    CachedTexture<FrostKey> frostOver_;
    std::unique_ptr<GlassMaterial> material_;
    std::unique_ptr<GlassOpticsMaterial> nearOptics_;
    std::unique_ptr<GlassOpticsMaterial> farOptics_;
    std::optional<OutlineKey> outline_;
    QPainterPath path_;
    QPolygonF polygon_;
    QPolygonF triangles_;
    std::vector<QRectF> rows_;
    double rowsDpr_ = 0;
    bool rowsChanged_ = false;
    bool outlineChanged_ = false;
    bool materialChanged_ = false;
    bool nearChanged_ = false;
    bool farChanged_ = false;
    std::vector<Wanted> want_;
    std::vector<Child> have_;
};

} // namespace

int liquidGlassCaptureGeneration()
{
    return captureGeneration;
}

int advanceLiquidGlassCaptureGeneration()
{
    return ++captureGeneration;
}

LiquidGlassPane::LiquidGlassPane(std::function<void()> repaint)
    : repaint_(std::move(repaint))
{
}

LiquidGlassPane::~LiquidGlassPane()
{
    GlassProgram::forget(this);
}

void LiquidGlassPane::paint(const QRectF &rect, const LiquidGlassCorners &corners, const LiquidGlassStyle &style,
    const LiquidGlassGlow &glow, std::optional<QRectF> hold, std::optional<LiquidGlassRim> rim,
    std::vector<BoxShadow> shadows)
{
    inputs_.rect = rect;
    inputs_.radii = clampGlassCorners(corners, rect.size());
    inputs_.style = style;
    inputs_.glow = glow;
    inputs_.hold = hold;
    inputs_.rim = rim;
    inputs_.shadows = std::move(shadows);
}

void LiquidGlassPane::clear()
{
    inputs_ = Inputs{};
    stamp_ = -1;
    capture_.reset();
    placement.reset();
}

void LiquidGlassPane::captureFrom(int generation, Capture capture)
{
    stamp_ = generation;
    capture_ = std::move(capture);
}

void LiquidGlassPane::stampWithoutCapture(int generation)
{
    stamp_ = generation;
    dropCaptured();
}

void LiquidGlassPane::dropCaptured()
{
    capture_.reset();
}

bool LiquidGlassPane::captureBelow(std::vector<QPointer<QQuickItem>> below)
{
    if (!capture_ || capture_->below == below)
        return false;
    capture_->below = std::move(below);
    return true;
}

GlassUniforms LiquidGlassPane::uniformsFor(const Capture &capture) const
{
    GlassLookInputs key{inputs_.rect.size(), inputs_.radii, capture.style, inputs_.glow, inputs_.rim};
    if (lookKey_ != key) {
        look_ = glassLook(key);
        lookKey_ = std::move(key);
    }
    return glassUniforms(capture.imagePixels, inputs_.rect, capture.values, look_);
}

QSGNode *LiquidGlassPane::updateNode(QSGNode *oldNode, QQuickItem *owner)
{
    QQuickWindow *window = owner->window();
    if (!window) {
        delete oldNode;
        return nullptr;
    }
    auto *node = oldNode ? static_cast<GlassNode *>(oldNode) : new GlassNode(window);
    const double dpr = window->effectiveDevicePixelRatio();
    const bool rhi = QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
    GlassProgram::noteRenderer(rhi);
    auto program = GlassProgram::request(this, repaint_);

    QSGTextureProvider *provider = nullptr;
    QSGTexture *texture = nullptr;
    const bool suspended = liquidGlassPanesSuspended() > 0;
    const bool stamped = stamp_ == captureGeneration;
    if (!suspended && stamped && capture_ && capture_->image && capture_->image->isTextureProvider()) {
        provider = capture_->image->textureProvider();
        texture = provider ? provider->texture() : nullptr;
        quietenCapture(texture, capture_->image);
    }
    // The far capture, when the shader draws it from a texture of its own.
    QSGTextureProvider *farProvider = nullptr;
    QSGTexture *farTexture = nullptr;
    if (texture && capture_->values[18] > 0 && capture_->farImage && capture_->farImage->isTextureProvider()) {
        farProvider = capture_->farImage->textureProvider();
        farTexture = farProvider ? farProvider->texture() : nullptr;
        quietenCapture(farTexture, capture_->farImage);
    }
    std::vector<QPointer<QSGTextureProvider>> below;
    // The textures a blurred atlas is made from, each quiet like the capture.
    std::vector<QPointer<QSGTextureProvider>> upstream;
    if (texture) {
        for (const QPointer<QQuickItem> &item : capture_->below) {
            if (item && item->isTextureProvider())
                below.emplace_back(item->textureProvider());
        }
        for (const QPointer<QQuickItem> &item : capture_->upstream) {
            if (!item || !item->isTextureProvider())
                continue;
            QSGTextureProvider *input = item->textureProvider();
            if (!input)
                continue;
            quietenCapture(input->texture(), item);
            upstream.emplace_back(input);
        }
    }
    node->beginFrame(
        texture ? provider : nullptr, farTexture ? farProvider : nullptr, std::move(below), std::move(upstream));
    node->shadows(inputs_, dpr);
    if (suspended) {
        // Suspended: nothing of the glass, every cache kept.
    } else if (stamped) {
        if (texture && program) {
            node->glass(inputs_, program, texture, farTexture, float(capture_->farBlur), capture_->direct,
                capture_->blend, uniformsFor(*capture_));
        } else if (texture) {
            node->fallback(inputs_, texture, farTexture, capture_->values, capture_->blend, capture_->style, rhi, dpr);
            node->frost(inputs_, dpr, true);
        }
    } else {
        dropCaptured();
        node->frost(inputs_, dpr, false);
    }
    node->show();
    return node;
}

void LiquidGlassPane::drawFrost(QPainter &painter, const Inputs &in, bool overCapture)
{
    const LiquidGlassStyle &s = in.style;
    const AppRadius radii = glassCircularRadii(in.radii);
    QColor fill = s.tint.toRgb();
    if (!overCapture)
        fill.setAlphaF(std::min(1.0f, fill.alphaF() + 0.2f));

    QLinearGradient gradient(in.rect.topLeft(), in.rect.bottomRight());
    auto white = [](double alpha) {
        QColor c(Qt::white);
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    gradient.setColorAt(0, white(s.rimLight));
    gradient.setColorAt(0.5, white(0.15 * s.rimLight));
    gradient.setColorAt(1, white(0.5 * s.rimLight));
    QColor edge(Qt::black);
    edge.setAlphaF(float(std::clamp(0.3 * (s.edgeShadeA + s.edgeShadeBOrA()) / 2, 0.0, 1.0)));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(superellipse::path(in.rect, radii), fill);
    painter.setBrush(Qt::NoBrush);
    if (s.rimLight > 0 && s.rimWidth > 0) {
        painter.setPen(QPen(QBrush(gradient), s.rimWidth));
        painter.drawPath(superellipse::shrunk(in.rect, radii, s.rimWidth / 2));
    }
    if (edge.alpha() > 0) {
        painter.setPen(QPen(edge, 0.67));
        painter.drawPath(superellipse::shrunk(in.rect, radii, 0.335));
    }
    painter.restore();
    if (in.rim)
        in.rim->paintShine(painter, in.rect, in.radii.topLeft.width());
}

QImage LiquidGlassPane::paintShadows(const Inputs &in, double dpr, QPointF *origin)
{
    if (in.shadows.empty())
        return {};
    double reach = 0;
    for (const BoxShadow &s : in.shadows)
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spreadRadius + 2 * s.blurRadius);
    const QRectF area = in.rect.adjusted(-reach, -reach, reach, reach);
    const AppRadius radii = glassCircularRadii(in.radii);
    QImage out = glassTransparentImage(area.size(), dpr);
    for (const BoxShadow &s : in.shadows) {
        QImage layer = glassTransparentImage(area.size(), dpr);
        {
            QPainter painter(&layer);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-area.topLeft());
            const QRectF box = in.rect.translated(s.offset).adjusted(
                -s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
            painter.fillPath(superellipse::path(box, radii), s.color);
        }
        glassGaussianBlur(layer, s.sigma() * dpr);
        QPainter painter(&out);
        painter.drawImage(QPointF(0, 0), layer);
    }
    // Shadows show only outside the pane, never through its glass.
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.translate(-area.topLeft());
    painter.fillPath(superellipse::path(in.rect, radii), Qt::black);
    painter.end();
    if (origin)
        *origin = area.topLeft();
    return out;
}

int LiquidGlassPane::frostRecordings()
{
    return frostCount;
}

int LiquidGlassPane::materialUpdates()
{
    return materialCount;
}

} // namespace tovrin
