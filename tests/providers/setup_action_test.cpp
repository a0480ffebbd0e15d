/*
 * Drives the setup action, which turns the current profile and the settings into a configuration
 * for the core, against a scripted core, a real database in a temporary home and recording fakes.
 * Most tests add profiles, call start() to make the provider container, then apply, update or
 * start, and read back the core's calls, the shared journal, the recorded failures and the
 * remembered digest. The container holds raw pointers to the fixture's members, so they must
 * outlive it. Gates hold an answer back, which lets a test end the container at a chosen step.
 */
#include "base/message_exception.h"
#include "base/string_ext.h"
#include "base/yaml_reader.h"
#include "common/async/debouncer.h"
#include "common/config/javascript.h"
#include "common/dialogs/dialog.h"
#include "common/local_http_server.h"
#include "common/net/resource_files.h"
#include "common/settings/memory_secret_store.h"
#include "core/core_controller.h"
#include "custom_proxy_fixture.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "database_drain.h"
#include "l10n/app_localizations.h"
#include "providers/actions/common_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/ports.h"
#include "providers/actions/profile_apply.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/app_path.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/action_ports_fake.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/fakes/system_fake.h"
#include "providers/seams/global_state.h"
#include "providers/seams/system.h"
#include "providers/setup.h"
#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/notice_host.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

// The id also names the profile's file: the tests below expect profile 1 at profiles/1.yaml.
constexpr std::int64_t setupFileId = 1;
constexpr std::int64_t setupOtherId = 2;

/// A core that answers from the test's script and records every call; the
/// journal orders its calls against the fake actions'.
class ScriptedCore : public CoreHandlerInterface {
public:
    // Points at the fixture's list, which the proxies fake also writes to, so that one list shows
    // the order across both. Null means nothing is noted.
    QStringList *journal = nullptr;
    // The calls in order of arrival with their arguments, including methods the script has no
    // answer for.
    QList<std::pair<CoreMethod, std::optional<Json>>> calls;
    /// The answer of setupConfig: empty means accepted.
    QString setupAnswer;
    // The answer of updateConfig, by the same convention: empty means accepted, a text is the
    // refusal.
    QString updateAnswer;
    /// getProfileBase's answer; none fails the call ("empty_result").
    std::optional<Json> profileBase;
    // The answer of getConfig, which a build with a script starts from.
    std::optional<Json> config;
    /// Whether startListener and stopListener are answered (true) at all.
    bool listenerAnswers = true;
    /// Holds setupConfig's answer until opened.
    Gate setupGate;
    /// Holds getProfileBase's answer until opened.
    Gate baseGate;

    // Answers by method and ignores the timeout and the JSON kind. The call is recorded before a
    // gate can hold it, so a test can wait for the count to rise and know that the answer is still
    // pending.
    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod method, std::optional<Json> arguments, std::optional<std::chrono::milliseconds>, JsonKind) override
    {
        calls.append({method, arguments});
        switch (method) {
        case CoreMethod::setupConfig:
            note(QStringLiteral("setupConfig"));
            // The answer is read after the gate, so it is the text in place when the gate opens.
            co_await setupGate.pass();
            co_return Json(setupAnswer);
        case CoreMethod::updateConfig:
            note(QStringLiteral("updateConfig"));
            co_return Json(updateAnswer);
        case CoreMethod::getProfileBase:
            co_await baseGate.pass();
            // Returns a copy, so the scripted answer stays available for later builds.
            co_return std::optional<Json>(std::as_const(profileBase));
        case CoreMethod::getConfig:
            co_return std::optional<Json>(std::as_const(config));
        case CoreMethod::validateConfig:
            co_return Json(QString());
        case CoreMethod::getExternalProviders:
            note(QStringLiteral("getExternalProviders"));
            co_return Json::array();
        case CoreMethod::startListener:
        case CoreMethod::stopListener:
            note(enumName(method));
            // Answering none stands for a core that does not reply, as opposed to one that replies
            // with a refusal.
            if (!listenerAnswers) {
                co_return std::nullopt;
            }
            co_return Json(true);
        default:
            co_return std::nullopt;
        }
    }

    [[nodiscard]] int count(CoreMethod method) const
    {
        return static_cast<int>(
            std::count_if(calls.cbegin(), calls.cend(), [method](const auto &call) { return call.first == method; }));
    }

    // Searches from the newest call back. A method that was not called, or was called without
    // arguments, gives a null Json, so callers check the count first where the difference matters.
    [[nodiscard]] Json lastArguments(CoreMethod method) const
    {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
            if (it->first == method) {
                return it->second.value_or(Json());
            }
        }
        return Json();
    }

private:
    void note(const QString &entry)
    {
        if (journal != nullptr) {
            journal->append(entry);
        }
    }
};

// Builds a getProfileBase answer. The counts 1, 2 and 3 for proxies, groups and rules differ from
// one another, so a mix-up between them would show in the totals. The digest is passed in because
// a changed digest must change the build's.
Json baseAnswer(const QString &digest, const QStringList &matchRules = {})
{
    Json config = Json::object();
    config["mode"] = "rule";
    config["proxies"] = Json::array({Json{{"name", "p1"}, {"type", "http"}, {"server", "127.0.0.1"}, {"port", 1}}});
    Json answer = Json::object();
    answer["config"] = config;
    answer["digest"] = digest;
    answer["match-rules"] = matchRules;
    answer["proxies"] = 1;
    answer["proxy-groups"] = 2;
    answer["rules"] = 3;
    return answer;
}

// A row with a fixed id in place of a generated one. The order decides which profile counts as the
// first when the current one is missing.
Profile profileRow(std::int64_t id, ProfileType type, const QString &label, std::int64_t order)
{
    Profile profile = Profile::normal(label);
    profile.id = id;
    profile.type = type;
    profile.order = order;
    return profile;
}

/// A real database in a temporary home, a scripted core behind the real
/// facade, and recording fakes for the global state, the system and the
/// other actions.
class SetupActionTest : public ::testing::Test {
protected:
    // Prepares everything except the container, which start() makes, so that a test can add
    // profiles and choose settings first. The controller is the real one and wraps the scripted
    // core. By default the core can answer for a profile's base.
    void SetUp() override
    {
        AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
        host_ = std::make_shared<NoticeHost>();
        dialogs.setHost(host_);
        const QString home = home_.path();
        paths_ = std::make_unique<AppPath>(fixedPath(home), fixedPath(home + QStringLiteral("/tmp")));
        controller_ = std::make_unique<CoreController>(core_, *paths_);
        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        db_ = std::make_unique<Database>(fixedPath(file), std::make_shared<MemorySecretStore>());
        core_.journal = &journal_;
        proxies_.journal = &journal_;
        core_.profileBase = baseAnswer(QStringLiteral("digest-1"));
    }

    // The order matters: pending database work is drained while the container still exists, then
    // the subscriptions close, then the container goes, and only then the database it was seeded
    // with. Tests may have reset the container themselves, hence the check.
    void TearDown() override
    {
        if (container_) {
            drain();
        }
        profiles_.close();
        config_.close();
        container_.reset();
        runTask(db_->close());
        // The dialogs object is shared beyond this test, so it must not keep this test's host.
        dialogs.setHost(nullptr);
    }

    // Writes straight to the database, so it also works before start() has made a container.
    void addProfile(const Profile &profile) { (void)runTask(db_->profilesDao().put(*db_, profile)); }

    /// Makes the container over the settings document.
    void start(Config config = defaultConfig(), bool init = true)
    {
        // Replaces what surrounds the setup action and leaves the action itself real. The
        // overrides carry raw pointers to the fixture's members.
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(db_.get()));
        overrides.push_back(coreHandlerProvider.overrideWithBuild(controller_.get()));
        overrides.push_back(globalStateProvider.overrideWithBuild(&global_));
        overrides.push_back(systemProvider.overrideWithBuild(&system_));
        overrides.push_back(proxiesActionPortProvider.overrideWithBuild(&proxies_));
        overrides.push_back(clashProvidersActionPortProvider.overrideWithBuild(&clashProviders_));
        overrides.push_back(coreActionPortProvider.overrideWithBuild(&coreAction_));
        overrides.push_back(appPathProvider.overrideWithBuild(paths_.get()));
        overrides.push_back(initProvider.overrideWithBuild(init));
        container_ = std::make_unique<ProviderContainer>(overrides);
        // The global state reaches providers through this pointer. Tests that end the container
        // while a task is pending set it back to null.
        global_.container = container_.get();
        // The callbacks are empty because the subscriptions are there to keep the two providers
        // alive; a section nobody listens to starts again from its seed and would lose a test's
        // changes.
        profiles_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
        config_ = container_->listen(configProvider, [](const Config &) {});
        // Lets the profile rows arrive before the test's first apply.
        drain();
    }

    /// TUN on with the authorisation granted, so that the setup hands over
    /// to a core restart, which fails.
    void startWithATunGrantAndAFailingRestart()
    {
        addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
        Config config = defaultConfig();
        config.patchClashConfig.tun.enable = true;
        start(config);
        system_.authorizeAnswer = AuthorizeCode::success;
        coreAction_.failure = QStringLiteral("core would not stop");
    }

    static Config defaultConfig()
    {
        Config config;
        config.currentProfileId = setupFileId;
        return config;
    }

    /// Lets every database result and every disposal run.
    void drain() { drainDatabase(*db_); }

    // Looked up at each use, so it follows the container when a test starts a second one.
    SetupAction &setup() { return container_->notifier(setupActionProvider); }

    bool apply(bool force = false) { return runTask(setup().applyProfile(force)); }

    // Changes a copy and sets it as a whole, which is what makes the provider see a new value.
    void updatePatch(const std::function<void(PatchClashConfig &)> &change)
    {
        PatchClashConfig next = container_->read(patchClashConfigProvider);
        change(next);
        container_->notifier(patchClashConfigProvider).set(next);
    }

    [[nodiscard]] int setups() const { return core_.count(CoreMethod::setupConfig); }

    [[nodiscard]] QString configFile() const { return home_.filePath(QStringLiteral("config.yaml")); }

    // Declared from the longest-lived to the shortest: members are destroyed in reverse, so the
    // subscriptions and the container go before what they point to.
    TempHome home_;
    std::shared_ptr<NoticeHost> host_;
    std::unique_ptr<AppPath> paths_;
    ScriptedCore core_;
    std::unique_ptr<CoreController> controller_;
    std::unique_ptr<Database> db_;
    QStringList journal_;
    RecordingGlobalState global_;
    FakeSystem system_;
    RecordingProxiesAction proxies_;
    RecordingClashProvidersAction clashProviders_;
    FakeCoreAction coreAction_;
    std::unique_ptr<ProviderContainer> container_;
    ProviderSubscription profiles_;
    ProviderSubscription config_;
};

} // namespace

// The digest of the accepted configuration is remembered, and an unforced apply whose build has
// the same digest stops before sending. Force bypasses that comparison.
TEST_F(SetupActionTest, AnUnchangedDigestIsSkippedUnlessForced)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    EXPECT_TRUE(apply());
    ASSERT_EQ(setups(), 1);
    const std::optional<AppliedInputs> applied = setup().appliedInputs();
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->state.profileId, setupFileId);
    EXPECT_TRUE(applied->params.selectedMap.isEmpty());
    // The remembered parameters leave the base out, although the profile was built on one.
    EXPECT_FALSE(applied->params.base.has_value());
    ASSERT_TRUE(global_.lastAppliedDigest.has_value());

    // Cleared so that the journal shows just what the second apply does.
    journal_.clear();
    EXPECT_TRUE(apply());
    EXPECT_EQ(setups(), 1) << "the second unforced apply sends nothing";
    EXPECT_TRUE(journal_.isEmpty()) << "and refreshes nothing";
    EXPECT_EQ(setup().appliedInputs(), applied);

    EXPECT_TRUE(apply(true));
    EXPECT_EQ(setups(), 2) << "a forced apply sends again";
}

// Requests within the quiet gap merge into one, and force sticks: true followed by false still
// counts as forced. The unchanged digest makes this visible, because an unforced apply would send
// nothing and the count would stay at 1.
TEST_F(SetupActionTest, AForcedDebouncedRequestStaysForcedThroughALaterUnforcedOne)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    ASSERT_TRUE(apply());
    ASSERT_EQ(setups(), 1);

    setup().applyProfileDebounce(true);
    setup().applyProfileDebounce(false);
    EXPECT_TRUE(setup().pendingForce());
    EXPECT_EQ(setups(), 1) << "nothing runs before the quiet gap";
    ASSERT_TRUE(spinUntil([&] { return setups() == 2; }, 5s, 10ms))
        << "one forced apply, though the digest is unchanged";
    // Leaves room for a second run, which must not come.
    spinFor(50ms);
    EXPECT_EQ(setups(), 2);
    EXPECT_FALSE(setup().pendingForce());

    // Cancelling has to clear both the kept force and the waiting timer; a leftover force would
    // turn a later unforced request into a forced one.
    setup().applyProfileDebounce(true);
    setup().cancelPendingApply();
    EXPECT_FALSE(setup().pendingForce());
    EXPECT_FALSE(debouncer().isPending(FunctionTag::applyProfile));
}

// A text from setupConfig is a refusal. The groups and providers are still refreshed, in the order
// the journal shows, before the refusal is reported. Neither the digest nor the inputs are
// remembered.
TEST_F(SetupActionTest, ARefusalRefreshesFirstRaisesAndLeavesTheNextApplyUnskipped)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    core_.setupAnswer = QStringLiteral("proxy group G has no proxies");
    EXPECT_FALSE(apply());
    EXPECT_EQ(journal_,
        (QStringList{
            QStringLiteral("setupConfig"), QStringLiteral("updateGroups"), QStringLiteral("getExternalProviders")}));
    EXPECT_EQ(global_.shownTexts(), QStringList{QStringLiteral("proxy group G has no proxies")});
    EXPECT_EQ(global_.failures.front().display, FailureDisplay::notification);
    EXPECT_FALSE(global_.lastAppliedDigest.has_value());
    EXPECT_FALSE(setup().appliedInputs().has_value());

    // The base and the settings are as before, so the digest is the same; it is sent again because
    // the refusal left none to compare with.
    core_.setupAnswer.clear();
    EXPECT_TRUE(apply());
    EXPECT_EQ(setups(), 2) << "the same configuration is sent again";
    EXPECT_TRUE(global_.lastAppliedDigest.has_value());
}

TEST_F(SetupActionTest, AMissingCurrentProfileFallsBackToTheFirst)
{
    // Stored ahead of the one with order 0, so the order field and not the order of insertion has
    // to pick the fallback.
    addProfile(profileRow(setupOtherId, ProfileType::file, QStringLiteral("Second"), 1));
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("First"), 0));
    Config config;
    config.currentProfileId = 999;
    start(config);
    LogCapture log;
    EXPECT_TRUE(apply());
    // The fallback is written back to the setting and not merely used for this one build.
    EXPECT_EQ(container_->read(currentProfileIdProvider), setupFileId);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[APP] profile 999 is missing, falling back to 1")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[APP] setup ===> First")));
    EXPECT_EQ(setup().appliedInputs()->state.profileId, setupFileId);
}

// With no rows there is nothing to fall back to. The setup still goes out, without a base and
// without asking the core for one, and the written configuration file is empty.
TEST_F(SetupActionTest, WithoutProfilesTheBuildRunsWithoutOne)
{
    Config config;
    config.currentProfileId = 999;
    start(config);
    LogCapture log;
    EXPECT_TRUE(apply());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[APP] setup ===> null")));
    EXPECT_EQ(core_.count(CoreMethod::getProfileBase), 0);
    ASSERT_EQ(setups(), 1);
    EXPECT_FALSE(core_.lastArguments(CoreMethod::setupConfig).contains("base"));
    QFile written(configFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().isEmpty());
}

// Runs the three answers to the TUN question. A grant hands over to a core restart, so this apply
// sends no setup; a refusal switches the stored setting off, tells the user and applies without
// TUN; "none" means nothing had to be granted, and the apply goes ahead with TUN on.
TEST_F(SetupActionTest, TunAuthorisation)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    struct Case {
        const char *name;
        AuthorizeCode answer;
        bool restarts;
        bool tunStaysOn;
        TunAuthorizationState after;
        bool notice;
    };
    const Case cases[] = {
        {"a grant restarts the core instead", AuthorizeCode::success, true, true, TunAuthorizationState::authorized,
            false},
        {"a refusal turns TUN off and applies", AuthorizeCode::error, false, false, TunAuthorizationState::none, true},
        {"already authorised, it applies", AuthorizeCode::none, false, true, TunAuthorizationState::authorized, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Config config = defaultConfig();
        config.patchClashConfig.tun.enable = true;
        start(config);
        system_.authorizeAnswer = c.answer;
        system_.authorizeCalls = 0;
        coreAction_.restarts = 0;
        host_->notices.clear();
        // The core's record is kept across the cases, so the difference is checked and not the
        // total.
        const int before = setups();
        TunAuthorizationState asked = TunAuthorizationState::none;
        // Samples the state while the question is being asked: by then it has to be unauthorized,
        // so that TUN is held back until the answer is in.
        system_.onAuthorize = [&] { asked = container_->read(authorizedTunEnableProvider); };

        EXPECT_TRUE(apply());
        EXPECT_EQ(system_.authorizeCalls, 1);
        EXPECT_EQ(asked, TunAuthorizationState::unauthorized);
        EXPECT_EQ(coreAction_.restarts, c.restarts ? 1 : 0);
        EXPECT_EQ(setups() - before, c.restarts ? 0 : 1);
        EXPECT_EQ(container_->read(patchClashConfigProvider).tun.enable, c.tunStaysOn);
        EXPECT_EQ(container_->read(authorizedTunEnableProvider), c.after);
        EXPECT_EQ(host_->noticeTexts(),
            c.notice ? QStringList{QStringLiteral("TUN could not be authorized, so it was turned off.")}
                     : QStringList());
        // After a restart there are no applied inputs to look at, because no setup was sent in
        // that case.
        if (!c.restarts) {
            EXPECT_EQ(setup().appliedInputs()->patch.tun.enable, c.tunStaysOn);
        }
        // Once authorised the question is not asked again.
        if (c.after == TunAuthorizationState::authorized) {
            EXPECT_TRUE(apply(true));
            EXPECT_EQ(system_.authorizeCalls, 1);
        }
        // The callback refers to a local of this round and must not outlive it.
        system_.onAuthorize = nullptr;
        drain();
        // The subscriptions close before their container goes, so that the next round's start()
        // begins clean with a container of its own.
        profiles_.close();
        config_.close();
        container_.reset();
    }
}

// The restart's exception reaches the caller of apply, the state returns to none so that the grant
// is not taken as settled, and no setup goes out in place of the restart.
TEST_F(SetupActionTest, AFailedRestartAfterAGrantResetsTheAuthorisation)
{
    startWithATunGrantAndAFailingRestart();
    EXPECT_THROW(apply(), std::runtime_error);
    EXPECT_EQ(container_->read(authorizedTunEnableProvider), TunAuthorizationState::none);
    EXPECT_EQ(setups(), 0);
}

TEST_F(SetupActionTest, ARestartThatFailsAfterTheContainerWentTouchesNothingOfIt)
{
    startWithATunGrantAndAFailingRestart();
    // Holds the restart open so that the container can be ended in the middle of it.
    coreAction_.gate.close();
    QCoro::Task<bool> applying = setup().applyProfile(false);
    // Runs the event loop until the restart has begun; ending the container earlier would test a
    // different step.
    while (coreAction_.restarts == 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    profiles_.close();
    config_.close();
    container_.reset();
    coreAction_.gate.open();
    // The failure still arrives through the task, although the container the action belonged to is
    // gone.
    EXPECT_THROW(runTask(std::move(applying)), std::runtime_error);
}

// The TUN question is answered after the providers went (the application
// quit while it was open): neither the apply nor the live update touches
// the gone action or its container, and no restart or setup follows.
TEST_F(SetupActionTest, AnAuthorisationAnsweredAfterTheContainerWentTouchesNothingOfIt)
{
    // Both ways to the question are covered: an apply and a live update. They return different
    // task types, hence the two optionals, of which one is filled per round.
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live update" : "apply");
        addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
        Config config = defaultConfig();
        config.patchClashConfig.tun.enable = true;
        start(config);
        system_.authorizeCalls = 0;
        system_.authorizeAnswer = AuthorizeCode::success;
        // Closed before the task starts, so that the question is certain to be still open when the
        // container goes.
        system_.authorizeGate.close();
        std::optional<QCoro::Task<bool>> applying;
        std::optional<QCoro::Task<void>> updating;
        if (live) {
            updating.emplace(setup().updateConfig());
        } else {
            applying.emplace(setup().applyProfile(false));
        }
        ASSERT_TRUE(waitUntil([this] { return system_.authorizeCalls == 1; }));
        profiles_.close();
        config_.close();
        // The global state outlives the container and would otherwise keep a dangling pointer to
        // it.
        global_.container = nullptr;
        container_.reset();
        system_.authorizeGate.open();
        if (live) {
            runTask(std::move(*updating));
        } else {
            // The question was answered with a grant, yet the apply answers false, since there is
            // nothing left to apply to.
            EXPECT_FALSE(runTask(std::move(*applying)));
        }
        EXPECT_EQ(coreAction_.restarts, 0);
        EXPECT_EQ(setups(), 0);
        EXPECT_EQ(core_.count(CoreMethod::updateConfig), 0);
    }
}

// Ends the container at three points of a forced setup and checks what has happened by then. Held
// in the build, nothing is sent and the answer is false. Held in the send or the refresh, the core
// has one setup call, and the answer is true because the core accepted it.
TEST_F(SetupActionTest, ASetupCutOffByTheContainersEndStopsAtItsNextStep)
{
    // Where the setup waits when the providers go: for the profile's base
    // (the build), for the core to take the configuration (the send), or for
    // the groups after it (the refresh).
    enum class Held { build, send, refresh };
    for (const Held where : {Held::build, Held::send, Held::refresh}) {
        SCOPED_TRACE(static_cast<int>(where));
        const bool inTheBuild = where == Held::build;
        addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
        start();
        // Picks the gate for the step: the base for the build, setupConfig for the send, the group
        // update for the refresh.
        Gate &gate = where == Held::build ? core_.baseGate
            : where == Held::send         ? core_.setupGate
                                          : proxies_.groupsGate;
        gate.close();
        // Forced, so that the digest comparison cannot end the setup before it reaches the chosen
        // step.
        QCoro::Task<bool> applying = setup().applyProfile(true);
        // Each step leaves its own trace when it is reached, and the held answer keeps the setup
        // there while the container is taken down.
        const auto reached = [&] {
            switch (where) {
            case Held::build:
                return core_.count(CoreMethod::getProfileBase) > 0;
            case Held::send:
                return setups() > 0;
            case Held::refresh:
                return proxies_.calls.contains(QStringLiteral("updateGroups"));
            }
            return false;
        };
        while (!reached()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        profiles_.close();
        config_.close();
        global_.container = nullptr;
        container_.reset();
        gate.open();
        // The build was cut off: nothing sent; later the core's answer came.
        EXPECT_EQ(runTask(std::move(applying)), !inTheBuild);
        EXPECT_EQ(setups(), inTheBuild ? 0 : 1);
        // When the cut comes before the core's answer is handled, no digest may be stored. The
        // refresh comes after that answer, so the check does not apply to it.
        if (where != Held::refresh) {
            EXPECT_EQ(global_.lastAppliedDigest, std::nullopt);
        }
        // The fakes live on into the next round, where old calls would make the step look reached
        // at once.
        core_.calls.clear();
        proxies_.calls.clear();
        global_.lastAppliedDigest.reset();
    }
}

// The effective patch is what may be sent, as opposed to what is stored. An open controller with
// an empty secret becomes closed, and TUN that is still unauthorized becomes off; with a secret,
// or once authorized, the stored values stay.
TEST_F(SetupActionTest, TheEffectivePatch)
{
    start();
    struct Case {
        const char *name;
        bool tun;
        TunAuthorizationState authorization;
        ExternalControllerStatus controller;
        QString secret;
        bool expectedTun;
        ExternalControllerStatus expectedController;
    };
    const Case cases[] = {
        {"an empty secret closes the controller", false, TunAuthorizationState::none, ExternalControllerStatus::open,
            QString(), false, ExternalControllerStatus::close},
        {"a secret keeps it open", false, TunAuthorizationState::none, ExternalControllerStatus::open,
            QStringLiteral("s3cret"), false, ExternalControllerStatus::open},
        {"TUN waits for the authorisation", true, TunAuthorizationState::unauthorized, ExternalControllerStatus::close,
            QString(), false, ExternalControllerStatus::close},
        {"authorised TUN stays on", true, TunAuthorizationState::authorized, ExternalControllerStatus::close, QString(),
            true, ExternalControllerStatus::close},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        container_->notifier(authorizedTunEnableProvider).set(c.authorization);
        PatchClashConfig stored;
        stored.tun.enable = c.tun;
        stored.externalController = c.controller;
        stored.secret = c.secret;
        const PatchClashConfig effective = setup().effectivePatchConfig(stored);
        EXPECT_EQ(effective.tun.enable, c.expectedTun);
        EXPECT_EQ(effective.externalController, c.expectedController);
        // Puts the two adjustable fields back to their stored values, so that the comparison
        // proves every other field came through unchanged.
        PatchClashConfig rest = effective;
        rest.tun.enable = stored.tun.enable;
        rest.externalController = stored.externalController;
        EXPECT_EQ(rest, stored) << "nothing else differs";
    }
}

// The closing applies to what is sent and remembered. The stored setting stays open, so entering a
// secret later is enough to open the controller.
TEST_F(SetupActionTest, AnEmptySecretSendsTheControllerClosed)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    Config config = defaultConfig();
    config.patchClashConfig.externalController = ExternalControllerStatus::open;
    config.patchClashConfig.secret.clear();
    start(config);
    ASSERT_TRUE(apply());
    EXPECT_EQ(setup().appliedInputs()->patch.externalController, ExternalControllerStatus::close);
    EXPECT_EQ(container_->read(patchClashConfigProvider).externalController, ExternalControllerStatus::open);
}

// The mode itself is stored in all three cases; only the global one also asks the proxies action
// to select the GLOBAL group.
TEST_F(SetupActionTest, OnlyTheGlobalModeMakesGlobalTheCurrentGroup)
{
    start();
    const std::pair<Mode, QStringList> cases[] = {
        {Mode::rule, {}},
        {Mode::direct, {}},
        {Mode::global, {QStringLiteral("updateCurrentGroupName:GLOBAL")}},
    };
    for (const auto &[mode, calls] : cases) {
        proxies_.calls.clear();
        setup().changeMode(mode);
        EXPECT_EQ(container_->read(patchClashConfigProvider).mode, mode);
        EXPECT_EQ(proxies_.calls, calls);
    }
}

// Until start-up is finished, a full setup answers true without sending, cancelling or clearing.
// Afterwards it cancels the delay tests first, clears the measured delays and sends by force.
TEST_F(SetupActionTest, FullSetupBeforeStartUpHasFinishedDoesNothing)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start(defaultConfig(), false);
    // A measured delay serves as a marker: it must survive the call that does nothing and be gone
    // after the real one.
    container_->notifier(delayDataSourceProvider).set(DelayMap{{QStringLiteral("u"), {{QStringLiteral("p"), 5}}}});
    EXPECT_TRUE(runTask(setup().fullSetup()));
    EXPECT_EQ(setups(), 0);
    EXPECT_TRUE(proxies_.calls.isEmpty());
    EXPECT_FALSE(container_->read(delayDataSourceProvider).isEmpty());

    container_->notifier(initProvider).set(true);
    ASSERT_TRUE(apply());
    proxies_.calls.clear();
    EXPECT_TRUE(runTask(setup().fullSetup()));
    EXPECT_EQ(setups(), 2) << "forced, though nothing changed";
    EXPECT_EQ(proxies_.calls.front(), QStringLiteral("cancelDelayTests"));
    EXPECT_TRUE(container_->read(delayDataSourceProvider).isEmpty());
}

// A build that fails after an accepted one must leave the core's file alone and drop the old
// digest and inputs. The next apply then sends even a configuration equal to the last accepted
// one.
TEST_F(SetupActionTest, AFailedBuildWritesAndSendsNothingAndKeepsTheNextApply)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    ASSERT_TRUE(apply());
    ASSERT_EQ(setups(), 1);
    {
        // Overwrites the file with a text no build would give, so that a write by the failing
        // apply would be noticed.
        QFile old(configFile());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("what the core runs");
    }
    // Without a base the core's call fails, and the build fails with it.
    core_.profileBase.reset();
    bool preloaded = false;
    // The preload runs only once a build exists. A failed build is reported under its own title
    // and answers false even though a preload was passed.
    const bool answered = runTask(setup().applyProfile(false, [&]() -> QCoro::Task<void> {
        preloaded = true;
        co_return;
    }));
    EXPECT_FALSE(answered);
    EXPECT_EQ(setups(), 1) << "nothing is sent";
    EXPECT_FALSE(preloaded) << "not even the preload";
    QFile kept(configFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("what the core runs"));
    ASSERT_EQ(global_.failures.size(), 1);
    EXPECT_EQ(global_.failures.front().title, QStringLiteral("build profile"));
    EXPECT_FALSE(global_.lastAppliedDigest.has_value());
    EXPECT_FALSE(setup().appliedInputs().has_value());

    core_.profileBase = baseAnswer(QStringLiteral("digest-1"));
    EXPECT_TRUE(apply());
    EXPECT_EQ(setups(), 2) << "the same configuration as before the failure is sent again";
}

// With a preload, a refusal by the core is thrown to the caller; without one it is shown and
// answered as false. The preload has run by then, because it goes along with a build that
// succeeded.
TEST_F(SetupActionTest, AFailedApplyWithAPreloadReachesTheCaller)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    core_.setupAnswer = QStringLiteral("refused");
    bool preloaded = false;
    EXPECT_THROW(runTask(setup().applyProfile(false,
                     [&]() -> QCoro::Task<void> {
                         preloaded = true;
                         co_return;
                     })),
        MessageException);
    EXPECT_TRUE(preloaded);
    EXPECT_FALSE(global_.lastAppliedDigest.has_value());
}

// The live update sends the settings without a new setup. A refusal is shown to the user and not
// thrown, so the caller sees a normal return both times.
TEST_F(SetupActionTest, UpdateConfigPushesTheLivePartAndShowsARefusal)
{
    start();
    EXPECT_NO_THROW(runTask(setup().updateConfig()));
    ASSERT_EQ(core_.count(CoreMethod::updateConfig), 1);
    core_.updateAnswer = QStringLiteral("bad port");
    EXPECT_NO_THROW(runTask(setup().updateConfig()));
    EXPECT_EQ(global_.shownTexts(), QStringList{QStringLiteral("bad port")});
    EXPECT_EQ(setups(), 0) << "a live update never queues an apply";
}

namespace {

// The smallest state that makes a build ask the core for a profile's base.
SetupState fileState(std::int64_t id = setupFileId)
{
    SetupState state;
    state.profileId = id;
    state.profileType = ProfileType::file;
    return state;
}

// Leaves use unset for an empty list, so that a group without providers differs from one that
// names some.
ProxyGroup groupUsing(const QString &name, const QStringList &proxies, const QStringList &use = {})
{
    ProxyGroup group;
    group.name = name;
    group.proxies = proxies;
    if (!use.isEmpty()) {
        group.use = use;
    }
    return group;
}

} // namespace

// A default state has no profile id, which alone is enough to return an empty build without a call
// to the core.
TEST_F(SetupActionTest, BuildWithoutAProfileIsEmptyAndCallsNothing)
{
    start();
    const SetupBuild build = runTask(setup().getProfile(PatchClashConfig(), SetupState()));
    EXPECT_EQ(build, SetupBuild());
    EXPECT_TRUE(core_.calls.isEmpty());
}

// For a profile the core can read itself, the build holds only what is laid over it, and the core
// is given the file's path and that overlay. Neither the whole configuration is fetched nor a
// provider prepared.
TEST_F(SetupActionTest, AProfileTheCoreReadsIsBuiltAsAnOverlay)
{
    start();
    core_.profileBase = baseAnswer(QStringLiteral("digest-1"));
    const SetupBuild build = runTask(setup().getProfile(PatchClashConfig(), fileState()));
    ASSERT_TRUE(build.base.has_value());
    EXPECT_EQ(build.base->path, home_.filePath(QStringLiteral("profiles/1.yaml")));
    EXPECT_EQ(build.base->overlay, build.yaml);
    // The digest covers both parts: the overlay's own MD5 with the base's digest appended, hashed
    // once more. A change in either part therefore gives a new digest.
    EXPECT_EQ(build.md5, StringExtension::toMd5(StringExtension::toMd5(build.yaml) + QStringLiteral("digest-1")));
    const ConfigCounts overlay = configCountsOf(readYaml(build.yaml.toUtf8()));
    // The totals add the overlay's counts to the base's 2 groups, 1 proxy and 3 rules.
    EXPECT_EQ(build.counts, (ConfigCounts{2 + overlay.groups, 1 + overlay.proxies, 3 + overlay.rules}));
    EXPECT_EQ(core_.count(CoreMethod::getConfig), 0);
    EXPECT_TRUE(clashProviders_.prepared.isEmpty());

    // The digest follows either part.
    core_.profileBase = baseAnswer(QStringLiteral("digest-2"));
    const SetupBuild newBase = runTask(setup().getProfile(PatchClashConfig(), fileState()));
    EXPECT_EQ(newBase.yaml, build.yaml);
    EXPECT_NE(newBase.md5, build.md5);
    // Now the base stays the same and the overlay changes, the reverse of the step above.
    PatchClashConfig global;
    global.mode = Mode::global;
    const SetupBuild newOverlay = runTask(setup().getProfile(global, fileState()));
    EXPECT_NE(newOverlay.yaml, newBase.yaml);
    EXPECT_NE(newOverlay.md5, newBase.md5);
}

// A rule with the target MATCH gets the state's match target. When that is missing or blank, the
// target of the last MATCH rule of the base is taken: with "MATCH,Early" and "MATCH,Proxy" the
// added rule ends in Proxy, while an explicit "Direct" wins over both.
TEST_F(SetupActionTest, TheMatchTargetOfABlankStateTargetIsTheBasesLast)
{
    start();
    core_.profileBase = baseAnswer(QStringLiteral("d"), {QStringLiteral("MATCH,Early"), QStringLiteral("MATCH,Proxy")});
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("DOMAIN,ad.example,Proxy")},
        {QStringLiteral("   "), QStringLiteral("DOMAIN,ad.example,Proxy")},
        {QStringLiteral("Direct"), QStringLiteral("DOMAIN,ad.example,Direct")},
    };
    for (const auto &[target, line] : cases) {
        SetupState state = fileState();
        state.matchTarget = target;
        state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,ad.example,MATCH"), 70)};
        const SetupBuild build = runTask(setup().getProfile(PatchClashConfig(), state));
        EXPECT_TRUE(build.yaml.contains(line)) << build.yaml.toStdString();
    }
}

// A script works on the full configuration, so such a profile is fetched with getConfig and built
// whole, without a base. An empty script file, or a state without a script, leaves the overlay way
// in place and the evaluator is not called.
TEST_F(SetupActionTest, AScriptThatTakesPartMakesAWholeBuildFromTheConfig)
{
    start();
    // The evaluator is shared by the whole program, so the test puts the saved one back at its
    // end.
    ScriptEvaluator saved = scriptEvaluator();
    int evaluations = 0;
    scriptEvaluator() = [&evaluations](QString, QString config) -> QCoro::Task<QString> {
        ++evaluations;
        Json value = Json::parse(config.toStdString());
        value["mode"] = "direct";
        // A key that can come only from the evaluator, so finding it in the YAML proves that the
        // script's result was used.
        value["from-script"] = true;
        co_return QString::fromStdString(value.dump());
    };
    Json config = Json::object();
    config["proxies"] = Json::array();
    config["rule"] = Json::array({"MATCH,DIRECT"});
    core_.config = config;
    const QString scriptFile = home_.filePath(QStringLiteral("scripts/10.js"));
    QDir().mkpath(QFileInfo(scriptFile).path());
    struct Case {
        const char *name;
        QByteArray text;
        bool withScript;
        bool whole;
    };
    const Case cases[] = {
        {"a script with text", "function main(c) { return c; }", true, true},
        {"an empty script", "", true, false},
        {"a missing script row", "x", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(scriptFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        SetupState state = fileState();
        state.profileType = ProfileType::url;
        state.extendType = ExtendType::script;
        if (c.withScript) {
            Script script;
            script.id = 10;
            script.label = QStringLiteral("s");
            state.script = script;
        }
        core_.calls.clear();
        evaluations = 0;
        const SetupBuild build = runTask(setup().getProfile(PatchClashConfig(), state));
        EXPECT_EQ(build.base.has_value(), !c.whole);
        EXPECT_EQ(core_.count(CoreMethod::getConfig), c.whole ? 1 : 0);
        EXPECT_EQ(core_.count(CoreMethod::getProfileBase), c.whole ? 0 : 1);
        EXPECT_EQ(evaluations, c.whole ? 1 : 0);
        if (c.whole) {
            // There is no base to take into account, so the digest is the MD5 of the YAML alone.
            EXPECT_EQ(build.md5, StringExtension::toMd5(build.yaml));
            EXPECT_TRUE(build.yaml.contains(QStringLiteral("from-script"))) << build.yaml.toStdString();
        }
    }
    scriptEvaluator() = saved;
}

// A custom profile is put together from the stored rows without asking the core. Rows that nothing
// refers to are left out: the proxy "Unlisted" is in no group, and the provider "unused" is in no
// rule.
TEST_F(SetupActionTest, ACustomProfileIsBuiltFromItsProxiesAndNamedProviders)
{
    start();
    SetupState state;
    state.profileId = 3;
    state.profileType = ProfileType::custom;
    state.appProxies = {
        loopbackCustomProxy(60, QStringLiteral("A"), 8080), loopbackCustomProxy(61, QStringLiteral("Unlisted"), 8080)};
    state.proxyGroups = {groupUsing(QStringLiteral("G"), {QStringLiteral("A")})};
    state.profileProviders = {{QStringLiteral("Alpha"), setupFileId}, {QStringLiteral("Beta"), setupOtherId}};
    ClashProvider ads;
    ads.id = 400;
    ads.label = QStringLiteral("ads");
    ClashProvider unused;
    unused.id = 401;
    unused.label = QStringLiteral("unused");
    state.clashProviders = {ads, unused};

    const SetupBuild plain = runTask(setup().getProfile(PatchClashConfig(), state));
    EXPECT_FALSE(plain.base.has_value());
    EXPECT_TRUE(core_.calls.isEmpty()) << "the core is not asked for a custom profile";
    EXPECT_TRUE(clashProviders_.prepared.isEmpty()) << "no provider is named, none is prepared";
    EXPECT_TRUE(plain.yaml.contains(QStringLiteral("A"))) << plain.yaml.toStdString();
    EXPECT_FALSE(plain.yaml.contains(QStringLiteral("Unlisted"))) << plain.yaml.toStdString();

    // The group names the profile Alpha as a provider and the rule names the rule set ads. Alpha
    // has id 1 and becomes a file provider on profiles/1.yaml; Beta is known to the state but not
    // named, so it is missing from the result.
    const QList<ProxyGroup> groups{groupUsing(QStringLiteral("G"), {QStringLiteral("A")}, {QStringLiteral("Alpha")})};
    const QList<Rule> rules{Rule::parse(QStringLiteral("RULE-SET,ads,G"), 80)};
    const InjectedProviders injected = runTask(setup().resolveInjectedProviders(state, groups, rules));
    Json alpha = Json::object();
    alpha["type"] = "file";
    alpha["path"] = home_.filePath(QStringLiteral("profiles/1.yaml"));
    Json proxies = Json::object();
    proxies["Alpha"] = alpha;
    EXPECT_EQ(injected.proxies, proxies);
    // Preparing a provider is work, so it is asked for just the one that a rule names.
    ASSERT_EQ(clashProviders_.prepared, QList<ClashProvider>{ads});
    Json rulesMap = Json::object();
    rulesMap["ads"] = ads.definition(runTask(ClashProviderExt::corePath(ads, *paths_)));
    EXPECT_EQ(injected.rules, rulesMap);
}

// The first apply finds no file for the profile and fetches it from the local server before
// building. The request count tells a download from a reuse.
TEST_F(SetupActionTest, AUrlProfileWhoseFileIsMissingIsDownloadedAgain)
{
    LocalHttpServer server(
        [](const SeenRequest &) { return CannedReply{httpResponse(200, "proxies: []\nrules: []\n")}; });
    Profile url = profileRow(setupFileId, ProfileType::url, QStringLiteral("Sub"), 0);
    url.url = server.url(QStringLiteral("/sub"));
    addProfile(url);
    start();
    EXPECT_TRUE(apply());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(QFile::exists(home_.filePath(QStringLiteral("profiles/1.yaml"))));
    // The updated row goes through the database, so it has to arrive in the provider before it can
    // be read.
    drain();
    ASSERT_EQ(container_->read(profilesProvider).size(), 1);
    EXPECT_TRUE(container_->read(profilesProvider).front().lastUpdateDate.has_value()) << "the fresh profile is stored";

    // Forced, so that the apply runs in full; an unforced one could stop early and would not show
    // whether the file is fetched again.
    EXPECT_TRUE(apply(true));
    EXPECT_EQ(server.requests().size(), 1) << "a file that is there is not downloaded";
}

// Compares the current inputs with those the core last accepted: false before the first apply,
// true after it, and false again once the mode has changed without an apply.
TEST_F(SetupActionTest, InputsAppliedFollowsTheAcceptedConfiguration)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    EXPECT_FALSE(runTask(setup().inputsApplied())) << "nothing accepted yet";
    ASSERT_TRUE(apply());
    EXPECT_TRUE(runTask(setup().inputsApplied()));
    updatePatch([](PatchClashConfig &patch) { patch.mode = Mode::global; });
    EXPECT_FALSE(runTask(setup().inputsApplied())) << "the patch changed since";
}

// Starting compares the inputs with the accepted ones. If they match, only the listener starts. If
// a setting changed meanwhile, the listener still starts at once and a forced apply follows after
// the quiet gap.
TEST_F(SetupActionTest, AStartAppliesOnceMoreOnlyAfterAChangedSetting)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    ASSERT_TRUE(apply());
    ASSERT_EQ(setups(), 1);

    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_EQ(core_.count(CoreMethod::startListener), 1);
    EXPECT_FALSE(debouncer().isPending(FunctionTag::applyProfile)) << "unchanged inputs: no apply follows";
    EXPECT_TRUE(runTask(setup().setRunning(false)));

    // Changed while stopped, so the next start finds inputs that differ from the accepted ones.
    updatePatch([](PatchClashConfig &patch) { patch.mixedPort = 7999; });
    EXPECT_TRUE(runTask(setup().setRunning(true)));
    EXPECT_EQ(setups(), 1) << "the listener first, the apply after the quiet gap";
    EXPECT_TRUE(setup().pendingForce());
    ASSERT_TRUE(spinUntil([&] { return setups() == 2; }, 5s, 10ms));
    EXPECT_FALSE(setup().pendingForce());
    EXPECT_EQ(core_.count(CoreMethod::startListener), 2);
}

// With the second argument true, the start includes the apply itself instead of leaving it to a
// later request, and a success clears the first-start mark. When the core refuses the
// configuration, the start answers false and is undone.
TEST_F(SetupActionTest, TheFirstStartAppliesWithTheListenerBesideItAndStopsWhenTheApplyFails)
{
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    EXPECT_TRUE(runTask(setup().setRunning(true, true)));
    EXPECT_TRUE(journal_.contains(QStringLiteral("setupConfig")));
    EXPECT_EQ(core_.count(CoreMethod::startListener), 1);
    EXPECT_TRUE(container_->read(isStartProvider));
    EXPECT_FALSE(global_.firstStartPending);
    EXPECT_TRUE(runTask(setup().setRunning(false)));

    core_.setupAnswer = QStringLiteral("proxy group G has no proxies");
    EXPECT_FALSE(runTask(setup().setRunning(true, true)));
    EXPECT_FALSE(container_->read(isStartProvider));
    // One stop comes from the explicit setRunning(false), the other from undoing the failed start.
    EXPECT_EQ(core_.count(CoreMethod::stopListener), 2);
}

// The toggle switches the running state at once and calls the core afterwards, so the state is
// checked directly and the core's call is waited for. Without an answer from the core the state
// goes back to stopped and the failure is recorded.
TEST_F(SetupActionTest, TheConnectionToggleStartsAndStopsAndShowsAFailure)
{
    LogCapture log;
    addProfile(profileRow(setupFileId, ProfileType::file, QStringLiteral("Alpha"), 0));
    start();
    ASSERT_TRUE(apply());
    CommonAction &common = container_->notifier(commonActionProvider);

    common.toggleRunning();
    EXPECT_TRUE(container_->read(isStartProvider));
    ASSERT_TRUE(spinUntil([&] { return core_.count(CoreMethod::startListener) == 1; }, 5s, 10ms));
    std::function<void()> toggle = common.toggleRunningCallback();
    toggle();
    EXPECT_FALSE(container_->read(isStartProvider));
    ASSERT_TRUE(spinUntil([&] { return core_.count(CoreMethod::stopListener) == 1; }, 5s, 10ms));
    EXPECT_TRUE(global_.failures.isEmpty());

    core_.listenerAnswers = false;
    common.toggleRunning();
    ASSERT_TRUE(spinUntil([&] { return !global_.failures.isEmpty(); }, 5s, 10ms));
    EXPECT_FALSE(container_->read(isStartProvider)) << "the unanswered start rolled back";
    EXPECT_TRUE(log.contains(QStringLiteral("Core did not answer startListener")));
}

// Uses a plain container to show that the default wiring leads to the one setup action. The cast
// turns the address into the interface type that the core action holds, so that the two pointers
// can be compared.
TEST(SetupActionWiring, TheCoreRestartAndTheResourceActionsReachTheSetupAction)
{
    ProviderContainer container;
    SetupAction &setup = container.notifier(setupActionProvider);
    EXPECT_EQ(container.notifier(coreActionProvider).setupAction(), static_cast<SetupActionRunning *>(&setup));
    // Reads the stored function and calls it with the container and force set; the kept force
    // shows that the request arrived as a debounced apply.
    container.read(applyProfileRequestProvider)(container, true);
    EXPECT_TRUE(setup.pendingForce());
    // The debouncer is shared, so the waiting apply is taken back before this container goes away.
    setup.cancelPendingApply();
    EXPECT_FALSE(debouncer().isPending(FunctionTag::applyProfile));
}
