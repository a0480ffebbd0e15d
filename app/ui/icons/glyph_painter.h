#pragma once

#include "ui/icons/glyph.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace tovrin {

/// @brief Paints a glyph at a fill between its outline (0) and its solid
/// look (1): bodies fill from the edge inward, lines thicken from 1.8 to 2.2,
/// details shrink away by half fill and are cut out of the solid body after.
///
/// A translucent colour, or the second half of the morph (where details are
/// cut out), paints into a layer that is composited once with the colour's
/// alpha, so overlapping strokes never darken and the cut acts only inside
/// the layer.
class GlyphPainter {
public:
    GlyphPainter(const Glyph *glyph, double fill, QColor color)
        : glyph_(glyph)
        , fill_(fill)
        , color_(color)
    {
    }

    /// Paints into the square of the shorter side at the painter's origin.
    void paint(QPainter &painter, const QSizeF &size) const;
    [[nodiscard]] bool shouldRepaint(const GlyphPainter &old) const;

private:
    void paintShapes(QPainter &painter, const QColor &opaque) const;

    const Glyph *glyph_;
    double fill_;
    QColor color_;
};

} // namespace tovrin
