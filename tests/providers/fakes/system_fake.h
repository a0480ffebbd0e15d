#pragma once

#include "providers/seams/system.h"

#include <functional>

namespace tovrin::test {

/// @brief A system whose TUN authorisation answers what the test set, and
/// counts the questions.
class FakeSystem : public System {
public:
    AuthorizeCode authorizeAnswer = AuthorizeCode::none;
    int authorizeCalls = 0;
    /// Runs while the question is asked (to look at the state meanwhile).
    std::function<void()> onAuthorize;

    QCoro::Task<AuthorizeCode> authorizeCore() override
    {
        ++authorizeCalls;
        if (onAuthorize) {
            onAuthorize();
        }
        co_return authorizeAnswer;
    }
};

} // namespace tovrin::test
