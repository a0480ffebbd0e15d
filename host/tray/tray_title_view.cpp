/*
 * Splits the title into lines, measures them and paints them right-aligned into an image. setTitle
 * stores the lines and the width that layout and render then work from, so it comes first.
 */
#include "host/tray/tray_title_view.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovrin {

const QFont &TrayTitleView::titleFont()
{
    static const QFont font = [] {
        QFont system = QGuiApplication::font();
        system.setPointSizeF(8.75);
        return system;
    }();
    return font;
}

bool TrayTitleView::setTitle(const QString &text)
{
    // Read before lines_ is replaced, since isHidden looks at lines_. Two different titles that
    // both fit in the minimum width give false.
    const bool wasHidden = isHidden();
    const double oldWidth = titleWidth_;
    // Every "\n" starts a line, so an empty piece is a line too.
    lines_ = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    const QFontMetricsF metrics(titleFont());
    double width = minimumWidth;
    for (const QString &line : lines_) {
        width = std::max(width, std::ceil(metrics.horizontalAdvance(line)));
    }
    titleWidth_ = width;
    return titleWidth_ != oldWidth || isHidden() != wasHidden;
}

QList<TrayTitleView::PlacedLine> TrayTitleView::layout(double height, std::optional<double> windowScale) const
{
    QList<PlacedLine> placed;
    if (lines_.isEmpty()) {
        return placed;
    }
    const QFontMetricsF metrics(titleFont());
    const double cap = metrics.capHeight();
    const double scale = windowScale.value_or(2.0);
    const auto n = static_cast<double>(lines_.size());
    // Centres the block of cap heights, on the device pixel grid.
    double y = cap + (height - (cap + (n - 1) * lineSpacing)) / 2;
    // With height 22, cap height 6 and two lines, the block is 6 + 9 = 15 high and the first
    // baseline is 6 + 3.5 = 9.5. Scale 2 keeps 9.5; scale 1 rounds it to 10.
    y = std::round(y * scale) / scale;
    for (const QString &line : lines_) {
        placed.append({line, titleWidth_ - metrics.horizontalAdvance(line), y});
        y += lineSpacing;
    }
    return placed;
}

QImage TrayTitleView::render(double height, double scale, const QColor &color) const
{
    // Rounded up so no part of a pixel is cut: 42 points at scale 1.25 are 52.5, hence 53 pixels.
    QImage image(QSize(static_cast<int>(std::ceil(titleWidth_ * scale)), static_cast<int>(std::ceil(height * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(titleFont());
    painter.setPen(color);
    for (const PlacedLine &line : layout(height, scale)) {
        painter.drawText(QPointF(line.x, line.baseline), line.text);
    }
    return image;
}

} // namespace tovrin
