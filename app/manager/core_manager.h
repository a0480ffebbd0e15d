#pragma once

#include "core/core_event_manager.h"
#include "state/provider_container.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class AppLifecycle;

/// @brief What the core manager asks of the actions. `of` gives a
/// container's real actions; tests give recording ones.
struct CoreManagerActions {
    /// A forced apply after a profile switch.
    std::function<void()> fullSetup;
    /// A live update of the running core once the live settings settle.
    std::function<void()> updateConfigDebounce;
    /// A re-apply of the profile once the setup's patch settles.
    std::function<void()> applyProfileDebounce;
    std::function<void(const Delay &)> setDelay;
    std::function<void()> updateGroupsDebounce;

    [[nodiscard]] static CoreManagerActions of(ProviderContainer &container);
};

/// @brief Connects the proxy core with the rest of the application, for as
/// long as it lives: settings changes become the right kind of
/// re-configuration (a full setup on a profile switch, debounced re-applies
/// and live updates), and the core's events reach the state (delays,
/// providers, geo data, routes), with crashes and dialer loops reported.
///
/// A crash is reported only while the window is in front: one that happens
/// while it is hidden ends the connection silently. UI thread only.
class CoreManager final : public CoreEventListener {
public:
    /// The container and the lifecycle must outlive the manager.
    CoreManager(ProviderContainer &container, const AppLifecycle &lifecycle);
    CoreManager(ProviderContainer &container, const AppLifecycle &lifecycle, CoreManagerActions actions,
        CoreEventManager &events = coreEventManager());
    ~CoreManager() override;
    CoreManager(const CoreManager &) = delete;
    CoreManager &operator=(const CoreManager &) = delete;

    void onDelay(const Delay &delay) override;
    void onLoaded(const QString &providerName) override;
    void onCrash(const QString &message) override;
    void onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error) override;
    void onRouteChanged(const RouteSnapshot &snapshot) override;
    void onDialerLoop(const QString &chain) override;

private:
    ProviderContainer &container_;
    const AppLifecycle &lifecycle_;
    std::shared_ptr<const CoreManagerActions> actions_;
    CoreEventManager &events_;
    /// Cleared when the manager goes: late answers and timers then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<ProviderSubscription> subscriptions_;
};

} // namespace tovrin
