#include "ui/popup/popup_card_node.h"

#include "ui/liquid_glass/liquid_glass_host.h"
#include "ui/liquid_glass/liquid_glass_pane.h"
#include "ui/shape/superellipse.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGDynamicTexture>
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

namespace {

// One shadow's cell, its own image: the outline of a square of side
// 2 r + 2 moved by the offset, blurred, cleared inside the unmoved one.
QImage popupShadowCellImage(const BoxShadow &shadow, double r, double dpr, PopupShadowCell &cell)
{
    const double reach = std::ceil(3 * shadow.sigma() + std::hypot(shadow.offset.x(), shadow.offset.y())) + 1;
    const double side = 2 * r + 2;
    cell.margin = reach;
    cell.side = side;
    cell.slice = reach + r;
    QImage image = glassTransparentImage(QSizeF(side + 2 * reach, side + 2 * reach), dpr);
    const QRectF square(reach, reach, side, side);
    const AppRadius radii = AppRadius::all(r);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(superellipse::path(square.translated(shadow.offset), radii), shadow.color);
    }
    glassGaussianBlur(image, shadow.sigma() * dpr);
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
    std::vector<QImage> cells;
    // Clear pixels between the cells: a slice's smoothing reads no
    // neighbour's shadow.
    constexpr int gap = 2;
    int width = 0;
    int height = 1;
    for (const BoxShadow &shadow : shadows) {
        PopupShadowCell cell;
        cells.push_back(popupShadowCellImage(shadow, r, dpr, cell));
        cell.origin = QPointF(width, 0);
        width += cells.back().width() + gap;
        height = std::max(height, cells.back().height());
        out.cells.push_back(cell);
    }
    out.image = QImage(std::max(1, width - gap), height, QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QImage &cell = cells[i];
        const int x = int(out.cells[i].origin.x());
        for (int y = 0; y < cell.height(); ++y) {
            std::memcpy(
                out.image.scanLine(y) + std::size_t(x) * 4, cell.constScanLine(y), std::size_t(cell.width()) * 4);
        }
    }
    out.image.setDevicePixelRatio(dpr);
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

void popupFillGeometry(QSGGeometry &geometry, const QPainterPath &outline, const QColor &color, double feather)
{
    const QPolygonF polygon = popupOutlinePolygon(outline);
    const int n = int(polygon.size());
    if (n < 3 || color.alpha() == 0) {
        geometry.allocate(0, 0);
        geometry.markVertexDataDirty();
        geometry.markIndexDataDirty();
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
    geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    geometry.allocate(1 + 2 * n, 9 * n);
    QSGGeometry::ColoredPoint2D *v = geometry.vertexDataAsColoredPoint2D();
    const auto solid = [premultiplied](QSGGeometry::ColoredPoint2D &point, QPointF at) {
        point.set(float(at.x()), float(at.y()), uchar(qRed(premultiplied)), uchar(qGreen(premultiplied)),
            uchar(qBlue(premultiplied)), uchar(qAlpha(premultiplied)));
    };
    solid(v[0], centre);
    for (int i = 0; i < n; ++i) {
        const QPointF before = normals[std::size_t((i + n - 1) % n)];
        const QPointF after = normals[std::size_t(i)];
        QPointF normal = before + after;
        const double length = std::hypot(normal.x(), normal.y());
        normal = length > 0 ? normal / length : after;
        // Mitred, so each edge's band keeps the feather's width.
        const double reach = feather / 2 / std::max(0.25, QPointF::dotProduct(normal, after));
        solid(v[1 + 2 * i], polygon[i] - normal * reach);
        const QPointF out = polygon[i] + normal * reach;
        v[2 + 2 * i].set(float(out.x()), float(out.y()), 0, 0, 0, 0);
    }
    quint16 *index = geometry.indexDataAsUShort();
    for (int i = 0; i < n; ++i) {
        const auto inner = quint16(1 + 2 * i);
        const auto outer = quint16(2 + 2 * i);
        const auto nextInner = quint16(1 + 2 * ((i + 1) % n));
        const auto nextOuter = quint16(2 + 2 * ((i + 1) % n));
        const std::array<quint16, 9> triangles{
            0, inner, nextInner, inner, outer, nextOuter, inner, nextOuter, nextInner};
        std::copy(triangles.begin(), triangles.end(), index + 9 * i);
    }
    geometry.markVertexDataDirty();
    geometry.markIndexDataDirty();
}

void popupOutlineGeometry(QSGGeometry &geometry, const QPainterPath &outline)
{
    const QPolygonF polygon = outline.toFillPolygon();
    const int n = std::max(0, int(polygon.size()) - (polygon.isClosed() ? 1 : 0));
    if (n < 3) {
        geometry.allocate(0);
        return;
    }
    geometry.setDrawingMode(QSGGeometry::DrawTriangles);
    geometry.allocate(3 * n);
    const QPointF centre = outline.boundingRect().center();
    QSGGeometry::Point2D *v = geometry.vertexDataAsPoint2D();
    for (int i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        v[3 * i].set(float(centre.x()), float(centre.y()));
        v[3 * i + 1].set(float(a.x()), float(a.y()));
        v[3 * i + 2].set(float(b.x()), float(b.y()));
    }
    geometry.markVertexDataDirty();
}

struct PopupCardNode::ShadowNodes {
    QSGOpacityNode *opacity = nullptr;
    std::array<QSGImageNode *, 9> slices{};
};

// The GPU's picture: the fill as geometry, then the painted rim line (the
// card's pictureNode_), then the anchor's picture at its opacity.
struct PopupCardNode::PictureNodes {
    QSGNode *fillSlot = new QSGNode;
    QSGNode *paintedSlot = new QSGNode;
    QSGOpacityNode *imageOpacity = new QSGOpacityNode;
    QSGGeometryNode *fill = nullptr;
    QSGImageNode *image = nullptr;
    std::unique_ptr<QSGTexture> imageTexture;
    qint64 imageKey = 0;
};

namespace {

// A shadow's image is made at full alpha; its own alpha is drawn as an
// opacity, so a shadow that strengthens frame by frame reuses one image.
BoxShadow popupOpaqueShadow(BoxShadow shadow)
{
    shadow.color.setAlpha(255);
    return shadow;
}

} // namespace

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
    const bool show = strength > 0 && !rect.isEmpty();
    const std::size_t count = show ? shadows.size() : 0;
    while (shadows_.size() > count) {
        shadowRoot_->removeChildNode(shadows_.back()->opacity);
        delete shadows_.back()->opacity;
        shadows_.pop_back();
    }
    if (count == 0) {
        return;
    }
    const double dpr = window_ != nullptr ? window_->effectiveDevicePixelRatio() : 1.0;
    std::vector<BoxShadow> opaque;
    opaque.reserve(count);
    for (const BoxShadow &shadow : shadows) {
        opaque.push_back(popupOpaqueShadow(shadow));
    }
    // All the shadows come from one image, made once for the radius.
    const PopupShadowKey key = popupShadowKey(opaque, radius, dpr);
    const PopupShadowImage &image = popupShadowImage(opaque, key);
    std::unique_ptr<QSGTexture> &texture = textures_[key];
    if (!texture) {
        texture.reset(window_->createTextureFromImage(image.image, QQuickWindow::TextureHasAlphaChannel));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const PopupShadowCell &cell = image.cells[i];
        const bool fresh = i == shadows_.size();
        if (fresh) {
            // Filled before it joins the tree: a renderer reads a node's
            // texture as soon as it is added.
            auto nodes = std::make_unique<ShadowNodes>();
            nodes->opacity = new QSGOpacityNode;
            for (QSGImageNode *&slice : nodes->slices) {
                slice = window_->createImageNode();
                slice->setOwnsTexture(false);
                slice->setFiltering(QSGTexture::Linear);
                slice->setTexture(texture.get());
                nodes->opacity->appendChildNode(slice);
            }
            shadows_.push_back(std::move(nodes));
        }
        ShadowNodes &nodes = *shadows_[i];
        nodes.opacity->setOpacity(std::clamp(strength, 0.0, 1.0) * shadows[i].color.alphaF());
        const double length = cell.side + 2 * cell.margin;
        const QRectF target = rect.adjusted(-cell.margin, -cell.margin, cell.margin, cell.margin);
        const PopupSliceAxis ax = popupSliceAxis(length, cell.slice, target.width());
        const PopupSliceAxis ay = popupSliceAxis(length, cell.slice, target.height());
        const double px = cell.pixels / length;
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t col = 0; col < 3; ++col) {
                QSGImageNode *slice = nodes.slices[row * 3 + col];
                if (row == 1 && col == 1) {
                    // The middle lies inside the card, where the shadow is
                    // cleared: blending it would only cost.
                    slice->setRect(QRectF());
                    continue;
                }
                slice->setTexture(texture.get());
                slice->setSourceRect(QRectF(cell.origin.x() + ax.from[col] * px, cell.origin.y() + ay.from[row] * px,
                    ax.size[col] * px, ay.size[row] * px));
                slice->setRect(
                    QRectF(target.left() + ax.to[col], target.top() + ay.to[row], ax.length[col], ay.length[row]));
            }
        }
        if (fresh) {
            shadowRoot_->appendChildNode(nodes.opacity);
        }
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
            auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0);
            gpu_->fill->setGeometry(geometry);
            gpu_->fill->setFlag(QSGNode::OwnsGeometry);
            gpu_->fill->setMaterial(new QSGVertexColorMaterial);
            gpu_->fill->setFlag(QSGNode::OwnsMaterial);
        }
        popupFillGeometry(*gpu_->fill->geometry(), superellipse::path(picture->rect, AppRadius::all(picture->radius)),
            picture->fill, 1 / window_->effectiveDevicePixelRatio());
        gpu_->fill->markDirty(QSGNode::DirtyGeometry);
        if (gpu_->fill->parent() == nullptr) {
            gpu_->fillSlot->appendChildNode(gpu_->fill);
        }
    } else if (gpu_->fill != nullptr) {
        gpu_->fillSlot->removeChildNode(gpu_->fill);
        delete gpu_->fill;
        gpu_->fill = nullptr;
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
