#pragma once

// The live profile list and the live rule-provider list, whose label changes
// reach into the custom profiles through the profile list's write chain.

#include "common/async/task_pool.h"
#include "database/optimistic_writes.h"
#include "models/clash_provider.h"
#include "models/profile.h"

#include <QHash>

namespace tovrin {

/// @brief The profiles, in their stored order. Its writes run one at a time
/// on one chain, in call order.
class Profiles final : public Notifier<QList<Profile>> {
public:
    using Rewrite = std::function<Profile(const Profile &)>;
    using Rewrites = QHash<std::int64_t, Rewrite>;
    /// Runs inside the rewrite's transaction, on its handle.
    using Prepare = std::function<QCoro::Task<Rewrites>(SqlExecutor &)>;
    using Persist = std::function<QCoro::Task<void>()>;

    Profiles();
    ~Profiles() override;
    Profiles(const Profiles &) = delete;
    Profiles &operator=(const Profiles &) = delete;

    QList<Profile> build() override;

    /// The profile with its label made unique among the other profiles.
    [[nodiscard]] Profile labeled(const Profile &profile) const;
    /// Insert (at the top) or replace; a file or URL profile's new label is
    /// carried into the custom profiles that use it as a proxy provider.
    void put(const Profile &profile);
    /// Removes the profile; the call fails when the delete fails.
    QCoro::Task<void> del(std::int64_t id);
    /// Numbers the profiles 0, 1, 2, ... in the given order; writes only
    /// those whose number changed.
    void reorder(const QList<Profile> &profiles);
    /// One transaction on the chain: the prepare step, then the rewrites of
    /// the profiles it names, in the list and in the database. A failure
    /// restores the list (when nothing replaced it) and reaches the caller.
    QCoro::Task<void> rewriteCustom(Prepare prepare);

    /// Done when every write queued so far has ended; the exit waits for it
    /// before closing the database.
    QCoro::Task<void> writesDone();

    [[nodiscard]] int pendingWrites() const { return writes_->pending(); }
    [[nodiscard]] int readBacks() const { return readBacks_; }

private:
    void setList(QList<Profile> list);
    void optimistic(QList<Profile> next, Persist persist);
    QCoro::Task<void> optimisticAsync(QList<Profile> next, Persist persist);
    /// `_serial`: the task runs after every earlier one; its failure reaches
    /// the caller but never stops the chain.
    QCoro::Task<void> serial(Persist task);
    void reread();

    friend struct ProfileWrites;

    std::shared_ptr<OptimisticWrites> writes_ = std::make_shared<OptimisticWrites>();
    std::shared_ptr<TaskPool> chain_ = std::make_shared<TaskPool>(1);
    Database *database_ = nullptr;
    int readBacks_ = 0;
};

/// The stored profiles as the watched query gives them; closed when nobody
/// listens, which never happens while `profilesProvider` lives.
extern const StreamProvider<QList<Profile>> profilesStreamProvider;

/// Kept for the whole run, so the profile query runs for the whole run too.
extern const NotifierProvider<Profiles> profilesProvider;

/// @brief The user's rule providers. A label change renames the rule set in
/// the custom profiles' rules and overrides, in one transaction on the
/// profile chain.
class ClashProviders final : public OptimisticMixin<ClashProvider> {
public:
    QCoro::Task<QList<ClashProvider>> build() override;
    void put(const ClashProvider &provider);

private:
    Database *database_ = nullptr;
};

extern const NotifierProvider<ClashProviders> clashProvidersProvider;

} // namespace tovrin
