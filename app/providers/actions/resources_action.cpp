/*
 * Updates the icon sets, scripts and rule providers that have a URL and are older than the
 * configured interval. autoUpdate() lets one pass run at a time, and autoUpdateSteps() goes
 * through the three kinds in turn, one resource after the other. Each due resource passes through
 * tryUpdate(), which keeps an ordinary failure from ending the pass, to the update method of its
 * kind. Icon sets and rule providers also go through track(), which marks them as updating
 * meanwhile. The action may go during any wait, so its flag is checked before members are used
 * again.
 */
#include "providers/actions/resources_action.h"

#include "base/common_print.h"
#include "base/date_time.h"
#include "common/net/resource_files.h"
#include "database/daos.h"
#include "database/optimistic_writes.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/icon_sets_action.h"
#include "providers/actions/scripts_action.h"
#include "providers/actions/updating_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"

#include <exception>
#include <limits>

namespace tovrin {

const NotifierProvider<ResourcesAction> resourcesActionProvider(QStringLiteral("resourcesActionProvider"));

namespace {

/// The interval in microseconds; a setting too large for the clock never
/// makes anything due, a negative one makes everything due.
std::int64_t intervalMicros(std::int64_t hours)
{
    constexpr std::int64_t microsPerHour = 3'600'000'000LL;
    // The largest number of hours whose product still fits, 2562047788. Testing against it first
    // avoids a signed overflow, which is undefined behaviour; 24 hours give 86400000000.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / microsPerHour;
    if (hours > limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return hours < 0 ? 0 : hours * microsPerHour;
}

/// Whether a resource last updated at `last` is due: the interval since
/// then has passed.
bool elapsed(const DateTime &last, std::int64_t interval, const DateTime &now)
{
    const std::int64_t since = last.microsecondsSinceEpoch();
    // Rearranged so that the sum below cannot overflow, which relies on `interval` not being
    // negative, as intervalMicros() ensures. With the largest interval, any time after the epoch
    // ends here as not due.
    if (since > std::numeric_limits<std::int64_t>::max() - interval) {
        return false;
    }
    // The comparison is strict: a resource updated exactly one interval ago is not due yet.
    return since + interval < now.microsecondsSinceEpoch();
}

// Drops the value, so that an update returning something fits track(), which takes tasks without a
// result. Exceptions still pass through.
template <class T> QCoro::Task<void> withoutResult(QCoro::Task<T> task)
{
    QCoro::Task<T> running = std::move(task);
    (void)co_await std::move(running);
}

} // namespace

QCoro::Task<void> ResourcesAction::autoUpdate()
{
    const PatchClashConfig patch = ref().read(patchClashConfigProvider);
    // A call during a running pass returns at once; it neither waits for that pass nor queues
    // another.
    if (!patch.geoAutoUpdate || running_) {
        co_return;
    }
    running_ = true;
    const auto alive = alive_.flag();
    std::exception_ptr error;
    try {
        QCoro::Task<void> steps = autoUpdateSteps();
        co_await std::move(steps);
    } catch (...) {
        error = std::current_exception();
    }
    // Reset after success and failure alike, or one failed pass would block all later ones. The
    // flag comes first because running_ goes with the action.
    if (*alive) {
        running_ = false;
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> ResourcesAction::autoUpdateSteps()
{
    const auto alive = alive_.flag();
    const PatchClashConfig patch = ref().read(patchClashConfigProvider);
    const std::int64_t interval = intervalMicros(patch.geoUpdateInterval);
    Database *db = ref().read(profileDatabaseProvider);
    AppPath *paths = ref().read(appPathProvider);

    const Query<IconSet> iconSetQuery = db->iconSetsDao().query();
    QCoro::Task<QList<IconSet>> readingIconSets = iconSetQuery.get();
    const QList<IconSet> iconSets = co_await std::move(readingIconSets);
    for (const IconSet &iconSet : iconSets) {
        // Checked on each round, as the update before it may have waited for long.
        ActionAlive::require(alive);
        if (iconSet.url.isEmpty()) {
            continue;
        }
        // An icon set without an update time counts as due.
        if (iconSet.lastUpdateTime && !elapsed(*iconSet.lastUpdateTime, interval, DateTime::now())) {
            continue;
        }
        const IconSet due = iconSet;
        QCoro::Task<void> updating = tryUpdate(due.name, [this, due] { return updateIconSet(due); });
        co_await std::move(updating);
    }

    ActionAlive::require(alive);
    const Query<Script> scriptQuery = db->scriptsDao().query();
    QCoro::Task<QList<Script>> readingScripts = scriptQuery.get();
    const QList<Script> scripts = co_await std::move(readingScripts);
    for (const Script &script : scripts) {
        ActionAlive::require(alive);
        // A script without a URL has no source to update from.
        if (!script.url || !elapsed(script.lastUpdateTime, interval, DateTime::now())) {
            continue;
        }
        const Script due = script;
        QCoro::Task<void> updating = tryUpdate(due.label, [this, due] { return updateScript(due); });
        co_await std::move(updating);
    }

    ActionAlive::require(alive);
    const Query<ClashProvider> providerQuery = db->clashProvidersDao().query();
    QCoro::Task<QList<ClashProvider>> readingProviders = providerQuery.get();
    const QList<ClashProvider> providers = co_await std::move(readingProviders);
    for (const ClashProvider &provider : providers) {
        ActionAlive::require(alive);
        // The core compiles rule sets; without it there is nothing to do.
        if (ref().read(coreStatusProvider) != CoreStatus::connected) {
            break;
        }
        if (provider.url.isEmpty()) {
            continue;
        }
        QCoro::Task<std::optional<FileInfo>> inspecting = ClashProviderExt::fileInfo(provider, *paths);
        const std::optional<FileInfo> info = co_await std::move(inspecting);
        ActionAlive::require(alive);
        // The age is taken from the file's modification time, not from the database record. A
        // provider with no file information or no time counts as due.
        if (info && info->lastModified && !elapsed(*info->lastModified, interval, DateTime::now())) {
            continue;
        }
        const ClashProvider due = provider;
        QCoro::Task<void> updating = tryUpdate(due.label, [this, due] { return updateRuleProvider(due); });
        co_await std::move(updating);
    }
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider)
{
    const ClashProvider given = provider;
    ClashProvidersAction *action = &ref().notifier(clashProvidersActionProvider);
    // The lambda captures the other action and a copy of the provider but not this action, so the
    // update does not depend on it once started.
    QCoro::Task<void> tracking
        = track(given.updatingKey(), [action, given] { return withoutResult(action->putProvider(given, given)); });
    co_await std::move(tracking);
}

QCoro::Task<void> ResourcesAction::updateIconSet(IconSet iconSet)
{
    const IconSet given = iconSet;
    IconSetsAction *action = &ref().notifier(iconSetsActionProvider);
    QCoro::Task<void> tracking
        = track(given.updatingKey(), [action, given] { return withoutResult(action->sync(given)); });
    co_await std::move(tracking);
}

// Hands back the scripts action's own task; unlike the other two kinds, it is not wrapped in
// track() here.
QCoro::Task<void> ResourcesAction::updateScript(Script script)
{
    return ref().notifier(scriptsActionProvider).updateScript(std::move(script));
}

QCoro::Task<void> ResourcesAction::track(QString key, Update task)
{
    const QString updatingKey = key;
    // Held in the coroutine until the task ends: if the callable is itself a coroutine lambda, its
    // captures live in this object.
    const Update run = task;
    const auto alive = alive_.flag();
    UpdatingKeys *keys = &ref().notifier(updatingKeysProvider);
    // The token goes back to stop() and ties it to this start. Both outcomes reach that call, so a
    // failed update does not leave its key marked.
    const int token = keys->start(updatingKey);
    std::exception_ptr error;
    try {
        QCoro::Task<void> running = run();
        co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    if (*alive) {
        keys->stop(updatingKey, token);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> ResourcesAction::tryUpdate(QString name, Update task)
{
    const QString label = name;
    const Update run = task;
    try {
        QCoro::Task<void> running = run();
        co_await std::move(running);
    } catch (const ActionGoneError &) {
        // Has to be caught before the general handler. With the action gone the remaining
        // resources cannot be updated, so this ends the pass where other errors are only logged.
        throw;
    } catch (...) {
        commonPrint.log(
            QStringLiteral("auto update ") + label + QStringLiteral(": ") + compactError(std::current_exception()));
    }
}

} // namespace tovrin
