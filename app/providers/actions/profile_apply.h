#pragma once

#include "models/profile.h"
#include "state/provider_container.h"

#include <functional>
#include <optional>

namespace tovrin {

/// Asks for the current profile to be applied again, debounced (the setup
/// action's `applyProfileDebounce`); force re-applies an unchanged one.
using ApplyProfileRequest = std::function<void(ProviderContainer &container, bool force)>;

/// The request the resource actions make when a change reaches the current
/// profile. Tests seed a recording one.
extern const Provider<ApplyProfileRequest> applyProfileRequestProvider;

/// The current profile (`currentProfileProvider`), or none.
[[nodiscard]] std::optional<Profile> currentProfileOf(ProviderContainer &container);

} // namespace tovrin
