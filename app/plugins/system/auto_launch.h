#pragma once

#include "channel/method_channel.h"

#include <QCoroTask>

namespace tovrin {

/// The start-at-login channel's name, the same text on the host's side.
inline constexpr auto kLaunchAtStartupChannel = "launch_at_startup";

/// @brief Keeps starting at login in step with the setting, through the
/// host's start-at-login service.
class AutoLaunch {
public:
    explicit AutoLaunch(BinaryMessenger &messenger);

    /// Whether the application starts at login.
    [[nodiscard]] QCoro::Task<bool> isEnable() const;
    /// Registers the application; true once the service took the request.
    [[nodiscard]] QCoro::Task<bool> enable() const;
    /// Unregisters it; true once the service took the request.
    [[nodiscard]] QCoro::Task<bool> disable() const;
    /// Asks, and changes the state only when it differs from `desired`,
    /// without waiting for the change. A failed query is logged and changes
    /// nothing.
    QCoro::Task<void> updateStatus(bool desired) const;

private:
    MethodChannel channel_;
};

/// The process-wide `autoLaunch`, absent until the shell installs it (and on
/// platforms without the service).
[[nodiscard]] AutoLaunch *autoLaunch();
void setAutoLaunch(AutoLaunch *instance);

} // namespace tovrin
