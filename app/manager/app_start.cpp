/*
 * Carries the launch on after the first frame, then handles what recurs for the rest of the run:
 * timed updates, profile links and connectivity changes. The code reaches other parts of the
 * program through a table of callables that over() fills from the provider container; some entries
 * stay empty where their service is absent. initApp awaits the steps whose order matters and hands
 * the others to start(), which logs their failures. ApplicationState awaits its attach callable
 * first, then arms a timer and a link listener, whose late callbacks check a shared liveness token
 * before they touch the object.
 */
#include "manager/app_start.h"

#include "base/common_print.h"
#include "common/async/detached.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/settings/preferences.h"
#include "common/system/boot_guard.h"
#include "l10n/app_localizations.h"
#include "plugins/system/auto_launch.h"
#include "providers/actions/core_action.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/resources_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/store_action.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/on_demand/location_permissions.h"
#include "providers/route_tracker.h"
#include "providers/seams/system.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/seams/window.h"

#include <QStringList>

#include <exception>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovrin {

namespace {

// A step that only starts something: its failure is logged, never raised
// into the start.
QCoro::Task<> startedStep(QString name, std::function<QCoro::Task<void>()> step)
{
    // The call sits inside the try as well, so a step that throws before it returns its task is
    // logged like one that fails while awaited. Both parameters are taken by value because the
    // coroutine frame must keep them after start() has returned.
    try {
        auto run = step();
        co_await run;
    } catch (...) {
        commonPrint.log(name + QStringLiteral(" failed: ") + compactError(std::current_exception()));
    }
}

void start(const QString &name, const std::function<QCoro::Task<void>()> &step)
{
    // An empty entry stands for a feature that is absent here. Calling an empty std::function
    // would throw bad_function_call, so it is skipped without a log line.
    if (step) {
        runDetached(startedStep(name, step));
    }
}

QString connectivityName(ConnectivityKind kind)
{
    switch (kind) {
    case ConnectivityKind::bluetooth:
        return QStringLiteral("bluetooth");
    case ConnectivityKind::wifi:
        return QStringLiteral("wifi");
    case ConnectivityKind::ethernet:
        return QStringLiteral("ethernet");
    case ConnectivityKind::mobile:
        return QStringLiteral("mobile");
    case ConnectivityKind::none:
        return QStringLiteral("none");
    case ConnectivityKind::vpn:
        return QStringLiteral("vpn");
    case ConnectivityKind::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // a compiler warn when a new enumerator gets no case.
    return QStringLiteral("other");
}

} // namespace

// The entries hold a plain pointer to the container, so it must outlive the returned table and its
// copies, including those that suspended coroutines keep. Settings are read when an entry runs,
// not here, so a later change of a setting counts.
AppStartActions AppStartActions::over(ProviderContainer &container)
{
    ProviderContainer *const c = &container;
    AppStartActions actions;
    actions.updateTray = [c] { return c->notifier(systemActionProvider).updateTray(); };
    actions.autoUpdateProfiles = [c] { return c->notifier(profilesActionProvider).autoUpdateProfiles(); };
    // Presence is tested once, while the table is built: a service installed later gets no entry
    // until over() runs again.
    if (autoLaunch() != nullptr) {
        actions.updateAutoLaunch = [c] { return autoLaunch()->updateStatus(c->read(appSettingProvider).autoLaunch); };
    }
    actions.silentLaunch = [c] { return c->read(appSettingProvider).silentLaunch; };
    if (installedWindow() != nullptr) {
        actions.showWindow = [] { return installedWindow()->show(); };
        actions.hideWindow = [] { return installedWindow()->hide(); };
    }
    actions.preferencesReadable = [c] { return c->read(preferencesProvider)->isInit(); };
    actions.deletePreferences = [c]() -> QCoro::Task<void> {
        auto locate = c->read(appPathProvider)->sharedPreferencesPath();
        const QString path = co_await locate;
        auto remove = safeDelete(path);
        co_await remove;
    };
    actions.exitWithoutSaving = [c] { return c->notifier(systemActionProvider).handleExit(false); };
    actions.showMessage = [](QString message, MessageOptions options) {
        return dialogs.showMessage(std::move(message), std::move(options));
    };
    actions.startCore = [c] { return c->notifier(coreActionProvider).startCore(); };
    actions.initStatus = [c] { return c->notifier(setupActionProvider).initStatus(); };
    actions.markInit = [c] { c->notifier(initProvider).set(true); };
    actions.autoUpdateResources = [c] { return c->notifier(resourcesActionProvider).autoUpdate(); };
    actions.closeBootGuard = [] { return bootGuard().close(); };
    actions.refreshLocationPermissions = [c] { return c->notifier(locationPermissionsProvider).refresh(); };
    if (c->read(systemDnsCoordinatorProvider) != nullptr) {
        actions.resyncSystemDns = [c] { return c->read(systemDnsCoordinatorProvider)->resync(); };
    }
    actions.updateLocalIp = [c] { return c->notifier(systemActionProvider).updateLocalIp(); };
    actions.bumpHostEpoch = [c] { c->notifier(routeTrackerProvider).bumpHostEpoch(); };
    actions.addProfileFromLink
        = [c](QString url) { return c->notifier(profilesActionProvider).addProfileFromLink(std::move(url)); };
#if defined(__GLIBC__)
    // glibc gives back only the free top of the main heap by itself: what
    // the start freed below it and in the other threads' arenas (the first
    // frame's, the QML engine's, the database's) would stay resident.
    actions.releaseFreedMemory = [] { malloc_trim(0); };
#endif
    return actions;
}

// A readable store is the only path to true. With an unreadable one both answers end in the exit,
// so after false the caller must start nothing more. The reference has to stay valid across the
// awaits; initApp ensures this by passing its own parameter, which lives in its coroutine frame.
QCoro::Task<bool> handleFailedPreference(const AppStartActions &actions)
{
    auto check = actions.preferencesReadable();
    if (co_await check) {
        co_return true;
    }
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.title = l10n.tip();
    auto ask = actions.showMessage(l10n.cacheCorrupt(), options);
    const std::optional<bool> answer = co_await ask;
    // An empty optional compares unequal to true, so only an explicit yes deletes the file.
    if (answer == true) {
        auto remove = actions.deletePreferences();
        co_await remove;
    }
    // Saving now would write the defaults over the user's document.
    auto exit = actions.exitWithoutSaving();
    co_await exit;
    co_return false;
}

// A negative level is treated like 0. The dialog is awaited, so in initApp the core does not start
// until the tip has been answered.
QCoro::Task<void> showCrashRecoveryTip(const AppStartActions &actions, int recoveryLevel)
{
    if (recoveryLevel <= 0) {
        co_return;
    }
    const AppLocalizations &l10n = currentAppLocalizations();
    MessageOptions options;
    options.cancelable = false;
    options.dismissible = false;
    QString message;
    if (recoveryLevel == 1) {
        options.title = l10n.launchInterrupted();
        message = l10n.launchInterruptedTip();
    } else {
        options.title = l10n.crashDetected();
        message = l10n.crashDetectedTip(QString());
    }
    auto tip = actions.showMessage(message, options);
    co_await tip;
}

QCoro::Task<void> initApp(AppStartActions actions, int recoveryLevel)
{
    // These steps are detached, so a slow or failing one neither delays nor stops the checks
    // below.
    start(QStringLiteral("updateTray"), actions.updateTray);
    start(QStringLiteral("autoUpdateProfiles"), actions.autoUpdateProfiles);
    start(QStringLiteral("updateAutoLaunch"), actions.updateAutoLaunch);
    // The host made the window hidden: a silent launch never shows it.
    start(QStringLiteral("window"), actions.silentLaunch() ? actions.hideWindow : actions.showWindow);
    auto preferences = handleFailedPreference(actions);
    if (!co_await preferences) {
        co_return;
    }
    auto tip = showCrashRecoveryTip(actions, recoveryLevel);
    co_await tip;
    // Nothing catches an exception from here on: a failing startCore or initStatus leaves initApp
    // with neither markInit nor closeBootGuard called. Moving either call up would report an init,
    // or close the guard, for a start that can still fail.
    auto core = actions.startCore();
    co_await core;
    auto status = actions.initStatus();
    co_await status;
    actions.markInit();
    start(QStringLiteral("autoUpdateResources"), actions.autoUpdateResources);
    auto guard = actions.closeBootGuard();
    co_await guard;
    start(QStringLiteral("refreshLocationPermissions"), actions.refreshLocationPermissions);
}

// The kinds keep the order and the duplicates of the input, and an empty list gives
// "connectivityChanged []".
QString connectivityLogLine(const QList<ConnectivityKind> &kinds)
{
    QStringList names;
    for (const ConnectivityKind kind : kinds) {
        names.append(connectivityName(kind));
    }
    return QStringLiteral("connectivityChanged [") + names.join(QStringLiteral(", ")) + u']';
}

ApplicationState::ApplicationState(
    AppStartActions actions, LinkManager &links, std::shared_ptr<OneShotTimers> timers, QObject *parent)
    : QObject(parent)
    , actions_(std::move(actions))
    , links_(&links)
    , timers_(std::move(timers))
{
}

ApplicationState::~ApplicationState()
{
    *alive_ = false;
    // The callbacks test expired(), and the token goes only when the members are destroyed, after
    // this body. The links and the timer handle are therefore dealt with here, ahead of that
    // moment.
    links_->destroy();
    autoUpdateTimer_.reset();
}

QCoro::Task<void> ApplicationState::postFrameStart(
    bool rootNavigatorMounted, std::function<QCoro::Task<void>()> attach, EndProcess endProcess)
{
    // The flag is set before the first suspension, so a second call returns at once even while the
    // first still waits for attach. It is not cleared again: if attach throws, a further call does
    // nothing.
    if (std::exchange(started_, true)) {
        co_return;
    }
    if (!rootNavigatorMounted) {
        // Nothing could ever show: end, but say why.
        commonPrint.log(QStringLiteral("root navigator not mounted after the first frame, exiting"));
        endProcess(0);
        co_return;
    }
    // The object may be destroyed while attach runs, so the coroutine frame holds its own weak
    // token. After the await no member may be touched until the check has passed.
    const std::weak_ptr<bool> alive = alive_;
    auto attaching = attach();
    co_await attaching;
    if (alive.expired()) {
        co_return;
    }
    autoUpdateProfilesTask();
    initLink();
    start(QStringLiteral("initTovrin"), actions_.startServiceClient);
    if (actions_.releaseFreedMemory) {
        actions_.releaseFreedMemory();
    }
}

void ApplicationState::autoUpdateProfilesTask()
{
    // The timer fires once, and runAutoUpdate arms the next one when its round is over, so the
    // interval counts from the end of a round. With 1200 seconds and a round that takes 30, rounds
    // begin about 1230 seconds apart.
    autoUpdateTimer_ = timers_->start(autoUpdateInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) {
            runDetached(runAutoUpdate());
        }
    });
}

QCoro::Task<void> ApplicationState::runAutoUpdate()
{
    // These locals carry what the awaits need, because the state may be gone when they resume. The
    // timer handle is dropped before the work, so autoUpdateArmed() is false while a round runs.
    const std::weak_ptr<bool> alive = alive_;
    const AppStartActions actions = actions_;
    autoUpdateTimer_.reset();
    try {
        // One try covers both updates, so when the profiles fail, the resources are left out of
        // this round. The timer is still armed afterwards, which gives both another attempt.
        auto profiles = actions.autoUpdateProfiles();
        co_await profiles;
        auto resources = actions.autoUpdateResources();
        co_await resources;
    } catch (...) {
        commonPrint.log(QStringLiteral("autoUpdate failed: ") + compactError(std::current_exception()));
    }
    if (!alive.expired()) {
        autoUpdateProfilesTask();
    }
}

void ApplicationState::initLink()
{
    links_->initAppLinksListen([this, alive = std::weak_ptr<bool>(alive_)](const QString &url) {
        if (!alive.expired()) {
            runDetached(confirmProfileLink(url));
        }
    });
}

QCoro::Task<void> ApplicationState::confirmProfileLink(QString url)
{
    // The question can stay open longer than this object lives, so the table is copied and no
    // member is read after this line.
    const AppStartActions actions = actions_;
    if (actions.showWindow) {
        // A window that fails to show is logged by startedStep, and the question is still asked.
        auto show = startedStep(QStringLiteral("window"), actions.showWindow);
        co_await show;
    }
    const AppLocalizations &l10n = currentAppLocalizations();
    // Splitting the sentence at the link lets the dialog receive the link separately as emphasis.
    // If the tip is "Add from U now?" and the link is "U", the pieces are "Add from " and " now?",
    // which become the message and the trailing text. A tip without the link in it gives one
    // piece, and trailing keeps its default.
    const QStringList pieces = l10n.createProfileFromUrlTip(url).split(url);
    MessageOptions options;
    options.title = l10n.addProfile();
    options.emphasis = url;
    if (pieces.size() > 1) {
        options.trailing = pieces.last();
    }
    auto ask = actions.showMessage(pieces.first(), options);
    const std::optional<bool> answer = co_await ask;
    if (answer == true) {
        auto add = actions.addProfileFromLink(url);
        co_await add;
    }
}

QCoro::Task<void> ApplicationState::handleConnectivityChanged(QList<ConnectivityKind> kinds)
{
    commonPrint.log(connectivityLogLine(kinds));
    start(QStringLiteral("resync"), actions_.resyncSystemDns);
    start(QStringLiteral("updateLocalIp"), actions_.updateLocalIp);
    // The comparison needs the previous report, so the member is updated only after it. Starting
    // from false, [wifi] bumps the epoch; [wifi, vpn] then differs in VPN presence and does not;
    // [ethernet, vpn] after that matches again and does.
    const bool vpn = kinds.contains(ConnectivityKind::vpn);
    // A VPN coming or going moves the routes by itself; only another change
    // makes the known hosts stale.
    if (vpn == lastVpnPresence_ && actions_.bumpHostEpoch) {
        actions_.bumpHostEpoch();
    }
    lastVpnPresence_ = vpn;
    co_return;
}

QCoro::Task<void> exitAfterInitFailure(System &system, std::function<void(int code)> endProcess)
{
    // A null string stands for no failure. The exception is reduced to text here so that the log
    // line can be written before the process ends.
    QString failure;
    try {
        co_await system.exit();
    } catch (...) {
        failure = compactError(std::current_exception());
    }
    if (!failure.isNull()) {
        commonPrint.log(QStringLiteral("exit hook failed: ") + failure);
    }
    endProcess(0);
}

} // namespace tovrin
