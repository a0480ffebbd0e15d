#pragma once

// The cascading menu's arithmetic: which levels are open, and how each one
// looks at a moment of the unfold. Pure functions of their inputs, so the
// menu only applies their results to its cards.

#include "ui/color/color_scheme.h"
#include "ui/icons/glyph.h"
#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/popup/popup_menu_card.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QJSValue;

namespace tovrin {

/// @brief One entry of a popup menu. Without `onPressed` the entry is
/// disabled, unless it has children: then it opens them as a sub-menu.
struct CommonPopupMenuItem {
    /// Plain text, shown on one line.
    QString label;
    const Glyph *glyph = nullptr;
    std::function<void()> onPressed;
    bool destructive = false;
    /// Shows a check mark (entries without children only).
    bool isSelected = false;
    QList<CommonPopupMenuItem> children;

    [[nodiscard]] bool hasChildren() const { return !children.isEmpty(); }
    /// Whether the entry's row can be chosen or opened.
    [[nodiscard]] bool isEnabled() const { return hasChildren() || static_cast<bool>(onPressed); }

    /// The entries of a QML array of plain objects with the same keys
    /// (`label`, `glyph`, `onPressed`, `destructive`, `isSelected`,
    /// `children`); anything that is not an object is skipped.
    [[nodiscard]] static QList<CommonPopupMenuItem> listFromJs(const QJSValue &array);
};

/// One opened sub-menu: the opening row, measured in the menu's coordinates.
struct PopupMenuStep {
    int index = 0;
    double rowTop = 0;
    double rowHeight = 0;
    /// The width of the card that held the row (the row's width plus 16).
    double width = 160;

    bool operator==(const PopupMenuStep &) const = default;
};

/// One card of the stack, derived from the steps.
struct PopupMenuLevel {
    const QList<CommonPopupMenuItem> *items = nullptr;
    /// The entry whose children these are; null for the root.
    const CommonPopupMenuItem *parent = nullptr;
    std::optional<PopupMenuStep> step;
    double top = 0;
    double startWidth = 160;
    double minWidth = 160;
    double maxWidth = 280;
};

namespace popupMenu {
inline constexpr double rootMinWidth = 160;
inline constexpr double rootMaxWidth = 280;
inline constexpr double padding = 8;
inline constexpr double holdMs = 400;
/// Where a checked row sits in the viewport when the menu opens.
inline constexpr double checkedAlignment = 6.0 / 13.0;
/// The label's line at text scale 1 (56 / 3, as the type ramp rounds it).
inline constexpr double labelLine = 18.666666666666664;
inline constexpr double dividerHeight = 17;
} // namespace popupMenu

/// @brief An interval of a motion: (t − begin) / (end − begin), clamped to 0..1.
struct PopupSpan {
    double begin = 0;
    double end = 1;
    [[nodiscard]] double transform(double t) const;
};

/// The levels the steps open over the root, oldest first; a step that no
/// longer fits its parent's entries ends the stack there.
[[nodiscard]] std::vector<PopupMenuLevel> resolvePopupMenuLevels(
    const QList<CommonPopupMenuItem> &root, const std::vector<PopupMenuStep> &steps);

/// A row's height at a text scale: 24 + 56/3 × scale.
[[nodiscard]] double popupMenuRowExtent(double textScale);
/// The root card's height limit: 7.5 row extents + 16.
[[nodiscard]] double popupMenuRootMaxHeight(double textScale);

/// What a level's look depends on besides the levels and the unfold.
struct PopupMenuLookInputs {
    ColorScheme scheme;
    bool glass = false;
    /// The popup route draws the card under the menu.
    bool platter = false;
    double textScale = 1;
};

/// @brief A level's look at one moment of the unfold.
struct PopupMenuLevelLook {
    /// Width progress of an unfolding sub-menu.
    double g = 1;
    /// How deep the level is buried under the top one.
    double c = 0;
    double scale = 1;
    /// The scale's origin moves down from the top-right corner by this.
    double scaleOriginY = 0;
    double shadowStrength = 1;
    QColor dim = Qt::transparent;
    double grow = 1;
    std::optional<PopupSourceRow> sourceRow;
    std::optional<LiquidGlassStyle> glass;
    std::optional<LiquidGlassRim> rim;
    /// At full strength: the card draws them at `shadowStrength`.
    std::vector<BoxShadow> shadows;
    QColor fill;
    bool bare = false;
    double minWidth = 160;
    double maxWidth = 280;
    /// Unlimited for sub-menus.
    std::optional<double> maxHeight;
};

/// The look of level `index` of `levels` at unfold value `unfold` (not
/// clamped: the spring's overshoot reaches the card's growth).
[[nodiscard]] PopupMenuLevelLook presentPopupMenuLevel(
    const std::vector<PopupMenuLevel> &levels, int index, double unfold, const PopupMenuLookInputs &inputs);

/// Sets a look on a card (scale about the moved top-right corner, card
/// properties); the setters skip unchanged values.
void applyPopupMenuLevelLook(PopupMenuCard *card, const PopupMenuLevelLook &look);

/// The card's width for its content's implicit width within the look's limits.
[[nodiscard]] double popupMenuLevelWidth(double implicitWidth, const PopupMenuLevelLook &look);

} // namespace tovrin
