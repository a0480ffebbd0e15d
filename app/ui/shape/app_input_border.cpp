/*
 * Paints, insets and interpolates a text-field outline. Both branches of paint end in
 * paintSuperellipseSide; a gap only adds a clip around the same stroke. The stroke's centre line
 * and the outer path both come from superellipse::shrunk, where a negative amount grows the shape.
 * The two border lerps work on the InputBorder variant and give nullopt when it holds the other
 * kind.
 */
#include "ui/shape/app_input_border.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tovrin {

BorderSide BorderSide::scale(double t) const
{
    BorderSide out = *this;
    out.width = std::max(0.0, width * t);
    if (t <= 0) {
        out.style = BorderStyle::none;
    }
    return out;
}

BorderSide BorderSide::lerp(const BorderSide &a, const BorderSide &b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    BorderSide out;
    out.color = QColor::fromRgbF(static_cast<float>(mix(a.color.redF(), b.color.redF())),
        static_cast<float>(mix(a.color.greenF(), b.color.greenF())),
        static_cast<float>(mix(a.color.blueF(), b.color.blueF())),
        static_cast<float>(mix(a.color.alphaF(), b.color.alphaF())));
    out.width = std::max(0.0, mix(a.width, b.width));
    // A style cannot be blended, so it switches at the halfway point: from none to solid, nothing
    // is drawn until t reaches 0.5.
    out.style = t < 0.5 ? a.style : b.style;
    out.strokeAlign = mix(a.strokeAlign, b.strokeAlign);
    return out;
}

// With width 2 and strokeAlign -1 the path shrinks by 1, so the stroke runs from the outline to 2
// inside it.
void paintSuperellipseSide(QPainter &painter, const QRectF &rect, const AppRadius &radius, const BorderSide &side)
{
    if (side.style == BorderStyle::none || side.width <= 0) {
        return;
    }
    // The stroke's centre line sits strokeAlign * width / 2 outside the outline.
    const QPainterPath centreLine = superellipse::shrunk(rect, radius, -side.strokeAlign * side.width / 2.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(side.color, side.width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(centreLine);
    painter.restore();
}

QMarginsF AppInputBorder::dimensions() const
{
    const double w = borderSide.width;
    return {w, w, w, w};
}

void AppInputBorder::paint(QPainter &painter, const QRectF &rect, std::optional<double> gapStart, double gapExtent,
    double gapPercentage, Qt::LayoutDirection direction) const
{
    const double w = borderSide.width;
    if (!gapStart || gapExtent <= 0 || gapPercentage == 0) {
        paintSuperellipseSide(painter, rect, borderRadius, borderSide);
        return;
    }
    const QRectF inner = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // The gap opens as the label floats up.
    const double extent = (gapExtent + 2 * gapMargin) * gapPercentage;
    // Right to left, gapStart is the label's right edge and the gap grows leftwards from it. With
    // gapStart 100, gapExtent 50, margin 4 and percentage 1, the extent is 58: the gap covers 96
    // to 154 left to right, and 46 to 104 right to left.
    const double start = direction == Qt::RightToLeft ? *gapStart + gapMargin - extent : *gapStart - gapMargin;
    const double top = inner.top() - w;
    // The hole reaches down past the larger top radius, so the stroke is also cut where the gap
    // overlaps a curved corner.
    const double bottom = inner.top() + std::max(borderRadius.topLeft, borderRadius.topRight) + w;
    const QRectF gap(inner.left() + std::max(0.0, start), top, extent, bottom - top);
    // QPainter has no difference clip: clip to everything but the gap.
    QPainterPath keep;
    // Extends beyond rect so that a stroke lying outside the outline is not clipped away.
    keep.addRect(rect.adjusted(-2 * w - 1, -2 * w - 1, 2 * w + 1, 2 * w + 1));
    QPainterPath hole;
    hole.addRect(gap);
    painter.save();
    // Intersecting keeps whatever clip the caller had already set.
    painter.setClipPath(keep.subtracted(hole), Qt::IntersectClip);
    paintSuperellipseSide(painter, rect, borderRadius, borderSide);
    painter.restore();
}

// The fill reaches the stroke's outer edge, so it has to be painted before the stroke or it covers
// it.
void AppInputBorder::paintInterior(QPainter &painter, const QRectF &rect, const QBrush &brush) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(getOuterPath(rect), brush);
    painter.restore();
}

QPainterPath AppInputBorder::getOuterPath(const QRectF &rect) const
{
    // The part of the stroke that falls outside the outline grows it.
    const double outset = borderSide.width * (1.0 + borderSide.strokeAlign) / 2.0;
    // For width 2 the outset is 0 at strokeAlign -1, 1 at 0 and 2 at 1.
    return superellipse::shrunk(rect, borderRadius, -outset);
}

AppInputBorder AppInputBorder::scale(double t) const
{
    AppInputBorder out = *this;
    out.borderSide = borderSide.scale(t);
    out.borderRadius = borderRadius.scaled(t);
    out.gapMargin = gapMargin * t;
    return out;
}

AppInputBorder AppInputBorder::copyWith(std::optional<BorderSide> side, std::optional<AppRadius> radius) const
{
    AppInputBorder out = *this;
    if (side) {
        out.borderSide = *side;
    }
    if (radius) {
        out.borderRadius = *radius;
    }
    return out;
}

std::optional<AppInputBorder> AppInputBorder::lerpFrom(const std::optional<InputBorder> &other, double t) const
{
    // With no other border this one grows in from nothing; at t = 0 its style is none.
    if (!other) {
        return scale(t);
    }
    const auto *from = std::get_if<AppInputBorder>(&*other);
    if (!from) {
        return std::nullopt;
    }
    AppInputBorder out = *this;
    out.borderSide = BorderSide::lerp(from->borderSide, borderSide, t);
    out.borderRadius = AppRadius::lerp(from->borderRadius, borderRadius, t);
    // The gap margin is not interpolated: the other border's value applies for every t.
    out.gapMargin = from->gapMargin;
    return out;
}

std::optional<AppInputBorder> AppInputBorder::lerpTo(const std::optional<InputBorder> &other, double t) const
{
    // The reverse of lerpFrom: the border shrinks away and is gone at t = 1.
    if (!other) {
        return scale(1.0 - t);
    }
    const auto *to = std::get_if<AppInputBorder>(&*other);
    if (!to) {
        return std::nullopt;
    }
    AppInputBorder out = *this;
    out.borderSide = BorderSide::lerp(borderSide, to->borderSide, t);
    out.borderRadius = AppRadius::lerp(borderRadius, to->borderRadius, t);
    out.gapMargin = to->gapMargin;
    return out;
}

// InputBorder holds this border by pointer and so compares it by address; sharing one instance
// makes two such values equal.
const NoInputBorder &NoInputBorder::instance()
{
    static const NoInputBorder border;
    return border;
}

} // namespace tovrin
