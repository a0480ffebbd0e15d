#pragma once

#include "tovrin/views/world_map/map_viewport.h"

#include <QColor>
#include <QString>

#include <memory>

class QPainter;

namespace tovrin {

class WorldMapData;

/// @brief Paints the countries into a box: the canvas is scaled once, so a
/// frame of the zoom only replays the prepared paths.
struct WorldMapPainter {
    std::shared_ptr<const WorldMapData> data;
    MapViewport viewport;
    QString highlightCode;
    QColor landColor;
    QColor borderColor;
    QColor highlightColor;

    /// Fills each country (the highlighted one in the highlight colour) and
    /// strokes its border one logical pixel wide. Only the border follows
    /// the painter's antialiasing: it is drawn over every edge of the fill.
    /// Countries wholly outside `box` (by more than the border reaches) are
    /// left out. `devicePixelRatio` is that of the surface painted on.
    void paint(QPainter &painter, QSizeF box, double devicePixelRatio = 1.0) const;
    /// Whether a frame painted by `old` may differ from one painted by this.
    [[nodiscard]] bool shouldRepaint(const WorldMapPainter &old) const;
};

} // namespace tovrin
