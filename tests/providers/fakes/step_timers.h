#pragma once

#include "providers/route_inputs.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin::test {

/// @brief One-shot timers that fire only when the test says so.
class StepTimers : public OneShotTimers {
public:
    struct Entry {
        std::chrono::milliseconds delay{0};
        std::weak_ptr<void> handle;
        std::function<void()> fire;
        bool fired = false;
    };
    QList<Entry> entries;

    std::shared_ptr<void> start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        auto handle = std::make_shared<int>(0);
        entries.append(Entry{delay, handle, std::move(fire), false});
        return handle;
    }

    /// Timers neither fired nor dropped by their owner.
    [[nodiscard]] int pending() const
    {
        int count = 0;
        for (const Entry &entry : entries) {
            count += !entry.fired && !entry.handle.expired() ? 1 : 0;
        }
        return count;
    }

    /// Fires the oldest pending timer; false when none is pending.
    bool fireNext()
    {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].fired && !entries[i].handle.expired()) {
                entries[i].fired = true;
                // The callback may start new timers, which may move the list.
                const std::function<void()> fire = entries[i].fire;
                fire();
                return true;
            }
        }
        return false;
    }
};

} // namespace tovrin::test
