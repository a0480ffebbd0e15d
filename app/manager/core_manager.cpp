/*
 * Passes changes both ways between the application's state and the proxy core. Subscriptions made
 * in the constructor turn changes of the profile, the update parameters and the setup patch into
 * calls of the injected actions; the listener methods take the core's events and write them to the
 * container or show a message. The debounce timers, the frame callback and the provider question
 * can outlast the manager, so they carry the shared `alive_` flag and check it before acting.
 */
#include "manager/core_manager.h"

#include "base/common_print.h"
#include "common/async/debouncer.h"
#include "common/async/run_after_frame.h"
#include "common/dialogs/dialog.h"
#include "core/core_controller.h"
#include "enum/enum_table.h"
#include "l10n/app_localizations.h"
#include "manager/app_lifecycle.h"
#include "providers/actions/geo_resource_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/updating_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/route_tracker.h"
#include "providers/setup.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <utility>

namespace tovrin {

namespace {

using namespace std::chrono_literals;

// A stream of delay results or of loaded providers refreshes the groups once
// this long after the last one.
constexpr std::chrono::milliseconds kCoreManagerGroupsRefreshGap = 5s;

// Asks the core for the provider it loaded and puts it in place of its old
// entry; a failed question keeps the list.
QCoro::Task<void> replaceLoadedProvider(ProviderContainer *container, std::shared_ptr<bool> alive,
    std::shared_ptr<const CoreManagerActions> actions, QString providerName)
{
    const QString name = providerName;
    std::optional<ExternalProvider> provider;
    try {
        CoreController *const core = container->read(coreHandlerProvider);
        auto question = core->getExternalProvider(name);
        provider = co_await question;
    } catch (...) {
        commonPrint.log(QStringLiteral("Unable to dispatch Core event %1: %2")
                            .arg(toWord(CoreEventType::loaded), compactError(std::current_exception())));
        co_return;
    }
    // The core's answer may come after the manager has gone. The container is only known to
    // outlive the manager, so `container` must not be used before this check.
    if (!*alive) {
        co_return;
    }
    container->notifier(providersProvider).setProvider(provider);
    // Each load starts the wait again: providers loaded at 0, 2 and 4 seconds give one refresh at
    // about 9 seconds. The flag is tested again because the manager may go during the wait.
    debouncer().call(
        FunctionTag::loadedProvider,
        [alive, actions] {
            if (*alive) {
                actions->updateGroupsDebounce();
            }
        },
        kCoreManagerGroupsRefreshGap);
}

} // namespace

CoreManagerActions CoreManagerActions::of(ProviderContainer &container)
{
    // The actions keep a bare pointer, so they must not be called after the container is gone.
    // Each one looks up its notifier when it runs, not here.
    ProviderContainer *const target = &container;
    CoreManagerActions actions;
    actions.fullSetup = [target] { (void)target->notifier(setupActionProvider).fullSetup(); };
    actions.updateConfigDebounce = [target] { target->notifier(setupActionProvider).updateConfigDebounce(); };
    actions.applyProfileDebounce = [target] { target->notifier(setupActionProvider).applyProfileDebounce(); };
    actions.setDelay = [target](const Delay &delay) { target->notifier(proxiesActionProvider).setDelay(delay); };
    actions.updateGroupsDebounce = [target] { target->notifier(proxiesActionProvider).updateGroupsDebounce(); };
    return actions;
}

CoreManager::CoreManager(ProviderContainer &container, const AppLifecycle &lifecycle)
    : CoreManager(container, lifecycle, CoreManagerActions::of(container))
{
}

CoreManager::CoreManager(
    ProviderContainer &container, const AppLifecycle &lifecycle, CoreManagerActions actions, CoreEventManager &events)
    : container_(container)
    , lifecycle_(lifecycle)
    , actions_(std::make_shared<const CoreManagerActions>(std::move(actions)))
    , events_(events)
{
    events_.addListener(this);
    // Made once here, it starts its sweep of stale update keys.
    (void)container_.read(updatingActionProvider);

    ProviderContainer *const target = &container_;
    // The callbacks take copies of the shared flag and actions instead of `this`, so they stay
    // valid to run after the manager is destroyed.
    const auto alive = alive_;
    const auto effects = actions_;
    subscriptions_.push_back(container_.listen(currentProfileIdProvider, [target, alive, effects](const auto &) {
        // After the next frame, or from a zero timer while no frame comes
        // (the window hidden): a switch always gets its setup.
        runAfterFrame([target, alive, effects] {
            // The flag comes first, so that the container is not read once the manager is gone.
            // `initProvider` is read when the callback runs, not when the profile changed.
            if (*alive && target->read(initProvider)) {
                effects->fullSetup();
            }
        });
    }));
    // No flag is needed in these two: the subscriptions are members and end with the manager.
    subscriptions_.push_back(
        container_.listen(updateParamsProvider, [effects](const auto &) { effects->updateConfigDebounce(); }));
    subscriptions_.push_back(
        container_.listen(setupPatchProvider, [effects](const auto &) { effects->applyProfileDebounce(); }));
}

CoreManager::~CoreManager()
{
    *alive_ = false;
    events_.removeListener(this);
}

void CoreManager::onDelay(const Delay &delay)
{
    // The delay is passed on at once; only the groups refresh waits. Its tag differs from the one
    // for loaded providers, so neither wait restarts the other.
    actions_->setDelay(delay);
    debouncer().call(
        FunctionTag::updateDelay,
        [alive = alive_, effects = actions_] {
            if (*alive) {
                effects->updateGroupsDebounce();
            }
        },
        kCoreManagerGroupsRefreshGap);
}

void CoreManager::onLoaded(const QString &providerName)
{
    (void)replaceLoadedProvider(&container_, alive_, actions_, providerName);
}

void CoreManager::onCrash(const QString &message)
{
    // A first crash sets the status to disconnected, so further reports for the same connection
    // stop here and show no second message.
    if (container_.read(coreStatusProvider) != CoreStatus::connected) {
        return;
    }
    container_.notifier(coreStatusProvider).set(CoreStatus::disconnected);
    // Only the user in front of the window hears of it; a hidden window
    // must never pop up over whatever the user is doing.
    if (lifecycle_.state() == AppLifecycleState::resumed) {
        dialogs.showNotifier(message, MessageLevel::error);
    }
}

void CoreManager::onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error)
{
    container_.notifier(geoResourceActionProvider).handleCoreUpdate(type, updating, skipped, error);
}

void CoreManager::onRouteChanged(const RouteSnapshot &snapshot)
{
    container_.notifier(routeTrackerProvider).applySnapshot(snapshot);
}

void CoreManager::onDialerLoop(const QString &chain)
{
    // The tag does not name the chain, so loops of different chains share one throttle.
    throttler().call(FunctionTag::dialerLoopNotifier, [chain] {
        dialogs.showNotifier(AppLocalizations::current().dialerProxyLoopStopped(chain), MessageLevel::error);
    });
}

} // namespace tovrin
