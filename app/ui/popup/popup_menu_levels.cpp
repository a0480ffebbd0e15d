/*
 * Turns menu entries from QML into a C++ tree, derives the stack of open cards from the steps
 * taken through it, and works out how each card looks at a moment of the unfold. Data runs one
 * way: listFromJs builds the entries, resolvePopupMenuLevels walks them into levels,
 * presentPopupMenuLevel turns one level into a look, and applyPopupMenuLevelLook writes that look
 * to a card. The levels hold pointers into the entry lists, so the root list must stay alive and
 * unchanged while they are in use.
 */
#include "ui/popup/popup_menu_levels.h"

#include "ui/icons/glyph_icon.h"
#include "ui/popup/popup_layout.h"
#include "ui/surface/surface_level.h"

#include <QJSValue>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

double menuLevelsLerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

CommonPopupMenuItem menuItemFromJs(const QJSValue &object)
{
    CommonPopupMenuItem item;
    item.label = object.property(QStringLiteral("label")).toString();
    const QJSValue glyph = object.property(QStringLiteral("glyph"));
    if (!glyph.isUndefined() && !glyph.isNull()) {
        item.glyph = glyph.toVariant().value<const Glyph *>();
    }
    const QJSValue onPressed = object.property(QStringLiteral("onPressed"));
    if (onPressed.isCallable()) {
        // The closure keeps its own handle to the JS function; an exception thrown by it comes
        // back as an error value and is only logged.
        item.onPressed = [onPressed]() mutable {
            const QJSValue result = onPressed.call();
            if (result.isError()) {
                qWarning("popup menu entry: %s", qPrintable(result.toString()));
            }
        };
    }
    item.destructive = object.property(QStringLiteral("destructive")).toBool();
    item.isSelected = object.property(QStringLiteral("isSelected")).toBool();
    item.children = CommonPopupMenuItem::listFromJs(object.property(QStringLiteral("children")));
    return item;
}

} // namespace

QList<CommonPopupMenuItem> CommonPopupMenuItem::listFromJs(const QJSValue &array)
{
    QList<CommonPopupMenuItem> out;
    if (!array.isArray()) {
        return out;
    }
    const int length = array.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        const QJSValue object = array.property(quint32(i));
        // Functions also count as objects in JS, hence the second test. Skipped elements leave no
        // gap: [a, null, b] gives b index 1, and steps index this result.
        if (object.isObject() && !object.isCallable()) {
            out.append(menuItemFromJs(object));
        }
    }
    return out;
}

double PopupSpan::transform(double t) const
{
    // An empty span would divide by zero, so it acts as a jump that is already 1 at t == begin.
    if (end == begin) {
        return t < begin ? 0.0 : 1.0;
    }
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

std::vector<PopupMenuLevel> resolvePopupMenuLevels(
    const QList<CommonPopupMenuItem> &root, const std::vector<PopupMenuStep> &steps)
{
    std::vector<PopupMenuLevel> levels;
    levels.push_back(PopupMenuLevel{
        &root, nullptr, std::nullopt, 0, popupMenu::rootMinWidth, popupMenu::rootMinWidth, popupMenu::rootMaxWidth});
    for (const PopupMenuStep &step : steps) {
        const PopupMenuLevel &parent = levels.back();
        if (step.index < 0 || step.index >= parent.items->size()) {
            break;
        }
        const CommonPopupMenuItem &entry = parent.items->at(step.index);
        if (!entry.hasChildren()) {
            break;
        }
        // The new card starts no narrower than its parent's minimum: from a root row, width 200
        // gives limits of 224 and 280, width 300 gives 336 for both. `parent` refers into the
        // vector and must not be read after push_back.
        const double start = std::max(step.width, parent.minWidth);
        levels.push_back(PopupMenuLevel{&entry.children, &entry, step, std::max(0.0, step.rowTop - popupMenu::padding),
            start, 1.12 * start, std::max(1.12 * start, popupMenu::rootMaxWidth)});
    }
    return levels;
}

double popupMenuRowExtent(double textScale)
{
    return 24 + popupMenu::labelLine * textScale;
}

double popupMenuRootMaxHeight(double textScale)
{
    return 7.5 * popupMenuRowExtent(textScale) + 2 * popupMenu::padding;
}

PopupMenuLevelLook presentPopupMenuLevel(
    const std::vector<PopupMenuLevel> &levels, int index, double unfold, const PopupMenuLookInputs &inputs)
{
    PopupMenuLevelLook look;
    const int count = int(levels.size());
    const PopupMenuLevel &level = levels.at(std::size_t(index));
    const int depth = count - 1 - index;
    const double t = std::clamp(unfold, 0.0, 1.0);
    const bool topSubMenu = depth == 0 && index > 0;
    const bool buried = depth >= 1;

    look.g = topSubMenu ? std::clamp(t / 0.3, 0.0, 1.0) : 1.0;
    // Depth 1 at t = 1 and depth 2 at t = 0 both give 1, so a card does not jump when another
    // level opens over it at unfold 0. With three levels at t = 0.5 the root has c = 1.5: scale
    // 0.925, shadow strength 0.5, dim alpha 0.3.
    look.c = buried ? depth - 1 + t : 0.0;
    look.scale = std::max(0.0, 1 - 0.05 * look.c);
    if (index + 1 < count) {
        const PopupMenuStep &opened = *levels.at(std::size_t(index) + 1).step;
        look.scaleOriginY = opened.rowTop - level.top;
    }
    if (buried) {
        look.shadowStrength = std::max(1.0 / 6.0, 1 - look.c / 3);
    } else {
        look.shadowStrength = topSubMenu ? t : 1.0;
    }
    QColor dim = inputs.scheme.surface();
    dim.setAlphaF(float(std::min(0.4, 0.2 * look.c)));
    look.dim = dim;
    look.grow = topSubMenu ? unfold : 1.0;
    if (topSubMenu) {
        look.sourceRow = PopupSourceRow{level.step->rowTop - level.top, level.step->rowHeight};
    }
    if (inputs.glass) {
        const bool dark = inputs.scheme.isDark();
        LiquidGlassStyle style = LiquidGlassStyle::menu(inputs.scheme);
        LiquidGlassRim rim = dark ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
        if (topSubMenu) {
            // Glass and rim reach full strength at unfold 0.35, so at 0.07 they are scaled by 0.2.
            const double fade = PopupSpan{0, 0.35}.transform(unfold);
            style = style.scale(fade);
            rim = rim.scale(fade);
        }
        look.glass = style;
        look.rim = rim;
        look.shadows = glassMenuShadows(inputs.scheme);
    } else {
        look.shadows = popupCardShadows(inputs.scheme);
    }
    look.fill
        = SurfaceLevelExt::colorOf(inputs.scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, inputs.scheme);
    look.bare = inputs.platter;
    look.minWidth = menuLevelsLerp(level.startWidth, level.minWidth, look.g);
    look.maxWidth = menuLevelsLerp(level.startWidth, level.maxWidth, look.g);
    if (index == 0) {
        look.maxHeight = popupMenuRootMaxHeight(inputs.textScale);
    }
    return look;
}

double popupMenuLevelWidth(double implicitWidth, const PopupMenuLevelLook &look)
{
    // std::clamp needs a low bound not above the high one; the inner max guarantees that, and the
    // minimum wins.
    return std::clamp(implicitWidth, look.minWidth, std::max(look.minWidth, look.maxWidth));
}

void applyPopupMenuLevelLook(PopupMenuCard *card, const PopupMenuLevelLook &look)
{
    // The origin lies on the card's right edge, taken from its present width, so set the width
    // before calling this.
    const QPointF origin(card->width(), look.scaleOriginY);
    if (card->transformOriginPoint() != origin) {
        card->setTransformOriginPoint(origin);
    }
    if (card->scale() != look.scale) {
        card->setScale(look.scale);
    }
    card->setGrow(look.grow);
    card->setSourceRow(look.sourceRow);
    card->setShadows(look.shadows);
    card->setShadowStrength(look.shadowStrength);
    card->setFill(look.fill);
    card->setDim(look.dim);
    card->setGlass(look.glass);
    card->setRim(look.rim);
    card->setBare(look.bare);
}

} // namespace tovrin
