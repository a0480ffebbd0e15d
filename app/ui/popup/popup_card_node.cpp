#include "ui/popup/popup_card_node.h"

#include "ui/liquid_glass/liquid_glass_host.h"
#include "ui/liquid_glass/liquid_glass_pane.h"
#include "ui/shape/convex_polygon.h"
#include "ui/shape/superellipse.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGFlatColorMaterial>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <QSGVertexColorMaterial>
#include <QtQml/qqml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace tovrin {

namespace {

int popupShadowCount = 0;

// The three stretches of one axis of a nine-slice: the source's start,
// length and the target's length for (start corner, middle, end corner).
struct PopupSliceAxis {
    std::array<double, 3> from;
    std::array<double, 3> size;
    std::array<double, 3> to;
    std::array<double, 3> length;
};

PopupSliceAxis popupSliceAxis(double imageLength, double slice, double target)
{
    // A card smaller than the image's two corners takes equal shares of them.
    const double corner = std::min(slice, target / 2);
    const double middle = std::max(0.0, target - 2 * corner);
    // The straight middle is sampled at its centre, clear of the corners.
    return {{0, imageLength / 2 - 0.5, imageLength - corner}, {corner, 1, corner}, {0, corner, corner + middle},
        {corner, middle, corner}};
}

} // namespace

double popupShadowReach(const BoxShadow &shadow, double alpha)
{
    const double offset = std::hypot(shadow.offset.x(), shadow.offset.y());
    const double levels = std::clamp(alpha, 0.0, 1.0) * 255;
    const double sigma = shadow.sigma();
    if (sigma <= 0 || levels <= 0.5) {
        return std::ceil(offset) + 1;
    }
    // A convex shape's blur is at most a half-plane's: 1 - Phi(d / sigma)
    // at d past its edge. Find where that, times the levels, is half a
    // level (the tail falls as z grows).
    const double tail = 0.5 / levels;
    double lo = 0;
    double hi = 3;
    for (int i = 0; i < 40; ++i) {
        const double z = (lo + hi) / 2;
        (0.5 * std::erfc(z / std::sqrt(2.0)) > tail ? lo : hi) = z;
    }
    return std::ceil(hi * sigma + offset) + 1;
}

namespace {

// The shadows' image: each shadow's moved square blurred on its own and
// laid over the others at its alpha against the strongest, then cleared
// inside the unmoved square.
QImage popupShadowCellImage(const std::vector<BoxShadow> &shadows, double r, double dpr, PopupShadowCell &cell)
{
    double strongest = 0;
    double reach = 1;
    // How far the shadows could blur at full strength: the square's size
    // follows the blur alone, so a faint shadow is the strong one cut short.
    double blurReach = 1;
    for (const BoxShadow &shadow : shadows) {
        strongest = std::max(strongest, double(shadow.color.alphaF()));
        reach = std::max(reach, popupShadowReach(shadow, double(shadow.color.alphaF())));
        blurReach = std::max(blurReach, popupShadowReach(shadow, 1));
    }
    // The edges are stretched from the square's middle and the corners cut
    // from its ends: each must lie a whole reach of blur away from the other
    // end, or a small radius blurs a small square into almost nothing (at
    // radius 0, a 2 px dot).
    const double side = 2 * std::max(r, blurReach) + 2;
    cell.margin = reach;
    cell.side = side;
    cell.slice = reach + r;
    cell.alpha = strongest;
    const QSizeF size(side + 2 * reach, side + 2 * reach);
    QImage image = glassTransparentImage(size, dpr);
    const QRectF square(reach, reach, side, side);
    const AppRadius radii = AppRadius::all(r);
    for (const BoxShadow &shadow : shadows) {
        if (shadow.color.alpha() == 0) {
            continue;
        }
        QImage layer = glassTransparentImage(size, dpr);
        {
            QPainter painter(&layer);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor color = shadow.color;
            color.setAlphaF(float(shadow.color.alphaF() / strongest));
            painter.fillPath(superellipse::path(square.translated(shadow.offset), radii), color);
        }
        glassGaussianBlur(layer, shadow.sigma() * dpr);
        QPainter painter(&image);
        painter.drawImage(QPointF(0, 0), layer);
    }
    {
        // Shadows show only outside the card.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(superellipse::path(square, radii), Qt::black);
    }
    cell.pixels = image.width();
    return image;
}

} // namespace

PopupShadowKey popupShadowKey(const std::vector<BoxShadow> &shadows, double radius, double dpr)
{
    PopupShadowKey key{int(std::lround(std::max(0.0, radius))), dpr, {}};
    for (const BoxShadow &shadow : shadows) {
        std::get<2>(key).emplace_back(shadow.blurRadius, shadow.offset.x(), shadow.offset.y(), shadow.color.rgba());
    }
    return key;
}

const PopupShadowImage &popupShadowImage(const std::vector<BoxShadow> &shadows, double radius, double dpr)
{
    return popupShadowImage(shadows, popupShadowKey(shadows, radius, dpr));
}

const PopupShadowImage &popupShadowImage(const std::vector<BoxShadow> &shadows, const PopupShadowKey &key)
{
    static std::map<PopupShadowKey, PopupShadowImage> cache;
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    ++popupShadowCount;
    const double r = std::get<0>(key);
    const double dpr = std::get<1>(key);
    PopupShadowImage out;
    out.image = popupShadowCellImage(shadows, r, dpr, out.cell);
    // A popup opens with a few dozen radii at most; an evicted key is only
    // drawn again.
    if (cache.size() > 256) {
        cache.clear();
    }
    return cache.emplace(key, std::move(out)).first->second;
}

int popupShadowRasterisations()
{
    return popupShadowCount;
}

QPolygonF popupOutlinePolygon(const QPainterPath &outline)
{
    // A cut of a cubic into n equal steps of its parameter strays from it
    // by at most an eighth of its second derivative's bound over n².
    constexpr double tolerance = 0.05;
    QPolygonF polygon;
    // Points closer than this to the last one are dropped: an edge that
    // short has no direction to speak of.
    constexpr double shortest = 0.01;
    const auto apart = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) >= shortest; };
    const auto add = [&polygon, &apart](QPointF p) {
        if (polygon.isEmpty() || apart(polygon.back(), p)) {
            polygon.append(p);
        }
    };
    QPointF last;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        if (e.isCurveTo() && i + 2 < outline.elementCount()) {
            const QPointF c1 = outline.elementAt(i);
            const QPointF c2 = outline.elementAt(i + 1);
            const QPointF p3 = outline.elementAt(i + 2);
            const QPointF d1 = last - 2 * c1 + c2;
            const QPointF d2 = c1 - 2 * c2 + p3;
            const double bound = 6 * std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            const int n = std::clamp(int(std::ceil(std::sqrt(bound / (8 * tolerance)))), 1, 64);
            for (int k = 1; k <= n; ++k) {
                const double t = double(k) / n;
                const double u = 1 - t;
                add(u * u * u * last + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3);
            }
            last = p3;
            i += 2;
            continue;
        }
        last = QPointF(e.x, e.y);
        add(last);
    }
    while (polygon.size() > 1 && !apart(polygon.back(), polygon.front())) {
        polygon.removeLast();
    }
    return polygon;
}

void popupFillGeometry(
    QSGGeometry &inside, QSGGeometry &edge, const QPainterPath &outline, const QColor &color, double feather)
{
    const QPolygonF polygon = popupOutlinePolygon(outline);
    const int n = int(polygon.size());
    inside.setDrawingMode(QSGGeometry::DrawTriangles);
    edge.setDrawingMode(QSGGeometry::DrawTriangles);
    if (n < 3 || color.alpha() == 0) {
        for (QSGGeometry *geometry : {&inside, &edge}) {
            geometry->allocate(0, 0);
            geometry->markVertexDataDirty();
            geometry->markIndexDataDirty();
        }
        return;
    }
    QPointF centre;
    for (const QPointF &p : polygon) {
        centre += p;
    }
    centre /= n;
    // Outward normals of the edges (the outline is convex, so the centre
    // lies on the inner side of every edge).
    std::vector<QPointF> normals(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        QPointF normal = length > 0 ? QPointF((b.y() - a.y()) / length, -(b.x() - a.x()) / length) : QPointF();
        const QPointF middle = (a + b) / 2 - centre;
        if (QPointF::dotProduct(normal, middle) < 0) {
            normal = -normal;
        }
        normals[std::size_t(i)] = normal;
    }
    const QRgb premultiplied = qPremultiply(color.rgba());
    // An opaque inside goes apart, to be drawn without blending; a
    // translucent one is blended anyway and joins the edge's draw.
    const bool opaque = color.alpha() == 255;
    const int insideIndices = 3 * (n - 2);
    inside.allocate(opaque ? n : 0, opaque ? insideIndices : 0);
    edge.allocate(2 * n, 6 * n + (opaque ? 0 : insideIndices));
    QSGGeometry::Point2D *in = inside.vertexDataAsPoint2D();
    QSGGeometry::ColoredPoint2D *v = edge.vertexDataAsColoredPoint2D();
    for (int i = 0; i < n; ++i) {
        const QPointF before = normals[std::size_t((i + n - 1) % n)];
        const QPointF after = normals[std::size_t(i)];
        QPointF normal = before + after;
        const double length = std::hypot(normal.x(), normal.y());
        normal = length > 0 ? normal / length : after;
        // Mitred, so each edge's band keeps the feather's width.
        const double reach = feather / 2 / std::max(0.25, QPointF::dotProduct(normal, after));
        const QPointF inner = polygon[i] - normal * reach;
        if (opaque) {
            in[i].set(float(inner.x()), float(inner.y()));
        }
        v[2 * i].set(float(inner.x()), float(inner.y()), uchar(qRed(premultiplied)), uchar(qGreen(premultiplied)),
            uchar(qBlue(premultiplied)), uchar(qAlpha(premultiplied)));
        const QPointF out = polygon[i] + normal * reach;
        v[2 * i + 1].set(float(out.x()), float(out.y()), 0, 0, 0, 0);
    }
    // The inside over the inner ring: in the edge's geometry its vertices
    // are the even ones.
    quint16 *index = opaque ? inside.indexDataAsUShort() : edge.indexDataAsUShort();
    const int stride = opaque ? 1 : 2;
    for (const std::array<int, 3> &t : convexPolygonTriangles(polygon)) {
        for (const int corner : t) {
            *index++ = quint16(stride * corner);
        }
    }
    // The feather's band, a quad per edge.
    if (opaque) {
        index = edge.indexDataAsUShort();
    }
    for (int i = 0; i < n; ++i) {
        const auto innerAt = quint16(2 * i);
        const auto outer = quint16(2 * i + 1);
        const auto nextInner = quint16(2 * ((i + 1) % n));
        const auto nextOuter = quint16(2 * ((i + 1) % n) + 1);
        const std::array<quint16, 6> triangles{innerAt, outer, nextOuter, innerAt, nextOuter, nextInner};
        index = std::copy(triangles.begin(), triangles.end(), index);
    }
    for (QSGGeometry *geometry : {&inside, &edge}) {
        geometry->markVertexDataDirty();
        geometry->markIndexDataDirty();
    }
}

void popupRecolourFill(QSGGeometry &edge, const QColor &color)
{
    const QRgb premultiplied = qPremultiply(color.rgba());
    QSGGeometry::ColoredPoint2D *v = edge.vertexDataAsColoredPoint2D();
    // The inner ring, every other vertex; the outer one stays clear.
    for (int i = 0; i < edge.vertexCount(); i += 2) {
        v[i].set(v[i].x, v[i].y, uchar(qRed(premultiplied)), uchar(qGreen(premultiplied)), uchar(qBlue(premultiplied)),
            uchar(qAlpha(premultiplied)));
    }
    edge.markVertexDataDirty();
}

void popupOutlineGeometry(QSGGeometry &geometry, const QPainterPath &outline)
{
    const QPolygonF polygon = popupOutlinePolygon(outline);
    if (polygon.size() < 3) {
        geometry.allocate(0);
        return;
    }
    const std::vector<std::array<int, 3>> triangles = convexPolygonTriangles(polygon);
    geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    geometry.allocate(int(3 * triangles.size()));
    QSGGeometry::Point2D *v = geometry.vertexDataAsPoint2D();
    for (const std::array<int, 3> &t : triangles) {
        for (const int corner : t) {
            v->set(float(polygon[corner].x()), float(polygon[corner].y()));
            ++v;
        }
    }
    geometry.markVertexDataDirty();
}

// The eight slices round the card: the middle one lies inside it, where
// the shadow is cleared, and is never drawn.
struct PopupCardNode::ShadowNodes {
    QSGOpacityNode *opacity = nullptr;
    std::array<QSGImageNode *, 8> slices{};
};

// The GPU's picture: the fill as geometry, then the painted rim line (the
// card's pictureNode_), then the anchor's picture at its opacity.
struct PopupCardNode::PictureNodes {
    QSGNode *fillSlot = new QSGNode;
    QSGNode *paintedSlot = new QSGNode;
    QSGOpacityNode *imageOpacity = new QSGOpacityNode;
    // The fill's inside in one colour (drawn without blending when the
    // colour is opaque: what lies under it is then never shaded), and its
    // antialiased edge.
    QSGGeometryNode *fill = nullptr;
    QSGGeometryNode *fillEdge = nullptr;
    QSGImageNode *image = nullptr;
    std::unique_ptr<QSGTexture> imageTexture;
    qint64 imageKey = 0;
};

namespace {

int popupShadowUploadCount = 0;

// A window's shadow textures, shared by all its cards: a sub-menu's card is
// made anew each time it opens, and uploads nothing its window already
// holds. They go with the window's scene graph.
struct PopupShadowTextures {
    std::map<PopupShadowKey, std::unique_ptr<QSGTexture>> byKey;
};

std::mutex popupShadowTexturesLock;
std::map<const QQuickWindow *, PopupShadowTextures> popupShadowTexturesByWindow;

QSGTexture *popupShadowTexture(QQuickWindow *window, const PopupShadowKey &key, const QImage &image)
{
    const std::scoped_lock lock(popupShadowTexturesLock);
    const auto [at, fresh] = popupShadowTexturesByWindow.try_emplace(window);
    if (fresh) {
        // The render thread's context is current when the scene graph
        // goes: the textures are released there.
        QObject::connect(
            window, &QQuickWindow::sceneGraphInvalidated, window,
            [window] {
                const std::scoped_lock lock(popupShadowTexturesLock);
                if (const auto found = popupShadowTexturesByWindow.find(window);
                    found != popupShadowTexturesByWindow.end()) {
                    found->second.byKey.clear();
                }
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QObject::destroyed, window,
            [window] {
                const std::scoped_lock lock(popupShadowTexturesLock);
                popupShadowTexturesByWindow.erase(window);
            },
            Qt::DirectConnection);
    }
    std::unique_ptr<QSGTexture> &texture = at->second.byKey[key];
    if (!texture) {
        ++popupShadowUploadCount;
        texture.reset(window->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    }
    return texture.get();
}

} // namespace

int popupShadowUploads()
{
    return popupShadowUploadCount;
}

PopupCardNode::PopupCardNode(QQuickWindow *window)
    : window_(window)
    , shadowRoot_(new QSGOpacityNode)
    , glassSlot_(new QSGOpacityNode)
    , pictureRoot_(new QSGOpacityNode)
{
    shadowRoot_->setFlag(OwnedByParent);
    glassSlot_->setFlag(OwnedByParent);
    pictureRoot_->setFlag(OwnedByParent);
    appendChildNode(shadowRoot_);
    appendChildNode(glassSlot_);
    appendChildNode(pictureRoot_);
    if (window_ != nullptr && QSGRendererInterface::isApiRhiBased(window_->rendererInterface()->graphicsApi())) {
        gpu_ = std::make_unique<PictureNodes>();
        pictureRoot_->appendChildNode(gpu_->fillSlot);
        pictureRoot_->appendChildNode(gpu_->paintedSlot);
        pictureRoot_->appendChildNode(gpu_->imageOpacity);
    }
}

PopupCardNode::~PopupCardNode() = default;

void PopupCardNode::setShadows(
    const std::vector<BoxShadow> &shadows, const QRectF &rect, double radius, double strength)
{
    const bool show = strength > 0 && !rect.isEmpty()
        && std::any_of(shadows.begin(), shadows.end(), [](const BoxShadow &s) { return s.color.alpha() > 0; });
    if (!show) {
        if (shadows_) {
            shadowRoot_->removeChildNode(shadows_->opacity);
            delete shadows_->opacity;
            shadows_.reset();
        }
        return;
    }
    const double dpr = window_ != nullptr ? window_->effectiveDevicePixelRatio() : 1.0;
    // All the shadows come from one image, made once for the radius.
    const PopupShadowKey key = popupShadowKey(shadows, radius, dpr);
    const PopupShadowImage &image = popupShadowImage(shadows, key);
    QSGTexture *texture = popupShadowTexture(window_, key, image.image);
    const PopupShadowCell &cell = image.cell;
    const bool fresh = !shadows_;
    if (fresh) {
        // Filled before it joins the tree: a renderer reads a node's
        // texture as soon as it is added.
        shadows_ = std::make_unique<ShadowNodes>();
        shadows_->opacity = new QSGOpacityNode;
        for (QSGImageNode *&slice : shadows_->slices) {
            slice = window_->createImageNode();
            slice->setOwnsTexture(false);
            // The image is a soft ramp: a nearest texel differs from its
            // neighbours by a level at most, and costs a quarter of the
            // reads of a smoothed one.
            slice->setFiltering(QSGTexture::Nearest);
            slice->setTexture(texture);
            shadows_->opacity->appendChildNode(slice);
        }
    }
    shadows_->opacity->setOpacity(std::clamp(strength, 0.0, 1.0) * cell.alpha);
    const double length = cell.side + 2 * cell.margin;
    const QRectF target = rect.adjusted(-cell.margin, -cell.margin, cell.margin, cell.margin);
    const PopupSliceAxis ax = popupSliceAxis(length, cell.slice, target.width());
    const PopupSliceAxis ay = popupSliceAxis(length, cell.slice, target.height());
    const double px = cell.pixels / length;
    std::size_t next = 0;
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t col = 0; col < 3; ++col) {
            if (row == 1 && col == 1) {
                continue;
            }
            QSGImageNode *slice = shadows_->slices[next++];
            slice->setTexture(texture);
            slice->setSourceRect(QRectF(ax.from[col] * px, ay.from[row] * px, ax.size[col] * px, ay.size[row] * px));
            slice->setRect(
                QRectF(target.left() + ax.to[col], target.top() + ay.to[row], ax.length[col], ay.length[row]));
        }
    }
    if (fresh) {
        shadowRoot_->appendChildNode(shadows_->opacity);
    }
}

void PopupCardNode::clearPaintedPicture()
{
    if (pictureNode_ != nullptr) {
        pictureNode_->parent()->removeChildNode(pictureNode_);
        delete pictureNode_;
        pictureNode_ = nullptr;
    }
    pictureTexture_.reset();
}

void PopupCardNode::paintPicture(const Picture &picture, bool withFill, bool withImage)
{
    // The rim line lies just outside the edge: one pixel of room around.
    const QRectF area = picture.rect.adjusted(-1, -1, 1, 1);
    const double dpr = window_->effectiveDevicePixelRatio();
    QImage image = glassTransparentImage(area.size(), dpr);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(-area.topLeft());
        if (withFill && picture.fill.alpha() > 0) {
            painter.fillPath(superellipse::path(picture.rect, AppRadius::all(picture.radius)), picture.fill);
        }
        if (picture.rim) {
            picture.rim->paintLine(painter, picture.rect, picture.radius);
        }
        if (withImage && picture.image && picture.imageOpacity > 0) {
            painter.setOpacity(std::clamp(picture.imageOpacity, 0.0, 1.0));
            painter.drawImage(picture.imageRect, *picture.image);
        }
    }
    pictureTexture_.reset(window_->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    const bool fresh = pictureNode_ == nullptr;
    if (fresh) {
        pictureNode_ = window_->createImageNode();
        pictureNode_->setOwnsTexture(false);
        pictureNode_->setFiltering(QSGTexture::Linear);
    }
    pictureNode_->setTexture(pictureTexture_.get());
    pictureNode_->setRect(QRectF(area.topLeft(), image.deviceIndependentSize()));
    if (fresh) {
        (gpu_ ? gpu_->paintedSlot : pictureRoot_)->appendChildNode(pictureNode_);
    }
}

void PopupCardNode::setPicture(const std::optional<Picture> &picture)
{
    if (picture == picture_) {
        return;
    }
    // A fill that changes only its colour (a dim fading in) keeps its
    // triangles: only the colours are written again.
    const bool sameShape = picture && picture_ && picture->rect == picture_->rect && picture->radius == picture_->radius
        && picture_->fill.alpha() > 0 && (picture->fill.alpha() == 255) == (picture_->fill.alpha() == 255);
    picture_ = picture;
    const bool draws = picture && !picture->rect.isEmpty()
        && (picture->fill.alpha() > 0 || picture->rim || (picture->image && picture->imageOpacity > 0));
    const bool fills = draws && picture->fill.alpha() > 0;
    const bool showsImage = draws && picture->image && picture->imageOpacity > 0 && !picture->imageRect.isEmpty();
    if (!gpu_) {
        // The software renderer draws no geometry of ours: one painted image.
        if (draws) {
            paintPicture(*picture, true, true);
        } else {
            clearPaintedPicture();
        }
        return;
    }
    if (fills) {
        if (gpu_->fill == nullptr) {
            gpu_->fill = new QSGGeometryNode;
            gpu_->fill->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0, 0));
            gpu_->fill->setFlag(QSGNode::OwnsGeometry);
            gpu_->fill->setMaterial(new QSGFlatColorMaterial);
            gpu_->fill->setFlag(QSGNode::OwnsMaterial);
            gpu_->fillEdge = new QSGGeometryNode;
            gpu_->fillEdge->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0));
            gpu_->fillEdge->setFlag(QSGNode::OwnsGeometry);
            gpu_->fillEdge->setMaterial(new QSGVertexColorMaterial);
            gpu_->fillEdge->setFlag(QSGNode::OwnsMaterial);
        }
        if (sameShape) {
            popupRecolourFill(*gpu_->fillEdge->geometry(), picture->fill);
        } else {
            popupFillGeometry(*gpu_->fill->geometry(), *gpu_->fillEdge->geometry(),
                superellipse::path(picture->rect, AppRadius::all(picture->radius)), picture->fill,
                1 / window_->effectiveDevicePixelRatio());
            gpu_->fill->markDirty(QSGNode::DirtyGeometry);
        }
        auto *flat = static_cast<QSGFlatColorMaterial *>(gpu_->fill->material());
        if (flat->color() != picture->fill) {
            flat->setColor(picture->fill);
            gpu_->fill->markDirty(QSGNode::DirtyMaterial);
        }
        gpu_->fillEdge->markDirty(QSGNode::DirtyGeometry);
        if (gpu_->fill->parent() == nullptr) {
            gpu_->fillSlot->appendChildNode(gpu_->fill);
            gpu_->fillSlot->appendChildNode(gpu_->fillEdge);
        }
    } else if (gpu_->fill != nullptr) {
        gpu_->fillSlot->removeChildNode(gpu_->fill);
        gpu_->fillSlot->removeChildNode(gpu_->fillEdge);
        delete gpu_->fill;
        delete gpu_->fillEdge;
        gpu_->fill = nullptr;
        gpu_->fillEdge = nullptr;
    }
    if (draws && picture->rim) {
        paintPicture(*picture, false, false);
    } else {
        clearPaintedPicture();
    }
    if (showsImage) {
        if (!gpu_->imageTexture || gpu_->imageKey != picture->image->cacheKey()) {
            gpu_->imageTexture.reset(
                window_->createTextureFromImage(*picture->image, QQuickWindow::TextureHasAlphaChannel));
            gpu_->imageKey = picture->image->cacheKey();
            if (gpu_->image != nullptr) {
                gpu_->image->setTexture(gpu_->imageTexture.get());
            }
        }
        if (gpu_->image == nullptr) {
            gpu_->image = window_->createImageNode();
            gpu_->image->setOwnsTexture(false);
            gpu_->image->setFiltering(QSGTexture::Linear);
            gpu_->image->setTexture(gpu_->imageTexture.get());
            gpu_->image->setRect(picture->imageRect);
            gpu_->imageOpacity->appendChildNode(gpu_->image);
        } else {
            gpu_->image->setRect(picture->imageRect);
        }
        gpu_->imageOpacity->setOpacity(std::clamp(picture->imageOpacity, 0.0, 1.0));
    } else if (gpu_->image != nullptr) {
        gpu_->imageOpacity->removeChildNode(gpu_->image);
        delete gpu_->image;
        gpu_->image = nullptr;
        gpu_->imageTexture.reset();
        gpu_->imageKey = 0;
    }
}

PopupClippedTextureNode::PopupClippedTextureNode(QQuickWindow *window)
    : window_(window)
    , geometry_(QSGGeometry::defaultAttributes_Point2D(), 0)
    , opacity_(new QSGOpacityNode)
{
    setGeometry(&geometry_);
    setIsRectangular(true);
    setClipRect(QRectF(-1e6, -1e6, 2e6, 2e6));
    appendChildNode(opacity_);
}

PopupClippedTextureNode::~PopupClippedTextureNode() = default;

void PopupClippedTextureNode::setOutline(const std::optional<QPainterPath> &outline)
{
    if (outline == outline_) {
        return;
    }
    outline_ = outline;
    if (outline) {
        popupOutlineGeometry(geometry_, *outline);
        setIsRectangular(false);
        setClipRect(outline->boundingRect());
    } else {
        geometry_.allocate(0);
        setIsRectangular(true);
        setClipRect(QRectF(-1e6, -1e6, 2e6, 2e6));
    }
    markDirty(DirtyGeometry);
}

void PopupClippedTextureNode::setTexture(QSGTexture *texture, const QRectF &rect, double opacity)
{
    opacity_->setOpacity(std::clamp(opacity, 0.0, 1.0));
    if (texture == nullptr) {
        if (image_ != nullptr) {
            opacity_->removeChildNode(image_);
            delete image_;
            image_ = nullptr;
        }
        return;
    }
    const bool fresh = image_ == nullptr;
    if (fresh) {
        image_ = window_->createImageNode();
        image_->setOwnsTexture(false);
        image_->setFiltering(QSGTexture::Linear);
    }
    if (image_->texture() != texture) {
        image_->setTexture(texture);
    }
    image_->setRect(rect);
    if (fresh) {
        opacity_->appendChildNode(image_);
    }
}

// Brings the content's picture up to date before it is drawn: a hidden
// texture source renders only when something samples it.
class PopupCardItem::PictureNode : public QSGNode {
public:
    PictureNode() { setFlag(UsePreprocess, true); }
    void preprocess() override
    {
        if (provider) {
            if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(provider->texture())) {
                dynamic->updateTexture();
            }
        }
    }
    QPointer<QSGTextureProvider> provider;
};

PopupCardItem::PopupCardItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setParentItem(parent);
    setFlag(ItemHasContents);
}

void PopupCardItem::setState(State state)
{
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    ++repaints_;
    update();
}

void PopupCardItem::setPicture(QQuickItem *picture)
{
    if (picture == picture_) {
        return;
    }
    picture_ = picture;
    update();
}

QSGNode *PopupCardItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGNode *root = old;
    if (root == nullptr) {
        root = new QSGOpacityNode;
        card_ = new PopupCardNode(window());
        content_ = new PopupClippedTextureNode(window());
        pictureNode_ = new PictureNode;
        root->appendChildNode(pictureNode_);
        root->appendChildNode(card_);
        root->appendChildNode(content_);
    }
    card_->setShadows(state_.shadows, state_.rect, state_.radius, state_.shadowStrength);
    card_->setPicture(state_.picture);
    QSGTextureProvider *provider = nullptr;
    if (state_.content && picture_ && picture_->isTextureProvider()) {
        provider = picture_->textureProvider();
    }
    if (provider != pictureNode_->provider) {
        pictureNode_->provider = provider;
        if (provider != nullptr) {
            connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update, Qt::UniqueConnection);
        }
    }
    content_->setOutline(state_.content && state_.clip
            ? std::optional<QPainterPath>(superellipse::path(state_.rect, AppRadius::all(state_.radius)))
            : std::nullopt);
    content_->setTexture(
        provider != nullptr ? provider->texture() : nullptr, state_.contentRect, state_.contentOpacity);
    return root;
}

void PopupCardItem::releaseResources()
{
    card_ = nullptr;
    content_ = nullptr;
    pictureNode_ = nullptr;
}

PopupGlassPane::PopupGlassPane(QQuickItem *parent)
    : LiquidGlass(parent)
{
    setParentItem(parent);
}

void PopupGlassPane::setLook(const Look &look)
{
    if (look == look_) {
        return;
    }
    look_ = look;
    update();
}

void PopupGlassPane::setBackdrop(QQuickItem *backdrop)
{
    if (auto *attached = qobject_cast<LiquidGlassHostAttached *>(qmlAttachedPropertiesObject<LiquidGlassHost>(this))) {
        attached->setBackdrop(backdrop);
    }
}

QSGNode *PopupGlassPane::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0 || !isVisible()) {
        pane().clear();
        delete oldNode;
        return nullptr;
    }
    pane().paint(QRectF(0, 0, width(), height()), LiquidGlassCorners::circular(look_.radius), look_.style, {},
        look_.hold, look_.rim);
    return pane().updateNode(oldNode, this);
}

} // namespace tovrin
