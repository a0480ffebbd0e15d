#pragma once

#include "common/async/task_pool.h"
#include "core/records/delay.h"
#include "models/group.h"
#include "models/proxy.h"
#include "providers/actions/action_state.h"
#include "providers/actions/ports.h"
#include "providers/route_inputs.h"
#include "state/provider_container.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

/// What one delay test call covers: these proxies, with this test URL (the
/// settings' one when none or blank).
struct DelayTestRequest {
    QList<Proxy> proxies;
    std::optional<QString> testUrl;
};

/// One test: the proxy really measured, with its URL, under its test key.
struct DelayTestTarget {
    QString proxyName;
    QString testUrl;
    QString key;
    bool operator==(const DelayTestTarget &) const = default;
};

/// The timers of the delay-result batches; tests seed their own.
extern const Provider<std::shared_ptr<OneShotTimers>> delayFlushTimersProvider;

/// @brief Switches proxies in the core's groups, refreshes the groups, and
/// runs delay tests.
///
/// Every delay test of the run goes through one pool of 32 slots, so at
/// most 32 probes are under way however many jobs run. A job announces its
/// tests as it queues them (those that find a free slot as running, the rest
/// queued); later starts, ends and results are published together in
/// batches, 300 ms after the first unpublished one, results first.
///
/// A large job is resolved, announced and queued a slice at a time, each
/// slice on its own turn of the event loop: the first slice's tests start at
/// once, and the rest are queued while those run, so neither the pool nor
/// the window waits for the whole list.
class ProxiesAction : public Notifier<ActionState>, public ProxiesActionPort {
public:
    static constexpr int kDelayTestSlots = 32;
    static constexpr std::chrono::milliseconds kFlushDelay{300};
    static constexpr int kGroupFetchAttempts = 3;
    static constexpr std::chrono::milliseconds kGroupFetchPause{200};
    /// Targets resolved, announced and queued in one turn of the event loop.
    static constexpr qsizetype kStartSlice = 256;

    ProxiesAction();
    ~ProxiesAction() override;

    ActionState build() override;

    /// Shows the choice at once and sends it to the core 600 ms after the
    /// last call for that group; a refusal restores the choice made before
    /// the first call of the burst.
    void changeProxyDebounce(const QString &groupName, const QString &proxyName);
    /// Records the choice and sends it now; a refusal restores the previous
    /// choice and tells the user.
    QCoro::Task<void> changeProxy(QString groupName, QString proxyName);
    /// Reads the groups from the core (again, twice at most, while the list
    /// is empty) and stores them; failures are logged and keep the groups.
    QCoro::Task<void> updateGroups() override;
    void updateGroupsDebounce();
    void updateCurrentGroupName(const QString &groupName) override;

    /// Tests the proxies, then asks for a new sort of the groups.
    QCoro::Task<void> delayTest(QList<Proxy> proxies, std::optional<QString> testUrl);
    /// Tests the members of every group with the group's test URL, then
    /// asks for a new sort.
    QCoro::Task<void> delayTestGroups(QList<Group> groups);
    /// Queues one result for the next batch.
    void setDelay(const Delay &delay);
    /// Stops every running job and forgets what was not published yet.
    void cancelDelayTests() override;

    /// The tests the requests come to: groups replaced by what they select,
    /// down nested groups, each proxy once per test URL.
    [[nodiscard]] QList<DelayTestTarget> resolveDelayTestTargets(const QList<DelayTestRequest> &requests);

    /// Whether a batch waits for its timer.
    [[nodiscard]] bool flushPending() const { return flushTimer_ != nullptr; }
    [[nodiscard]] int runningJobs() const { return static_cast<int>(jobs_.size()); }

private:
    /// One test of a job. Acquired until it ends or the job is cancelled;
    /// started when it was announced as running when queued.
    struct JobTest {
        DelayTestTarget target;
        bool acquired = true;
        bool started = false;
    };
    struct Job {
        /// Indexed by the tasks: a test's place never changes.
        std::vector<JobTest> tests;
        bool cancelled = false;
    };
    class TargetResolver;

    QCoro::Task<void> runDelayTests(QList<DelayTestRequest> requests);
    void queueDelayTests(
        const std::shared_ptr<Job> &job, const QList<DelayTestTarget> &slice, std::vector<QCoro::Task<void>> &tasks);
    QCoro::Task<void> runDelayTest(std::shared_ptr<Job> job, std::size_t index);
    QCoro::Task<void> changeProxyThenRefresh(QString groupName, QString proxyName);
    QCoro::Task<QList<Group>> fetchGroups();
    void scheduleDelayFlush();
    void flushDelayResults();
    void dropFlushTimer();
    [[nodiscard]] QString currentSelectedName(const QString &groupName);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<TaskPool> pool_ = std::make_shared<TaskPool>(kDelayTestSlots);
    std::list<std::shared_ptr<Job>> jobs_;
    QList<Delay> pendingResults_;
    QStringList pendingStarted_;
    QStringList pendingFinished_;
    std::shared_ptr<OneShotTimers> timers_;
    std::shared_ptr<void> flushTimer_;
    /// The timer that fired last, kept until the next one fires: it may not
    /// go while its own callback runs.
    std::shared_ptr<void> firedTimer_;
    QHash<QString, QString> selectionBeforeChange_;
};

/// Kept for the whole run.
extern const NotifierProvider<ProxiesAction> proxiesActionProvider;

} // namespace tovrin
