#pragma once

#include "enum/enum.h"
#include "models/clash_provider.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

/// @brief What one action calls of another that sits above it. Each port is
/// reached through a provider on the container; until the action that
/// serves it installs itself (by making that provider answer it), the
/// default does nothing. Tests seed recording fakes through the build
/// overrides.

namespace tovrin {

/// The proxy groups and delay tests.
class ProxiesActionPort {
public:
    virtual ~ProxiesActionPort() = default;
    /// Reads the groups from the core and stores them.
    virtual QCoro::Task<void> updateGroups();
    /// Stops every running delay test and forgets pending progress.
    virtual void cancelDelayTests() { }
    /// Stores the group as the current profile's current group.
    virtual void updateCurrentGroupName(const QString &groupName) { static_cast<void>(groupName); }
};

/// The rule providers the user added.
class ClashProvidersActionPort {
public:
    virtual ~ClashProvidersActionPort() = default;
    /// Downloads and compiles the provider when needed and answers the
    /// provider to use; never fails. The default answers it unchanged.
    virtual QCoro::Task<ClashProvider> prepare(ClashProvider provider);
    /// Re-applies the current custom profile (debounced, forced when asked)
    /// when it references one of the provider names. The default does
    /// nothing.
    virtual QCoro::Task<void> applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force);
};

/// Building and applying the core's configuration, and the running state;
/// served by the setup action.
class SetupActionPort {
public:
    virtual ~SetupActionPort() = default;
    /// Applies the current profile 600 ms after the last call.
    virtual void applyProfileDebounce(bool force = false) { static_cast<void>(force); }
    /// Starts or stops the proxy.
    virtual QCoro::Task<void> setRunning(bool running);
};

/// The core process.
class CoreActionPort {
public:
    virtual ~CoreActionPort() = default;
    /// Restarts the core and brings the running state and the applied
    /// configuration back: true when done, false when superseded or the
    /// re-apply failed; raises when the restart fails. The default restarts
    /// nothing and answers false.
    virtual QCoro::Task<bool> restartCore();
};

extern const Provider<ProxiesActionPort *> proxiesActionPortProvider;
extern const Provider<ClashProvidersActionPort *> clashProvidersActionPortProvider;
extern const Provider<CoreActionPort *> coreActionPortProvider;
extern const Provider<SetupActionPort *> setupActionPortProvider;

} // namespace tovrin
