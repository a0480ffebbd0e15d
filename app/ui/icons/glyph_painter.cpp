#include "ui/icons/glyph_painter.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QVarLengthArray>

#include <algorithm>

namespace tovrin {

namespace {

QPen glyphStroke(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintFill(QPainter &painter, const QPainterPath &path, const QColor &c, double fill)
{
    if (fill <= 0) {
        return;
    }
    if (fill >= 1) {
        painter.fillPath(path, c);
        return;
    }
    // Only the inner half of the stroke shows: the band grows inward.
    const QRectF bounds = path.boundingRect();
    const double half = std::min(bounds.width(), bounds.height()) / 2.0;
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.strokePath(path, glyphStroke(c, ((half - 0.9) * fill + 0.9) * 2.0));
    painter.restore();
}

} // namespace

void GlyphPainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (glyph_ == nullptr) {
        return;
    }
    QColor opaque = color_;
    opaque.setAlphaF(1.0f);
    const bool second = fill_ > 0.5;
    const double k = second ? (fill_ - 0.5) / 0.5 : 1.0 - fill_ / 0.5;
    const double scale = std::min(size.width(), size.height()) / 24.0;
    const bool layered = color_.alphaF() < 1.0f || (second && k > 0);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!layered) {
        painter.scale(scale, scale);
        paintShapes(painter, opaque);
        painter.restore();
        return;
    }
    const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform world = painter.worldTransform();
    const double deviceScale = scale * dpr * std::max(std::abs(world.m11()), std::abs(world.m22()));
    const int side = std::max(1, static_cast<int>(std::ceil(24.0 * deviceScale)));
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.scale(deviceScale, deviceScale);
        paintShapes(inner, opaque);
    }
    painter.setOpacity(painter.opacity() * color_.alphaF());
    const double drawn = 24.0 * deviceScale;
    if (std::abs(drawn - side) > 1e-6) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(QRectF(0, 0, 24.0 * scale, 24.0 * scale), layer);
    painter.restore();
}

void GlyphPainter::paintShapes(QPainter &painter, const QColor &c) const
{
    const double fill = fill_;
    const bool second = fill > 0.5;
    const double k = second ? (fill - 0.5) / 0.5 : 1.0 - fill / 0.5;
    const QPen outline = glyphStroke(c, 1.8);
    const QPen line = glyphStroke(c, 1.8 + (2.2 - 1.8) * std::clamp(fill, 0.0, 1.0));
    // Each pass reads the same paths: build them once per paint.
    QVarLengthArray<QPainterPath, 8> paths;
    for (const GlyphShape &shape : glyph_->shapes) {
        paths.append(pathOf(shape));
    }

    for (qsizetype i = 0; i < glyph_->shapes.size(); ++i) {
        if (roleOf(glyph_->shapes[i]) == GlyphRole::body) {
            paintFill(painter, paths[i], c, fill);
        }
    }
    if (k > 0) {
        painter.save();
        painter.setCompositionMode(second ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
        for (qsizetype i = 0; i < glyph_->shapes.size(); ++i) {
            const GlyphShape &shape = glyph_->shapes[i];
            if (roleOf(shape) != GlyphRole::detail) {
                continue;
            }
            const QPainterPath &path = paths[i];
            if (isFilled(shape)) {
                const QPointF centre = path.boundingRect().center();
                painter.save();
                painter.translate(centre);
                painter.scale(k, k);
                painter.translate(-centre);
                painter.fillPath(path, c);
                painter.restore();
            } else {
                painter.strokePath(path, glyphStroke(c, k * 1.8));
            }
        }
        painter.restore();
    }
    for (qsizetype i = 0; i < glyph_->shapes.size(); ++i) {
        const GlyphShape &shape = glyph_->shapes[i];
        const GlyphRole role = roleOf(shape);
        if (role == GlyphRole::detail) {
            continue;
        }
        const QPainterPath &path = paths[i];
        if (isFilled(shape)) {
            painter.fillPath(path, c);
        } else {
            painter.strokePath(path, role == GlyphRole::line ? line : outline);
        }
    }
}

bool GlyphPainter::shouldRepaint(const GlyphPainter &old) const
{
    return old.glyph_ != glyph_ || old.fill_ != fill_ || old.color_ != color_;
}

} // namespace tovrin
