#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief One-shot timers. Waits that tests must run by hand (the route
/// machinery's, the debouncer's and throttler's, the status cards') go
/// through them.
class OneShotTimers {
public:
    virtual ~OneShotTimers() = default;
    /// Calls `fire` once after `delay`, unless the returned handle has been
    /// dropped by then.
    [[nodiscard]] virtual std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

/// Timers on the Qt event loop. They are precise: a coarse timer may fire up
/// to 5 % early, and a debounce or a throttle window must never end early.
[[nodiscard]] std::shared_ptr<OneShotTimers> qtOneShotTimers();

} // namespace tovrin
