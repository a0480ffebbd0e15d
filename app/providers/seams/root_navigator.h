#pragma once

#include "state/provider_container.h"

namespace tovrin {

/// @brief The application's root navigator as actions and the window's
/// shortcuts see it: whether it has pages above its first one, going back
/// one page or to the first page.
///
/// The shell installs the real navigator through `rootNavigatorProvider`;
/// the default has only its first page, so it never pops.
class RootNavigator {
public:
    virtual ~RootNavigator() = default;
    [[nodiscard]] virtual bool canPop() const { return false; }
    /// Pops every page above the first one.
    virtual void popToFirst() { }
    /// Pops the top page, when there is one above the first.
    virtual void pop() { }
    /// Pops the top page only if it allows leaving (a page may refuse,
    /// for example to keep an unsaved form); true when it popped.
    virtual bool maybePop() { return false; }
};

extern const Provider<RootNavigator *> rootNavigatorProvider;

} // namespace tovrin
