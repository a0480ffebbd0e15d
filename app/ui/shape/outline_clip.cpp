#include "ui/shape/outline_clip.h"

#include <QPainterPath>
#include <QSGClipNode>
#include <QSGGeometry>
#include <QSGTransformNode>

namespace tovrin {

namespace {

/// Qt puts an item's clip node right below its transform node.
QSGClipNode *outlineClipNodeBelow(QSGTransformNode *itemNode)
{
    if (itemNode == nullptr) {
        return nullptr;
    }
    for (QSGNode *child = itemNode->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (child->type() == QSGNode::ClipNodeType) {
            return static_cast<QSGClipNode *>(child);
        }
    }
    return nullptr;
}

} // namespace

OutlineClip::OutlineClip(QQuickItem *parent)
    : QQuickItem(parent)
{
    setClip(true);
    setFlag(ItemHasContents);
}

void OutlineClip::setRadius(const AppRadius &radius)
{
    if (radius == radius_) {
        return;
    }
    radius_ = radius;
    update();
    emit radiusChanged();
}

void OutlineClip::setTopRadius(double radius)
{
    setRadius({radius, radius, radius_.bottomLeft, radius_.bottomRight});
}

void OutlineClip::setBottomRadius(double radius)
{
    setRadius({radius_.topLeft, radius_.topRight, radius, radius});
}

void OutlineClip::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Qt rebuilds the clip as a rectangle for the new size before it asks
    // for the contents: the outline goes back on after it.
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

QList<QPointF> OutlineClip::clipStrip(const QRectF &rect, const AppRadius &radius)
{
    QPolygonF outline = AppShape::of(radius).pathOf(rect).toFillPolygon();
    if (outline.size() > 1 && outline.first() == outline.last()) {
        outline.removeLast();
    }
    // A convex polygon as a strip: from one vertex, alternately one step
    // round either way.
    QList<QPointF> strip;
    strip.reserve(outline.size());
    qsizetype lo = 0;
    qsizetype hi = outline.size() - 1;
    while (lo <= hi) {
        strip.append(outline[lo++]);
        if (lo <= hi) {
            strip.append(outline[hi--]);
        }
    }
    return strip;
}

QSGNode *OutlineClip::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    QSGClipNode *clip = outlineClipNodeBelow(data->transformNode);
    if (clip != nullptr && clip->geometry() != nullptr && width() > 0 && height() > 0) {
        const QList<QPointF> strip = clipStrip(boundingRect(), radius_);
        QSGGeometry *geometry = clip->geometry();
        geometry->allocate(int(strip.size()));
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        QSGGeometry::Point2D *points = geometry->vertexDataAsPoint2D();
        for (qsizetype i = 0; i < strip.size(); ++i) {
            points[i].set(float(strip[i].x()), float(strip[i].y()));
        }
        clip->setIsRectangular(false);
        clip->setClipRect(boundingRect());
        clip->markDirty(QSGNode::DirtyGeometry);
    }
    // Nothing of its own is drawn.
    return node;
}

} // namespace tovrin
