#pragma once

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin::test {

/// @brief Timers that fire only when the test says so, for a timer seam whose
/// `start(delay, fire)` gives a handle that cancels the timer when dropped.
/// The clock is virtual: nothing fires by itself.
template <class Timers> class HandFiredTimers : public Timers {
public:
    struct Started {
        std::chrono::milliseconds delay;
        std::weak_ptr<void> handle;
        std::function<void()> fire;
    };
    /// Every timer started, oldest first, fired and cancelled ones included.
    QList<Started> started;

    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto handle = std::make_shared<int>(0);
        started.append(Started{delay, handle, std::move(fire)});
        return handle;
    }

    /// The timers that have neither fired nor been cancelled.
    [[nodiscard]] int pending() const
    {
        int count = 0;
        for (const auto &timer : started) {
            count += timer.handle.expired() ? 0 : 1;
        }
        return count;
    }
};

} // namespace tovrin::test
