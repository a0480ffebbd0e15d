// The proxies action against a fake core facade and timers the test fires.

#include "base/worker_pool.h"
#include "common/dialogs/dialog.h"
#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "core/completer.h"
#include "core/core_controller.h"
#include "core/records/core_method_exception.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "fakes/step_timers.h"
#include "l10n/app_localizations.h"
#include "profiles_fixture.h"
#include "providers/actions/profiles_action.h"
#include "providers/actions/proxies_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/state/proxies.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

/// One delay test the core got, answered when the test says so.
struct HeldDelay {
    QString proxy;
    QString url;
    // Until this is completed, the coroutine in invokeMethod stays suspended and the test counts
    // as running.
    Completer<std::optional<Json>> answer;

    // Answers with the same name and URL the request carried, so the action can file the value
    // under them: reply(120) for p0 ends up as p0's delay of 120.
    void reply(std::int64_t value)
    {
        answer.complete(Json{{"name", proxy.toStdString()}, {"url", url.toStdString()}, {"value", value}});
    }
};

/// The core's side of the proxies action: delay tests wait for the test,
/// proxy changes answer as told, connection calls and group reads are counted.
class FakeProxyCore : public CoreHandlerInterface {
public:
    // In order of arrival and not shortened by an answer, so the size is the number of delay tests
    // that have reached the core so far.
    QList<std::shared_ptr<HeldDelay>> delays;
    QList<ChangeProxyParams> changes;
    // An object with "changed" stands for an accepted change; the tests put "message" in its place
    // to play a refusal.
    Json changeAnswer = Json{{"changed", true}};
    QStringList connectionCalls;
    // Goes up before the failure is thrown, so failed reads count as well.
    int proxyReads = 0;
    Json proxiesAnswer = Json{{"proxies", Json::object()}, {"all", Json::array()}};
    bool failProxyReads = false;

    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> arguments, std::optional<std::chrono::milliseconds>, JsonKind) override
    {
        const Json args = arguments.value_or(Json());
        switch (method) {
        case CoreMethod::asyncTestDelay: {
            auto held = std::make_shared<HeldDelay>();
            held->proxy = QString::fromStdString(args["proxy-name"].get<std::string>());
            held->url = QString::fromStdString(args["test-url"].get<std::string>());
            // Recorded before the wait below, so a test can find the request as soon as the call
            // has suspended.
            delays.append(held);
            // The coroutine waits on its own copy, which shares its state with held->answer; that
            // is how a reply made through the list wakes it.
            const Completer<std::optional<Json>> answer = held->answer;
            co_return co_await answer.wait();
        }
        case CoreMethod::changeProxy:
            changes.append(ChangeProxyParams{QString::fromStdString(args["group-name"].get<std::string>()),
                QString::fromStdString(args["proxy-name"].get<std::string>())});
            co_return std::optional<Json>(changeAnswer);
        case CoreMethod::closeConnections:
            connectionCalls.append(QStringLiteral("close"));
            co_return Json(true);
        case CoreMethod::resetConnections:
            connectionCalls.append(QStringLiteral("reset"));
            co_return Json(true);
        case CoreMethod::getProxies:
            ++proxyReads;
            if (failProxyReads) {
                // Thrown inside a coroutine, so the caller meets it when it awaits the result.
                throw CoreMethodException(QStringLiteral("transport_error"), QStringLiteral("gone"));
            }
            co_return std::optional<Json>(proxiesAnswer);
        default:
            co_return std::nullopt;
        }
    }

    /// The held tests not answered yet.
    [[nodiscard]] QList<std::shared_ptr<HeldDelay>> open() const
    {
        // A separate list, so a loop that replies to its entries stays valid while those replies
        // make the action start new tests and append to delays.
        QList<std::shared_ptr<HeldDelay>> out;
        for (const auto &held : delays) {
            if (!held->answer.isCompleted()) {
                out.append(held);
            }
        }
        return out;
    }
};

// The type tells a plain proxy from a group listed as a member: tests pass "Selector" for a name
// that has to be followed to its selection.
Proxy delayProxy(const QString &name, const QString &type = QStringLiteral("Shadowsocks"))
{
    return Proxy{name, type, std::nullopt};
}

// Members get the default proxy type even when the name is itself a group, such as H inside G.
// Without a testUrl the group has no URL of its own.
Group delayGroup(const QString &name, const QStringList &members, std::optional<QString> testUrl = std::nullopt,
    std::optional<QString> now = std::nullopt)
{
    Group out;
    out.name = name;
    out.type = GroupType::Selector;
    for (const QString &member : members) {
        out.all.append(delayProxy(member));
    }
    out.testUrl = std::move(testUrl);
    out.now = std::move(now);
    return out;
}

// Names run from p0 to p(count - 1). With 32 tests running at once, p32 is therefore the first one
// that has to queue.
QList<Proxy> delayProxies(int count)
{
    QList<Proxy> out;
    for (int i = 0; i < count; ++i) {
        out.append(delayProxy(QStringLiteral("p%1").arg(i)));
    }
    return out;
}

// Keeps the event loop turning in steps of 5 ms until the condition holds, as timers and
// coroutines would not advance otherwise. Returns false once the limit has passed; a condition
// that already holds returns true without spinning.
bool waitForCore(const std::function<bool()> &done, std::chrono::milliseconds limit = 5s)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        spinFor(5ms);
    }
    return true;
}

// Runs the action on a real database, but with a controller that talks straight to FakeProxyCore,
// so no core service is started. Debounced picks and pauses between group reads run in real time,
// while the flush of delay results waits for a test to fire it through timers_.
class ProxiesActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        host_ = std::make_shared<ScriptedDialogHost>();
        dialogs.setHost(host_);
        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        db_ = std::make_unique<Database>([file]() -> QCoro::Task<QString> { co_return file; }, secrets_);
        // timers_ is shared with the container, so a test can inspect the delay the action asked
        // for and decide when the batch goes out.
        container_ = std::make_unique<ProviderContainer>(std::vector<BuildOverride>{
            profileDatabaseProvider.overrideWithBuild(db_.get()),
            coreHandlerProvider.overrideWithBuild(&controller_),
            delayFlushTimersProvider.overrideWithBuild(std::static_pointer_cast<OneShotTimers>(timers_)),
        });
        watching_.push_back(container_->listen(profilesProvider, [](const QList<Profile> &) {}));
        watching_.push_back(container_->listen(currentProfileIdProvider, [](const std::optional<std::int64_t> &) {}));
        watching_.push_back(container_->listen(appSettingProvider, [](const AppSettingProps &) {}));
        watching_.push_back(container_->listen(proxiesStyleSettingProvider, [](const ProxiesStyleProps &) {}));
        // Runs start from a connected core; the disconnect tests change this status halfway
        // through.
        container_->notifier(coreStatusProvider).set(CoreStatus::connected);
        drain();
    }

    void TearDown() override
    {
        // A test may end with delay tests still held. They are completed without a value so that
        // no coroutine stays suspended on them when the container goes.
        for (const auto &held : core_.delays) {
            held->answer.complete(std::nullopt);
        }
        // The woken coroutines need turns of the event loop to finish while the container still
        // exists.
        spinFor(20ms);
        for (ProviderSubscription &subscription : watching_) {
            subscription.close();
        }
        if (container_) {
            drain();
        }
        container_.reset();
        dialogs.setHost(nullptr);
        runTask(db_->close());
    }

    void drain()
    {
        // Each round passes a query through the database, handles the events that came of it and
        // waits for the list's writes; the second round picks up what the first one queued.
        for (int round = 0; round < 2; ++round) {
            (void)runTask(db_->select(QStringLiteral("SELECT 1"), {}));
            QCoreApplication::processEvents();
            runTask(container_->notifier(profilesProvider).writesDone());
        }
    }

    /// A current profile with these selections.
    void selectProfile(const QList<std::pair<QString, QString>> &selected)
    {
        Profile profile = Profile::normal(QStringLiteral("current"));
        // The fixed id is the one selection() looks up.
        profile.id = 1;
        profile.selectedMap = selected;
        container_->notifier(profilesActionProvider).putProfile(profile);
        drain();
    }

    // Reads the choice from the profile list as the screens would see it, and gives an empty
    // string for a group without one. selectProfile has to run first, because the profile is used
    // without a check.
    QString selection(const QString &groupName)
    {
        const auto profile = ProfilesExt::getProfile(container_->read(profilesProvider), 1);
        for (const auto &[name, proxyName] : profile->selectedMap) {
            if (name == groupName) {
                return proxyName;
            }
        }
        return {};
    }

    ProxiesAction &action() { return container_->notifier(proxiesActionProvider); }
    DelayTestPhases phases() { return container_->read(pendingDelayTestsProvider); }
    // Counts the published phases, which can lag behind the tests the core has received until the
    // next flush.
    int phaseCount(DelayTestPhase phase)
    {
        int count = 0;
        for (const DelayTestPhase value : phases()) {
            count += value == phase ? 1 : 0;
        }
        return count;
    }
    // An unknown URL gives an empty inner map, so a missing URL and a missing name both come back
    // as nullopt. Only published results show up here.
    std::optional<std::int64_t> delayOf(const QString &url, const QString &name)
    {
        return container_->read(delayDataSourceProvider).value(url).value(name);
    }
    QString settingsUrl() { return container_->read(appSettingProvider).testUrl; }

    TempHome home_;
    std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Database> db_;
    FakeProxyCore core_;
    // Holds on to core_, so it has to be declared after it.
    CoreController controller_{core_};
    std::shared_ptr<StepTimers> timers_ = std::make_shared<StepTimers>();
    std::shared_ptr<ScriptedDialogHost> host_;
    std::unique_ptr<ProviderContainer> container_;
    std::vector<ProviderSubscription> watching_;
    LogCapture log_;
};

TEST_F(ProxiesActionTest, ABurstOfPicksSendsOnlyTheLastAndARefusalRestoresTheChoiceBeforeIt)
{
    selectProfile({{"G", "a"}});
    core_.changeAnswer = Json{{"message", "busy"}};
    action().changeProxyDebounce(QStringLiteral("G"), QStringLiteral("b"));
    action().changeProxyDebounce(QStringLiteral("G"), QStringLiteral("c"));
    action().changeProxyDebounce(QStringLiteral("G"), QStringLiteral("d"));
    // The screens show the new choice at once.
    EXPECT_EQ(selection(QStringLiteral("G")), QStringLiteral("d"));
    // The picks are still inside the debounce, so the list has changed but the core has heard
    // nothing.
    EXPECT_TRUE(core_.changes.isEmpty());

    // The notice comes after the refused call, so once it is there the recorded change and the
    // restored choice can be checked.
    ASSERT_TRUE(waitForCore([&] { return !host_->notices.isEmpty(); }));
    ASSERT_EQ(core_.changes.size(), 1);
    EXPECT_EQ(core_.changes.first(), (ChangeProxyParams{"G", "d"}));
    // The choice went a, b, c, d on screen, but b and c were never sent. The restore goes back to
    // a, the choice before the burst, and not to c, the pick before the last.
    EXPECT_EQ(selection(QStringLiteral("G")), QStringLiteral("a"));
    EXPECT_EQ(host_->notices.first(),
        std::make_pair(
            QStringLiteral("Failed to switch proxy; the previous selection has been restored"), MessageLevel::error));
    EXPECT_TRUE(log_.contains(QStringLiteral("changeProxy(G -> d) failed: busy")));
    // A refused change leaves the open connections alone.
    EXPECT_TRUE(core_.connectionCalls.isEmpty());

    // The next burst starts from the restored choice.
    core_.changeAnswer = Json{{"message", "still busy"}};
    action().changeProxyDebounce(QStringLiteral("G"), QStringLiteral("e"));
    ASSERT_TRUE(waitForCore([&] { return host_->notices.size() == 2; }));
    // Had the first refusal left d or another pick behind as the starting point, this restore
    // would not end at a.
    EXPECT_EQ(selection(QStringLiteral("G")), QStringLiteral("a"));

    // Each refusal reads the groups again afterwards: from this core, which
    // has none, three times with a pause between. Both refreshes run to
    // their end, the build of their last read included, before the action
    // goes.
    ASSERT_TRUE(waitForCore([&] { return core_.proxyReads == 2 * ProxiesAction::kGroupFetchAttempts; }));
    workerPool().waitForDone();
}

TEST_F(ProxiesActionTest, AnAcceptedChangeClosesOrResetsConnectionsOnlyWhenSomethingChanged)
{
    // The setting picks between closing and resetting, and the core's "changed" flag decides
    // whether either happens: the last two rows expect no call whatever the setting is.
    const struct {
        bool closeConnections;
        bool changed;
        QStringList calls;
    } cases[] = {
        {true, true, {"close"}},
        {false, true, {"reset"}},
        {true, false, {}},
        {false, false, {}},
    };
    selectProfile({{"G", "a"}});
    for (const auto &row : cases) {
        SCOPED_TRACE(testing::Message() << row.closeConnections << row.changed);
        // The fake lives through all rows, so the calls of the row before have to go.
        core_.connectionCalls.clear();
        core_.changeAnswer = Json{{"changed", row.changed}};
        container_->notifier(appSettingProvider).update([&](AppSettingProps props) {
            props.closeConnections = row.closeConnections;
            return props;
        });
        // Calls changeProxy itself and not the debounced form, so the connection calls are
        // complete when runTask returns.
        runTask(action().changeProxy(QStringLiteral("G"), row.changed ? QStringLiteral("b") : QStringLiteral("a")));
        EXPECT_EQ(core_.connectionCalls, row.calls);
    }
    // An accepted answer with "changed" false is not a failure and shows no notice.
    EXPECT_TRUE(host_->notices.isEmpty());
}

TEST_F(ProxiesActionTest, TargetsFollowNestedSelectionsAndEachProxyIsTestedOncePerUrl)
{
    // Only H has a test URL of its own; G, X and Y leave it to the request.
    container_->notifier(groupsProvider)
        .set({delayGroup("G", {"H", "a"}), delayGroup("H", {"b", "c"}, QStringLiteral("http://h.test")),
            delayGroup("X", {"p", "q"}), delayGroup("Y", {"p", "q"})});
    // The selections decide where a group leads: H to b, and both X and Y to p.
    selectProfile({{"H", "b"}, {"X", "p"}, {"Y", "p"}});

    const QList<DelayTestTarget> nested = action().resolveDelayTestTargets({
        DelayTestRequest{{delayProxy("H", "Selector"), delayProxy("a")}, QStringLiteral("http://g.test")},
        DelayTestRequest{{delayProxy("b")}, QStringLiteral("http://h.test")},
        DelayTestRequest{{delayProxy("a")}, QStringLiteral("  ")},
    });
    // Proxy a appears twice because a target is told apart by URL and name together, not by name
    // alone.
    const QList<DelayTestTarget> expected{
        {"b", "http://h.test", delayTestKey("http://h.test", "b")},
        {"a", "http://g.test", delayTestKey("http://g.test", "a")},
        {"a", settingsUrl(), delayTestKey(settingsUrl(), "a")},
    };
    EXPECT_EQ(nested, expected);

    // Two different groups that both lead to p at one URL make a single target.
    const QList<DelayTestTarget> shared = action().resolveDelayTestTargets({DelayTestRequest{
        {delayProxy("X", "Selector"), delayProxy("Y", "Selector")}, QStringLiteral("http://t.test")}});
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.first().proxyName, QStringLiteral("p"));
}

TEST_F(ProxiesActionTest, FortyTargetsShowThirtyTwoRunningAndEightQueuedAtOnce)
{
    const std::int64_t sortBefore = container_->read(sortNumProvider);
    // The task starts running at the call and is kept to be awaited later, so the checks below see
    // the state before the event loop has turned.
    QCoro::Task<void> run = action().delayTest(delayProxies(40), QStringLiteral("http://t.test"));
    EXPECT_EQ(phaseCount(DelayTestPhase::running), 32);
    EXPECT_EQ(phaseCount(DelayTestPhase::queued), 8);
    EXPECT_EQ(core_.delays.size(), 32);
    // p0 to p31 took the 32 slots, which leaves p32 at the head of the queue.
    EXPECT_EQ(phases().value(delayTestKey("http://t.test", "p32")), DelayTestPhase::queued);

    // An answer frees a slot: the first queued test starts and shows as
    // running in the next batch, with the result.
    core_.delays.first()->reply(120);
    // The core has p32 now, but the published phase and p0's result stay as they were until the
    // flush, as the next checks show.
    ASSERT_TRUE(waitForCore([&] { return core_.delays.size() == 33; }));
    EXPECT_EQ(phases().value(delayTestKey("http://t.test", "p32")), DelayTestPhase::queued);
    EXPECT_EQ(delayOf("http://t.test", "p0"), std::nullopt);
    // The result of p0 and the new phase of p32 share one timer.
    ASSERT_EQ(timers_->pending(), 1);
    EXPECT_EQ(timers_->entries.last().delay, 300ms);
    ASSERT_TRUE(timers_->fireNext());
    EXPECT_EQ(phases().value(delayTestKey("http://t.test", "p32")), DelayTestPhase::running);
    EXPECT_FALSE(phases().contains(delayTestKey("http://t.test", "p0")));
    EXPECT_EQ(delayOf("http://t.test", "p0"), 120);

    // Replies free slots and new tests take them, so one pass is not enough: p1 to p32 are open
    // first, then p33 to p39. The spin gives the action time to start them.
    while (!core_.open().isEmpty()) {
        for (const auto &held : core_.open()) {
            held->reply(50);
        }
        spinFor(5ms);
    }
    runTask(std::move(run));
    // No timer was fired after the first batch, so the end of the run has to publish what was
    // still waiting.
    EXPECT_TRUE(phases().isEmpty());
    EXPECT_EQ(delayOf("http://t.test", "p39"), 50);
    // The number goes up once for the whole run and not once per result.
    EXPECT_EQ(container_->read(sortNumProvider), sortBefore + 1);
    EXPECT_EQ(core_.delays.size(), 40);
}

TEST_F(ProxiesActionTest, ARunLargerThanOneSliceStartsAtOnceAndQueuesTheRestOnLaterTurns)
{
    constexpr qsizetype slice = ProxiesAction::kStartSlice;
    // Two full slices and a last one of 10, so both a full and a partial slice come after the
    // first.
    const qsizetype total = 2 * slice + 10;
    const std::int64_t sortBefore = container_->read(sortNumProvider);
    QCoro::Task<void> run = action().delayTest(delayProxies(int(total)), QStringLiteral("http://t.test"));
    // The first slice: its first 32 tests run, the rest of it is queued, and
    // nothing after it is announced yet.
    EXPECT_EQ(core_.delays.size(), 32);
    EXPECT_EQ(phaseCount(DelayTestPhase::running), 32);
    EXPECT_EQ(phaseCount(DelayTestPhase::queued), slice - 32);
    EXPECT_FALSE(phases().contains(delayTestKey("http://t.test", QStringLiteral("p%1").arg(slice))));

    // Nothing has been answered yet, so no phase can go away and the count can only grow to the
    // total as later turns announce their slices.
    ASSERT_TRUE(waitForCore([&] { return phases().size() == total; }));
    EXPECT_EQ(phaseCount(DelayTestPhase::running), 32);
    // Announcing more tests does not widen the limit of 32.
    EXPECT_EQ(core_.delays.size(), 32);

    // Every test runs once, in the order asked.
    while (!core_.open().isEmpty()) {
        for (const auto &held : core_.open()) {
            held->reply(70);
        }
        spinFor(1ms);
    }
    runTask(std::move(run));
    ASSERT_EQ(core_.delays.size(), total);
    // Matching name to position shows the order and also rules out a test sent twice or left out.
    for (qsizetype i = 0; i < total; ++i) {
        EXPECT_EQ(core_.delays.at(i)->proxy, QStringLiteral("p%1").arg(i));
    }
    EXPECT_TRUE(phases().isEmpty());
    EXPECT_EQ(delayOf("http://t.test", QStringLiteral("p%1").arg(total - 1)), 70);
    EXPECT_EQ(container_->read(sortNumProvider), sortBefore + 1);
    // A job that stayed registered after its run would show here.
    EXPECT_EQ(action().runningJobs(), 0);
}

TEST_F(ProxiesActionTest, ADisconnectWhileARunIsStillBeingQueuedAnnouncesNothingMore)
{
    const std::int64_t sortBefore = container_->read(sortNumProvider);
    // Only the first of three slices is announced when the call returns, so the disconnect lands
    // between slices.
    QCoro::Task<void> run
        = action().delayTest(delayProxies(int(3 * ProxiesAction::kStartSlice)), QStringLiteral("http://t.test"));
    container_->notifier(coreStatusProvider).set(CoreStatus::disconnected);
    EXPECT_TRUE(phases().isEmpty());
    // Gives the turns that would have announced the later slices a chance to run; the phases have
    // to stay empty through them.
    spinFor(20ms);
    EXPECT_TRUE(phases().isEmpty());
    // The 32 tests already with the core still have to be answered before the run can end.
    for (const auto &held : core_.open()) {
        held->reply(10);
    }
    runTask(std::move(run));
    // Still the first 32: the slots these answers freed were not given to queued tests.
    EXPECT_EQ(core_.delays.size(), 32);
    EXPECT_TRUE(phases().isEmpty());
    // A cancelled run raises the number once, as a finished one does.
    EXPECT_EQ(container_->read(sortNumProvider), sortBefore + 1);
    EXPECT_EQ(action().runningJobs(), 0);
}

TEST_F(ProxiesActionTest, AResultIsPublished300msAfterTheFirstUnpublishedOneWithEverythingSince)
{
    // Counts how often listeners are told, which is what batching is meant to keep low.
    int publications = 0;
    const ProviderSubscription counting
        = container_->listen(delayDataSourceProvider, [&](const DelayMap &) { ++publications; });
    // Goes in through setDelay without a run, so results alone drive the timer here.
    action().setDelay(Delay{"a", "http://t.test", 10});
    ASSERT_EQ(timers_->pending(), 1);
    ASSERT_TRUE(timers_->fireNext());
    EXPECT_EQ(publications, 1);

    // 100 ms after that flush another result comes, then two more.
    action().setDelay(Delay{"b", "http://t.test", 20});
    EXPECT_EQ(timers_->pending(), 1);
    // A flush just before does not shorten or skip the wait: the next result gets the full 300 ms.
    EXPECT_EQ(timers_->entries.last().delay, 300ms);
    action().setDelay(Delay{"c", "http://t.test", 30});
    action().setDelay(Delay{"a", "http://t.test", 40});
    // Later results join the waiting timer and neither add one nor start it over, so a steady
    // stream of results cannot put off the flush.
    EXPECT_EQ(timers_->pending(), 1);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(delayOf("http://t.test", "b"), std::nullopt);
    ASSERT_TRUE(timers_->fireNext());
    EXPECT_EQ(publications, 2);
    // The later value for the same proxy and URL replaces the 10 published before.
    EXPECT_EQ(delayOf("http://t.test", "a"), 40);
    EXPECT_EQ(delayOf("http://t.test", "b"), 20);
    EXPECT_EQ(delayOf("http://t.test", "c"), 30);
    EXPECT_EQ(timers_->pending(), 0);
}

TEST_F(ProxiesActionTest, OneBatchPublishesResultsBeforePhases)
{
    QStringList journal;
    const ProviderSubscription delays
        = container_->listen(delayDataSourceProvider, [&](const DelayMap &) { journal.append("delays"); });
    const ProviderSubscription pending
        = container_->listen(pendingDelayTestsProvider, [&](const DelayTestPhases &) { journal.append("phases"); });
    // One more than the 32 slots, so a single answer yields both a result for p0 and a phase
    // change for p32 in the same batch.
    QCoro::Task<void> run = action().delayTest(delayProxies(33), QStringLiteral("http://t.test"));
    // Starting the run has already published phases; only what the flush sends is of interest.
    journal.clear();
    core_.delays.first()->reply(10);
    ASSERT_TRUE(waitForCore([&] { return core_.delays.size() == 33; }));
    ASSERT_TRUE(timers_->fireNext());
    // With this order p0's delay is in place by the time its pending phase disappears, so no
    // listener sees the proxy with neither.
    EXPECT_EQ(journal, (QStringList{"delays", "phases"}));
    // All 33 tests have started by now, so one pass over the open ones ends the run.
    for (const auto &held : core_.open()) {
        held->reply(10);
    }
    runTask(std::move(run));
}

TEST_F(ProxiesActionTest, ADisconnectCancelsTheRestClearsPhasesAndTheRunStillEnds)
{
    const std::int64_t sortBefore = container_->read(sortNumProvider);
    QCoro::Task<void> run = action().delayTest(delayProxies(40), QStringLiteral("http://t.test"));
    core_.delays.first()->reply(10);
    // By now p32 has been sent, p33 to p39 are queued and the result of p0 is waiting for its
    // flush.
    ASSERT_TRUE(waitForCore([&] { return core_.delays.size() == 33; }));
    EXPECT_FALSE(phases().isEmpty());

    container_->notifier(coreStatusProvider).set(CoreStatus::disconnected);
    // The phases go with the status change itself, without a turn of the event loop or a fired
    // timer.
    EXPECT_TRUE(phases().isEmpty());
    // The waiting flush is withdrawn too, so it cannot publish anything after the disconnect.
    EXPECT_EQ(timers_->pending(), 0);
    // One pass is enough, because after the disconnect an answer starts no further test.
    for (const auto &held : core_.open()) {
        held->reply(10);
    }
    runTask(std::move(run));
    // The queued tests never reached the core, and late answers are dropped.
    EXPECT_EQ(core_.delays.size(), 33);
    EXPECT_EQ(delayOf("http://t.test", "p5"), std::nullopt);
    EXPECT_TRUE(phases().isEmpty());
    EXPECT_EQ(container_->read(sortNumProvider), sortBefore + 1);
    EXPECT_EQ(action().runningJobs(), 0);
}

TEST_F(ProxiesActionTest, ALostCoreConnectionEndsTheJobEarly)
{
    QCoro::Task<void> run = action().delayTest(delayProxies(40), QStringLiteral("http://t.test"));
    // The core status stays connected in this test, so the job can learn of the loss only from the
    // error of p0.
    core_.delays.first()->answer.completeError(
        CoreMethodException(QStringLiteral("transport_disconnected"), QStringLiteral("socket closed")));
    // Lets the job take in the error before the other tests are answered; their answers then reach
    // a job that has already given up.
    spinFor(20ms);
    for (const auto &held : core_.open()) {
        held->reply(10);
    }
    runTask(std::move(run));
    // p32 to p39 were never sent, although 32 slots came free.
    EXPECT_EQ(core_.delays.size(), 32);
    EXPECT_TRUE(log_.contains(QStringLiteral("Delay test failed for p0: ")));
    // p1 was answered with 10 after the connection was lost, and that value does not show up.
    EXPECT_EQ(delayOf("http://t.test", "p1"), std::nullopt);
    // Runs whatever flush is still waiting, so the check below sees the final published phases.
    while (timers_->fireNext()) { }
    EXPECT_TRUE(phases().isEmpty());
}

TEST_F(ProxiesActionTest, AnEmptyGroupListIsFetchedThreeTimesBeforeItIsStored)
{
    // A list from before makes it visible that the empty answer replaces it.
    container_->notifier(groupsProvider).set({delayGroup("Old", {"a"})});
    runTask(action().updateGroups());
    // An empty answer is tried again before it is believed, since storing it clears the list.
    EXPECT_EQ(core_.proxyReads, 3);
    EXPECT_TRUE(container_->read(groupsProvider).isEmpty());

    core_.proxyReads = 0;
    // The answer names both G and a, but a is a plain proxy, so a single group is stored. A list
    // that is not empty needs no second read.
    core_.proxiesAnswer = Json::parse(R"({"proxies": {
        "G": {"name": "G", "type": "Selector", "now": "a", "all": ["a"]},
        "a": {"name": "a", "type": "Shadowsocks"}}, "all": ["G", "a"]})");
    runTask(action().updateGroups());
    EXPECT_EQ(core_.proxyReads, 1);
    ASSERT_EQ(container_->read(groupsProvider).size(), 1);
    EXPECT_EQ(container_->read(groupsProvider).first().name, QStringLiteral("G"));

    core_.proxyReads = 0;
    // The list holds G from the step before, so finding it empty afterwards shows that it was
    // overwritten.
    core_.failProxyReads = true;
    runTask(action().updateGroups());
    EXPECT_EQ(core_.proxyReads, 3);
    EXPECT_TRUE(log_.contains(QStringLiteral("updateGroups error: ")));
    // A failed read counts as an empty list, which is stored.
    EXPECT_TRUE(container_->read(groupsProvider).isEmpty());
}

TEST_F(ProxiesActionTest, TheCurrentGroupIsStoredOnlyWhenItChanges)
{
    // There is no profile yet, so this call has nothing to store the name in and must simply pass.
    action().updateCurrentGroupName(QStringLiteral("G"));
    selectProfile({});
    int changes = 0;
    // Opened after selectProfile, so that storing the profile itself is not counted.
    const ProviderSubscription counting
        = container_->listen(profilesProvider, [&](const QList<Profile> &) { ++changes; });
    action().updateCurrentGroupName(QStringLiteral("G"));
    action().updateCurrentGroupName(QStringLiteral("G"));
    // The first call stores G and the second finds the same name and publishes nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ProfilesExt::getProfile(container_->read(profilesProvider), 1)->currentGroupName, QStringLiteral("G"));
}

TEST_F(ProxiesActionTest, TheActionServesTheProxiesPort)
{
    // The port has to be the very object the action provider holds, not a second action with its
    // own queue and timers. The cast compares both as pointers to the interface.
    EXPECT_EQ(container_->read(proxiesActionPortProvider), static_cast<ProxiesActionPort *>(&action()));
}

} // namespace
