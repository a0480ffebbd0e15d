#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief When the container builds a failed provider again.
///
/// Given how many retries already ran since the last build that was not a
/// retry, and the failure, it answers the delay before the next retry, or
/// none to stop.
using RetryPolicy = std::function<std::optional<std::chrono::milliseconds>(int retryCount, std::exception_ptr error)>;

/// The container's default: up to 10 retries, the first 200 ms after the
/// failure, each delay twice the previous, at most 6.4 s. Only exceptions of
/// the running kind are retried: a std::logic_error (a programming error,
/// such as a provider cycle or a value read while still loading) or anything
/// that is no std::exception is not. A failure that is a dependency's own
/// failure is never retried; the container checks that before asking.
[[nodiscard]] std::optional<std::chrono::milliseconds> defaultRetryPolicy(int retryCount, std::exception_ptr error);

/// @brief The one-shot timers retries wait on. Dropping the handle cancels
/// the timer. Tests pass timers they fire by hand.
class RetryTimers {
public:
    virtual ~RetryTimers() = default;
    [[nodiscard]] virtual std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

/// Timers of the event loop (precise, so a retry does not come early).
[[nodiscard]] std::shared_ptr<RetryTimers> eventLoopRetryTimers();

/// How a container is made besides its overrides.
struct ContainerOptions {
    /// None: failed providers stay failed until something rebuilds them.
    RetryPolicy retry = defaultRetryPolicy;
    /// Null: the event loop's timers.
    std::shared_ptr<RetryTimers> timers;
};

} // namespace tovrin
