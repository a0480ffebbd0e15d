#pragma once

#include "providers/seams/root_navigator.h"

namespace tovrin::test {

/// @brief A root navigator with `depth` pages above its first one; going
/// back to the first page is counted.
class FakeRootNavigator : public RootNavigator {
public:
    int depth = 0;
    int popsToFirst = 0;

    [[nodiscard]] bool canPop() const override { return depth > 0; }
    void popToFirst() override
    {
        ++popsToFirst;
        depth = 0;
    }
};

} // namespace tovrin::test
