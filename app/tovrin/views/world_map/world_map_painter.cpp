#include "tovrin/views/world_map/world_map_painter.h"

#include "tovrin/views/world_map/world_map_data.h"

#include <QPainter>
#include <QPen>

namespace tovrin {

void WorldMapPainter::paint(QPainter &painter, QSizeF box, double devicePixelRatio) const
{
    if (!data) {
        return;
    }
    const QPointF origin = viewport.toBox(box, {0, 0});
    const QPointF scale = viewport.toBox(box, {1, 1}) - origin;
    painter.save();
    painter.translate(origin);
    painter.scale(scale.x(), scale.y());
    // A cosmetic pen keeps one logical pixel whatever the zoom, and strokes
    // cheaper than a pen scaled down by the canvas's scale.
    QPen border(borderColor, devicePixelRatio);
    border.setCosmetic(true);
    painter.setPen(Qt::NoPen);
    for (const WorldMapData::Country &country : data->paths()) {
        const bool highlighted = !highlightCode.isEmpty() && country.code == highlightCode;
        painter.fillPath(country.path, highlighted ? highlightColor : landColor);
        painter.strokePath(country.path, border);
    }
    painter.restore();
}

bool WorldMapPainter::shouldRepaint(const WorldMapPainter &old) const
{
    return !(viewport == old.viewport) || highlightCode != old.highlightCode || landColor != old.landColor
        || data != old.data;
}

} // namespace tovrin
