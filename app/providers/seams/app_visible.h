#pragma once

#include "state/provider_container.h"

#include <optional>

namespace tovrin {

/// The application's lifecycle states as the platform reports them.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

/// `_updateVisible`: `appVisibleProvider` becomes true before the first
/// report and while resumed or inactive, false while hidden, paused or
/// detached. The window's visibility decides whether traffic is polled.
void updateAppVisible(ProviderContainer &container, std::optional<AppLifecycleState> state);

} // namespace tovrin
