/*
 * Connects application events and provider changes to actions elsewhere in the program. The
 * constructor does the wiring: a lifecycle observer, an event filter on the application object and
 * a set of provider listeners, whose subscriptions are stored in the manager. The listeners call
 * into a shared, immutable table of actions, which of() builds from the container and a second
 * constructor accepts ready-made. Lifecycle changes update the visibility flag first, and a resume
 * also triggers a permission refresh and, one frame later, the resume mark.
 */
#include "manager/app_state_manager.h"

#include "common/async/run_after_frame.h"
#include "database/record_lists.h"
#include "manager/app_lifecycle.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/store_action.h"
#include "providers/actions/theme_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/on_demand/location_permissions.h"
#include "providers/route_tracker.h"
#include "providers/seams/system_dns_coordinator.h"
#include "providers/setup.h"
#include "providers/state/proxies.h"
#include "providers/state/tray.h"
#include "views/icons/remote_icons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace tovrin {

AppStateManagerActions AppStateManagerActions::of(ProviderContainer &container)
{
    // The entries capture this pointer, so the container must outlive each copy of the table,
    // including the one a pending after-frame callback holds.
    ProviderContainer *const target = &container;
    AppStateManagerActions actions;
    // Made now, the store action takes the document read at start as the
    // one a failed save goes back to.
    (void)container.notifier(storeActionProvider);
    actions.savePreferencesDebounce = [target] { target->notifier(storeActionProvider).savePreferencesDebounce(); };
    actions.updateGroupsDebounce = [target] { target->notifier(proxiesActionProvider).updateGroupsDebounce(); };
    actions.syncSuspend = [target] { target->notifier(setupActionProvider).syncSuspend(); };
    actions.refreshLocationPermission = [target] { (void)target->notifier(locationPermissionsProvider).refresh(); };
    actions.markResumed = [target] { target->notifier(routeTrackerProvider).markResumed(); };
    actions.updateBrightness = [target] { target->notifier(themeActionProvider).updateBrightness(); };
    actions.precacheIcons = [](const QStringList &urls) { (void)precacheTargetIcons(urls); };
    return actions;
}

AppStateManager::AppStateManager(ProviderContainer &container, AppLifecycle &lifecycle, QObject *parent)
    : AppStateManager(container, lifecycle, AppStateManagerActions::of(container), parent)
{
}

AppStateManager::AppStateManager(
    ProviderContainer &container, AppLifecycle &lifecycle, AppStateManagerActions actions, QObject *parent)
    : QObject(parent)
    , container_(container)
    , lifecycle_(lifecycle)
    , actions_(std::make_shared<const AppStateManagerActions>(std::move(actions)))
{
    lifecycleObserver_ = lifecycle_.observe([this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    // The palette tells of a change of the platform's brightness.
    if (QCoreApplication *const app = QCoreApplication::instance()) {
        // Qt drops the filter by itself when this object is destroyed, so the destructor has
        // nothing to undo.
        app->installEventFilter(this);
    }
    // The visibility starts from the lifecycle as it stands once the run's
    // start has gone by.
    QTimer::singleShot(0, this, [this] { updateAppVisible(container_, lifecycle_.state()); });

    // The listeners share ownership of the action table and do not capture the manager, so they do
    // not depend on the order in which its members are destroyed.
    const auto effects = actions_;
    ListenOptions atOnce;
    atOnce.fireImmediately = true;
    // This listener goes without atOnce: the config as loaded causes no save, only a later change
    // does.
    subscriptions_.push_back(
        container_.listen(configProvider, [effects](const auto &) { effects->savePreferencesDebounce(); }));
    subscriptions_.push_back(container_.listen(
        groupsProvider,
        [effects](const QList<Group> &groups) {
            // Icons are passed on as they stand, with empty and repeated entries left in.
            QStringList urls;
            for (const Group &group : groups) {
                urls.append(group.icon);
            }
            effects->precacheIcons(urls);
        },
        atOnce));
    subscriptions_.push_back(container_.listen(
        iconSetsProvider,
        [effects](const AsyncValue<QList<IconSet>> &sets) {
            // The previous list counts while the sets reload or after an error.
            if (!sets.hasValue()) {
                return;
            }
            QStringList covers;
            for (const IconSet &set : *sets.value()) {
                covers.append(set.cover());
            }
            effects->precacheIcons(covers);
        },
        atOnce));
    subscriptions_.push_back(
        container_.listen(needUpdateGroupsProvider, [effects](const auto &) { effects->updateGroupsDebounce(); }));
    subscriptions_.push_back(container_.listen(suspendProvider, [effects](const auto &) { effects->syncSuspend(); }));
    // With no coordinator, no listener is added. Otherwise atOnce also passes on the present
    // value, so the patch does not wait for the first change. The captured pointer must stay valid
    // for as long as the subscription.
    if (SystemDnsCoordinator *const coordinator = container_.read(systemDnsCoordinatorProvider)) {
        subscriptions_.push_back(container_.listen(
            shouldPatchSystemDnsProvider, [coordinator](const bool &patch) { (void)coordinator->sync(patch); },
            atOnce));
    }
}

AppStateManager::~AppStateManager()
{
    *alive_ = false;
}

void AppStateManager::didChangeAppLifecycleState(AppLifecycleState state)
{
    updateAppVisible(container_, state);
    if (state != AppLifecycleState::resumed) {
        return;
    }
    actions_->refreshLocationPermission();
    // The frame may come after the manager is gone. The lambda shares ownership of the flag, so it
    // has to test the value that the destructor sets; the pointer itself would not expire.
    runAfterFrame([alive = alive_, effects = actions_] {
        if (*alive) {
            effects->markResumed();
        }
    });
}

void AppStateManager::didChangePlatformBrightness()
{
    actions_->updateBrightness();
}

bool AppStateManager::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, so the target is
    // compared as well as the type.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        didChangePlatformBrightness();
    }
    // The base class returns false, which lets the event travel on to its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace tovrin
