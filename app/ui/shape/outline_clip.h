#pragma once

#include "ui/shape/superellipse.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief Clips its children to a rounded-superellipse outline of its own
/// bounds. On the GPU the outline goes to the clip as triangles (a stencil
/// clip, antialiased by the multisampling the window has); the software
/// renderer clips to the bounding rectangle only.
///
/// Qt clips children only through an item's own clip node, which it builds
/// as a rectangle: the item asks for that node (`clip`) and gives it the
/// outline after Qt has set it, each time it changes.
///
/// `bottomOverflow` lets the clip reach that far below the item's bottom
/// edge, for content that hangs below the box (a shadow) where an outer
/// clip bounds it anyway.
class OutlineClip : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double topRadius READ topRadius WRITE setTopRadius NOTIFY radiusChanged)
    Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY radiusChanged)
    Q_PROPERTY(double bottomOverflow READ bottomOverflow WRITE setBottomOverflow NOTIFY bottomOverflowChanged)

public:
    explicit OutlineClip(QQuickItem *parent = nullptr);

    [[nodiscard]] AppRadius radius() const { return radius_; }
    void setRadius(const AppRadius &radius);
    [[nodiscard]] double topRadius() const { return radius_.topLeft; }
    void setTopRadius(double radius);
    [[nodiscard]] double bottomRadius() const { return radius_.bottomLeft; }
    void setBottomRadius(double radius);
    [[nodiscard]] double bottomOverflow() const { return bottomOverflow_; }
    void setBottomOverflow(double overflow);

    /// The outline as triangles (three points each) over a convex polygon,
    /// in the item's coordinates.
    [[nodiscard]] static QList<QPointF> clipTriangles(const QRectF &rect, const AppRadius &radius);
    /// Gives the clip node Qt made for a clipping item (found below the
    /// item's transform node in `data`) the outline of rect with these
    /// radii, in the item's coordinates (no radius: a plain rectangle).
    /// Called from the item's updatePaintNode, after Qt has set the node
    /// for the item's size.
    static void shapeItemClip(UpdatePaintNodeData *data, const QRectF &rect, const AppRadius &radius);

signals:
    void radiusChanged();
    void bottomOverflowChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    AppRadius radius_;
    double bottomOverflow_ = 0;
};

} // namespace tovrin
