#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief The brand's fully rounded pill: a linear gradient from 0xFF1F5EFF
/// at the top-left corner to 0xFF49A6FF at the bottom-right one. Painted, so
/// it shows on the software renderer too.
class TovrinGradientPill : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr QRgb startColor = 0xFF1F5EFF;
    static constexpr QRgb endColor = 0xFF49A6FF;

    explicit TovrinGradientPill(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};

} // namespace tovrin
