#pragma once

// A stand-in core started as the application starts it, under a container
// with the real actions, and the long waits a live core needs on a loaded
// machine. In tovrin_test_live_core, for the suites that run the core
// manager.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {
class AppLifecycle;
class CoreEventManager;
class CoreManager;
class ProviderContainer;
} // namespace tovrin

namespace tovrin::test {

/// Processes events until the condition holds; false when it does not
/// within the limit, generous enough for a core to start or restart while
/// other suites load the machine.
bool waitLong(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

/// Starts the core through the container's core action and waits for it to
/// connect; then the core manager over it with the real actions. Null, with
/// the failure recorded, when the core does not connect: `shown` gives what
/// the user was told, for the failure's message.
std::unique_ptr<CoreManager> startLiveCore(ProviderContainer &container, const AppLifecycle &lifecycle,
    CoreEventManager &events, const std::function<QString()> &shown);

} // namespace tovrin::test
