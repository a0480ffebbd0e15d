/*
 * Shows the world map as a texture painted with QPainter and moves its view to the highlighted
 * country. What is drawn, apart from the sea colour, is described by `painter_`; a change is made
 * on a copy and handed to repaintWith(), which decides whether a repaint is due. New data and a
 * new code both lead to retarget(), which picks the view and shows it at once or animates towards
 * it. show() sets each viewport on the way and moves the marker with it.
 */
#include "tovrin/views/world_map/tovrin_world_map.h"

#include "tovrin/views/world_map/world_map_provider.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

namespace tovrin {

namespace {

struct MapColors {
    QColor sea;
    QColor land;
    QColor border;
};

MapColors mapColors(bool dark)
{
    if (dark) {
        return {QColor(0xFF161618), QColor(0xFF2C2C2E), QColor(0xFF3A3A3C)};
    }
    return {QColor(0xFFD0D0D0), QColor(0xFFE3E3E3), QColor(0xFFF4F4F4)};
}

} // namespace

TovrinWorldMap::TovrinWorldMap(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
    zoom_.setDuration(zoomDurationMs);
    zoom_.setEasingCurve(QEasingCurve::InOutCubic);
    // The animation runs only from 0 to 1 with the easing applied; `tween_` turns that fraction
    // into a viewport, so one animation serves every target.
    zoom_.setStartValue(0.0);
    zoom_.setEndValue(1.0);
    connect(&zoom_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &t) { show(tween_.transform(t.toDouble())); });
    ThemeController &theme = ThemeController::instance();
    connect(&theme, &ThemeController::themeChanged, this, &TovrinWorldMap::followTheme);
    followTheme();
}

void TovrinWorldMap::componentComplete()
{
    // Loading waits for this point, when QML has set the initial properties, so that a map with
    // its own `source` does not load the default asset first.
    QQuickItem::componentComplete();
    startLoading();
}

void TovrinWorldMap::startLoading()
{
    WorldMapProvider &provider = source_.isEmpty() ? worldMapProvider() : WorldMapProvider::of(source_);
    if (provider_ == &provider) {
        return;
    }
    if (provider_) {
        disconnect(provider_, nullptr, this, nullptr);
    }
    provider_ = &provider;
    // Forgetting the target makes the first view with the new data appear at once instead of as a
    // zoom from the old one.
    target_.reset();
    connect(&provider, &WorldMapProvider::settled, this, [this] { takeData(provider_->data()); });
    provider.load();
    takeData(provider.data());
}

void TovrinWorldMap::takeData(std::shared_ptr<const WorldMapData> data)
{
    WorldMapPainter next = painter_;
    next.data = std::move(data);
    repaintWith(std::move(next));
    retarget();
}

void TovrinWorldMap::repaintWith(WorldMapPainter next)
{
    // Compared before the move, while `painter_` still holds the previous state.
    const bool repaint = next.shouldRepaint(painter_);
    painter_ = std::move(next);
    if (repaint) {
        update();
    }
}

void TovrinWorldMap::followTheme()
{
    const ThemeController &theme = ThemeController::instance();
    const MapColors colors = mapColors(theme.dark());
    QColor highlight = theme.theme().colorScheme.primary();
    highlight.setAlphaF(0.22F);
    WorldMapPainter next = painter_;
    next.landColor = colors.land;
    next.borderColor = colors.border;
    next.highlightColor = highlight;
    // The sea, the border and the highlight change with the theme too, which
    // the painter's own rule (viewport, code, land, data) does not cover.
    const bool recoloured = sea_ != colors.sea || next.highlightColor != painter_.highlightColor
        || next.borderColor != painter_.borderColor;
    // Set after the comparison above, which needs the old sea colour; repaintWith() likewise
    // overwrites the old highlight and border.
    sea_ = colors.sea;
    repaintWith(std::move(next));
    if (recoloured) {
        update();
    }
}

void TovrinWorldMap::setHighlightCode(const QString &code)
{
    if (code == highlightCode_) {
        return;
    }
    highlightCode_ = code;
    emit highlightCodeChanged();
    WorldMapPainter next = painter_;
    next.highlightCode = code;
    repaintWith(std::move(next));
    retarget();
}

void TovrinWorldMap::setMarker(QQuickItem *marker)
{
    if (marker == marker_) {
        return;
    }
    marker_ = marker;
    if (marker_) {
        // A marker without a visual parent is adopted; one placed elsewhere stays there and
        // placeMarker() converts its position.
        if (!marker_->parentItem()) {
            marker_->setParentItem(this);
        }
        // The position depends on the marker's size, which may change after it is set, for example
        // when its content is laid out.
        connect(marker_, &QQuickItem::widthChanged, this, &TovrinWorldMap::placeMarker);
        connect(marker_, &QQuickItem::heightChanged, this, &TovrinWorldMap::placeMarker);
    }
    placeMarker();
    emit markerChanged();
}

void TovrinWorldMap::setSource(const QString &source)
{
    if (source == source_) {
        return;
    }
    source_ = source;
    emit sourceChanged();
    if (isComponentComplete()) {
        startLoading();
    }
}

bool TovrinWorldMap::hasData() const
{
    return painter_.data != nullptr;
}

std::optional<QPointF> TovrinWorldMap::targetPoint() const
{
    if (!painter_.data) {
        return std::nullopt;
    }
    return painter_.data->labelOf(highlightCode_);
}

void TovrinWorldMap::retarget()
{
    if (!painter_.data) {
        return;
    }
    const std::optional<QPointF> point = targetPoint();
    const MapViewport target = point ? MapViewport{*point, MapViewport::countryZoom} : MapViewport::defaultView();
    // An unchanged target must not restart a running zoom, as would happen when the same data is
    // taken twice.
    if (target_ && *target_ == target) {
        placeMarker();
        return;
    }
    const bool first = !target_;
    target_ = target;
    zoom_.stop();
    if (first) {
        show(target);
        return;
    }
    // From the viewport on screen now, even in the middle of a zoom.
    tween_ = {painter_.viewport, target};
    zoom_.start();
    placeMarker();
}

void TovrinWorldMap::show(const MapViewport &viewport)
{
    WorldMapPainter next = painter_;
    next.viewport = viewport;
    repaintWith(std::move(next));
    placeMarker();
}

QPointF TovrinWorldMap::toItem(QPointF unitPoint) const
{
    return painter_.viewport.toBox(size(), unitPoint);
}

void TovrinWorldMap::placeMarker()
{
    if (!marker_) {
        return;
    }
    const std::optional<QPointF> point = targetPoint();
    marker_->setVisible(point.has_value());
    if (!point) {
        return;
    }
    QPointF at = toItem(*point);
    if (marker_->parentItem() && marker_->parentItem() != this) {
        at = mapToItem(marker_->parentItem(), at);
    }
    // Puts the bottom centre on the point: a 40 × 48 marker for (200, 100) goes to (180, 52).
    marker_->setPosition({at.x() - marker_->width() / 2, at.y() - marker_->height()});
}

void TovrinWorldMap::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A pure move keeps the texture, but a marker under another parent still has to follow.
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
    placeMarker();
}

void TovrinWorldMap::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The texture's size in pixels depends on the ratio, so it must be painted anew.
    if (change == ItemDevicePixelRatioHasChanged) {
        update();
    }
    QQuickItem::itemChange(change, value);
}

QSGNode *TovrinWorldMap::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData * /*data*/)
{
    // The render thread, the GUI thread waiting: the frame is painted whole
    // at the item's rounded size times the window's pixel ratio.
    const QSize itemSize(qRound(width()), qRound(height()));
    QQuickWindow *const view = window();
    // A null return leaves the item with no node, so the old one is deleted here first; the next
    // frame with a size makes a new one.
    if (itemSize.isEmpty() || view == nullptr) {
        delete oldNode;
        return nullptr;
    }
    const QSize textureSize = itemSize * view->effectiveDevicePixelRatio();
    if (textureSize.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    // The software renderer draws a texture's pixmap into the window; an
    // opaque pixmap is RGB32 there, so the picture is painted in that.
    const bool software = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    QImage image(textureSize, software ? QImage::Format_RGB32 : QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Scales by the real quotient and not by the ratio, since the pixel size is rounded: 101 wide
    // at 1.5 gives 152 pixels, a factor of 152/101.
    painter.scale(textureSize.width() / qreal(itemSize.width()), textureSize.height() / qreal(itemSize.height()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), itemSize), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint(&painter);
    painter.end();

    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (node == nullptr) {
        node = view->createImageNode();
        // Each frame makes a new texture, so the node has to own them for the replaced ones to be
        // freed.
        node->setOwnsTexture(true);
    }
    // The texture takes the picture and lets it go once uploaded.
    node->setTexture(view->createTextureFromImage(image, QQuickWindow::TextureIsOpaque));
    node->setSourceRect(QRectF(QPointF(0, 0), textureSize));
    node->setRect(QRectF(QPointF(0, 0), itemSize));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

void TovrinWorldMap::paint(QPainter *painter)
{
    const QSizeF box = size();
    // The sea is filled in first across the whole item; its opaque colour is what lets the texture
    // be declared opaque.
    painter->fillRect(QRectF(QPointF(0, 0), box), sea_);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter_.paint(*painter, box, window() ? window()->effectiveDevicePixelRatio() : 1.0);
}

} // namespace tovrin
