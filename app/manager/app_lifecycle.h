#pragma once

#include "channel/method_channel.h"
#include "providers/seams/app_visible.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class BinaryMessenger;

/// @brief The application's lifecycle as the host reports it on its
/// "lifecycle" channel ("AppLifecycleState.resumed", ...): the last state
/// reported and the observers of every report. None before the first.
/// UI thread only.
class AppLifecycle {
public:
    using Observer = std::function<void(AppLifecycleState)>;

    AppLifecycle() = default;
    /// Follows the host's reports on the messenger until destroyed.
    explicit AppLifecycle(BinaryMessenger &messenger);
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle &) = delete;
    AppLifecycle &operator=(const AppLifecycle &) = delete;

    [[nodiscard]] std::optional<AppLifecycleState> state() const { return state_; }
    /// Records a report and hands it to every observer, oldest first.
    void report(AppLifecycleState state);
    /// Calls `observer` with every later report until the handle is dropped.
    [[nodiscard]] std::shared_ptr<void> observe(Observer observer);

    /// "AppLifecycleState.hidden" to hidden; none for any other text.
    [[nodiscard]] static std::optional<AppLifecycleState> fromWord(const QString &word);

private:
    struct Registration {
        std::weak_ptr<void> handle;
        Observer observer;
    };

    std::optional<AppLifecycleState> state_;
    std::vector<Registration> observers_;
    std::optional<StringMessageChannel> channel_;
};

} // namespace tovrin
