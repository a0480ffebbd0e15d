#pragma once

// The scrim a sheet's scaffold lays under its floating header, so the body
// scrolling below stays readable: solid from the top down to a share of the
// header's height, then fading out along ease-in-out in eight steps.

#include <QColor>
#include <QGradientStops>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// The scrim's vertical gradient over its own height h: the colour at alpha
/// `opacity` at 0, solid down to d = (h − extension) × solidFraction / h,
/// then at d + (1 − d) × i/8 the alpha `opacity` × (1 − easeInOut(i/8)).
[[nodiscard]] QGradientStops floatingHeaderScrimStops(
    QColor color, double height, double extension, double solidFraction, double opacity);

/// @brief The floating header's scrim: it takes no pointer, and is drawn
/// again whenever its height changes. FloatingHeader (QML) places it from
/// the header's top to `extension` below the header.
class FloatingHeaderScrim : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY scrimChanged)
    /// The scrim's alpha at its top (the item's own opacity stays 1).
    Q_PROPERTY(double scrimOpacity READ scrimOpacity WRITE setScrimOpacity NOTIFY scrimChanged)
    Q_PROPERTY(double solidFraction READ solidFraction WRITE setSolidFraction NOTIFY scrimChanged)
    Q_PROPERTY(double extension READ extension WRITE setExtension NOTIFY scrimChanged)

public:
    explicit FloatingHeaderScrim(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    void setColor(QColor color);
    [[nodiscard]] double scrimOpacity() const { return opacity_; }
    void setScrimOpacity(double opacity);
    [[nodiscard]] double solidFraction() const { return solidFraction_; }
    void setSolidFraction(double fraction);
    [[nodiscard]] double extension() const { return extension_; }
    void setExtension(double extension);

    void paint(QPainter *painter) override;

signals:
    void scrimChanged();

private:
    void changed();

    QColor color_ = Qt::white;
    double opacity_ = 0.9;
    double solidFraction_ = 0.5;
    double extension_ = 0;
};

} // namespace tovrin
