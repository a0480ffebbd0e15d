#pragma once

#include "providers/fakes/gate.h"
#include "providers/seams/system.h"

#include <QStringList>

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
    /// Holds the answer until opened (the user still deciding).
    Gate authorizeGate;

    QCoro::Task<AuthorizeCode> authorizeCore() override
    {
        ++authorizeCalls;
        if (onAuthorize) {
            onAuthorize();
        }
        co_await authorizeGate.pass();
        co_return authorizeAnswer;
    }

    /// The exit and back hooks, in call order ("exit", "back"); also into
    /// `journal` as "system.exit" and "system.back" when set.
    QStringList hooks;
    QStringList *journal = nullptr;

    QCoro::Task<void> exit() override
    {
        hook(QStringLiteral("exit"));
        co_return;
    }
    QCoro::Task<void> back() override
    {
        hook(QStringLiteral("back"));
        co_return;
    }

private:
    void hook(const QString &name)
    {
        hooks.append(name);
        if (journal != nullptr) {
            journal->append(QStringLiteral("system.") + name);
        }
    }
};

} // namespace tovrin::test
