/*
 * Reduces the lifecycle state to one flag and writes it to appVisibleProvider; inactive still
 * counts as visible.
 */
#include "providers/seams/app_visible.h"

#include "providers/app.h"

namespace tovrin {

void updateAppVisible(ProviderContainer &container, std::optional<AppLifecycleState> state)
{
    const bool visible = !state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive;
    container.notifier(appVisibleProvider).set(visible);
}

} // namespace tovrin
