#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QVariantAnimation;

namespace tovrin {

class ScopeTracker;

/// Stroke width and radius of the comet ring of a side: w = max(s/12, 1.5),
/// r = (5s/6 − w) / 2 (nothing is painted when r <= 0).
struct CometRingGeometry {
    double stroke = 0;
    double radius = 0;
};
[[nodiscard]] CometRingGeometry cometRingGeometry(double side);

/// Paints the ring at `turns` (0..1) of its revolution into the square of
/// the shorter side: a faint track and a comet whose head leads at 0.72 of
/// a turn, clockwise from 3 o'clock.
void paintCometRing(QPainter &painter, const QSizeF &size, double turns, const QColor &color);

/// @brief The kit's indeterminate progress ring: a comet circling a faint
/// track once a second, from creation until it goes away. It turns only
/// while it is shown in a shown window: a hidden ring, or one in a hidden
/// window, asks for no frames.
class CommonCircleLoading : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double size READ size WRITE setSize RESET resetSize NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY appearanceChanged)
    Q_PROPERTY(double turns READ turns NOTIFY turnsChanged)

public:
    explicit CommonCircleLoading(QQuickItem *parent = nullptr);

    /// Own size, else the icon theme's, else 24.
    [[nodiscard]] double size() const;
    void setSize(double size);
    void resetSize();
    /// Own colour, else the theme's primary.
    [[nodiscard]] QColor color() const;
    void setColor(const QColor &color);
    void resetColor();
    [[nodiscard]] double turns() const { return turns_; }

    void paint(QPainter *painter) override;
    /// Whether the ring is turning now (shown, in a shown window).
    [[nodiscard]] bool isSpinning() const;

signals:
    void appearanceChanged();
    void turnsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void followShown(const QQuickWindow *in);

    std::optional<double> size_;
    std::optional<QColor> color_;
    double turns_ = 0;
    QVariantAnimation *spin_ = nullptr;
    ScopeTracker *themeTracker_ = nullptr;
    // The window's own visibility: a window hidden to the tray keeps its items.
    QMetaObject::Connection windowShown_;
};

} // namespace tovrin
