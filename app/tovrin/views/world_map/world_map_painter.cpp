#include "tovrin/views/world_map/world_map_painter.h"

#include "tovrin/views/world_map/world_map_data.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

namespace tovrin {

namespace {

// The path as a copy of its own. The painter converts a path for its engine
// on the first draw and keeps that conversion in the path's shared data,
// which for the map's outlines (the points again, as doubles, for every
// country) would stay for the whole run; drawn from a copy, it goes with
// the copy. Changing the fill rule is what makes the copy its own.
QPainterPath unsharedCopy(const QPainterPath &path)
{
    QPainterPath copy = path;
    const Qt::FillRule rule = path.fillRule();
    copy.setFillRule(rule == Qt::OddEvenFill ? Qt::WindingFill : Qt::OddEvenFill);
    copy.setFillRule(rule);
    return copy;
}

} // namespace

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
    // The box in unit coordinates, grown by two box units on each side for
    // the border's line and its antialiasing: a country whose outline lies
    // wholly outside it touches no pixel of the box and is skipped (most of
    // them, zoomed onto one country).
    const double margin = 2.0;
    const double left = (-margin - origin.x()) / scale.x();
    const double right = (box.width() + margin - origin.x()) / scale.x();
    const double top = (-margin - origin.y()) / scale.y();
    const double bottom = (box.height() + margin - origin.y()) / scale.y();
    for (const WorldMapData::Country &country : data->paths()) {
        const QRectF &bounds = country.bounds;
        if (bounds.right() < left || bounds.left() > right || bounds.bottom() < top || bounds.top() > bottom) {
            continue;
        }
        const bool highlighted = !highlightCode.isEmpty() && country.code == highlightCode;
        const QPainterPath path = unsharedCopy(country.path);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(path, highlighted ? highlight : land);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.strokePath(path, border);
    }
    painter.restore();
}

bool WorldMapPainter::shouldRepaint(const WorldMapPainter &old) const
{
    return !(viewport == old.viewport) || highlightCode != old.highlightCode || landColor != old.landColor
        || data != old.data;
}

} // namespace tovrin
