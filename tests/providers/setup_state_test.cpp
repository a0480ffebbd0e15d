/*
 * Checks how the setup providers put together what a profile needs from database rows and app
 * settings, and which changes make them report again. The fixture seeds a real database, opens a
 * container over it and holds two subscriptions so that the profile list and the settings stay
 * loaded. Tests read states through `stateOf`, change settings through notifiers and call `drain`
 * to let pending results arrive before they compare. `count` listens to a provider, which tallies
 * its changes and also keeps it alive. Teardown runs the other way round: subscriptions,
 * container, database.
 */
#include "common/settings/memory_secret_store.h"
#include "custom_proxy_fixture.h"
#include "database/daos.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "database/profile_list.h"
#include "database_drain.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/setup.h"
#include "support/fixed_path.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// These ids tie the seeded rows together, and some tests expect them in printed form: `customId`
// shows up as `setupStateProvider(3)`.
constexpr std::int64_t fileId = 1;
constexpr std::int64_t scriptUrlId = 2;
constexpr std::int64_t customId = 3;
constexpr std::int64_t twinId = 4;

// Only a URL profile gets an address; the other types get an empty string. The type is set again
// after `normal`, because that call is given no type.
Profile storedProfile(std::int64_t id, ProfileType type, const QString &label, std::int64_t order)
{
    Profile profile
        = Profile::normal(label, type == ProfileType::url ? QStringLiteral("https://sub.example.com/list") : QString());
    profile.id = id;
    profile.type = type;
    profile.order = order;
    return profile;
}

// An empty `profileId` makes the rule app-wide. The domain is put into a full rule line, so
// `own-a.example` becomes `DOMAIN,own-a.example,DIRECT` and goes through the normal parser.
Rule storedRule(std::int64_t id, std::optional<std::int64_t> profileId, const QString &domain)
{
    Rule rule = Rule::parse(QStringLiteral("DOMAIN,%1,DIRECT").arg(domain), id);
    rule.profileId = profileId;
    return rule;
}

/// Counts the changes a provider reports.
struct ChangeCount {
    // Declared before the subscription, so the subscription is destroyed first and its callback
    // cannot reach a counter that is gone.
    int count = 0;
    ProviderSubscription subscription;
};

/// A real database in a temporary home holding a file profile, a URL
/// profile with a script, a custom profile and a file profile that shares
/// the first one's label; a container reading it with seeded settings.
class SetupStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString file = home_.filePath(QStringLiteral("database.sqlite"));
        db_ = std::make_unique<Database>(fixedPath(file), std::make_shared<MemorySecretStore>());
        // Seeded before the container exists, so the first load already finds every row.
        seedDatabase();
        Config config;
        // The custom profile is current and `Home` is excluded from the start; the current-profile
        // and suspend tests build on these two values.
        config.currentProfileId = customId;
        config.excludeSSIDs = {QStringLiteral("Home")};
        std::vector<BuildOverride> overrides = buildConfigOverrides(config);
        overrides.push_back(profileDatabaseProvider.overrideWithBuild(db_.get()));
        container_ = std::make_unique<ProviderContainer>(overrides);
        // The empty callback is enough: the subscription is there to keep the list loaded, since a
        // provider without listeners is dropped.
        profiles_ = container_->listen(profilesProvider, [](const QList<Profile> &) {});
        // Every setting section stays as changed, as the document listener keeps them at run time.
        config_ = container_->listen(configProvider, [](const Config &) {});
        drain();
        // Stops a test early when the profile list has not arrived, before it could fail on
        // something less clear.
        ASSERT_EQ(container_->read(profilesProvider).size(), 4);
    }

    void TearDown() override
    {
        // Listeners close before the container goes, and the container goes before the database,
        // because its override holds a plain pointer to that database.
        profiles_.close();
        config_.close();
        container_.reset();
        runTask(db_->close());
    }

    void seedDatabase()
    {
        // The spaces around the label are deliberate: trimmed, it equals the label of the twin
        // below, and the two compete for one key.
        Profile file = storedProfile(fileId, ProfileType::file, QStringLiteral("  Alpha  "), 0);
        file.matchTarget = QStringLiteral("Proxy");
        // A blank label leaves nothing after trimming, so this profile is keyed by the host of its
        // address, `sub.example.com`.
        Profile scripted = storedProfile(scriptUrlId, ProfileType::url, QStringLiteral(" "), 1);
        scripted.extendType = ExtendType::script;
        scripted.scriptId = 10;
        Profile custom = storedProfile(customId, ProfileType::custom, QStringLiteral("Mine"), 2);
        // Value and key are set together: the value holds the pick, and the key marks it as
        // overridden by this profile.
        custom.overrides.dns.ipv6 = true;
        custom.overrides.dnsOverrideKeys.insert(DnsOverrideKey::ipv6);
        Profile twin = storedProfile(twinId, ProfileType::file, QStringLiteral("Alpha"), 3);
        // The profiles are stored one by one ahead of the batch, whose rows refer to their ids.
        for (const Profile &profile : {file, scripted, custom, twin}) {
            (void)runTask(db_->profilesDao().put(*db_, profile));
        }

        Batch batch;
        Script script;
        script.id = 10;
        script.label = QStringLiteral("rename");
        db_->scriptsDao().putAllWithBatch(batch, {script});
        // Rules 100 and 101 are app-wide, 200 and 201 belong to the custom profile. The last list
        // switches 101 off for the file profile, which should therefore see only 100.
        db_->rulesDao().putAllWithBatch(batch,
            {storedRule(100, std::nullopt, QStringLiteral("global.example")),
                storedRule(101, std::nullopt, QStringLiteral("off-for-file.example")),
                storedRule(200, customId, QStringLiteral("own-a.example")),
                storedRule(201, customId, QStringLiteral("own-b.example"))},
            {DisabledRule{fileId, 101}});
        ProxyGroup group;
        group.profileId = customId;
        group.id = 300;
        group.name = QStringLiteral("G");
        group.proxies = QStringList{QStringLiteral("A"), QStringLiteral("B")};
        db_->proxyGroupsDao().putAllWithBatch(batch, {group});
        ClashProvider provider;
        provider.id = 400;
        provider.label = QStringLiteral("ads");
        db_->clashProvidersDao().putAllWithBatch(batch, {provider});
        // The proxies carry the names that group `G` lists, A with id 60 and B with id 61. The
        // dialer row below then ties proxy 60 to the name B.
        db_->customProxiesDao().putAllWithBatch(
            batch, {loopbackCustomProxy(60, QStringLiteral("A"), 8140), loopbackCustomProxy(61, "B", 8141)});
        db_->proxyDialersDao().putAllWithBatch(batch, {ProxyDialer{customId, 60, QStringLiteral("B")}});
        // The batch has only collected rows so far. Waiting for it here puts them in the database
        // before `SetUp` goes on.
        runTask(db_->batch(std::move(batch)));
    }

    /// Lets every database result and every disposal run.
    void drain() { drainDatabase(*db_); }

    // Waits for the asynchronous state and returns it. It keeps no subscription, so unless a test
    // also listens, the state may be dropped at the next drain.
    SetupState stateOf(std::optional<std::int64_t> id) { return runTask(readSetupState(*container_, id)); }

    // The counter lives on the heap because the callback keeps its address, which must not move
    // when the result is returned. The caller has to hold on to the result: dropping it ends the
    // subscription.
    template <typename P> std::unique_ptr<ChangeCount> count(const P &provider)
    {
        auto changes = std::make_unique<ChangeCount>();
        changes->subscription
            = container_->listen(provider, [counter = changes.get()](const typename P::Value &) { ++counter->count; });
        return changes;
    }

    // Edits a copy and hands it back as the new value, then drains so that dependent providers
    // have reacted before the caller checks them.
    void updatePatch(const std::function<void(PatchClashConfig &)> &change)
    {
        container_->notifier(patchClashConfigProvider).update([&](const PatchClashConfig &patch) {
            PatchClashConfig next = patch;
            change(next);
            return next;
        });
        drain();
    }

    TempHome home_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<ProviderContainer> container_;
    ProviderSubscription profiles_;
    ProviderSubscription config_;
};

QList<std::int64_t> ruleIds(const QList<Rule> &rules)
{
    QList<std::int64_t> ids;
    for (const Rule &rule : rules) {
        ids.append(rule.id);
    }
    return ids;
}

TEST_F(SetupStateTest, ProfileProvidersKeyTrimmedLabelsAndALaterTwinWins)
{
    // The file profile and its twin both trim to `Alpha`, and the twin comes later in order, so id
    // 4 replaces id 1. The custom profile `Mine` does not appear at all.
    const ProfileProviders expected{
        {QStringLiteral("Alpha"), twinId}, {QStringLiteral("sub.example.com"), scriptUrlId}};
    EXPECT_EQ(container_->read(profileProvidersProvider), expected);
}

TEST_F(SetupStateTest, CurrentProfileFollowsTheSettingAndAnUnknownIdIsNone)
{
    ASSERT_TRUE(container_->read(currentProfileProvider).has_value());
    EXPECT_EQ(container_->read(currentProfileProvider)->id, customId);
    auto &current = container_->notifier(currentProfileIdProvider);
    current.set(fileId);
    EXPECT_EQ(container_->read(currentProfileProvider)->id, fileId);
    // No profile has id 99. The setting accepts it all the same, and the lookup gives an empty
    // result instead of keeping the previous profile.
    current.set(99);
    EXPECT_FALSE(container_->read(currentProfileProvider).has_value());
    EXPECT_FALSE(container_->read(profileProvider(std::nullopt)).has_value());
    EXPECT_EQ(container_->read(profileProvider(scriptUrlId))->id, scriptUrlId);
}

TEST_F(SetupStateTest, FamilyMembersPrintTheirKey)
{
    EXPECT_EQ(profileProvider(7).toString(), QStringLiteral("profileProvider(7)"));
    EXPECT_EQ(setupStateProvider(customId).toString(), QStringLiteral("setupStateProvider(3)"));
    EXPECT_EQ(setupStateProvider(std::nullopt).toString(), QStringLiteral("setupStateProvider(null)"));
    EXPECT_EQ(setupStateProvider.toString(), QStringLiteral("setupStateProvider"));
    // Two members made separately from the same key must be equal, or each lookup would build a
    // state of its own.
    EXPECT_EQ(setupStateProvider(customId), setupStateProvider(customId));
}

TEST_F(SetupStateTest, CustomProfileStateHoldsItsRowsAndDialers)
{
    const SetupState state = stateOf(customId);
    EXPECT_EQ(state.profileId, customId);
    EXPECT_EQ(state.profileType, ProfileType::custom);
    // The app-wide rules 100 and 101 stay out: a custom profile takes its own rules and has no
    // added ones.
    EXPECT_EQ(ruleIds(state.rules), (QList<std::int64_t>{200, 201}));
    ASSERT_EQ(state.proxyGroups.size(), 1);
    EXPECT_EQ(state.proxyGroups.first().name, QStringLiteral("G"));
    ASSERT_EQ(state.clashProviders.size(), 1);
    EXPECT_EQ(state.clashProviders.first().label, QStringLiteral("ads"));
    ASSERT_EQ(state.appProxies.size(), 2);
    // Each pair is the proxy id and the dialer name. The profile id is gone because the state
    // already belongs to one profile.
    EXPECT_EQ(state.proxyDialers, (QList<std::pair<std::int64_t, QString>>{{60, QStringLiteral("B")}}));
    EXPECT_EQ(state.profileProviders, container_->read(profileProvidersProvider));
    EXPECT_TRUE(state.addedRules.isEmpty());
    EXPECT_FALSE(state.script.has_value());
    EXPECT_FALSE(state.matchTarget.has_value());
    // Its own DNS pick survives; the app-wide DNS does not reach it.
    EXPECT_TRUE(state.overrides.dns.ipv6);
    EXPECT_TRUE(state.overrides.dnsOverrideKeys.contains(DnsOverrideKey::ipv6));
}

TEST_F(SetupStateTest, FileAndUrlProfilesLoadWhatTheirExtensionNeeds)
{
    const SetupState file = stateOf(fileId);
    EXPECT_EQ(file.profileType, ProfileType::file);
    // Rule 101 is missing because it is switched off for this profile, while 100 applies to it
    // like any app-wide rule.
    EXPECT_EQ(ruleIds(file.addedRules), (QList<std::int64_t>{100}));
    EXPECT_EQ(file.matchTarget, QStringLiteral("Proxy"));
    EXPECT_TRUE(file.rules.isEmpty());
    EXPECT_TRUE(file.appProxies.isEmpty());
    // The provider map has entries at this point, but a file profile does not carry them; the
    // custom state does.
    EXPECT_TRUE(file.profileProviders.isEmpty());

    const SetupState scripted = stateOf(scriptUrlId);
    EXPECT_EQ(scripted.profileType, ProfileType::url);
    EXPECT_EQ(scripted.extendType, ExtendType::script);
    ASSERT_TRUE(scripted.script.has_value());
    EXPECT_EQ(scripted.script->label, QStringLiteral("rename"));
    // A profile extended by a script takes the script in place of added rules, so even the
    // app-wide rule 100 is left out.
    EXPECT_TRUE(scripted.addedRules.isEmpty());
    EXPECT_FALSE(scripted.matchTarget.has_value());

    // Having no profile is a valid input: it gives an empty state of type file and does not throw.
    const SetupState none = stateOf(std::nullopt);
    EXPECT_EQ(none.profileType, ProfileType::file);
    EXPECT_TRUE(none.addedRules.isEmpty());
    EXPECT_TRUE(none.rules.isEmpty());
    EXPECT_FALSE(none.script.has_value());
}

TEST_F(SetupStateTest, CustomStateIgnoresAppWideDnsAndFollowsTheAppWideTun)
{
    const auto changes = count(setupStateProvider(customId));
    const SetupState before = stateOf(customId);
    // Taken after the first full read, because loading the state may itself report changes. Later
    // checks compare with this number.
    const int settled = changes->count;

    // Changes DNS values, a DNS key and the port at once. None of them feeds a custom profile, so
    // there must be no report and an equal state.
    updatePatch([](PatchClashConfig &patch) {
        patch.dns.ipv6 = false;
        patch.dns.nameserver = {QStringLiteral("9.9.9.9")};
        patch.dnsOverrideKeys.insert(DnsOverrideKey::nameserver);
        patch.mixedPort = 7999;
    });
    EXPECT_EQ(changes->count, settled);
    EXPECT_EQ(stateOf(customId), before);

    // The same kind of edit on the tun side does reach the custom profile, which also shows that
    // the silence before did not come from a dead subscription.
    updatePatch([](PatchClashConfig &patch) {
        patch.tunOverride.mtu = 1400;
        patch.tunOverrideKeys.insert(TunOverrideKey::mtu);
    });
    const SetupState after = stateOf(customId);
    EXPECT_GT(changes->count, settled);
    EXPECT_EQ(after.overrides.tun.mtu, 1400);
    EXPECT_TRUE(after.overrides.tunOverrideKeys.contains(TunOverrideKey::mtu));
}

TEST_F(SetupStateTest, FileStateTakesOnlyTheTenDnsKeysAProfileMayTake)
{
    const auto changes = count(setupStateProvider(fileId));
    (void)stateOf(fileId);
    const int settled = changes->count;

    // These four keys are app-wide matters that a file profile does not take over. Since each is
    // inserted into the same set, they pile up, and the check after the loop covers all four
    // together.
    for (const DnsOverrideKey outside : {DnsOverrideKey::enable, DnsOverrideKey::useHosts, DnsOverrideKey::fakeIpRange,
             DnsOverrideKey::nameserverPolicy}) {
        updatePatch([outside](PatchClashConfig &patch) { patch.dnsOverrideKeys.insert(outside); });
        EXPECT_EQ(changes->count, settled) << static_cast<int>(outside);
    }
    EXPECT_TRUE(stateOf(fileId).overrides.dnsOverrideKeys.isEmpty());

    // The set now holds five keys, of which only this one may pass into the state.
    updatePatch([](PatchClashConfig &patch) { patch.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilterMode); });
    EXPECT_GT(changes->count, settled);
    const SetupState state = stateOf(fileId);
    EXPECT_EQ(state.overrides.dnsOverrideKeys, DnsOverrideKeys{DnsOverrideKey::fakeIpFilterMode});
}

TEST_F(SetupStateTest, ADroppedMemberIsBuiltAgainOnTheNextRead)
{
    EXPECT_EQ(ruleIds(stateOf(fileId).addedRules), (QList<std::int64_t>{100}));
    // Nothing listens to this member, so draining lets the container dispose of it. The next read
    // must then go to the database again.
    drain();
    EXPECT_FALSE(container_->exists(setupStateProvider(fileId)));

    Batch batch;
    // Written while the member does not exist, so no change notice could have updated it. The next
    // read finds 100 and 102, with 101 still switched off.
    db_->rulesDao().putAllWithBatch(batch, {storedRule(102, std::nullopt, QStringLiteral("late.example"))}, {});
    runTask(db_->batch(std::move(batch)));
    EXPECT_EQ(ruleIds(stateOf(fileId).addedRules).size(), 2);
}

TEST_F(SetupStateTest, SetupPatchAndUpdateParamsEachFollowOnlyTheirOwnInputs)
{
    const auto setup = count(setupPatchProvider);
    const auto update = count(updateParamsProvider);
    // Each row names one change and says, for each of the two providers, whether it must report
    // it.
    struct Case {
        const char *change;
        std::function<void(ProviderContainer &)> apply;
        bool setupChangeCount;
        bool updateChangeCount;
    };
    // Wraps an edit of the network settings as a step to run later. The edit is captured by value
    // because the returned function outlives this call.
    const auto network = [](std::function<void(NetworkProps &)> change) {
        return [change](ProviderContainer &container) {
            container.notifier(networkSettingProvider).update([&](const NetworkProps &props) {
                NetworkProps next = props;
                change(next);
                return next;
            });
        };
    };
    const auto patch = [](std::function<void(PatchClashConfig &)> change) {
        return [change](ProviderContainer &container) {
            container.notifier(patchClashConfigProvider).update([&](const PatchClashConfig &props) {
                PatchClashConfig next = props;
                change(next);
                return next;
            });
        };
    };
    // The rows run in order on one container and nothing is reset between them, so the edits add
    // up and the checks after the loop see all of them. The system proxy and locale rows must
    // reach neither provider.
    const std::vector<Case> cases{
        {"system proxy switch", network([](NetworkProps &p) { p.systemProxy = !p.systemProxy; }), false, false},
        {"append system DNS", network([](NetworkProps &p) { p.appendSystemDns = !p.appendSystemDns; }), true, false},
        {"bypass private route", network([](NetworkProps &p) { p.bypassPrivateRoute = !p.bypassPrivateRoute; }), true,
            false},
        {"inbound credentials", network([](NetworkProps &p) {
             p.authentication.enable = true;
             p.authentication.username = QStringLiteral("me");
         }),
            false, true},
        {"mixed port", patch([](PatchClashConfig &p) { p.mixedPort = 7777; }), false, true},
        {"mode", patch([](PatchClashConfig &p) { p.mode = Mode::global; }), false, true},
        {"hosts", patch([](PatchClashConfig &p) {
             p.hosts = {{QStringLiteral("a.example"), "1.2.3.4"}};
         }),
            true, false},
        {"certificate check",
            [](ProviderContainer &container) {
                container.notifier(appSettingProvider).update([](const AppSettingProps &props) {
                    AppSettingProps next = props;
                    next.checkCertificate = !next.checkCertificate;
                    return next;
                });
            },
            false, true},
        {"locale",
            [](ProviderContainer &container) {
                container.notifier(appSettingProvider).update([](const AppSettingProps &props) {
                    AppSettingProps next = props;
                    next.locale = QStringLiteral("zh_CN");
                    return next;
                });
            },
            false, false},
    };
    for (const Case &item : cases) {
        // Both counts are read again before every row, so a report caused by an earlier row is not
        // credited to this one.
        const int setupBefore = setup->count;
        const int updateBefore = update->count;
        item.apply(*container_);
        drain();
        // Only whether a report came is compared, not how many, since one edit may settle in
        // several steps.
        EXPECT_EQ(setup->count > setupBefore, item.setupChangeCount) << item.change;
        EXPECT_EQ(update->count > updateBefore, item.updateChangeCount) << item.change;
    }
    // These values come from the rows above. The check was switched off, so verification is
    // skipped, and the user name `me` without a password gives `me:`.
    EXPECT_TRUE(container_->read(updateParamsProvider).skipCertVerify);
    EXPECT_EQ(container_->read(updateParamsProvider).authentication, QStringList{QStringLiteral("me:")});
    // The port was set to 7777 above, yet the setup patch still shows the default, so a port
    // change cannot trigger a setup.
    EXPECT_EQ(container_->read(setupPatchProvider).patchConfig.mixedPort, PatchClashConfig().mixedPort);
}

// `SetUp` excludes `Home`. An unknown name and an empty one are separate rows, and neither may
// suspend.
TEST_F(SetupStateTest, SuspendNeedsAKnownWifiNameOnTheExcludedList)
{
    struct Case {
        std::optional<QString> ssid;
        bool suspended;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {QStringLiteral("Home"), true},
        {QStringLiteral("Cafe"), false},
        {QString(), false},
    };
    for (const Case &item : cases) {
        container_->notifier(currentSSIDProvider).set(item.ssid);
        EXPECT_EQ(container_->read(suspendProvider), item.suspended) << item.ssid.value_or("none").toStdString();
    }
    // Replaces the whole list, so `Home` is no longer excluded. `Cafe` did not suspend in the loop
    // but does once it is both listed and current.
    container_->notifier(excludeSSIDsProvider).set({QStringLiteral("Cafe")});
    EXPECT_FALSE(container_->read(suspendProvider));
    container_->notifier(currentSSIDProvider).set(QStringLiteral("Cafe"));
    EXPECT_TRUE(container_->read(suspendProvider));
}

TEST_F(SetupStateTest, IsStartFollowsTheRunTime)
{
    EXPECT_FALSE(container_->read(isStartProvider));
    const auto changes = count(isStartProvider);
    auto &runTime = container_->notifier(runTimeProvider);
    // A run time of 0 already means started: what counts is that a value is present, not how large
    // it is.
    runTime.set(0);
    runTime.set(1000);
    EXPECT_TRUE(container_->read(isStartProvider));
    // Going from 0 to 1000 leaves the answer at true, so two updates of the run time give one
    // report. Clearing it gives the second.
    EXPECT_EQ(changes->count, 1);
    runTime.set(std::nullopt);
    EXPECT_FALSE(container_->read(isStartProvider));
    EXPECT_EQ(changes->count, 2);
}

TEST_F(SetupStateTest, TunAuthorisationStartsAsNone)
{
    // Read straight from the seeded container with nothing set beforehand, so this is the
    // provider's own starting value.
    EXPECT_EQ(container_->read(authorizedTunEnableProvider), TunAuthorizationState::none);
}

} // namespace
