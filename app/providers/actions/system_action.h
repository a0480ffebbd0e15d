#pragma once

#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "providers/actions/system_exit_coordinator.h"
#include "state/provider_container.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

/// Ends the process with the exit code. The default writes the log sink's
/// queued lines, kills a core that is still stopping and ends at once: a
/// hung exit step still holds its state, which must not be torn down under
/// it. Tests record the call instead.
using ProcessExit = std::function<void(int code)>;
extern const Provider<ProcessExit> processExitProvider;

/// How long the exit may take before the watchdog ends it (3 s).
extern const Provider<std::chrono::milliseconds> exitTimeoutProvider;

/// @brief The tray refresh, the window's close button, the ordered exit,
/// saving the settings, the tray menu's toggles, the proxy environment line
/// and the local address.
class SystemAction : public Notifier<ActionState> {
public:
    ActionState build() override { return {}; }

    /// Rebuilds the tray, when there is one, from the newest traffic sample
    /// and the tray state.
    QCoro::Task<void> updateTray();

    /// With minimise-on-exit on while the tray icon is shown, or when
    /// exiting is not allowed (the close shortcut): saves, goes back and
    /// hides the window; the core keeps running. Otherwise the exit.
    QCoro::Task<void> handleClose(bool exitAllowed = true);
    /// The exit, once per process; later calls share it. Without saving the
    /// preferences when they could not be read at start (a save would
    /// replace the user's document by the defaults).
    QCoro::Task<void> handleExit(bool savePreferences = true);
    /// Saves (when asked), shuts the tray down, then together: the boot
    /// guard, the system DNS, the system proxy, and the database once every
    /// live-list write already issued is in it.
    QCoro::Task<void> cleanupExitResources(bool savePreferences);
    QCoro::Task<void> closeWindow();
    /// Closes the core and logs "exit".
    QCoro::Task<void> closeCore();
    /// `System.exit`, then the process ends with code 0.
    QCoro::Task<void> exitApplication();

    /// Captures the window's size into the window settings (a failure is
    /// logged and keeps the stored size), then saves the settings document.
    QCoro::Task<void> savePreferences();

    void updateAutoLaunch();
    void updateSystemProxy();
    /// Flips the TUN switch of the app-wide patch, keeping its other fields.
    void updateTun();

    /// Puts "export all_proxy=http://127.0.0.1:<mixed port>" on the clipboard.
    QCoro::Task<void> copyProxyEnv();
    /// Clears the local address, then reads it again 300 ms later.
    QCoro::Task<void> updateLocalIp();

    /// Made by the first exit; none before.
    [[nodiscard]] const SystemExitCoordinator *exitCoordinator() const { return exitCoordinator_.get(); }

private:
    /// savePreferences, logging a failure instead of raising it.
    QCoro::Task<void> savePreferencesSafely();

    std::unique_ptr<SystemExitCoordinator> exitCoordinator_;
    ActionAlive alive_;
};

extern const NotifierProvider<SystemAction> systemActionProvider;

} // namespace tovrin
