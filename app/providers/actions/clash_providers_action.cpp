/*
 * Keeps rule-provider files, their stored rows and the applied profile in step. Both prepare and
 * putProvider go through compile, which has the core process the file and returns a copy carrying
 * the behavior and format it found. The user may edit or delete the row during those awaits, so
 * both read the stored version again afterwards and let the newer edit win. They copy the alive
 * flag before their first await and check it before using the action again. Cache clearing and the
 * re-apply started by putProvider are not awaited, so their failures end in the log instead of
 * reaching the caller.
 */
#include "providers/actions/clash_providers_action.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/net/resource_files.h"
#include "database/daos.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "models/profile_overrides_references.h"
#include "models/references.h"
#include "providers/actions/live_list_read.h"
#include "providers/actions/profile_apply.h"
#include "providers/app_path.h"
#include "providers/core_handler.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace tovrin {

const NotifierProvider<ClashProvidersAction> clashProvidersActionProvider(
    QStringLiteral("clashProvidersActionProvider"));

namespace {

void removeIfPresent(const QString &path)
{
    // A missing file counts as success, so clearing a provider that was never downloaded or
    // compiled does not fail. Only a file that exists and cannot be deleted raises.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        throw std::runtime_error(("cannot delete " + QFileInfo(path).fileName()).toStdString());
    }
}

/// Both files of the provider. Their names are digests, so they always lie
/// inside the rule-provider folder whatever the provider's id and URL hold.
QCoro::Task<void> clearProviderFiles(ClashProvider provider, AppPath *paths)
{
    const ClashProvider target = provider;
    QCoro::Task<QString> resolving = ClashProviderExt::path(target, *paths);
    const QString path = co_await std::move(resolving);
    QCoro::Task<QString> resolvingCompiled = ClashProviderExt::compiledPath(target, *paths);
    const QString compiledPath = co_await std::move(resolvingCompiled);
    removeIfPresent(path);
    removeIfPresent(compiledPath);
}

/// Waits for work that was started and not awaited, and logs its failure as
/// "<name> error <short error>". A task whose action went stops silently.
QCoro::Task<void> logFailure(QString name, QCoro::Task<void> task)
{
    const QString operation = name;
    try {
        co_await std::move(task);
    } catch (const ActionGoneError &) {
    } catch (...) {
        commonPrint.log(operation + QStringLiteral(" error ") + compactError(std::current_exception()));
    }
}

bool namesAny(const QStringList &found, const QSet<QString> &names)
{
    for (const QString &name : found) {
        if (names.contains(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The whole body sits in one try block, so a failed path lookup, compile or database write, and
// also an action that went meanwhile, ends in the log and returns the provider as it was given.
QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider)
{
    const ClashProvider given = provider;
    const auto alive = alive_.flag();
    try {
        AppPath *paths = ref().read(appPathProvider);
        QCoro::Task<QString> resolvingCore = ClashProviderExt::corePath(given, *paths);
        const QString corePath = co_await std::move(resolvingCore);
        if (QFileInfo::exists(corePath)) {
            co_return given;
        }
        QCoro::Task<QString> resolving = ClashProviderExt::path(given, *paths);
        const QString path = co_await std::move(resolving);
        // A remote set whose source file is already on disk is compiled from that file. Only a
        // missing file causes a download, unlike putProvider, which always fetches a remote set
        // again.
        const bool download = given.isRemote() && !QFileInfo::exists(path);
        ActionAlive::require(alive);
        QCoro::Task<ClashProvider> compiling = compile(given, download);
        const ClashProvider compiled = co_await std::move(compiling);
        // When the core found the behavior and format the caller already had, there is nothing to
        // store and the row is not read at all.
        if (compiled != given) {
            ActionAlive::require(alive);
            QCoro::Task<std::optional<ClashProvider>> reading = stored(given.id);
            const std::optional<ClashProvider> current = co_await std::move(reading);
            ActionAlive::require(alive);
            // The download may have run for a while: a provider deleted or
            // re-pointed meanwhile stays as the user left it, and a label
            // given meanwhile survives. Only what the core found is stored.
            if (current && current->fileName() == compiled.fileName()) {
                // Starts from the stored row and takes over two fields only. If the label was
                // changed from "a" to "b" during the download, "b" is kept, whereas writing
                // compiled would bring "a" back.
                ClashProvider merged = *current;
                merged.behavior = compiled.behavior;
                merged.format = compiled.format;
                // The row may already hold the same findings, for example from another prepare
                // that finished first, and then the write is skipped.
                if (merged != *current) {
                    Database *db = ref().read(profileDatabaseProvider);
                    const ClashProvidersCompanion companion = ClashProvidersCompanionExt::toCompanion(merged);
                    QCoro::Task<std::int64_t> storing = put(*db, companion);
                    co_await std::move(storing);
                }
            }
        }
        co_return compiled;
    } catch (...) {
        commonPrint.log(QStringLiteral("prepare rule set ") + given.label + QStringLiteral(": ")
            + compactError(std::current_exception()));
    }
    co_return given;
}

// Stores nothing itself: callers decide whether the returned copy may replace the row. Errors from
// the core or the file system pass through, which prepare turns into a log line and putProvider
// hands to its caller.
QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool download)
{
    const ClashProvider given = provider;
    const bool fetch = download;
    AppPath *paths = ref().read(appPathProvider);
    CoreController *core = ref().read(coreHandlerProvider);
    QCoro::Task<QString> resolving = ClashProviderExt::path(given, *paths);
    const QString path = co_await std::move(resolving);
    // The folder has to exist before the core is asked to work on a file in it, and on a first run
    // it may not.
    makePrivateDirectories(QFileInfo(path).absolutePath());
    // The core gets the URL only when a download is wanted. Otherwise it works with the file name
    // alone.
    QCoro::Task<CompiledRuleSet> compiling = core->compileRuleSet(given.fileName(), fetch ? given.url : QString());
    const CompiledRuleSet result = co_await std::move(compiling);
    ClashProvider compiled = given;
    compiled.behavior = result.behavior;
    compiled.format = result.format;
    // Tested on the copy with the new behavior and format, not on the given provider, since the
    // kind may just have changed.
    if (!compiled.isCompiled()) {
        // A compiled file from the time the set was of another kind would
        // otherwise be what the core reads.
        QCoro::Task<QString> resolvingCompiled = ClashProviderExt::compiledPath(compiled, *paths);
        removeIfPresent(co_await std::move(resolvingCompiled));
    }
    co_return compiled;
}

QCoro::Task<void> ClashProvidersAction::clearCache(ClashProvider provider)
{
    return clearProviderFiles(std::move(provider), ref().read(appPathProvider));
}

void ClashProvidersAction::startClearCache(const ClashProvider &provider)
{
    (void)logFailure(QStringLiteral("clearCache"), clearCache(provider));
}

// Answers from the list the container already holds, and queries the database only when no list is
// held. An id without a row gives an empty optional, which callers treat as deleted.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(std::int64_t id)
{
    const std::int64_t wanted = id;
    ProviderContainer &container = ref().container();
    if (const auto held = heldList<ClashProvider>(container, clashProvidersProvider)) {
        co_return entryWithId(*held, wanted);
    }
    Database *db = ref().read(profileDatabaseProvider);
    const Query<ClashProvider> query = db->clashProvidersDao().query();
    QCoro::Task<QList<ClashProvider>> reading = query.get();
    const QList<ClashProvider> rows = co_await std::move(reading);
    co_return entryWithId(rows, wanted);
}

// Compares two snapshots, first from before the download and second from after it, to tell the
// user's concurrent edits from the change being saved. If first is empty the provider is new, and
// the comparison is skipped.
QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, ClashProvider previous)
{
    const ClashProvider given = provider;
    const ClashProvider before = previous;
    const auto alive = alive_.flag();
    QCoro::Task<std::optional<ClashProvider>> firstReading = stored(given.id);
    const std::optional<ClashProvider> first = co_await std::move(firstReading);
    ActionAlive::require(alive);
    ClashProvider next = given;
    // Only remote sets are compiled here. Others go on to be stored with the behavior and format
    // they came with.
    if (given.isRemote()) {
        QCoro::Task<ClashProvider> compiling = compile(given, true);
        next = co_await std::move(compiling);
        ActionAlive::require(alive);
    }
    if (first) {
        QCoro::Task<std::optional<ClashProvider>> secondReading = stored(given.id);
        const std::optional<ClashProvider> second = co_await std::move(secondReading);
        ActionAlive::require(alive);
        if (!second || second->fileName() != first->fileName()) {
            // Deleted or re-pointed while the download ran: what is stored
            // now wins, and the files just made belong to nobody.
            if (!second || second->fileName() != next.fileName()) {
                startClearCache(next);
            }
            co_return second ? *second : next;
        }
        // The order may have changed during the download, so the stored one is kept instead of the
        // caller's.
        next.id = second->id;
        next.order = second->order;
        // An unchanged label means this save did not rename the provider, so a rename made
        // meanwhile is adopted. With first "a", next "a" and second "c" the result is "c"; with
        // next "b" the result stays "b".
        if (next.label == first->label) {
            next.label = second->label;
        }
    }
    ref().notifier(clashProvidersProvider).put(next);
    // The file name depends on id and URL, so a new label alone keeps the files, while a new URL
    // leaves the old ones unused and they are cleared. The re-apply below tests both labels,
    // because the profile may still refer to the old one.
    if (before.fileName() != next.fileName()) {
        startClearCache(before);
    }
    (void)logFailure(QStringLiteral("applyIfReferenced"),
        applyIfReferenced(ProviderKind::rule, QSet<QString>{next.label, before.label}, given.isRemote()));
    co_return next;
}

QCoro::Task<void> ClashProvidersAction::applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force)
{
    const ProviderKind wanted = kind;
    const QSet<QString> referenced = names;
    // The test captures this, which is sound because applyIf calls it before its own first
    // suspension.
    ProfileTest test
        = [this, wanted, referenced](std::int64_t profileId) { return isReferenced(profileId, wanted, referenced); };
    QCoro::Task<void> applying = applyIf(std::move(test), force);
    co_await std::move(applying);
}

QCoro::Task<void> ClashProvidersAction::applyIf(ProfileTest test, bool force)
{
    const ProfileTest accepts = test;
    const bool forced = force;
    const auto alive = alive_.flag();
    ProviderContainer &container = ref().container();
    const std::optional<Profile> current = currentProfileOf(container);
    // Without a current profile, or with one that is not custom, the reference test is not run and
    // nothing is re-applied, even when force is set.
    if (!current || current->type != ProfileType::custom) {
        co_return;
    }
    QCoro::Task<bool> testing = accepts(current->id);
    const bool referenced = co_await std::move(testing);
    // The container reference taken above is used again below, so the check must come first.
    ActionAlive::require(alive);
    if (referenced) {
        ref().read(applyProfileRequestProvider)(container, forced);
    }
}

QCoro::Task<bool> ClashProvidersAction::isReferenced(std::int64_t profileId, ProviderKind kind, QSet<QString> names)
{
    const std::int64_t id = profileId;
    const QSet<QString> wanted = names;
    Database *db = ref().read(profileDatabaseProvider);
    // Proxy providers are looked up only in the profile's groups, rule providers only in its
    // overrides and rules. Both branches read from ref() before their first await, so no alive
    // check is needed after it.
    if (kind == ProviderKind::proxy) {
        const Query<ProxyGroup> query = db->proxyGroupsDao().query(id);
        QCoro::Task<QList<ProxyGroup>> reading = query.get();
        const QList<ProxyGroup> groups = co_await std::move(reading);
        for (const ProxyGroup &group : groups) {
            if (group.use && namesAny(*group.use, wanted)) {
                co_return true;
            }
        }
        co_return false;
    }
    const std::optional<Profile> profile = ProfilesExt::getProfile(ref().read(profilesProvider), id);
    // The overrides come with the profile already in memory, so a match here saves the rules
    // query.
    if (profile && namesAny(ProfileOverridesReferences::ruleSets(profile->overrides), wanted)) {
        co_return true;
    }
    const Query<Rule> query = db->rulesDao().queryProfileRules(id);
    QCoro::Task<QList<Rule>> reading = query.get();
    const QList<Rule> rules = co_await std::move(reading);
    for (const Rule &rule : rules) {
        if (namesAny(RuleReferences::ruleSets(rule), wanted)) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace tovrin
