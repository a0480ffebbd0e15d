/*
 * Paints the shadows of a pill-shaped control into an image and shows it as a single textured
 * node. A change of theme, glass mode or size asks for an update, and updatePaintNode compares
 * size, pixel ratio and shadow list with the last drawn key before it paints again. The shadow
 * list is computed on demand from the current theme, so reach and the picture come from the same
 * source.
 */
#include "ui/elastic/dock_shadow.h"

#include "ui/elastic/elastic_press.h"
#include "ui/liquid_glass/liquid_glass_pane.h"
#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/theme/theme_controller.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace tovrin {

DockShadow::DockShadow(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // The shadows depend on the colour scheme, so both the picture and the reach may be out of
    // date after a theme change.
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, [this] {
        update();
        emit reachChanged();
    });
}

void DockShadow::setGlass(bool glass)
{
    if (glass == glass_)
        return;
    glass_ = glass;
    emit glassChanged();
    emit reachChanged();
    update();
}

std::vector<BoxShadow> DockShadow::shadows() const
{
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    return glass_ ? dockGlassShadows(scheme) : dockShadows(scheme);
}

double DockShadow::reach() const
{
    double reach = 0;
    for (const BoxShadow &s : shadows()) {
        // Each shadow counts its offset length, spread and twice its blur. The larger plain dock
        // shadow gives 8 + 0 + 2 * 24 = 56, the smaller 1 + 0 + 2 * 3 = 7, so the reach is 56.
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spreadRadius + 2 * s.blurRadius);
    }
    return reach;
}

void DockShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The image is relative to the item, so a mere move keeps it valid.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *DockShadow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (width() <= 0 || height() <= 0 || !window()) {
        delete node;
        // The key is cleared along with the node, so it does not describe a picture that no longer
        // exists.
        drawn_ = {};
        return nullptr;
    }
    Key key{size(), window()->effectiveDevicePixelRatio(), shadows()};
    // The node is tested too: if the scene graph has dropped it, an equal key must not prevent a
    // new one.
    if (node && key == drawn_)
        return node;
    LiquidGlassPane::Inputs inputs;
    inputs.rect = QRectF(QPointF(0, 0), size());
    // Half the height as radius makes the ends full semicircles.
    inputs.radii = LiquidGlassCorners::circular(height() / 2);
    inputs.shadows = key.shadows;
    QPointF origin;
    const QImage image = LiquidGlassPane::paintShadows(inputs, key.dpr, &origin);
    if (image.isNull()) {
        delete node;
        drawn_ = {};
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its old texture when a new one is set, so repainting does not leak.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    // The image extends past the pill, so it is placed at the origin reported by the painter, in
    // device-independent units.
    node->setRect(QRectF(origin, image.deviceIndependentSize()));
    drawn_ = std::move(key);
    return node;
}

} // namespace tovrin
