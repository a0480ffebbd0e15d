/*
 * Turns the full list of destinations into what the current window can show. The list from
 * navigationProvider is filtered by view width, and the chosen page label is then checked against
 * the filtered list. A resize across the width limit can therefore change the page shown without
 * changing the chosen label.
 */
#include "providers/state/navigation.h"

#include "database/profile_list.h"
#include "providers/app.h"
#include "providers/seams/navigation.h"
#include "providers/state/proxies.h"

#include <algorithm>

namespace tovrin {

const Provider<NavigationItemsState> navigationItemsStateProvider(
    QStringLiteral("navigationItemsStateProvider"),
    [](Ref &ref) {
        // The destinations do not depend on these yet; a change of them still
        // asks the screens for their list again.
        ref.watch(profilesProvider.select([](const QList<Profile> &profiles) { return !profiles.isEmpty(); }));
        // These are the groups of the current mode, so a switch to direct counts as having none.
        ref.watch(currentGroupsStateProvider.select([](const GroupsState &groups) { return !groups.value.isEmpty(); }));
        ref.watch(initProvider);
        return NavigationItemsState{ref.watch(navigationProvider)->getItems()};
    },
    ProviderLifetime::autoDispose);

const Provider<NavigationItemsState> currentNavigationItemsStateProvider(
    QStringLiteral("currentNavigationItemsStateProvider"),
    [](Ref &ref) {
        const NavigationItemMode mode
            = ref.watch(viewWidthProvider) <= 600 ? NavigationItemMode::mobile : NavigationItemMode::desktop;
        NavigationItemsState state;
        // The order of the full list is kept, which matters because shownPageLabelOf falls back to
        // the first entry.
        for (const NavigationItem &item : ref.watch(navigationItemsStateProvider).value) {
            if (item.modes.contains(mode)) {
                state.value.append(item);
            }
        }
        return state;
    },
    ProviderLifetime::autoDispose);

PageLabel shownPageLabelOf(PageLabel label, const QList<NavigationItem> &items)
{
    if (items.isEmpty()) {
        return label;
    }
    const bool shown = std::any_of(
        items.cbegin(), items.cend(), [label](const NavigationItem &item) { return item.label == label; });
    // With items A and B, label B stays B, while a label C that neither has becomes A.
    return shown ? label : items.first().label;
}

const Provider<PageLabel> shownPageLabelProvider(
    QStringLiteral("shownPageLabelProvider"),
    [](Ref &ref) {
        return shownPageLabelOf(
            ref.watch(currentPageLabelProvider), ref.watch(currentNavigationItemsStateProvider).value);
    },
    ProviderLifetime::autoDispose);

const Provider<double> overlayTopOffsetProvider(
    QStringLiteral("overlayTopOffsetProvider"),
    [](Ref &ref) {
        const bool mobile = ref.watch(isMobileViewProvider);
        const std::int64_t version = ref.watch(versionProvider);
        // The value is not used; watching it makes the offset recompute when the view size
        // changes.
        ref.watch(viewSizeProvider);
        constexpr double offset = 72;
        constexpr double windowHeader = 28;
        // Version 11 in the mobile layout gives 72 + 28 = 100; version 10, or the desktop layout,
        // gives 72.
        return offset + (version > 10 && mobile ? windowHeader : 0);
    },
    ProviderLifetime::autoDispose);

} // namespace tovrin
