#pragma once

#include "models/clash_provider.h"
#include "models/icon_set.h"
#include "models/script.h"
#include "providers/actions/action_alive.h"
#include "providers/actions/action_state.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovrin {

/// @brief Keeps the downloaded resources current: every icon set, script and
/// rule provider whose last update is older than the geo-data update
/// interval is updated again while the geo-data auto-update setting is on.
class ResourcesAction : public Notifier<ActionState> {
public:
    using Update = std::function<QCoro::Task<void>()>;

    ActionState build() override { return {}; }

    /// Updates, one after the other, the due icon sets, then the due
    /// scripts, then (only while the core is connected, which compiles them)
    /// the due rule providers. Each failure is logged as "auto update
    /// <name>: <short error>" and the others go on. Does nothing with the
    /// setting off or while a run is under way.
    QCoro::Task<void> autoUpdate();

    /// `putProvider` of the provider over itself, under its updating key.
    QCoro::Task<void> updateRuleProvider(ClashProvider provider);
    /// `IconSetsAction.sync` under the set's updating key.
    QCoro::Task<void> updateIconSet(IconSet iconSet);
    /// `ScriptsAction.updateScript`, which keeps its own key.
    QCoro::Task<void> updateScript(Script script);

    [[nodiscard]] bool isRunning() const { return running_; }

private:
    QCoro::Task<void> autoUpdateSteps();
    /// Starts the key (local scope), runs the task and stops the key,
    /// whatever happens; a failure passes on.
    QCoro::Task<void> track(QString key, Update task);
    /// Runs the task and logs its failure instead of passing it on.
    static QCoro::Task<void> tryUpdate(QString name, Update task);

    bool running_ = false;
    ActionAlive alive_;
};

/// Kept for the whole run.
extern const NotifierProvider<ResourcesAction> resourcesActionProvider;

} // namespace tovrin
