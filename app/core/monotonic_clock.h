#pragma once

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// @brief The time source of the core's call deadlines: a reading and
/// one-shot timers on the same clock. Tests substitute a clock they advance
/// by hand.
class MonotonicClock {
public:
    using Duration = std::chrono::microseconds;
    /// Cancels its timer when released.
    using TimerHandle = std::shared_ptr<void>;

    virtual ~MonotonicClock() = default;
    [[nodiscard]] virtual Duration now() const = 0;
    /// Calls `fire` once, on the event loop, after `delay`.
    [[nodiscard]] virtual TimerHandle schedule(Duration delay, std::function<void()> fire) = 0;
};

/// @brief The real clock: a steady stopwatch and precise Qt timers.
class SteadyClock : public MonotonicClock {
public:
    SteadyClock();
    [[nodiscard]] Duration now() const override;
    [[nodiscard]] TimerHandle schedule(Duration delay, std::function<void()> fire) override;

    /// A shared instance.
    static std::shared_ptr<MonotonicClock> shared();

private:
    QElapsedTimer elapsed_;
};

} // namespace tovrin
