#include "providers/actions/profile_apply.h"

#include "providers/setup.h"

namespace tovrin {

const Provider<ApplyProfileRequest> applyProfileRequestProvider(QStringLiteral("applyProfileRequestProvider"),
    [](Ref &) -> ApplyProfileRequest { return [](ProviderContainer &, bool) {}; });

std::optional<Profile> currentProfileOf(ProviderContainer &container)
{
    return container.read(currentProfileProvider);
}

} // namespace tovrin
