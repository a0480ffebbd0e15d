#pragma once

// The page frame's rules that depend on nothing but their inputs: how a page
// is presented in a sheet, which bar actions fit and which fold into the
// overflow menu, the order the action row is emitted in, and the arithmetic
// of the leading slot, the window controls' room and the focus reveal.

#include "ui/models/app_bar_records.h"
#include "ui/popup/popup_menu_levels.h"
#include "ui/view/sheet_provider.h"

#include <QList>

#include <algorithm>
#include <functional>
#include <optional>

namespace tovrin {

/// Where a sheet's close control goes: at the end of the action row
/// (`trailingClose`), and whether the confirmation moves into a foot row.
struct SheetPop {
    bool trailingClose = false;
    bool footActions = false;
    bool operator==(const SheetPop &) const = default;
};

/// What a page offers, as far as the frame's presentation cares.
struct ScaffoldOffer {
    bool sortable = false;
    bool primary = false;
    bool confirmation = false;
    qsizetype actions = 0;
    qsizetype menuItems = 0;
    qsizetype extraActions = 0;
    bool searchState = false;

    /// Sortable, or a primary, a confirmation, actions, menu items or
    /// extra actions: the page has something for the bar's action row.
    [[nodiscard]] bool hasActions() const;
};

/// @brief How a page is presented, computed at each build from the nearest
/// sheet provider's type and what the page offers.
struct SheetForm {
    /// In a bottom or form sheet.
    bool compact = false;
    /// In a snap (bottom) sheet.
    bool showsDragHandle = false;
    /// The search field docks at the bottom (compact with a search state).
    bool dockedSearch = false;
    /// Inside a sheet not shown as a page.
    std::optional<SheetPop> pop;

    [[nodiscard]] static SheetForm of(std::optional<SheetType> type, const ScaffoldOffer &offer);
    [[nodiscard]] bool inSheet() const { return pop.has_value(); }
    bool operator==(const SheetForm &) const = default;
};

/// The bar is compact in the mobile layout and inside any sheet that is not
/// shown as a page.
[[nodiscard]] bool isCompactBar(bool isMobile, std::optional<SheetType> type);
/// The gap between the action row and the bar's container edge, and between
/// the leading button and the bar's start: 16 in a compact bar, else 20.
[[nodiscard]] constexpr double appBarEdgeInset(bool compact)
{
    return compact ? 16 : 20;
}
/// The leading slot: a bar-size button (44) with the edge inset either side.
[[nodiscard]] double appBarLeadingWidth(bool compact);
/// Bar height: 48 in a compact bar, else 72.
[[nodiscard]] constexpr double appBarHeight(bool compact)
{
    return compact ? 48 : 72;
}
/// The compact sheet's tool bar: a drag handle (or a gap) of 10, the 48
/// bar and a gap of 10.
inline constexpr double sheetToolBarHeight = 68;

/// The slots the selection actions take: one for the group of their first
/// two, one more for each after.
[[nodiscard]] int selectionSlots(qsizetype selectionActions);

/// What the overflow fold keeps in the bar and moves into the menu.
template <typename Action, typename MenuItem> struct BarFold {
    QList<MenuItem> menu;
    QList<Action> kept;
};

/// Folds the bar's actions into three slots: `reserved` slots are already
/// taken by controls outside the fold, the leading action takes one, the
/// confirmation one. When everything fits (an overflow button counted when
/// there are menu items) every action stays; otherwise the first entries up
/// to the second slot stay with the confirmation, and the rest become menu
/// entries before `menuItems`. The confirmation is never folded.
template <typename Action, typename MenuItem>
[[nodiscard]] BarFold<Action, MenuItem> foldBarActions(bool leading, const QList<Action> &items, int reserved,
    const std::optional<Action> &primary, const std::optional<Action> &confirmation, const QList<MenuItem> &menuItems,
    const std::function<MenuItem(const Action &)> &toMenuItem)
{
    QList<Action> list;
    if (primary) {
        list.append(*primary);
    }
    list.append(items);
    const int taken = reserved + (leading ? 1 : 0) + (confirmation ? 1 : 0);
    if (taken + list.size() + (menuItems.isEmpty() ? 0 : 1) <= 3) {
        if (confirmation) {
            list.append(*confirmation);
        }
        return {menuItems, list};
    }
    const qsizetype keep = std::min<qsizetype>(std::max(0, 2 - taken), list.size());
    BarFold<Action, MenuItem> fold;
    fold.kept = list.mid(0, keep);
    if (confirmation) {
        fold.kept.append(*confirmation);
    }
    for (qsizetype i = keep; i < list.size(); ++i) {
        fold.menu.append(toMenuItem(list.at(i)));
    }
    fold.menu.append(menuItems);
    return fold;
}

/// An app-bar action as an overflow menu entry: its tooltip as the label,
/// its glyph, its handler (none while loading), its selection.
[[nodiscard]] CommonPopupMenuItem menuItemOf(const IconButtonData &action);

/// The fold of the kit's records.
[[nodiscard]] BarFold<IconButtonData, CommonPopupMenuItem> foldBarActions(bool leading,
    const QList<IconButtonData> &items, int reserved, const std::optional<IconButtonData> &primary = {},
    const std::optional<IconButtonData> &confirmation = {}, const QList<CommonPopupMenuItem> &menuItems = {});

/// One control of the action row, in the order `genActions` lays them out.
struct BarSlot {
    enum class Kind {
        /// The first two bar icons as one tonal group (`index` 0).
        iconGroup,
        /// A further bar icon (`index` into the icons).
        icon,
        /// The first two selection actions as one group.
        selectionGroup,
        /// A further selection action (`index` into them).
        selection,
        /// A ready-made extra control (`index` into them).
        extra,
        /// The overflow menu's button.
        overflow,
        /// The paired primary and close button, as one group.
        primaryClose,
        /// The close button alone.
        close,
    };
    Kind kind = Kind::icon;
    int index = 0;
    bool operator==(const BarSlot &) const = default;
};

/// What the action row holds, after the fold.
struct BarRow {
    /// The leading action (search or clear) and the kept actions.
    int icons = 0;
    int selectionActions = 0;
    int extras = 0;
    bool overflow = false;
    bool pairedPrimary = false;
    bool trailingClose = false;
};

/// The row's controls in emission order: the icons (the first two grouped
/// when there are two or more), the selection actions (the first two
/// grouped), the extras, the overflow button, then the paired primary with
/// the close button, or the close button alone.
[[nodiscard]] QList<BarSlot> barSlots(const BarRow &row);

/// Which leading control the bar shows.
enum class LeadingKind { none, searchBack, back, close };

/// While searching, the back arrow that leaves search; outside sheets, the
/// back button when the route can go back; in a sheet, the close button
/// unless it trails or the confirmation sits in a foot row.
[[nodiscard]] LeadingKind leadingKindOf(bool searching, const std::optional<SheetPop> &pop, bool canGoBack);

/// The title is the large one in a compact bar, and on a mobile page that
/// can go back with a plain title outside sheets.
[[nodiscard]] bool isHeadlineTitle(bool compact, bool inSheet, bool customTitle, bool isMobile, bool canGoBack);

/// The left padding a page's bar sees: raised to the window controls' width
/// when they take room and the page fills the window (an opaque route of
/// the root navigator that is not its first).
[[nodiscard]] double windowControlsClearance(
    double paddingLeft, double controlsWidth, double controlsHeight, bool opaque, bool isFirst, bool isRootNavigator);

/// The focus reveal's jump. All positions are in one coordinate space:
/// `barTop` is the frame's top, `focusTop` the focused item's, `scrollTop`
/// the scrollable's. Returns the scrollable's new position, clamped to
/// [min, max], or none when nothing hides the focus.
[[nodiscard]] std::optional<double> focusRevealPosition(double barTop, double barHeight, double focusTop,
    double scrollTop, double position, double minExtent, double maxExtent, bool downward = true);

} // namespace tovrin
