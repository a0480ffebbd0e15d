/*
 * Paints the glass pane of an alert and keeps it in step with the theme and with its place in the
 * item tree. A theme change renews the shadows and asks for a repaint, while a new scene or parent
 * leads to another search for the backdrop.
 */
#include "ui/dialog/alert_glass.h"

#include "ui/liquid_glass/liquid_glass_host.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/navigator/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QSGNode>
#include <QtQml/qqml.h>

namespace tovrin {

AlertGlass::AlertGlass(QQuickItem *parent)
    : LiquidGlass(parent)
{
    setPreset(Alert);
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &AlertGlass::followTheme);
    followTheme();
}

LiquidGlassRim AlertGlass::rimOf(bool dark)
{
    return dark ? LiquidGlassRim{0.75, 0.1, 0.03, 0.22} : LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
}

void AlertGlass::followTheme()
{
    setShadows(glassMenuShadows(ThemeController::instance().theme().colorScheme));
    update();
}

void AlertGlass::itemChange(ItemChange change, const ItemChangeData &value)
{
    LiquidGlass::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemParentHasChanged) {
        findBackdrop();
    }
    // The hidden branch of updatePaintNode drops the node, so showing the item again has to
    // request a new one.
    if (change == ItemVisibleHasChanged) {
        update();
    }
}

void AlertGlass::findBackdrop()
{
    Route *route = Navigator::routeOf(this);
    Navigator *navigator = route != nullptr ? route->navigator() : nullptr;
    // Without a route or navigator the backdrop is left as it was; the next parent or scene change
    // tries again.
    if (navigator == nullptr) {
        return;
    }
    auto *attached = qobject_cast<LiquidGlassHostAttached *>(qmlAttachedPropertiesObject<LiquidGlassHost>(this, true));
    attached->setBackdrop(navigator->backdropOf(route));
}

QSGNode *AlertGlass::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Hidden (no glass), it paints nothing: its blurred shadows alone would
    // make the alert's first frame many times dearer than the others.
    if (width() <= 0 || height() <= 0 || !isVisible()) {
        pane().clear();
        // The old node is ours to delete, and returning null keeps the scene graph from using it
        // afterwards.
        delete oldNode;
        return nullptr;
    }
    const bool dark = ThemeController::instance().theme().colorScheme.isDark();
    pane().paint(QRectF(0, 0, width(), height()), LiquidGlassCorners::circular(radius), style(), glow(), std::nullopt,
        rimOf(dark), glassMenuShadows(ThemeController::instance().theme().colorScheme));
    return pane().updateNode(oldNode, this);
}

} // namespace tovrin
