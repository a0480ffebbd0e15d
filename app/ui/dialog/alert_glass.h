#pragma once

#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_rim.h"

#include <QtQml/qqmlregistration.h>

namespace tovrin {

/// @brief The glass under an alert's surface: a pane of the alert style
/// with corners of 34, the alert's rim and the menu shadows. It captures
/// everything below its route (the page under the scrim, not the scrim's
/// own tint), so the glass shows the page.
class AlertGlass : public tovrin::LiquidGlass {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr double radius = 34;

    explicit AlertGlass(QQuickItem *parent = nullptr);

    /// The rim: side, corner, middle and shine alphas of the mode.
    [[nodiscard]] static LiquidGlassRim rimOf(bool dark);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void followTheme();
    void findBackdrop();
};

} // namespace tovrin
