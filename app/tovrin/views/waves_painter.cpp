/*
 * Draws three overlapping wave bands with QPainter; only the front one takes the item's colour,
 * and setting a different one asks for a repaint.
 */
#include "tovrin/views/waves_painter.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace tovrin {

WavesPainter::WavesPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void WavesPainter::setColor(const QColor &color)
{
    if (color_ == color) {
        return;
    }
    color_ = color;
    Q_EMIT colorChanged();
    update();
}

QPainterPath WavesPainter::band(QSizeF size, double baseline, double amplitude, double phase)
{
    const double width = size.width();
    const double height = size.height();
    const auto y = [&](double x) {
        // y grows downwards, and `amplitude` is in item units while `baseline` is a share of the
        // height: 0.35 of 200 with amplitude 10 swings between 60 and 80.
        return height * baseline + amplitude * std::sin(x / width * 2 * std::numbers::pi * 1.2 + phase);
    };
    QPainterPath path(QPointF(0, height));
    for (double x = 0; x < width; x += 4) {
        path.lineTo(x, y(x));
    }
    // The loop stops short of the right edge, so that point is added here: width 10 gives 0, 4, 8,
    // then 10.
    path.lineTo(width, y(width));
    path.lineTo(width, height);
    path.closeSubpath();
    return path;
}

void WavesPainter::paint(QPainter *painter)
{
    const QSizeF box = size();
    // Also keeps band() from dividing by a zero width.
    if (box.width() <= 0 || box.height() <= 0) {
        return;
    }
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing);
    QColor back(Qt::white);
    back.setAlphaF(0.18F);
    QColor middle(Qt::white);
    middle.setAlphaF(0.32F);
    painter->fillPath(band(box, 0.35, 10, 0), back);
    painter->fillPath(band(box, 0.5, 9, 0.6 * std::numbers::pi), middle);
    painter->fillPath(band(box, 0.68, 8, 1.3 * std::numbers::pi), color_);
}

} // namespace tovrin
