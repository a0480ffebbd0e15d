#pragma once

// The second half of start-up, after the first frame, and what the
// application root does for the rest of the run: the profile auto-update
// cycle, deep links and connectivity changes.

#include "common/async/one_shot_timers.h"
#include "common/dialogs/dialog.h"
#include "common/system/link_manager.h"
#include "plugins/wifi/connectivity.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

/// @brief The actions the start and the root reach. `over` gives the run's
/// own; tests replace single entries and record the order.
struct AppStartActions {
    std::function<QCoro::Task<void>()> updateTray;
    std::function<QCoro::Task<void>()> autoUpdateProfiles;
    /// Brings start at login in step with the setting; empty where the
    /// service does not exist.
    std::function<QCoro::Task<void>()> updateAutoLaunch;
    /// The silent-launch setting.
    std::function<bool()> silentLaunch;
    /// Empty where there is no window.
    std::function<QCoro::Task<void>()> showWindow;
    std::function<QCoro::Task<void>()> hideWindow;
    /// Whether the preferences store opened.
    std::function<QCoro::Task<bool>()> preferencesReadable;
    /// Deletes the preferences store's file.
    std::function<QCoro::Task<void>()> deletePreferences;
    /// The exit, without writing the settings document.
    std::function<QCoro::Task<void>()> exitWithoutSaving;
    std::function<QCoro::Task<std::optional<bool>>(QString message, MessageOptions options)> showMessage;
    std::function<QCoro::Task<void>()> startCore;
    std::function<QCoro::Task<void>()> initStatus;
    /// Tells the run that the core started and the first setup is decided.
    std::function<void()> markInit;
    std::function<QCoro::Task<void>()> autoUpdateResources;
    std::function<QCoro::Task<void>()> closeBootGuard;
    std::function<QCoro::Task<void>()> refreshLocationPermissions;
    /// Starts the service client.
    std::function<QCoro::Task<void>()> startServiceClient;
    /// Gives the memory the start allocated and freed back to the system;
    /// empty where the allocator returns it by itself.
    std::function<void()> releaseFreedMemory;

    /// Empty where the system DNS is not patched.
    std::function<QCoro::Task<void>()> resyncSystemDns;
    std::function<QCoro::Task<void>()> updateLocalIp;
    std::function<void()> bumpHostEpoch;
    std::function<QCoro::Task<void>(QString url)> addProfileFromLink;

    /// The run's actions over its container.
    [[nodiscard]] static AppStartActions over(ProviderContainer &container);
};

/// `_initApp`: the run's start after the first frame, in its fixed order;
/// the steps that only start something do not hold the next ones up.
QCoro::Task<void> initApp(AppStartActions actions, int recoveryLevel);

/// `_handleFailedPreference`: with an unreadable preferences store, offers to
/// clear it, then exits without saving. True when the start goes on.
QCoro::Task<bool> handleFailedPreference(const AppStartActions &actions);

/// `_showCrashRecoveryTip`: nothing at level 0; a dialog that only a confirm
/// closes at 1 (an interrupted launch) and above (a crash).
QCoro::Task<void> showCrashRecoveryTip(const AppStartActions &actions, int recoveryLevel);

/// @brief `ApplicationState`: the root's own part of the run. Created with the
/// root and disposed with it.
class ApplicationState : public QObject {
public:
    static constexpr std::chrono::seconds autoUpdateInterval{1200};

    /// What ends the process (with its code).
    using EndProcess = std::function<void(int code)>;

    ApplicationState(AppStartActions actions, LinkManager &links,
        std::shared_ptr<OneShotTimers> timers = qtOneShotTimers(), QObject *parent = nullptr);
    ~ApplicationState() override;
    ApplicationState(const ApplicationState &) = delete;
    ApplicationState &operator=(const ApplicationState &) = delete;

    /// The start after the first frame, once: ends the process with 0 when
    /// the root navigator is not mounted, else attaches the run (`attach`,
    /// the start itself, once per process), arms the auto-update, listens for
    /// deep links, starts the service client and gives the start's freed
    /// memory back.
    QCoro::Task<void> postFrameStart(
        bool rootNavigatorMounted, std::function<QCoro::Task<void>()> attach, EndProcess endProcess);

    /// `_autoUpdateProfilesTask`: arms the auto-update timer.
    void autoUpdateProfilesTask();
    /// `_initLink`: each "install-config" link asks to add its profile.
    void initLink();
    /// `_handleConnectivityChanged`.
    QCoro::Task<void> handleConnectivityChanged(QList<ConnectivityKind> kinds);

    [[nodiscard]] bool autoUpdateArmed() const { return autoUpdateTimer_ != nullptr; }

private:
    QCoro::Task<void> runAutoUpdate();
    QCoro::Task<void> confirmProfileLink(QString url);

    AppStartActions actions_;
    LinkManager *links_;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<void> autoUpdateTimer_;
    bool lastVpnPresence_ = false;
    bool started_ = false;
    // Expires with the state: timer and link callbacks check it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// "connectivityChanged [wifi, vpn]".
[[nodiscard]] QString connectivityLogLine(const QList<ConnectivityKind> &kinds);

class System;

/// Leaves after a failed start: the platform's exit hook, then the end of
/// the process with 0. The failure page relies on leaving, so a hook that
/// fails is logged and the process ends all the same.
QCoro::Task<void> exitAfterInitFailure(System &system, std::function<void(int code)> endProcess);

} // namespace tovrin
