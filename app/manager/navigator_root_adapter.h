#pragma once

#include "providers/seams/root_navigator.h"
#include "ui/navigator/base_navigator.h"

namespace tovrin {

/// @brief The kit's root navigator behind the state layer's seam, so that
/// actions and shortcuts pop pages without knowing the kit.
class NavigatorRootAdapter final : public RootNavigator {
public:
    NavigatorRootAdapter() = default;
    explicit NavigatorRootAdapter(Navigator *navigator)
        : access_(navigator)
    {
    }
    [[nodiscard]] bool canPop() const override { return access_.canPop(); }
    void popToFirst() override { access_.popToFirst(); }
    void pop() override { access_.pop(); }
    bool maybePop() override { return access_.maybePop(); }

private:
    RootNavigatorAccess access_;
};

} // namespace tovrin
