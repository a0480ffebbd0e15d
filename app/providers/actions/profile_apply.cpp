/*
 * Gives the resource actions a replaceable function that asks the setup action for a debounced
 * re-apply, and a reader for the current profile.
 */
#include "providers/actions/profile_apply.h"

#include "providers/actions/setup_action.h"
#include "providers/setup.h"

namespace tovrin {

const Provider<ApplyProfileRequest> applyProfileRequestProvider(
    QStringLiteral("applyProfileRequestProvider"), [](Ref &) -> ApplyProfileRequest {
        // Captures nothing: the setup action is looked up in the caller's container at each call.
        return [](ProviderContainer &container, bool force) {
            container.notifier(setupActionProvider).applyProfileDebounce(force);
        };
    });

std::optional<Profile> currentProfileOf(ProviderContainer &container)
{
    return container.read(currentProfileProvider);
}

} // namespace tovrin
