#include "tovrin/views/world_map/world_map_painter.h"

#include "tovrin/views/world_map/world_map_data.h"

#include <QBrush>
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
    // Brushes made once a frame: the engine skips its brush set-up while
    // the brush of a fill stays the same object.
    const QBrush land(landColor);
    const QBrush highlight(highlightColor);
    // The border is drawn over every edge of a fill and covers the pixels
    // the fill's own antialiasing would blend, so the fill goes without:
    // the antialiased rasteriser keeps each scanline's cells in a list,
    // which made filling the large, ragged countries most of a frame.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const WorldMapData::Country &country : data->paths()) {
        const bool highlighted = !highlightCode.isEmpty() && country.code == highlightCode;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(country.path, highlighted ? highlight : land);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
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
