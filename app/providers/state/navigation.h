#pragma once

#include "enum/enum.h"
#include "models/navigation_item.h"
#include "state/provider_container.h"

#include <QList>

/// @brief The navigation destinations, those of the current layout, the
/// page actually shown, and the top offset of in-app messages.

namespace tovrin {

/// Every destination; recomputed when profiles appear or go, when groups
/// appear or go, and when the start-up finishes.
extern const Provider<NavigationItemsState> navigationItemsStateProvider;

/// The destinations of the current layout: mobile up to a view width of
/// 600 inclusive, desktop above.
extern const Provider<NavigationItemsState> currentNavigationItemsStateProvider;

/// The page shown for the chosen label: the label itself when there are no
/// destinations or one of them has it, else the first destination's.
[[nodiscard]] PageLabel shownPageLabelOf(PageLabel label, const QList<NavigationItem> &items);

extern const Provider<PageLabel> shownPageLabelProvider;

/// The space above in-app messages: 72, plus the 28-pixel window header the
/// application draws itself in the mobile layout on system versions above 10.
extern const Provider<double> overlayTopOffsetProvider;

} // namespace tovrin
