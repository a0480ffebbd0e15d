/*
 * Draws a coloured surface in two parts that meet at `bandBottom`: a ShapeBox child for the top
 * and a scene graph rectangle for the rest. Size changes go to both through `geometryChange`,
 * colour changes through `setColor`, and the radius concerns the band alone.
 */
#include "ui/sheet/sheet_surface.h"

#include "ui/shape/shape_box.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

namespace tovrin {

SheetSurface::SheetSurface(QQuickItem *parent)
    : QQuickItem(parent)
    , band_(new ShapeBox(this))
{
    setFlag(ItemHasContents);
    band_->setObjectName(QStringLiteral("sheetSurfaceBand"));
}

void SheetSurface::setColor(const QColor &color)
{
    if (color == color_) {
        return;
    }
    color_ = color;
    band_->setColor(color);
    update();
}

double SheetSurface::topRadius() const
{
    return band_->topRadius();
}

void SheetSurface::setTopRadius(double radius)
{
    band_->setTopRadius(radius);
}

double SheetSurface::bandBottom() const
{
    // At a height of 500 the band takes 0 to 300 and the rectangle 300 to 500; at 250 the band
    // takes everything and the rectangle is empty.
    return std::min(height(), bandHeight);
}

void SheetSurface::placeBand()
{
    // A band that keeps its size keeps its painting.
    band_->setSize({width(), bandBottom()});
}

void SheetSurface::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        placeBand();
        update();
    }
}

QSGNode *SheetSurface::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QRectF body(0, bandBottom(), width(), height() - bandBottom());
    if (color_.alpha() == 0 || body.isEmpty()) {
        // The node handed in belongs to this method, so it must be deleted before null is returned
        // in its place.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGRectangleNode *>(old);
    if (node == nullptr) {
        node = window()->createRectangleNode();
    }
    node->setRect(body);
    node->setColor(color_);
    return node;
}

} // namespace tovrin
