#pragma once

#include "models/traffic.h"
#include "models/tray_state.h"
#include "state/provider_container.h"

#include <QCoroTask>

namespace tovrin {

/// @brief What the actions need of the status-bar item: rebuild it from the
/// state, and shut it down at exit (after which updates do nothing).
class AppTray {
public:
    virtual ~AppTray() = default;

    /// `container` is read for the actions the menu calls.
    virtual QCoro::Task<void> update(ProviderContainer *container, Traffic traffic, TrayState state) = 0;
    virtual QCoro::Task<void> shutdown() = 0;
};

/// The tray handle: none until the shell has made the tray.
extern const Provider<AppTray *> appTrayProvider;

} // namespace tovrin
