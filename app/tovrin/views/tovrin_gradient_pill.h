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
    /// Off: a plain rectangle in the same gradient (the welcome's header).
    Q_PROPERTY(bool rounded READ rounded WRITE setRounded NOTIFY roundedChanged)

public:
    static constexpr QRgb startColor = 0xFF1F5EFF;
    static constexpr QRgb endColor = 0xFF49A6FF;

    explicit TovrinGradientPill(QQuickItem *parent = nullptr);

    [[nodiscard]] bool rounded() const { return rounded_; }
    void setRounded(bool value);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void roundedChanged();

private:
    bool rounded_ = true;
};

} // namespace tovrin
