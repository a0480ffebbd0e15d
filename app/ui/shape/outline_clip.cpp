/*
 * Cuts an item's children to a rounded outline by rewriting the clip node that Qt Quick makes for
 * a clipping item. The setters store radii or overflow and request an update; updatePaintNode()
 * then passes the bounds, stretched by the overflow, to shapeItemClip(), which finds the node and
 * fills it with the triangles of clipTriangles(). The node belongs to Qt, so its shape must be
 * written again whenever Qt has reset it to a rectangle.
 */
#include "ui/shape/outline_clip.h"

#include "ui/shape/convex_polygon.h"

#include <QPainterPath>
#include <QSGClipNode>
#include <QSGGeometry>
#include <QSGTransformNode>

#include <algorithm>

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
    // Without clip Qt makes no clip node to reshape, and without ItemHasContents it does not call
    // updatePaintNode().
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

void OutlineClip::setBottomOverflow(double overflow)
{
    // Clamped before the comparison, so -5 on a fresh item counts as 0 and neither repaints nor
    // signals.
    overflow = std::max(overflow, 0.0);
    if (overflow == bottomOverflow_) {
        return;
    }
    bottomOverflow_ = overflow;
    update();
    emit bottomOverflowChanged();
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

QList<QPointF> OutlineClip::clipTriangles(const QRectF &rect, const AppRadius &radius)
{
    QPolygonF outline = AppShape::of(radius).pathOf(rect).toFillPolygon();
    // A closed path ends on its first point again; dropping the repeat spares the triangulation a
    // zero-length edge.
    if (outline.size() > 1 && outline.first() == outline.last()) {
        outline.removeLast();
    }
    QList<QPointF> triangles;
    const std::vector<std::array<int, 3>> cut = convexPolygonTriangles(outline);
    // An outline of 40 points gives 38 triangles, so 114 points.
    triangles.reserve(qsizetype(3 * cut.size()));
    for (const std::array<int, 3> &t : cut) {
        for (const int corner : t) {
            triangles.append(outline[corner]);
        }
    }
    return triangles;
}

void OutlineClip::shapeItemClip(UpdatePaintNodeData *data, const QRectF &rect, const AppRadius &radius)
{
    QSGClipNode *clip = outlineClipNodeBelow(data != nullptr ? data->transformNode : nullptr);
    if (clip == nullptr || clip->geometry() == nullptr || rect.isEmpty()) {
        return;
    }
    QSGGeometry *geometry = clip->geometry();
    const bool square = radius == AppRadius{};
    if (square) {
        // A plain rectangle clips by scissor, without the stencil.
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        geometry->allocate(4);
        QSGGeometry::updateRectGeometry(geometry, rect);
    } else {
        const QList<QPointF> triangles = clipTriangles(rect, radius);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        geometry->allocate(int(triangles.size()));
        // Fetched after allocate(), which may replace the vertex buffer.
        QSGGeometry::Point2D *points = geometry->vertexDataAsPoint2D();
        for (qsizetype i = 0; i < triangles.size(); ++i) {
            points[i].set(float(triangles[i].x()), float(triangles[i].y()));
        }
    }
    // A rectangular clip may be done by scissor from the clip rect alone, which would leave the
    // corners uncut, so the flag is set only without radii.
    clip->setIsRectangular(square);
    clip->setClipRect(rect);
    // The vertices were changed in place, which the renderer notices only through the dirty mark.
    clip->markDirty(QSGNode::DirtyGeometry);
}

QSGNode *OutlineClip::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    // Only the bottom edge moves: a 200 by 100 item with overflow 12 clips to 200 by 112, with the
    // lower corners rounded at 112.
    shapeItemClip(data, boundingRect().adjusted(0, 0, 0, bottomOverflow_), radius_);
    // Nothing of its own is drawn.
    return node;
}

} // namespace tovrin
