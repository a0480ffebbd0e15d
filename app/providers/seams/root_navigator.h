#pragma once

#include "state/provider_container.h"

namespace tovrin {

/// @brief The application's root navigator as actions see it: whether it
/// has pages above its first one, and going back to that first page.
///
/// The shell installs the real navigator through `rootNavigatorProvider`;
/// the default has only its first page, so it never pops.
class RootNavigator {
public:
    virtual ~RootNavigator() = default;
    [[nodiscard]] virtual bool canPop() const { return false; }
    /// Pops every page above the first one.
    virtual void popToFirst() { }
};

extern const Provider<RootNavigator *> rootNavigatorProvider;

} // namespace tovrin
