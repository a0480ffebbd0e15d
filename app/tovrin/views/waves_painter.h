#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief Three wave bands across the whole box, back to front: white at
/// 18 % and 32 % opacity, then the given colour in front. Repainted only when
/// the colour (or the size) changes.
class WavesPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit WavesPainter(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

    /// One band: from the bottom-left corner along baseline + amplitude ×
    /// sin(x / width × 2π × 1.2 + phase) through x = 0, 4, 8, … and x =
    /// width, down to the bottom-right corner, closed.
    [[nodiscard]] static QPainterPath band(QSizeF size, double baseline, double amplitude, double phase);

Q_SIGNALS:
    void colorChanged();

private:
    QColor color_;
};

} // namespace tovrin
