#include "ui/shape/shape_box.h"

#include "ui/shape/superellipse.h"

#include <QPainter>
#include <QSGNode>

namespace tovrin {

ShapeBox::ShapeBox(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

template <typename T> void ShapeBox::assign(T &field, const T &value)
{
    if (field == value) {
        return;
    }
    field = value;
    update();
    emit changed();
}

void ShapeBox::setTopRadius(double radius)
{
    assign(topRadius_, radius);
}

void ShapeBox::setBottomRadius(double radius)
{
    assign(bottomRadius_, radius);
}

void ShapeBox::setColor(const QColor &color)
{
    assign(color_, color);
}

void ShapeBox::setBorderWidth(double width)
{
    assign(borderWidth_, width);
}

void ShapeBox::setBorderColor(const QColor &color)
{
    assign(borderColor_, color);
}

bool ShapeBox::paintsAnything() const
{
    return color_.alpha() > 0 || (borderWidth_ > 0 && borderColor_.alpha() > 0);
}

QSGNode *ShapeBox::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    // Many boxes are transparent most of the time (a row's hover or
    // highlight, a button's overlay, a surface on glass): a painted item
    // would still blend a texture of nothing over its whole area on every
    // frame. Dropping the node is what the painted item itself does at an
    // empty size; a colour or ring that shows again asks for a repaint,
    // which makes a new node.
    if (!paintsAnything()) {
        delete node;
        return nullptr;
    }
    return QQuickPaintedItem::updatePaintNode(node, data);
}

void ShapeBox::paint(QPainter *painter)
{
    const QRectF rect(0, 0, width(), height());
    const AppRadius radius = AppRadius::vertical(topRadius_, bottomRadius_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(superellipse::path(rect, radius), color_);
    if (borderWidth_ > 0) {
        // The ring lies inside the outline: stroke along the outline moved
        // in by half its width.
        painter->setPen(QPen(borderColor_, borderWidth_));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(superellipse::shrunk(rect, radius, borderWidth_ / 2));
    }
}

} // namespace tovrin
