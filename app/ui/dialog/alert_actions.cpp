/*
 * Colours and places an alert's actions, and centres a form's title beside a trailing control.
 * AlertActions picks its visible children in order, gives each an attached style, and positions
 * them with the static layOut; the attached object turns that style and the current theme into
 * colours whenever they are read. Both containers send changes to their children or their own size
 * through relayout, which places at once when it can and otherwise asks for a polish. Placing
 * changes implicit sizes and can therefore call back into the same item, so a placing_ flag guards
 * each container's pass.
 */
#include "ui/dialog/alert_actions.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/page_route.h"
#include "ui/surface/surface_scope.h"
#include "ui/theme/theme_controller.h"

#include <QtQml/qqml.h>

#include <algorithm>

namespace tovrin {

namespace {

QColor atAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor alphaTimes(QColor color, double factor)
{
    // Scales the alpha the colour already has, so a translucent fill stays in proportion: alpha
    // 0.5 times 0.4 gives 0.2.
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

QSizeF implicitSizeOf(const QQuickItem *item)
{
    return {item->implicitWidth(), item->implicitHeight()};
}

} // namespace

// The default flag is tested first, so it wins if both flags are set. The two overlays are tints
// of the foreground chosen here, and a disabled action falls back to `base` even when it is the
// default one.
AlertActionColors alertActionColors(const ColorScheme &scheme, bool isDefault, bool isDestructive, const QColor &base)
{
    AlertActionColors colors;
    colors.foreground = isDefault ? scheme.onPrimary()
        : isDestructive           ? ColorSchemeExtension::destructive(scheme)
                                  : scheme.onSurface();
    colors.disabledForeground = atAlpha(scheme.onSurface(), 0.38);
    colors.background = isDefault ? scheme.primary() : base;
    colors.disabledBackground = base;
    // Factor 1.0 leaves a plain or destructive action's background unchanged in dark mode, so only
    // an overlay can set its pressed look apart there.
    const double pressed = scheme.isDark() ? (isDefault ? 0.5 : 1.0) : 0.4;
    colors.pressedBackground = alphaTimes(colors.background, pressed);
    colors.hoverOverlay = atAlpha(colors.foreground, 0.08);
    colors.focusOverlay = atAlpha(colors.foreground, 0.1);
    return colors;
}

AlertActionAttached::AlertActionAttached(QObject *attachee)
    : QObject(attachee)
    , item_(qobject_cast<QQuickItem *>(attachee))
{
    // Colours are computed on reading and not stored, so a theme change only has to notify;
    // bindings then read the new values.
    connect(&ThemeController::instance(), &ThemeController::themeChanged, this, &AlertActionAttached::changed);
}

void AlertActionAttached::setStyle(bool isDefault, bool isDestructive, const QColor &fill)
{
    // The first call must get through even when its arguments equal the initial values, or
    // `styled` would stay false for a plain action with no fill.
    if (styled_ && isDefault == isDefault_ && isDestructive == isDestructive_ && fill == fill_) {
        return;
    }
    styled_ = true;
    isDefault_ = isDefault;
    isDestructive_ = isDestructive;
    fill_ = fill;
    emit changed();
}

// A valid fill wins; otherwise the raised colour of the surface around the item is used, and
// transparent when the attachee is not an item. Each colour getter runs this whole lookup again.
AlertActionColors AlertActionAttached::colors() const
{
    QColor base = fill_;
    if (!base.isValid()) {
        auto *surface = item_ != nullptr
            ? qobject_cast<SurfaceScopeAttached *>(qmlAttachedPropertiesObject<SurfaceScope>(item_, true))
            : nullptr;
        base = surface != nullptr ? surface->raisedColor() : QColor(Qt::transparent);
    }
    return alertActionColors(ThemeController::instance().theme().colorScheme, isDefault_, isDestructive_, base);
}

AlertActionAttached *AlertAction::qmlAttachedProperties(QObject *object)
{
    // The attachee becomes the parent, so the style object is deleted along with it.
    return new AlertActionAttached(object);
}

AlertActions::AlertActions(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void AlertActions::setDestructive(bool destructive)
{
    if (destructive == destructive_) {
        return;
    }
    destructive_ = destructive;
    // Actions are restyled before the signal goes out, so its handlers find the new colours in
    // place.
    restyle();
    emit styleChanged();
}

void AlertActions::setFill(const QColor &fill)
{
    if (fill == fill_) {
        return;
    }
    fill_ = fill;
    restyle();
    emit styleChanged();
}

// The order of the children decides the roles and places of the actions. isVisible reports
// effective visibility, so the list is empty while an ancestor is hidden.
std::vector<QQuickItem *> AlertActions::actions() const
{
    std::vector<QQuickItem *> out;
    for (QQuickItem *child : childItems()) {
        // A Repeater that makes the actions is no action itself.
        if (child->isVisible() && !child->inherits("QQuickRepeater")) {
            out.push_back(child);
        }
    }
    return out;
}

void AlertActions::restyle()
{
    const std::vector<QQuickItem *> list = actions();
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        auto *style = qobject_cast<AlertActionAttached *>(qmlAttachedPropertiesObject<AlertAction>(list[i], true));
        // Every action is written, not just the last: one that was last before a child was added
        // loses its role here. A single action counts as last and gets it.
        style->setStyle(last && !destructive_, last && destructive_, fill_);
    }
}

// With width 280, half is (280 − 8) / 2 = 136, so actions 100 and 120 wide sit at x 0 and 144,
// swapped when right to left. With no width, w is the widest action, which cannot fit in half of
// itself, so two actions stack.
AlertActions::Layout AlertActions::layOut(const std::vector<QSizeF> &actions, double width, bool rightToLeft)
{
    Layout out;
    // Returns early because the stacked branch below reads actions[0].
    if (actions.empty()) {
        out.size = {std::max(0.0, width), 0};
        return out;
    }
    double w = width;
    if (w <= 0) {
        for (const QSizeF &a : actions) {
            w = std::max(w, a.width());
        }
    }
    const double half = (w - gap) / 2;
    out.sideBySide = actions.size() == 2 && actions[0].width() <= half && actions[1].width() <= half;
    out.rects.resize(actions.size());
    if (out.sideBySide) {
        const double h = std::max(actions[0].height(), actions[1].height());
        const double first = rightToLeft ? w - half : 0;
        const double second = rightToLeft ? 0 : w - half;
        out.rects[0] = QRectF(first, (h - actions[0].height()) / 2, half, actions[0].height());
        out.rects[1] = QRectF(second, (h - actions[1].height()) / 2, half, actions[1].height());
        out.size = {w, h};
        return out;
    }
    // Stacked: the second to the last from the top down, the first (the
    // usual cancel) at the bottom.
    double y = 0;
    // Three actions 44 high give tops of 0 for the second, 52 for the third and 104 for the first,
    // 148 in total. The rectangles keep the actions' order, so place() can match them by index.
    for (std::size_t i = 1; i < actions.size(); ++i) {
        out.rects[i] = QRectF(0, y, w, actions[i].height());
        y += actions[i].height() + gap;
    }
    out.rects[0] = QRectF(0, y, w, actions[0].height());
    out.size = {w, y + actions[0].height()};
    return out;
}

// The actions are placed as soon as anything they depend on changes, not
// at the next frame's polish: a dialog is measured, and can be pressed,
// right after it is made.
void AlertActions::relayout()
{
    // During placing, a direct call would recurse through geometryChange; the polish runs place()
    // later instead.
    if (!isComponentComplete() || placing_) {
        polish();
        return;
    }
    place();
}

void AlertActions::componentComplete()
{
    // The base call comes first because it makes isComponentComplete() true; until then relayout
    // only asks for a polish.
    QQuickItem::componentComplete();
    restyle();
    place();
}

void AlertActions::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &AlertActions::relayout);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &AlertActions::relayout);
        connect(data.item, &QQuickItem::visibleChanged, this, [this] {
            // Hiding or showing a child can change which action is last, so roles are renewed
            // before the layout.
            restyle();
            relayout();
        });
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
        if (change == ItemChildRemovedChange) {
            // A removed child may live on under another parent and must not keep triggering this
            // layout.
            disconnect(data.item, nullptr, this, nullptr);
        }
        restyle();
        relayout();
    }
    QQuickItem::itemChange(change, data);
}

void AlertActions::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        relayout();
    }
}

void AlertActions::updatePolish()
{
    place();
}

void AlertActions::place()
{
    placing_ = true;
    const std::vector<QQuickItem *> list = actions();
    std::vector<QSizeF> sizes;
    double widest = 0;
    for (QQuickItem *action : list) {
        // Implicit sizes are read, not actual ones, so the sizes set below do not feed into the
        // next pass.
        sizes.push_back(implicitSizeOf(action));
        widest = std::max(widest, action->implicitWidth());
    }
    // The widest single action is the width asked for: two side by side do
    // not widen the dialog.
    setImplicitWidth(widest);
    const Layout layout = layOut(sizes, widthValid() && width() > 0 ? width() : 0, isMirrored(this));
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i]->setPosition(layout.rects[i].topLeft());
        list[i]->setSize(layout.rects[i].size());
    }
    setImplicitHeight(layout.size.height());
    sideBySide_ = layout.sideBySide;
    // Cleared before the signal, so a handler that changes something gets an immediate layout and
    // not a deferred one.
    placing_ = false;
    emit laidOut();
}

CenteredTitle::CenteredTitle(QQuickItem *parent)
    : QQuickItem(parent)
{
}

// Laid out at once, as the actions are.
void CenteredTitle::relayout()
{
    if (!isComponentComplete() || placing_) {
        polish();
        return;
    }
    place();
}

void CenteredTitle::componentComplete()
{
    QQuickItem::componentComplete();
    place();
}

void CenteredTitle::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &CenteredTitle::relayout);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &CenteredTitle::relayout);
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
        relayout();
    }
    QQuickItem::itemChange(change, data);
}

void CenteredTitle::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width matters here, as the height is worked out from the children.
    if (newGeometry.width() != oldGeometry.width()) {
        relayout();
    }
}

void CenteredTitle::updatePolish()
{
    place();
}

// With width 300 and a control 40 wide, the title gets 220 at x 40 and the control sits at 260, or
// at 0 when mirrored. The title's x is the same both ways, since equal space is kept on each side.
void CenteredTitle::place()
{
    const QList<QQuickItem *> children = childItems();
    // Nothing is placed until both children are there, which covers the moment when only the first
    // has been added.
    if (children.size() != 2) {
        return;
    }
    placing_ = true;
    QQuickItem *title = children.first();
    QQuickItem *trailing = children.last();
    const double tw = trailing->implicitWidth();
    setImplicitWidth(title->implicitWidth() + 2 * tw);
    const double w = widthValid() && width() > 0 ? width() : implicitWidth();
    // The width is set before the implicit height is read, because a wrapping title's height
    // depends on it.
    title->setWidth(std::max(0.0, w - 2 * tw));
    const double h = std::max(title->implicitHeight(), trailing->implicitHeight());
    setImplicitHeight(h);
    trailing->setSize({tw, trailing->implicitHeight()});
    title->setPosition({tw, (h - title->height()) / 2});
    trailing->setPosition({isMirrored(this) ? 0 : w - tw, (h - trailing->height()) / 2});
    placing_ = false;
}

} // namespace tovrin
