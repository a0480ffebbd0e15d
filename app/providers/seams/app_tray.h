#pragma once

#include "models/traffic.h"
#include "models/tray_state.h"
#include "state/provider_container.h"

#include <QCoroTask>

namespace tovrin {

/// @brief What the actions and the tray manager need of the status-bar item:
/// rebuild it from the state, set its title, and shut it down at exit (after
/// which updates do nothing).
class AppTray {
public:
    virtual ~AppTray() = default;

    /// `container` is read for the actions the menu calls.
    virtual QCoro::Task<void> update(ProviderContainer *container, Traffic traffic, TrayState state) = 0;
    /// The title beside the icon: the rates of `traffic` when `show`, else none.
    virtual QCoro::Task<void> updateTitle(bool show, Traffic traffic);
    virtual QCoro::Task<void> shutdown() = 0;
};

/// The tray the shell installed, else null (and in programs without one).
[[nodiscard]] AppTray *installedAppTray();
/// Installs the application's tray for the rest of the process; the caller
/// keeps it alive (and installs null before it goes).
void installAppTray(AppTray *tray);

/// The tray handle: the installed tray, none before.
extern const Provider<AppTray *> appTrayProvider;

} // namespace tovrin
