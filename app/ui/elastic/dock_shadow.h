#pragma once

#include "ui/liquid_glass/liquid_glass_style.h"

#include <QImage>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tovrin {

/// @brief The docked bar's shadows around a pill of the item's size, drawn
/// outside the pill only (so glass over it stays clear): `dockShadows` of
/// the theme's scheme, or `dockGlassShadows` while `glass`. Placed under a
/// docked control, filling it.
class DockShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY glassChanged)
    /// How far the shadows reach past the pill's outline, at most.
    Q_PROPERTY(double reach READ reach NOTIFY reachChanged)

public:
    explicit DockShadow(QQuickItem *parent = nullptr);

    [[nodiscard]] bool glass() const { return glass_; }
    void setGlass(bool glass);
    /// The shadows drawn now.
    [[nodiscard]] std::vector<BoxShadow> shadows() const;
    [[nodiscard]] double reach() const;

signals:
    void glassChanged();
    void reachChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Key {
        QSizeF size;
        double dpr = 0;
        std::vector<BoxShadow> shadows;
        bool operator==(const Key &) const = default;
    };

    bool glass_ = false;
    // The picture is painted again only when what it shows changed.
    Key drawn_;
};

} // namespace tovrin
