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
#include <QtQml/qqml.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tovrin {

namespace {

int popupShadowCount = 0;

using PopupShadowKey = std::tuple<int, double, double, double, QRgb, double>;

PopupShadowKey popupShadowKeyOf(const BoxShadow &shadow, double radius, double dpr)
{
    return {int(std::lround(std::max(0.0, radius))), shadow.blurRadius, shadow.offset.x(), shadow.offset.y(),
        shadow.color.rgba(), dpr};
}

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

const PopupShadowImage &popupShadowImage(const BoxShadow &shadow, double radius, double dpr)
{
    static std::map<PopupShadowKey, PopupShadowImage> cache;
    const PopupShadowKey key = popupShadowKeyOf(shadow, radius, dpr);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    ++popupShadowCount;
    const double r = std::get<0>(key);
    const double reach = std::ceil(3 * shadow.sigma() + std::hypot(shadow.offset.x(), shadow.offset.y())) + 1;
    const double side = 2 * r + 2;
    PopupShadowImage out;
    out.margin = reach;
    out.side = side;
    out.slice = reach + r;
    out.image = glassTransparentImage(QSizeF(side + 2 * reach, side + 2 * reach), dpr);
    const QRectF square(reach, reach, side, side);
    const AppRadius radii = AppRadius::all(r);
    {
        QPainter painter(&out.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(superellipse::path(square.translated(shadow.offset), radii), shadow.color);
    }
    glassGaussianBlur(out.image, shadow.sigma() * dpr);
    {
        // Shadows show only outside the card.
        QPainter painter(&out.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(superellipse::path(square, radii), Qt::black);
    }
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
    const double dpr = window_ != nullptr ? window_->effectiveDevicePixelRatio() : 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const BoxShadow &shadow = shadows[i];
        const PopupShadowImage &image = popupShadowImage(shadow, radius, dpr);
        std::unique_ptr<QSGTexture> &texture = textures_[popupShadowKeyOf(shadow, radius, dpr)];
        if (!texture) {
            texture.reset(window_->createTextureFromImage(image.image, QQuickWindow::TextureHasAlphaChannel));
        }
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
        nodes.opacity->setOpacity(std::clamp(strength, 0.0, 1.0));
        const double length = image.side + 2 * image.margin;
        const QRectF target = rect.adjusted(-image.margin, -image.margin, image.margin, image.margin);
        const PopupSliceAxis ax = popupSliceAxis(length, image.slice, target.width());
        const PopupSliceAxis ay = popupSliceAxis(length, image.slice, target.height());
        const double px = image.image.width() / length;
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t col = 0; col < 3; ++col) {
                QSGImageNode *slice = nodes.slices[row * 3 + col];
                slice->setTexture(texture.get());
                slice->setSourceRect(
                    QRectF(ax.from[col] * px, ay.from[row] * px, ax.size[col] * px, ay.size[row] * px));
                slice->setRect(
                    QRectF(target.left() + ax.to[col], target.top() + ay.to[row], ax.length[col], ay.length[row]));
            }
        }
        if (fresh) {
            shadowRoot_->appendChildNode(nodes.opacity);
        }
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
    if (!draws) {
        if (pictureNode_ != nullptr) {
            pictureRoot_->removeChildNode(pictureNode_);
            delete pictureNode_;
            pictureNode_ = nullptr;
        }
        pictureTexture_.reset();
        return;
    }
    // The rim line lies just outside the edge: one pixel of room around.
    const QRectF area = picture->rect.adjusted(-1, -1, 1, 1);
    const double dpr = window_->effectiveDevicePixelRatio();
    QImage image = glassTransparentImage(area.size(), dpr);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(-area.topLeft());
        if (picture->fill.alpha() > 0) {
            painter.fillPath(superellipse::path(picture->rect, AppRadius::all(picture->radius)), picture->fill);
        }
        if (picture->rim) {
            picture->rim->paintLine(painter, picture->rect, picture->radius);
        }
        if (picture->image && picture->imageOpacity > 0) {
            painter.setOpacity(std::clamp(picture->imageOpacity, 0.0, 1.0));
            painter.drawImage(picture->imageRect, *picture->image);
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
        pictureRoot_->appendChildNode(pictureNode_);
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
