#pragma once

// The snap sheet's page surface: its colour inside the sheet's outline,
// cheap to follow while a drag changes the sheet's height every frame.

#include <QColor>
#include <QQuickItem>

namespace tovrin {

class ShapeBox;

/// @brief Fills the sheet in one colour with rounded top corners. Only the
/// band at the top, which holds the corners, is painted, and only when the
/// width, the colour or the radius changes; below it a plain rectangle
/// follows the height, so a sheet dragged between its detents repaints
/// nothing. Past the band the outline's sides are straight; a sheet lower
/// than the band is painted whole.
class SheetSurface : public QQuickItem {
    Q_OBJECT

public:
    /// How tall the painted band is at most.
    static constexpr double bandHeight = 300;

    explicit SheetSurface(QQuickItem *parent = nullptr);

    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);
    [[nodiscard]] double topRadius() const;
    void setTopRadius(double radius);
    /// The painted band at the top.
    [[nodiscard]] ShapeBox *band() const { return band_; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void placeBand();
    [[nodiscard]] double bandBottom() const;

    ShapeBox *band_ = nullptr;
    QColor color_ = Qt::transparent;
};

} // namespace tovrin
