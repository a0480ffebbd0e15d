#pragma once

#include "providers/seams/app_visible.h"
#include "state/provider_container.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tovrin {

class AppLifecycle;

/// @brief What the app-state manager asks of the actions. `of` gives a
/// container's real actions and the shared icon cache; tests give recording
/// ones.
struct AppStateManagerActions {
    std::function<void()> savePreferencesDebounce;
    std::function<void()> updateGroupsDebounce;
    std::function<void()> syncSuspend;
    std::function<void()> refreshLocationPermission;
    std::function<void()> markResumed;
    std::function<void()> updateBrightness;
    /// Loads remote icons ahead, by URL.
    std::function<void(const QStringList &)> precacheIcons;

    [[nodiscard]] static AppStateManagerActions of(ProviderContainer &container);
};

/// @brief Turns the application's lifecycle and a handful of state changes
/// into effects, for as long as it lives: the window-visibility flag, the
/// settings document saved after every change (debounced by the save), the
/// groups refreshed when their presentation changes, the suspension on
/// excluded networks, the system DNS patch in step, remote icons loaded
/// ahead, and brightness and resume events passed on. UI thread only.
class AppStateManager : public QObject {
public:
    /// The container and the lifecycle must outlive the manager.
    AppStateManager(ProviderContainer &container, AppLifecycle &lifecycle, QObject *parent = nullptr);
    AppStateManager(ProviderContainer &container, AppLifecycle &lifecycle, AppStateManagerActions actions,
        QObject *parent = nullptr);
    ~AppStateManager() override;
    AppStateManager(const AppStateManager &) = delete;
    AppStateManager &operator=(const AppStateManager &) = delete;

    /// The platform's brightness changed.
    void didChangePlatformBrightness();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void didChangeAppLifecycleState(AppLifecycleState state);

    ProviderContainer &container_;
    AppLifecycle &lifecycle_;
    std::shared_ptr<const AppStateManagerActions> actions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<void> lifecycleObserver_;
    std::vector<ProviderSubscription> subscriptions_;
};

} // namespace tovrin
