/*
 * Paints a vertical gradient that holds one colour near the top and eases to transparent at the
 * bottom edge. A setter that really changes its value goes through changed(), which schedules a
 * repaint and emits the shared signal; paint() then builds the stops afresh from the fields and
 * the current height.
 */
#include "ui/sheet/floating_header.h"

#include "ui/motion/curves.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace tovrin {

namespace {

constexpr int floatingHeaderFadeSteps = 8;

QColor floatingHeaderAt(QColor color, double alpha)
{
    // Clamped for each stop, since setAlphaF() accepts only 0 to 1.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace

QGradientStops floatingHeaderScrimStops(
    QColor color, double height, double extension, double solidFraction, double opacity)
{
    // Height 120, extension 20 and fraction 0.5 give 100 * 0.5 / 120, about 0.42. The clamp keeps
    // the stops within 0 to 1 when the extension exceeds the height, and a zero height avoids the
    // division.
    const double d = height > 0 ? std::clamp((height - extension) * solidFraction / height, 0.0, 1.0) : 0;
    QGradientStops stops{{0.0, floatingHeaderAt(color, opacity)}};
    // Step 0 repeats the full opacity at d, which keeps the part above it solid; step 8 lands on 1
    // with alpha 0.
    for (int i = 0; i <= floatingHeaderFadeSteps; ++i) {
        const double t = double(i) / floatingHeaderFadeSteps;
        // The curve's own ends are exact.
        const double eased = t > 0 && t < 1 ? motionCurves::easeInOut(t) : t;
        stops.append({d + (1 - d) * t, floatingHeaderAt(color, opacity * (1 - eased))});
    }
    return stops;
}

FloatingHeaderScrim::FloatingHeaderScrim(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void FloatingHeaderScrim::changed()
{
    update();
    emit scrimChanged();
}

void FloatingHeaderScrim::setColor(QColor color)
{
    if (color != color_) {
        color_ = color;
        changed();
    }
}

void FloatingHeaderScrim::setScrimOpacity(double opacity)
{
    if (opacity != opacity_) {
        opacity_ = opacity;
        changed();
    }
}

void FloatingHeaderScrim::setSolidFraction(double fraction)
{
    if (fraction != solidFraction_) {
        solidFraction_ = fraction;
        changed();
    }
}

void FloatingHeaderScrim::setExtension(double extension)
{
    if (extension != extension_) {
        extension_ = extension;
        changed();
    }
}

void FloatingHeaderScrim::paint(QPainter *painter)
{
    const double h = height();
    if (h <= 0 || width() <= 0) {
        return;
    }
    QLinearGradient gradient(width() / 2, 0, width() / 2, h);
    gradient.setStops(floatingHeaderScrimStops(color_, h, extension_, solidFraction_, opacity_));
    painter->fillRect(QRectF(0, 0, width(), h), gradient);
}

} // namespace tovrin
