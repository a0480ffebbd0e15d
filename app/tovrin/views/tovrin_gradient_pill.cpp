/*
 * Paints a box with a diagonal two-colour gradient, as a pill or as a plain rectangle.
 */
#include "tovrin/views/tovrin_gradient_pill.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace tovrin {

TovrinGradientPill::TovrinGradientPill(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// A painted item keeps its last picture until update() asks for a new one.
void TovrinGradientPill::setRounded(bool value)
{
    if (rounded_ != value) {
        rounded_ = value;
        Q_EMIT roundedChanged();
        update();
    }
}

void TovrinGradientPill::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(startColor));
    gradient.setColorAt(1, QColor::fromRgba(endColor));
    // Half the shorter side makes the ends half circles: a box of 120 by 40 gets a radius of 20. A
    // radius of 0 leaves square corners.
    const double radius = rounded_ ? std::min(box.width(), box.height()) / 2 : 0;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRoundedRect(box, radius, radius);
}

} // namespace tovrin
