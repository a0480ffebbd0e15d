/*
 * Decides how a page is presented from plain inputs, with no stored state. The sheet type and the
 * page's offer give a `SheetForm`, whose close placement then decides the leading control. The
 * action row is folded first, and `barSlots` then puts what is left in order. The remaining
 * functions are arithmetic for widths, window control room and the focus jump.
 */
#include "ui/scaffold/scaffold_rules.h"

#include "ui/button/tonal_button_theme.h"

namespace tovrin {

// The search state is left out on purpose of this test; `SheetForm::of` weighs it separately,
// since it counts only outside compact sheets.
bool ScaffoldOffer::hasActions() const
{
    return sortable || primary || confirmation || actions > 0 || menuItems > 0 || extraActions > 0;
}

SheetForm SheetForm::of(std::optional<SheetType> type, const ScaffoldOffer &offer)
{
    SheetForm form;
    const bool inSheet = type.has_value() && *type != SheetType::page;
    form.compact = isCompactSheet(type);
    form.showsDragHandle = type == SheetType::bottomSheet;
    form.dockedSearch = form.compact && offer.searchState;
    if (inSheet) {
        // In a compact sheet the search docks at the bottom, so it does not make the action row
        // occupied.
        const bool barActions = offer.hasActions() || (offer.searchState && !form.compact);
        SheetPop pop;
        pop.footActions = offer.confirmation && !offer.searchState && type == SheetType::formSheet;
        // Foot actions rule out a trailing close. Otherwise the close trails when the row would be
        // empty or when it can pair with a primary. With menu items alone it does not trail, and
        // `leadingKindOf` puts it at the start.
        pop.trailingClose = pop.footActions ? false : (!barActions ? true : offer.primary);
        form.pop = pop;
    }
    return form;
}

bool isCompactBar(bool isMobile, std::optional<SheetType> type)
{
    return isMobile || (type.has_value() && *type != SheetType::page);
}

double appBarLeadingWidth(bool compact)
{
    // With the button's 44 this gives 76 in a compact bar (44 + 2 × 16) and 84 otherwise (44 + 2 ×
    // 20).
    return TonalButtonSizeExt::extentOf(TonalButtonSize::bar) + 2 * appBarEdgeInset(compact);
}

int selectionSlots(qsizetype selectionActions)
{
    // Without this case an empty selection would still claim the group's slot. One or two actions
    // take 1, three take 2, five take 4.
    if (selectionActions <= 0) {
        return 0;
    }
    return 1 + static_cast<int>(std::max<qsizetype>(0, selectionActions - 2));
}

CommonPopupMenuItem menuItemOf(const IconButtonData &action)
{
    CommonPopupMenuItem item;
    item.label = action.tooltip().value_or(QString());
    // The entry holds the glyph's address, not a copy, so the glyph must outlive the entry.
    item.glyph = &action.glyph();
    if (action.onPressed() != nullptr && !action.isLoading()) {
        item.onPressed = [handler = action.onPressed()] { (*handler)(); };
    }
    item.isSelected = action.selected();
    return item;
}

BarFold<IconButtonData, CommonPopupMenuItem> foldBarActions(bool leading, const QList<IconButtonData> &items,
    int reserved, const std::optional<IconButtonData> &primary, const std::optional<IconButtonData> &confirmation,
    const QList<CommonPopupMenuItem> &menuItems)
{
    // The template arguments are spelled out because they cannot be deduced from a plain function
    // passed as a `std::function`. With a leading action and three items, one item stays and two
    // go to the menu.
    return foldBarActions<IconButtonData, CommonPopupMenuItem>(
        leading, items, reserved, primary, confirmation, menuItems, menuItemOf);
}

QList<BarSlot> barSlots(const BarRow &row)
{
    QList<BarSlot> emitted;
    int icon = 0;
    if (row.icons >= 2) {
        emitted.append({BarSlot::Kind::iconGroup, 0});
        // Indexes count from the start of the icons, so the loop resumes after the grouped pair:
        // three icons give the group and then icon 2.
        icon = 2;
    }
    for (; icon < row.icons; ++icon) {
        emitted.append({BarSlot::Kind::icon, icon});
    }
    if (row.selectionActions > 0) {
        // A lone selection action still comes as a group, unlike a lone icon, which matches the
        // count in `selectionSlots`.
        emitted.append({BarSlot::Kind::selectionGroup, 0});
        for (int i = 2; i < row.selectionActions; ++i) {
            emitted.append({BarSlot::Kind::selection, i});
        }
    }
    for (int i = 0; i < row.extras; ++i) {
        emitted.append({BarSlot::Kind::extra, i});
    }
    if (row.overflow) {
        emitted.append({BarSlot::Kind::overflow, 0});
    }
    // The pair already contains the close button, so it takes precedence over a separate one.
    if (row.pairedPrimary) {
        emitted.append({BarSlot::Kind::primaryClose, 0});
    } else if (row.trailingClose) {
        emitted.append({BarSlot::Kind::close, 0});
    }
    return emitted;
}

LeadingKind leadingKindOf(bool searching, const std::optional<SheetPop> &pop, bool canGoBack)
{
    if (searching) {
        return LeadingKind::searchBack;
    }
    if (!pop) {
        return canGoBack ? LeadingKind::back : LeadingKind::none;
    }
    // In a sheet `canGoBack` plays no part.
    return !pop->trailingClose && !pop->footActions ? LeadingKind::close : LeadingKind::none;
}

bool isHeadlineTitle(bool compact, bool inSheet, bool customTitle, bool isMobile, bool canGoBack)
{
    return compact || (!inSheet && !customTitle && isMobile && canGoBack);
}

double windowControlsClearance(
    double paddingLeft, double controlsWidth, double controlsHeight, bool opaque, bool isFirst, bool isRootNavigator)
{
    if (controlsWidth <= 0 || controlsHeight <= 0 || !opaque || isFirst || !isRootNavigator) {
        return paddingLeft;
    }
    return std::max(paddingLeft, controlsWidth);
}

std::optional<double> focusRevealPosition(double barTop, double barHeight, double focusTop, double scrollTop,
    double position, double minExtent, double maxExtent, bool downward)
{
    const double barBottom = barTop + barHeight;
    const double overlap = barBottom - focusTop;
    // A scrollable that starts at or below the bar's bottom has no content behind the bar, so
    // moving it would uncover nothing.
    if (overlap <= 0 || scrollTop >= barBottom) {
        return std::nullopt;
    }
    // With a bar from 0 to 72 and the focus at 50, the overlap is 22, so position 300 becomes 278.
    const double moved = downward ? position - overlap : position + overlap;
    // Content shorter than the view can put the maximum below the minimum, which `std::clamp` does
    // not allow; the upper bound is raised to the minimum, and the position rests there.
    return std::clamp(moved, minExtent, std::max(minExtent, maxExtent));
}

} // namespace tovrin
