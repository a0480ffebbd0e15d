#pragma once

#include "core/completer.h"

#include <QCoroTask>

#include <optional>

namespace tovrin::test {

/// @brief Holds a fake's operation until the test opens it; open from the
/// start unless closed.
class Gate {
public:
    void close() { held_ = Completer<Done>(); }
    void open()
    {
        if (held_) {
            held_->complete(Done{});
        }
    }
    [[nodiscard]] bool closed() const { return held_ && !held_->isCompleted(); }

    QCoro::Task<void> pass() const
    {
        if (held_) {
            const Completer<Done> held = *held_;
            co_await held.wait();
        }
    }

private:
    std::optional<Completer<Done>> held_;
};

} // namespace tovrin::test
