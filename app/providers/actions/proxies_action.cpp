/*
 * Carries proxy choices, group refreshes and delay tests between the providers and the core. A
 * choice is written to the current profile first and sent afterwards, with the earlier selection
 * kept for a rollback. Delay tests go from requests through TargetResolver into a job, from the
 * job into the shared pool, and come back through the pending lists, which a single timer empties
 * into the providers. The action may go while a coroutine waits, so coroutines hold a copy of
 * alive_ and look at it before they touch a member again; a job's cancelled flag stops its
 * remaining tests in the same manner.
 */
#include "providers/actions/proxies_action.h"

#include "base/common_print.h"
#include "base/message_exception.h"
#include "common/async/debouncer.h"
#include "common/async/retry.h"
#include "common/config/group_building.h"
#include "common/dialogs/dialog.h"
#include "core/core_controller.h"
#include "core/records/core_method_exception.h"
#include "database/profile_list.h"
#include "l10n/app_localizations.h"
#include "providers/actions/profiles_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/setup.h"
#include "providers/state/proxies.h"

#include <QCoroTimer>
#include <QSet>

#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace tovrin {

// build() reads this, so a replacement has to be in place before the action is built.
const Provider<std::shared_ptr<OneShotTimers>> delayFlushTimersProvider(
    QStringLiteral("delayFlushTimersProvider"), [](Ref &) { return qtOneShotTimers(); });

const NotifierProvider<ProxiesAction> proxiesActionProvider(QStringLiteral("proxiesActionProvider"));

namespace {

// The debounced callbacks must hand back a task even when the action has gone and nothing is left
// to run; this is that task.
QCoro::Task<void> skippedDelayRun()
{
    co_return;
}

// Rethrows the stored exception to learn its type, so `error` must not be null. Only the two
// transport codes count as a lost connection; an exception of another type gives false and costs a
// single test, not the job.
bool isLostCoreConnection(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoreMethodException &failure) {
        return failure.code() == QLatin1String("transport_disconnected")
            || failure.code() == QLatin1String("transport_error");
    } catch (...) {
        return false;
    }
}

} // namespace

ProxiesAction::ProxiesAction() = default;

// The flag is shared, so a coroutine holding a copy can still read it once the members are gone.
// Cancelling the jobs keeps runDelayTests() from resolving and queueing further slices.
ProxiesAction::~ProxiesAction()
{
    *alive_ = false;
    for (const auto &job : jobs_) {
        job->cancelled = true;
    }
}

ActionState ProxiesAction::build()
{
    timers_ = ref().read(delayFlushTimersProvider);
    ref().onDispose([this] { dropFlushTimer(); });
    // Any status other than connected ends the tests, and their keys leave
    // pendingDelayTestsProvider with them instead of staying marked.
    ref().listen(coreStatusProvider, [this](const CoreStatus &status) {
        if (status != CoreStatus::connected) {
            cancelDelayTests();
        }
    });
    return {};
}

QString ProxiesAction::currentSelectedName(const QString &groupName)
{
    return ref().read(selectedMapProvider).value(groupName);
}

void ProxiesAction::changeProxyDebounce(const QString &groupName, const QString &proxyName)
{
    // Only the first call of a burst saves the way back. With A selected and quick choices of B
    // and then C, the entry stays A, because the second call would already find B stored.
    if (!selectionBeforeChange_.contains(groupName)) {
        selectionBeforeChange_.insert(groupName, currentSelectedName(groupName));
    }
    ref().notifier(profilesActionProvider).updateCurrentSelectedMap(groupName, proxyName);
    // The group name is part of the tag, so a choice in one group does not displace a waiting
    // choice in another.
    debouncer().call(TaskTag(FunctionTag::changeProxy, groupName),
        [this, alive = alive_, groupName, proxyName]() -> QCoro::Task<void> {
            if (!*alive) {
                return skippedDelayRun();
            }
            return changeProxyThenRefresh(groupName, proxyName);
        });
}

// The refresh follows a refused change as well, since changeProxy() deals with a refusal itself
// and returns normally.
QCoro::Task<void> ProxiesAction::changeProxyThenRefresh(QString groupName, QString proxyName)
{
    const auto alive = alive_;
    QCoro::Task<void> changing = changeProxy(groupName, proxyName);
    co_await std::move(changing);
    if (*alive) {
        updateGroupsDebounce();
    }
}

QCoro::Task<void> ProxiesAction::changeProxy(QString groupName, QString proxyName)
{
    const auto alive = alive_;
    const QString group = groupName;
    const QString proxy = proxyName;
    // take() also removes the entry, so the next burst saves a fresh one. A direct call has no
    // entry and uses the stored selection, which must be read before the next statement overwrites
    // it.
    const QString previous
        = selectionBeforeChange_.contains(group) ? selectionBeforeChange_.take(group) : currentSelectedName(group);
    ref().notifier(profilesActionProvider).updateCurrentSelectedMap(group, proxy);
    CoreController *core = ref().read(coreHandlerProvider);
    const QString what = QStringLiteral("changeProxy(%1 -> %2) ").arg(group, proxy);

    std::exception_ptr refusal;
    ChangeProxyResult result;
    try {
        QCoro::Task<ChangeProxyResult> changing = core->changeProxy(ChangeProxyParams{group, proxy});
        result = co_await std::move(changing);
        // The core may answer with a message instead of failing; throwing it here sends both kinds
        // of refusal down the same rollback path.
        if (!result.message.isEmpty()) {
            throw MessageException(result.message);
        }
    } catch (...) {
        // Kept until after the block, so that one alive check covers the rollback as well as the
        // normal way on.
        refusal = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    if (refusal) {
        commonPrint.log(what + QStringLiteral("failed: ") + errorText(refusal));
        // The core did not take the switch, so only the stored selection goes back and nothing
        // more is sent.
        ref().notifier(profilesActionProvider).updateCurrentSelectedMap(group, previous);
        dialogs.showNotifier(currentAppLocalizations().changeProxyFailedTip(), MessageLevel::error);
        co_return;
    }
    if (!result.changed) {
        co_return;
    }
    const bool close = ref().read(appSettingProvider).closeConnections;
    std::exception_ptr resetFailure;
    try {
        if (close) {
            QCoro::Task<void> closing = core->closeConnections();
            co_await std::move(closing);
        } else {
            QCoro::Task<void> resetting = core->resetConnections();
            co_await std::move(resetting);
        }
    } catch (...) {
        resetFailure = std::current_exception();
    }
    // The switch itself has succeeded, so a failure here is logged and the choice stays. No alive
    // check is needed, as nothing from here on uses a member of the action.
    if (resetFailure) {
        commonPrint.log(what + QStringLiteral("connection reset failed: ") + errorText(resetFailure));
    }
}

// Reads all its inputs before the wait and uses no member after it. A failed read comes out as an
// empty list, which is the very condition on which updateGroups() tries again.
QCoro::Task<QList<Group>> ProxiesAction::fetchGroups()
{
    const Ref r = ref();
    const ProxiesSortType sortType = r.read(proxiesStyleSettingProvider).sortType;
    const DelayMap delays = r.read(delayDataSourceProvider);
    const QString testUrl = r.read(appSettingProvider).testUrl;
    const SelectedMap selected = r.read(selectedMapProvider);
    CoreController *core = r.read(coreHandlerProvider);
    std::exception_ptr error;
    try {
        QCoro::Task<GroupList> reading = core->getProxiesGroups(testUrl, delays, selected, sortType);
        const GroupList groups = co_await std::move(reading);
        co_return groups.groups();
    } catch (...) {
        error = std::current_exception();
    }
    commonPrint.log(QStringLiteral("updateGroups error: ") + errorText(error));
    co_return QList<Group>();
}

QCoro::Task<void> ProxiesAction::updateGroups()
{
    const auto alive = alive_;
    std::exception_ptr error;
    try {
        const auto fetch = [this, alive]() -> QCoro::Task<QList<Group>> {
            // The action may go during the pause between two attempts, so each attempt checks
            // before calling a member. It throws because an empty list would itself ask for
            // another attempt.
            if (!*alive) {
                throw std::logic_error("the proxies action has gone");
            }
            return fetchGroups();
        };
        const auto empty = [](const QList<Group> &groups) { return groups.isEmpty(); };
        QCoro::Task<QList<Group>> fetching = retry(fetch, empty, kGroupFetchAttempts, kGroupFetchPause);
        const QList<Group> groups = co_await std::move(fetching);
        if (!*alive) {
            co_return;
        }
        ref().notifier(groupsProvider).set(groups);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        commonPrint.log(QStringLiteral("updateGroups failed: ") + errorText(error));
    }
}

// All callers share one tag, so switches in several groups close together lead to one read of the
// groups.
void ProxiesAction::updateGroupsDebounce()
{
    debouncer().call(FunctionTag::updateGroups, [this, alive = alive_]() -> QCoro::Task<void> {
        if (!*alive) {
            return skippedDelayRun();
        }
        return updateGroups();
    });
}

void ProxiesAction::updateCurrentGroupName(const QString &groupName)
{
    const std::optional<Profile> current = ref().read(currentProfileProvider);
    // Without a current profile there is nowhere to store the name, and an unchanged name is not
    // worth a write of the whole profile.
    if (!current || current->currentGroupName == groupName) {
        return;
    }
    Profile next = *current;
    next.currentGroupName = groupName;
    ref().notifier(profilesProvider).put(next);
}

QCoro::Task<void> ProxiesAction::delayTest(QList<Proxy> proxies, std::optional<QString> testUrl)
{
    const auto alive = alive_;
    QList<DelayTestRequest> requests;
    requests.append(DelayTestRequest{proxies, testUrl});
    QCoro::Task<void> running = runDelayTests(requests);
    co_await std::move(running);
    if (*alive) {
        // runDelayTests() has flushed the last results by now, so the new sort sees them instead
        // of running ahead of the timer.
        ref().notifier(sortNumProvider).add();
    }
}

// All groups go into one job, so a proxy that several of them contain is tested once as long as
// the URL is the same.
QCoro::Task<void> ProxiesAction::delayTestGroups(QList<Group> groups)
{
    const auto alive = alive_;
    QList<DelayTestRequest> requests;
    requests.reserve(groups.size());
    for (const Group &group : groups) {
        requests.append(DelayTestRequest{group.all, group.testUrl});
    }
    QCoro::Task<void> running = runDelayTests(requests);
    co_await std::move(running);
    if (*alive) {
        ref().notifier(sortNumProvider).add();
    }
}

/// @brief Resolves test requests into targets a slice at a time, from the
/// groups, selections and test URLs as they were when it was made.
class ProxiesAction::TargetResolver {
public:
    TargetResolver(const Ref &r, QList<DelayTestRequest> requests)
        : requests_(std::move(requests))
        , groups_(r.read(indexedGroupsProvider))
        , selected_(r.read(selectedMapProvider))
    {
        // The sum is an upper bound for seen_, since duplicates and entries without a real proxy
        // drop out.
        qsizetype proxies = 0;
        urls_.reserve(requests_.size());
        for (const DelayTestRequest &request : std::as_const(requests_)) {
            // Kept at the same index as its request, which is how next() finds it through
            // request_.
            urls_.append(r.read(realTestUrlProvider(request.testUrl)));
            proxies += request.proxies.size();
        }
        seen_.reserve(proxies);
    }

    // Turns true only when next() steps past the last request. With one request of 256 proxies
    // that all give targets and a limit of 256, the first call returns them all and leaves this
    // false; the second returns an empty list and makes it true.
    [[nodiscard]] bool done() const { return request_ >= requests_.size(); }

    /// The next targets in request and proxy order, at most `limit` of them;
    /// none once every request is resolved.
    QList<DelayTestTarget> next(qsizetype limit)
    {
        QList<DelayTestTarget> targets;
        while (!done() && targets.size() < limit) {
            const QList<Proxy> &proxies = requests_.at(request_).proxies;
            if (proxy_ >= proxies.size()) {
                ++request_;
                proxy_ = 0;
                continue;
            }
            const Proxy &proxy = proxies.at(proxy_++);
            const SelectedProxyState state
                = getRealSelectedProxyState(SelectedProxyState{proxy.name, false, std::nullopt}, groups_, selected_);
            if (state.proxyName.isEmpty()) {
                continue;
            }
            // A URL found while resolving the name goes before the request's own; a blank one
            // counts as none.
            const QString url
                = state.testUrl && !state.testUrl->trimmed().isEmpty() ? *state.testUrl : urls_.at(request_);
            QString key = delayTestKey(url, state.proxyName);
            // Different entries can lead to the same proxy: a group that selects a proxy, listed
            // beside that proxy, gives one target when the URLs agree.
            if (seen_.contains(key)) {
                continue;
            }
            seen_.insert(key);
            targets.append(DelayTestTarget{state.proxyName, url, std::move(key)});
        }
        return targets;
    }

private:
    QList<DelayTestRequest> requests_;
    QStringList urls_;
    GroupList groups_;
    SelectedMap selected_;
    QSet<QString> seen_;
    // Together with proxy_ this is the position between two calls of next(): the request being
    // worked on and the next proxy to look at in it.
    qsizetype request_ = 0;
    qsizetype proxy_ = 0;
};

QList<DelayTestTarget> ProxiesAction::resolveDelayTestTargets(const QList<DelayTestRequest> &requests)
{
    TargetResolver resolver(ref(), requests);
    return resolver.next(std::numeric_limits<qsizetype>::max());
}

// Queues the job slice by slice, waits for its tests, then settles what they left open. When
// nothing resolves to a target, no job is made and nothing is announced.
QCoro::Task<void> ProxiesAction::runDelayTests(QList<DelayTestRequest> requests)
{
    const auto alive = alive_;
    // The pool outlives the tasks it runs, even should the action go first.
    const std::shared_ptr<TaskPool> pool = pool_;
    TargetResolver resolver(ref(), std::move(requests));
    QList<DelayTestTarget> slice = resolver.next(kStartSlice);
    if (slice.isEmpty()) {
        co_return;
    }
    auto job = std::make_shared<Job>();
    jobs_.push_back(job);
    std::vector<QCoro::Task<void>> tasks;
    for (;;) {
        queueDelayTests(job, slice, tasks);
        if (resolver.done()) {
            break;
        }
        // The queued tests run meanwhile; the window gets its turn.
        QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        // A cancelled job's remaining tests would do nothing: leave them out.
        if (!*alive || job->cancelled) {
            break;
        }
        slice = resolver.next(kStartSlice);
    }
    // Also reached after a break: tests already handed to the pool are waited for before the job
    // is taken off the list.
    for (QCoro::Task<void> &task : tasks) {
        co_await std::move(task);
    }

    if (!*alive) {
        co_return;
    }
    jobs_.remove(job);
    // Publishes without waiting for the timer, so the results are out when the caller goes on. The
    // pending lists are shared, so entries of other jobs go out too.
    flushDelayResults();
    DelayTestEvents ended;
    // A test still acquired never ran, because its job was cancelled by a lost connection. Say 40
    // tests met 32 free slots: the 32 running ones clear their own mark, while the 8 waiting ones
    // return early and are released here, so that no key stays pending.
    for (JobTest &test : job->tests) {
        if (test.acquired) {
            (test.started ? ended.finished : ended.released).append(test.target.key);
            test.acquired = false;
        }
    }
    if (!ended.finished.isEmpty() || !ended.released.isEmpty()) {
        ref().notifier(pendingDelayTestsProvider).apply(ended);
    }
}

void ProxiesAction::queueDelayTests(
    const std::shared_ptr<Job> &job, const QList<DelayTestTarget> &slice, std::vector<QCoro::Task<void>> &tasks)
{
    // Those that find a free slot now start as soon as they are queued.
    const qsizetype idle = std::min<qsizetype>(pool_->idleSlots(), slice.size());
    // Tasks get an index and no reference, because a later slice may make the vector move its
    // elements. With 10 free slots and 256 targets, 10 are announced as started and 246 only as
    // acquired.
    const std::size_t first = job->tests.size();
    DelayTestEvents announced;
    announced.acquired.reserve(slice.size());
    announced.started.reserve(idle);
    for (qsizetype i = 0; i < slice.size(); ++i) {
        const DelayTestTarget &target = slice.at(i);
        announced.acquired.append(target.key);
        if (i < idle) {
            announced.started.append(target.key);
        }
        job->tests.push_back(JobTest{target, true, i < idle});
    }
    // Must come before the pool gets the tasks: one may start inside run(), and its own events
    // must not precede this announcement.
    ref().notifier(pendingDelayTestsProvider).apply(announced);

    tasks.reserve(tasks.size() + slice.size());
    for (std::size_t index = first; index < job->tests.size(); ++index) {
        tasks.push_back(pool_->run([this, job, index] { return runDelayTest(job, index); }));
    }
}

QCoro::Task<void> ProxiesAction::runDelayTest(std::shared_ptr<Job> job, std::size_t index)
{
    const auto alive = alive_;
    // Leaves `acquired` as it is; runDelayTests() settles such a test at the end of the job.
    if (job->cancelled || !*alive) {
        co_return;
    }
    const std::shared_ptr<Job> owner = job;
    const std::size_t at = index;
    // A copy, since the vector may grow and move its elements while this test waits for the core.
    const DelayTestTarget test = owner->tests[at].target;
    // Those that found a free slot were announced as running when queued; only the others still
    // have to report their start.
    if (!owner->tests[at].started) {
        pendingStarted_.append(test.key);
        scheduleDelayFlush();
    }
    CoreController *core = ref().read(coreHandlerProvider);
    std::exception_ptr error;
    try {
        QCoro::Task<std::optional<Delay>> measuring = core->getDelay(test.testUrl, test.proxyName);
        const std::optional<Delay> delay = co_await std::move(measuring);
        if (delay && !owner->cancelled && *alive) {
            setDelay(*delay);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    if (error) {
        // With the connection lost the remaining tests would fail alike, so the whole job stops.
        if (isLostCoreConnection(error)) {
            owner->cancelled = true;
        }
        commonPrint.log(
            QStringLiteral("Delay test failed for ") + test.proxyName + QStringLiteral(": ") + errorText(error));
    }
    // Already false when cancelDelayTests() ran during the wait. The key has been cleared then,
    // and reporting its end could hit a newer job that tests the same target.
    if (owner->tests[at].acquired) {
        owner->tests[at].acquired = false;
        pendingFinished_.append(test.key);
        scheduleDelayFlush();
    }
}

void ProxiesAction::setDelay(const Delay &delay)
{
    pendingResults_.append(delay);
    scheduleDelayFlush();
}

void ProxiesAction::scheduleDelayFlush()
{
    // A waiting timer is not restarted, so a steady stream of results cannot put the batch off:
    // entries at 0 and 250 ms both go out at 300 ms.
    if (flushTimer_) {
        return;
    }
    flushTimer_ = timers_->start(kFlushDelay, [this, alive = alive_] {
        if (!*alive) {
            return;
        }
        // The move empties flushTimer_, so the flush does not destroy the timer whose callback is
        // running, and new entries can start another.
        firedTimer_ = std::move(flushTimer_);
        flushDelayResults();
    });
}

void ProxiesAction::dropFlushTimer()
{
    flushTimer_.reset();
}

void ProxiesAction::flushDelayResults()
{
    dropFlushTimer();
    if (!pendingResults_.isEmpty()) {
        // Emptied before the provider is told, so a result added in response lands in the next
        // batch.
        const QList<Delay> results = std::exchange(pendingResults_, {});
        ref().notifier(delayDataSourceProvider).setDelays(results);
    }
    // Comes after the results, so a test is not shown as ended while its new delay is still
    // missing.
    if (!pendingStarted_.isEmpty() || !pendingFinished_.isEmpty()) {
        DelayTestEvents events;
        events.started = std::exchange(pendingStarted_, {});
        events.finished = std::exchange(pendingFinished_, {});
        ref().notifier(pendingDelayTestsProvider).apply(events);
    }
}

// Clearing `acquired` keeps tests still under way from reporting an end later. The jobs stay in
// jobs_ until their own runDelayTests() removes them, and jobs started afterwards are unaffected.
void ProxiesAction::cancelDelayTests()
{
    for (const auto &job : jobs_) {
        job->cancelled = true;
        for (JobTest &test : job->tests) {
            test.acquired = false;
        }
    }
    dropFlushTimer();
    pendingResults_.clear();
    pendingStarted_.clear();
    pendingFinished_.clear();
    ref().notifier(pendingDelayTestsProvider).clear();
}

} // namespace tovrin
