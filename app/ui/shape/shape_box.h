#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief A filled rounded superellipse with its own radius at the top and
/// at the bottom (card rows of a section round only their outer edge), and
/// an optional ring drawn inside the outline.
class ShapeBox : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double topRadius READ topRadius WRITE setTopRadius NOTIFY changed)
    Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)

public:
    explicit ShapeBox(QQuickItem *parent = nullptr);

    [[nodiscard]] double topRadius() const { return topRadius_; }
    void setTopRadius(double radius);
    [[nodiscard]] double bottomRadius() const { return bottomRadius_; }
    void setBottomRadius(double radius);
    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor &color);
    [[nodiscard]] double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    [[nodiscard]] QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor &color);

    void paint(QPainter *painter) override;
    /// Whether anything shows: a transparent box without a visible ring
    /// draws no node, so it costs the frame no textured quad.
    [[nodiscard]] bool paintsAnything() const;
    /// Only a layer gives a texture: the painted item's own provider would
    /// keep pointing at a node dropped while the box is transparent.
    [[nodiscard]] bool isTextureProvider() const override { return QQuickItem::isTextureProvider(); }
    [[nodiscard]] QSGTextureProvider *textureProvider() const override { return QQuickItem::textureProvider(); }

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

private:
    template <typename T> void assign(T &field, const T &value);

    double topRadius_ = 0;
    double bottomRadius_ = 0;
    QColor color_ = Qt::transparent;
    double borderWidth_ = 0;
    QColor borderColor_ = Qt::transparent;
};

} // namespace tovrin
