/*
 * Keeps the profile list and the rule-provider list in memory and stores their changes in the
 * database. A profile write waits for its turn on a one-at-a-time chain, and then stores what the
 * list holds at that moment rather than what it held at the call. The notifier and its running
 * work share one tracker, whose alive flag, generation and change count tell late results whether
 * they still apply. Renaming a rule provider uses the profile chain too, so that its row, the
 * rules and the custom profiles change in one transaction.
 */
#include "database/profile_list.h"

#include "base/list_ext.h"
#include "database/conversions.h"
#include "database/daos.h"
#include "database/table_ops.h"
#include "models/profile_overrides_references.h"

#include <QCoroTimer>

#include <chrono>

namespace tovrin {

const NotifierProvider<Profiles> profilesProvider(QStringLiteral("profilesProvider"));
const NotifierProvider<ClashProviders> clashProvidersProvider(
    QStringLiteral("clashProvidersProvider"), ProviderLifetime::autoDispose);

/// The steps the profile writes run on the chain. They hold the tracker, so
/// they leave the notifier alone once it has gone.
struct ProfileWrites {
    /// `_putLatest`: each id's profile as the list holds it now; ids no
    /// longer in the list are skipped.
    static QCoro::Task<void> putLatest(std::shared_ptr<OptimisticWrites> writes, Profiles *self, Database *db,
        SqlExecutor *executor, QList<std::int64_t> ids)
    {
        // The list may change or the notifier may go during each wait, so both are looked at again
        // for every id. The alive flag is tested first because self is dangling once it is false.
        for (const std::int64_t id : ids) {
            if (!writes->alive || !self->mounted()) {
                co_return;
            }
            // Reading the list now rather than at the call means that two quick puts of one
            // profile both store the later version, and a profile deleted meanwhile is not written
            // back.
            const std::optional<Profile> latest = ProfilesExt::getProfile(self->state(), id);
            if (!latest) {
                continue;
            }
            const ProfilesDao dao = db->profilesDao();
            QCoro::Task<std::int64_t> write = dao.put(*executor, *latest);
            co_await std::move(write);
        }
    }

    static QCoro::Task<void> putLatestInTransaction(
        std::shared_ptr<OptimisticWrites> writes, Profiles *self, Database *db, QList<std::int64_t> ids)
    {
        std::function<QCoro::Task<void>(SqlExecutor &)> body
            = [writes, self, db, ids](SqlExecutor &executor) { return putLatest(writes, self, db, &executor, ids); };
        co_await db->transaction<void>(std::move(body));
    }

    static QCoro::Task<void> relabelSteps(SqlExecutor &executor, std::shared_ptr<OptimisticWrites> writes,
        Profiles *self, Database *db, QList<std::int64_t> ids, QString newLabel, QString oldLabel)
    {
        // The ids come from the database, so custom profiles the list does not hold have their
        // groups renamed as well. The putLatest below stores only the profiles that put() passed
        // in ids.
        const Query<std::int64_t> customIds = db->profilesDao().customIds();
        QCoro::Task<QList<std::int64_t>> reading = customIds.get(executor);
        const QList<std::int64_t> custom = co_await std::move(reading);
        const ProxyGroupsDao groups = db->proxyGroupsDao();
        QCoro::Task<void> renaming = groups.renameUse(executor, custom, newLabel, oldLabel);
        co_await std::move(renaming);
        QCoro::Task<void> storing = putLatest(writes, self, db, &executor, ids);
        co_await std::move(storing);
    }

    static QCoro::Task<void> relabel(std::shared_ptr<OptimisticWrites> writes, Profiles *self, Database *db,
        QList<std::int64_t> ids, QString newLabel, QString oldLabel)
    {
        std::function<QCoro::Task<void>(SqlExecutor &)> body
            = [writes, self, db, ids, newLabel, oldLabel](
                  SqlExecutor &executor) { return relabelSteps(executor, writes, self, db, ids, newLabel, oldLabel); };
        co_await db->transaction<void>(std::move(body));
    }

    static QCoro::Task<void> deleteOne(Database *db, std::int64_t id)
    {
        QCoro::Task<std::int64_t> removing = deleteProfile(*db, id);
        co_await std::move(removing);
    }

    static QCoro::Task<void> onChain(std::shared_ptr<TaskPool> chain, Profiles::Persist task)
    {
        // Never starts within the call that queued it: a put followed at once
        // by a delete of the same profile must find it gone and store nothing.
        // Zero-time timers fire in the order they were set, so call order holds.
        QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        // The chain has one slot, so this waits for the tasks queued before it. The shared pointer
        // in the frame keeps the pool alive if the notifier goes meanwhile.
        QCoro::Task<void> running = chain->run(std::move(task));
        co_await std::move(running);
    }

    static QCoro::Task<void> nothing() { co_return; }

    /// The dao's query is a member coroutine: the dao must outlive it.
    static QCoro::Task<QList<Profile>> loadProfiles(Database *db)
    {
        const ProfilesDao dao = db->profilesDao();
        QCoro::Task<QList<Profile>> reading = dao.query();
        QList<Profile> list = co_await std::move(reading);
        co_return list;
    }

    /// What a rewrite swapped, so that a failure can swap it back.
    struct Swap {
        // Stays false until the list has been replaced, so a failure in the prepare step has
        // nothing to undo in the list.
        bool swapped = false;
        // The tracker's change count just after the swap. With 4 before it, setList makes it 5 and
        // mine is 5; one more change to the list gives 6, and the old list is no longer put back.
        std::uint64_t mine = 0;
        QList<Profile> previous;
    };

    static QCoro::Task<void> rewriteSteps(SqlExecutor &executor, std::shared_ptr<OptimisticWrites> writes,
        Profiles *self, Database *db, Profiles::Prepare prepare, std::shared_ptr<Swap> swap)
    {
        QCoro::Task<Profiles::Rewrites> preparing = prepare(executor);
        const Profiles::Rewrites rewrites = co_await std::move(preparing);
        const ProfilesDao dao = db->profilesDao();
        QList<Profile> previous;
        if (writes->alive && self->mounted()) {
            // Read after the prepare step's wait, so changes made to the list in the meantime are
            // kept.
            previous = self->state();
            QList<Profile> next = previous;
            for (Profile &profile : next) {
                const auto found = rewrites.constFind(profile.id);
                if (found != rewrites.constEnd()) {
                    profile = (*found)(profile);
                }
            }
            swap->previous = previous;
            self->setList(next);
            // Must follow setList, which raises the count; taken earlier it would not match, and a
            // failure would leave the rewritten list in place.
            swap->mine = writes->changes;
            swap->swapped = true;
            // next is a copy of previous with elements changed in place, so equal indexes mean the
            // same profile. Profiles a rewrite left equal cost no write.
            for (qsizetype i = 0; i < next.size(); ++i) {
                if (next[i] != previous[i]) {
                    QCoro::Task<std::int64_t> write = dao.put(executor, next[i]);
                    co_await std::move(write);
                }
            }
        }
        // Profiles the list does not hold (yet) are read inside the same
        // transaction: the connection is held by it.
        QList<std::int64_t> missing;
        // When the notifier has gone, previous is still empty, so all ids take this route and the
        // database is rewritten without the list.
        for (auto it = rewrites.constBegin(); it != rewrites.constEnd(); ++it) {
            if (!ProfilesExt::getProfile(previous, it.key())) {
                missing.append(it.key());
            }
        }
        if (missing.isEmpty()) {
            co_return;
        }
        QCoro::Task<QList<Profile>> reading = dao.query(executor);
        const QList<Profile> stored = co_await std::move(reading);
        for (const std::int64_t id : missing) {
            const std::optional<Profile> found = ProfilesExt::getProfile(stored, id);
            if (!found) {
                continue;
            }
            const Profile rewritten = rewrites.value(id)(*found);
            if (rewritten != *found) {
                QCoro::Task<std::int64_t> write = dao.put(executor, rewritten);
                co_await std::move(write);
            }
        }
    }

    static QCoro::Task<void> rewrite(std::shared_ptr<OptimisticWrites> writes, std::shared_ptr<TaskPool> chain,
        Profiles *self, Database *db, Profiles::Prepare prepare)
    {
        auto swap = std::make_shared<Swap>();
        Profiles::Persist inTransaction = [writes, self, db, prepare, swap] {
            std::function<QCoro::Task<void>(SqlExecutor &)> body
                = [writes, self, db, prepare, swap](
                      SqlExecutor &executor) { return rewriteSteps(executor, writes, self, db, prepare, swap); };
            return db->transaction<void>(std::move(body));
        };
        std::exception_ptr error;
        try {
            QCoro::Task<void> running = onChain(chain, std::move(inTransaction));
            co_await std::move(running);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // Restored only if the list was swapped, the notifier still exists and nothing has
            // replaced the list since; otherwise a newer change would be lost. The error goes on
            // to the caller in either case.
            if (swap->swapped && writes->alive && writes->changes == swap->mine) {
                self->setList(swap->previous);
            }
            std::rethrow_exception(error);
        }
    }
};

Profiles::Profiles()
{
    writes_->onSettled = [this] { reread(); };
}

Profiles::~Profiles()
{
    // Queued work holds the tracker too, so the tracker can outlive this object; the flag tells
    // that work not to use its pointer to the notifier. The callback captured this as well and
    // must go.
    writes_->alive = false;
    writes_->onSettled = nullptr;
}

const StreamProvider<QList<Profile>> profilesStreamProvider(
    QStringLiteral("profilesStreamProvider"), [](Ref &ref, StreamSink<QList<Profile>> sink) {
        // The watch makes a change of database restart the query. The shared subscription lives in
        // the dispose callback, which cancels it.
        Database *database = ref.watch(profileDatabaseProvider);
        auto subscription = std::make_shared<QuerySubscription>(
            database->profilesDao().watchQuery([sink](QList<Profile> list) { sink.add(std::move(list)); },
                [sink](std::exception_ptr error) { sink.addError(std::move(error)); }));
        ref.onDispose([subscription] { subscription->cancel(); });
    });

QList<Profile> Profiles::build()
{
    // Makes the listener of an earlier build stale: one that captured generation 3 no longer
    // matches once this has made it 4.
    ++writes_->generation;
    database_ = ref().watch(profileDatabaseProvider);
    const std::uint64_t generation = writes_->generation;
    // Listened to, not watched: a new list must reach the optimistic-write
    // tracker, not rebuild this notifier.
    ref().listen(profilesStreamProvider, [this, generation](const AsyncValue<QList<Profile>> &value) {
        if (value.hasError()) {
            reportReread(value.errorPointer());
        }
        if (writes_->generation == generation && writes_->admit()) {
            setList(value.value().value_or(QList<Profile>()));
        }
    });
    // Captures the tracker and not this, so the callback needs no live notifier. Raising the
    // generation shuts out results that arrive between two builds.
    ref().onDispose([writes = writes_] {
        if (writes->alive) {
            ++writes->generation;
        }
    });
    return ref().read(profilesStreamProvider).value().value_or(QList<Profile>());
}

Profile Profiles::labeled(const Profile &profile) const
{
    return ProfilesExt::optimizeLabel(state(), profile);
}

void Profiles::setList(QList<Profile> list)
{
    if (!mounted()) {
        return;
    }
    // Counts each replacement of the list, so that a failed rewrite can tell whether its own was
    // the last.
    ++writes_->changes;
    setState(std::move(list));
}

void Profiles::optimistic(QList<Profile> next, Persist persist)
{
    QCoro::Task<void> write = optimisticAsync(std::move(next), std::move(persist));
    (void)reportingFailure(std::move(write));
}

QCoro::Task<void> Profiles::optimisticAsync(QList<Profile> next, Persist persist)
{
    // The list is changed through setList and not setState, so whatever persistOptimistically does
    // to it is counted.
    std::function<void(QList<Profile>)> set = [this](QList<Profile> list) { setList(std::move(list)); };
    QList<Profile> previous = state();
    writes_->begin();
    QCoro::Task<void> write = persistOptimistically<QList<Profile>>(
        writes_, std::move(previous), std::move(next), std::move(set), std::move(persist));
    return trackWrite(writes_, std::move(write));
}

QCoro::Task<void> Profiles::serial(Persist task)
{
    return ProfileWrites::onChain(chain_, std::move(task));
}

QCoro::Task<void> Profiles::writesDone()
{
    // An empty task takes its place behind the queued ones; as the chain runs one task at a time,
    // its end means theirs.
    Persist nothing = [] { return ProfileWrites::nothing(); };
    return serial(std::move(nothing));
}

void Profiles::put(const Profile &profile)
{
    const QList<Profile> current = state();
    const Profile placed = labeled(profile);
    const std::optional<Profile> old = ProfilesExt::getProfile(current, placed.id);
    QList<Profile> next
        = ListExt::copyAndPut(current, placed, [&](const Profile &item) { return item.id == placed.id; });
    const QString newLabel = ProfileExtension::realLabel(placed);
    auto writes = writes_;
    auto chain = chain_;
    Database *db = database_;
    Profiles *self = this;
    // Only a replaced, non-custom profile whose real label changed needs the rename. With Home
    // changed to Work for profile 3 and custom profile 7 using Home, 7 is altered in the list and
    // ids becomes 7, 3; other custom profiles are not stored again.
    if (placed.type != ProfileType::custom && old && ProfileExtension::realLabel(*old) != newLabel) {
        const QString oldLabel = ProfileExtension::realLabel(*old);
        const RenameMap renames{{oldLabel, newLabel}};
        QList<std::int64_t> ids;
        for (Profile &item : next) {
            if (item.type != ProfileType::custom) {
                continue;
            }
            ProfileOverrides renamed = ProfileOverridesReferences::renamedProxyProviders(item.overrides, renames);
            if (renamed != item.overrides) {
                item.overrides = std::move(renamed);
                ids.append(item.id);
            }
        }
        ids.append(placed.id);
        optimistic(std::move(next), [writes, chain, self, db, ids, newLabel, oldLabel] {
            Persist task = [writes, self, db, ids, newLabel, oldLabel] {
                return ProfileWrites::relabel(writes, self, db, ids, newLabel, oldLabel);
            };
            return ProfileWrites::onChain(chain, std::move(task));
        });
        return;
    }
    const std::int64_t id = placed.id;
    optimistic(std::move(next), [writes, chain, self, db, id] {
        Persist task = [writes, self, db, id] {
            return ProfileWrites::putLatest(writes, self, db, db, QList<std::int64_t>{id});
        };
        return ProfileWrites::onChain(chain, std::move(task));
    });
}

QCoro::Task<void> Profiles::del(std::int64_t id)
{
    QList<Profile> next;
    for (const Profile &profile : state()) {
        if (profile.id != id) {
            next.append(profile);
        }
    }
    auto chain = chain_;
    Database *db = database_;
    return optimisticAsync(std::move(next), [chain, db, id] {
        Persist task = [db, id] { return ProfileWrites::deleteOne(db, id); };
        return ProfileWrites::onChain(chain, std::move(task));
    });
}

void Profiles::reorder(const QList<Profile> &profiles)
{
    QList<Profile> next = profiles;
    QList<std::int64_t> ids;
    for (qsizetype i = 0; i < next.size(); ++i) {
        // Given A, B, C with orders 2, 1, 0, A becomes 0, B keeps 1 and C becomes 2, so ids holds
        // A and C.
        if (next[i].order != i) {
            next[i].order = i;
            ids.append(next[i].id);
        }
    }
    auto writes = writes_;
    auto chain = chain_;
    Database *db = database_;
    Profiles *self = this;
    optimistic(std::move(next), [writes, chain, self, db, ids] {
        Persist task = [writes, self, db, ids] {
            // With no number changed the task is empty and opens no transaction, but it still
            // takes its turn on the chain.
            if (ids.isEmpty()) {
                return ProfileWrites::nothing();
            }
            return ProfileWrites::putLatestInTransaction(writes, self, db, ids);
        };
        return ProfileWrites::onChain(chain, std::move(task));
    });
}

QCoro::Task<void> Profiles::rewriteCustom(Prepare prepare)
{
    // The new list is not known before the prepare step has run, so optimisticAsync does not fit;
    // the same begin and trackWrite enclose a swap made inside the transaction.
    writes_->begin();
    QCoro::Task<void> rewriting = ProfileWrites::rewrite(writes_, chain_, this, database_, std::move(prepare));
    return trackWrite(writes_, std::move(rewriting));
}

// The tracker's onSettled callback; it loads the list straight from the database. There is no
// database before the first build, hence the guard. The counter rises when a load starts, not when
// it ends.
void Profiles::reread()
{
    if (!mounted() || !database_) {
        return;
    }
    Database *db = database_;
    std::function<QCoro::Task<QList<Profile>>()> load = [db] { return ProfileWrites::loadProfiles(db); };
    std::function<void(QList<Profile>)> set = [this](QList<Profile> list) { setList(std::move(list)); };
    ++readBacks_;
    (void)rereadList<QList<Profile>>(writes_, writes_->generation, std::move(load), std::move(set));
}

namespace {

// Runs in the transaction opened by the profile rewrite, so the renamed rules, the provider's row
// and the profiles are stored together or not at all. Each custom id gets a rewrite, whether or
// not it uses the label; rewriteSteps skips writing those that change nothing.
QCoro::Task<Profiles::Rewrites> prepareProviderRename(
    SqlExecutor &executor, Database *db, ClashProvidersCompanion companion, QString newLabel, QString oldLabel)
{
    const Query<std::int64_t> customIds = db->profilesDao().customIds();
    QCoro::Task<QList<std::int64_t>> reading = customIds.get(executor);
    const QList<std::int64_t> custom = co_await std::move(reading);
    const RulesDao rules = db->rulesDao();
    QCoro::Task<std::int64_t> renaming = rules.renameRuleProvider(executor, custom, newLabel, oldLabel);
    co_await std::move(renaming);
    QCoro::Task<std::int64_t> storing = put(executor, companion);
    co_await std::move(storing);
    const RenameMap renames{{oldLabel, newLabel}};
    Profiles::Rewrites rewrites;
    for (const std::int64_t id : custom) {
        // The map is captured by value because the rewrites are applied after this coroutine has
        // finished.
        rewrites.insert(id, [renames](const Profile &profile) {
            Profile next = profile;
            next.overrides = ProfileOverridesReferences::renamedRuleSets(profile.overrides, renames);
            return next;
        });
    }
    co_return rewrites;
}

QCoro::Task<void> putProviderRow(Database *db, ClashProvidersCompanion companion)
{
    // Inside ClashProviders the name put finds the member, so the free function is called from out
    // here.
    QCoro::Task<std::int64_t> write = put(*db, companion);
    co_await std::move(write);
}

} // namespace

QCoro::Task<QList<ClashProvider>> ClashProviders::build()
{
    database_ = ref().watch(profileDatabaseProvider);
    Query<ClashProvider> query = database_->clashProvidersDao().query();
    QList<ClashProvider> list = co_await settled(std::move(query));
    co_return list;
}

void ClashProviders::put(const ClashProvider &provider)
{
    QList<ClashProvider> next = value();
    std::optional<QString> oldLabel;
    bool replaced = false;
    for (ClashProvider &item : next) {
        if (item.id == provider.id) {
            // Compared before the item is overwritten, as the old label is lost afterwards. It
            // stays unset for a new provider or an unchanged label.
            if (item.label != provider.label) {
                oldLabel = item.label;
            }
            item = provider;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        next.append(provider);
    }
    Database *db = database_;
    ClashProvidersCompanion companion = ClashProvidersCompanionExt::toCompanion(provider);
    // Without a label change no profile is affected, so the row is written directly and not on the
    // profile chain.
    if (!oldLabel) {
        optimistic(std::move(next), [db, companion] { return putProviderRow(db, companion); });
        return;
    }
    Profiles *profiles = &ref().notifier(profilesProvider);
    const QString newLabel = provider.label;
    const QString old = *oldLabel;
    optimistic(std::move(next), [profiles, db, companion, newLabel, old] {
        // The prepare step stores the row itself, so putProviderRow is not used here, and a
        // failure takes back the row and the rename together.
        Profiles::Prepare prepare = [db, companion, newLabel, old](SqlExecutor &executor) {
            return prepareProviderRename(executor, db, companion, newLabel, old);
        };
        return profiles->rewriteCustom(std::move(prepare));
    });
}

} // namespace tovrin
