/*
 * Checks that a ProviderContainer can be seeded from an AppState and a Config, and that the
 * runtime notifiers change their values as expected. Seeds are build overrides: each gives a
 * provider its starting value, and the tests read it back through the container. Tests that need
 * the core put a CoreController over ScriptedProvidersCore into coreHandlerProvider, so
 * syncProviders() runs its normal path while the test decides the answer. The container holds only
 * a pointer to that controller, so the core and the controller are declared before it.
 */
#include "core/completer.h"
#include "core/core_controller.h"
#include "core/records/core_method_exception.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <utility>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

/// A core that answers getExternalProviders from a list, or fails, or
/// answers only when the test completes `held`.
class ScriptedProvidersCore : public CoreHandlerInterface {
public:
    // Used only when `fail` is false and `held` is empty: failure is tested first, then the held
    // answer.
    std::optional<Json> answer;
    bool fail = false;
    std::optional<Completer<std::optional<Json>>> held;

    QCoro::Task<std::optional<Json>> invokeMethod(
        CoreMethod, std::optional<Json>, std::optional<std::chrono::milliseconds>, JsonKind) override
    {
        if (fail) {
            // Thrown inside a coroutine, so it reaches the caller when the task is awaited.
            throw CoreMethodException(QStringLiteral("transport_disconnected"), QStringLiteral("gone"));
        }
        if (held) {
            co_return co_await held->wait();
        }
        // as_const keeps the member from being moved out, so a second call gets the same answer.
        co_return std::as_const(answer);
    }
};

// Everything except the name and the count is fixed, the update time included, so two providers
// made here with the same arguments compare equal.
ExternalProvider providerNamed(const QString &name, std::int64_t count)
{
    ExternalProvider provider;
    provider.name = name;
    provider.type = QStringLiteral("Proxy");
    provider.count = count;
    provider.vehicleType = QStringLiteral("HTTP");
    provider.updateAt = DateTime::utc(2024, 1, 2);
    return provider;
}

// A field added to AppState needs a value here that differs from its default. Otherwise the
// read-back test would pass even if the seed were lost.
AppState unusualAppState()
{
    AppState state;
    state.init = true;
    state.currentPageLabel = PageLabel::proxies;
    state.sortNum = 5;
    state.viewSize = LogicalViewSize{1200, 800};
    state.delayMap = {{QStringLiteral("http://t"), {{QStringLiteral("a"), 120}}}};
    Group group;
    group.name = QStringLiteral("G");
    state.groups = {group};
    state.systemBrightness = Brightness::dark;
    state.runTime = 1234;
    state.providers = {providerNamed("remote", 3)};
    state.localIp = QStringLiteral("10.0.0.2");
    state.version = 14;
    state.traffics = FixedList<Traffic>({Traffic{1, 2}});
    state.totalTraffic = Traffic{3, 4};
    state.authorizedTunEnable = TunAuthorizationState::authorized;
    state.coreStatus = CoreStatus::connected;
    return state;
}

// The same rule holds here: each part of Config needs at least one value away from its default.
Config unusualConfig()
{
    Config config;
    config.currentProfileId = 42;
    config.appSettingProps.autoLaunch = true;
    config.networkProps.systemProxy = false;
    config.vpnProps.ipv6 = true;
    config.themeProps.pureBlack = true;
    config.proxiesStyleProps.hideTimeoutProxies = true;
    config.windowProps.width = 900;
    config.patchClashConfig.mixedPort = 7999;
    config.excludeSSIDs = {QStringLiteral("Office")};
    return config;
}

std::vector<BuildOverride> seedsOf(const AppState &state, const Config &config)
{
    std::vector<BuildOverride> overrides = buildAppStateOverrides(state);
    // Kept in a variable so that begin() and end() below belong to the same vector.
    const std::vector<BuildOverride> settings = buildConfigOverrides(config);
    overrides.insert(overrides.end(), settings.begin(), settings.end());
    return overrides;
}

} // namespace

TEST(RuntimeSeeds, AContainerMadeFromAppStateAndConfigReadsEveryValueBack)
{
    const AppState state = unusualAppState();
    const Config config = unusualConfig();
    // The counts match the providers read one by one below, 15 for the state and 9 for the
    // settings. An override added without a check here makes this fail.
    ASSERT_EQ(buildAppStateOverrides(state).size(), 15u);
    ASSERT_EQ(buildConfigOverrides(config).size(), 9u);
    ProviderContainer container(seedsOf(state, config));

    EXPECT_TRUE(container.read(initProvider));
    EXPECT_EQ(container.read(currentPageLabelProvider), PageLabel::proxies);
    EXPECT_EQ(container.read(sortNumProvider), 5);
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(1200, 800));
    EXPECT_EQ(container.read(delayDataSourceProvider), state.delayMap);
    EXPECT_EQ(container.read(groupsProvider), state.groups);
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::dark);
    EXPECT_EQ(container.read(runTimeProvider), std::optional<std::int64_t>(1234));
    EXPECT_EQ(container.read(providersProvider), state.providers);
    EXPECT_EQ(container.read(localIpProvider), std::optional<QString>("10.0.0.2"));
    EXPECT_EQ(container.read(versionProvider), 14);
    EXPECT_EQ(container.read(trafficsProvider).list(), QList<Traffic>{(Traffic{1, 2})});
    EXPECT_EQ(container.read(totalTrafficProvider), (Traffic{3, 4}));
    EXPECT_EQ(container.read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connected);

    EXPECT_EQ(container.read(appSettingProvider), config.appSettingProps);
    EXPECT_EQ(container.read(windowSettingProvider), config.windowProps);
    EXPECT_EQ(container.read(vpnSettingProvider), config.vpnProps);
    EXPECT_EQ(container.read(networkSettingProvider), config.networkProps);
    EXPECT_EQ(container.read(themeSettingProvider), config.themeProps);
    EXPECT_EQ(container.read(currentProfileIdProvider), config.currentProfileId);
    EXPECT_EQ(container.read(proxiesStyleSettingProvider), config.proxiesStyleProps);
    EXPECT_EQ(container.read(patchClashConfigProvider), config.patchClashConfig);
    EXPECT_EQ(container.read(excludeSSIDsProvider), config.excludeSSIDs);
    // The nine overrides are used up by the nine settings above, so this provider has no seed of
    // its own and must put the whole Config together from them.
    EXPECT_EQ(container.read(configProvider), config);
}

TEST(RuntimeSeeds, WithoutSeedsEveryValueStartsAsADefaultAppStateHoldsIt)
{
    // With no seed for the brightness, the platform may be asked for it. A fixed reader keeps the
    // result independent of the machine.
    setPlatformBrightnessReader([] { return Brightness::light; });
    ProviderContainer container;
    const AppState state;
    EXPECT_EQ(container.read(initProvider), state.init);
    EXPECT_EQ(container.read(currentPageLabelProvider), state.currentPageLabel);
    EXPECT_EQ(container.read(coreStatusProvider), state.coreStatus);
    EXPECT_EQ(container.read(runTimeProvider), state.runTime);
    EXPECT_EQ(container.read(authorizedTunEnableProvider), state.authorizedTunEnable);
    EXPECT_TRUE(container.read(appVisibleProvider));
    EXPECT_FALSE(container.read(windowBlurProvider));
    EXPECT_FALSE(container.read(safeModeProvider));
    EXPECT_EQ(container.read(configProvider), Config());
    // The reader is global, so it is taken out again for later tests. The checks above use EXPECT,
    // which lets this line run even when one of them fails.
    setPlatformBrightnessReader({});
}

TEST(RuntimeNotifiers, SortNumAddAnswersTheOldCounter)
{
    ProviderContainer container;
    // The two calls return 0 and 1, the values before each step, and leave the counter at 2.
    EXPECT_EQ(container.notifier(sortNumProvider).add(), 0);
    EXPECT_EQ(container.notifier(sortNumProvider).add(), 1);
    EXPECT_EQ(container.read(sortNumProvider), 2);
}

TEST(RuntimeNotifiers, TrafficsKeepTheNewest30AndClearToANewList)
{
    ProviderContainer container;
    int changes = 0;
    // The subscription is kept in a variable because listening ends when it is destroyed.
    auto subscription = container.listen(trafficsProvider, [&](const FixedList<Traffic> &) { ++changes; });
    for (int i = 0; i < 35; ++i) {
        container.notifier(trafficsProvider).addTraffic(Traffic{double(i), 0});
    }
    const FixedList<Traffic> list = container.read(trafficsProvider);
    ASSERT_EQ(list.size(), 30);
    // Of the entries 0 to 34 the oldest five are dropped, so the list runs from 5 to 34. Each of
    // the 35 additions is reported, also once the list is full.
    EXPECT_EQ(list[0].up, 5);
    EXPECT_EQ(list[29].up, 34);
    EXPECT_EQ(changes, 35);
    container.notifier(trafficsProvider).clear();
    EXPECT_EQ(container.read(trafficsProvider).size(), 0);
    // `list` was read before clear(), so its size shows that clearing sets a new list and leaves
    // the old contents alone.
    EXPECT_EQ(list.size(), 30) << "the list handed out before is not emptied";
}

TEST(RuntimeNotifiers, SyncProvidersGoesThroughTheCoreAndKeepsTheListOnFailure)
{
    ScriptedProvidersCore core;
    CoreController controller(core);
    AppState state;
    // The seeded entry must be gone after the sync: the core's list replaces the old one and is
    // not added to it.
    state.providers = {providerNamed("old", 1)};
    std::vector<BuildOverride> seeds = buildAppStateOverrides(state);
    seeds.push_back(coreHandlerProvider.overrideWithBuild(&controller));
    ProviderContainer container(seeds);

    core.answer = Json::array({providerNamed("remote", 7).toJson()});
    test::runTask(container.notifier(providersProvider).syncProviders());
    ASSERT_EQ(container.read(providersProvider).size(), 1);
    EXPECT_EQ(container.read(providersProvider)[0].name, "remote");

    core.fail = true;
    // The error reaches the caller, and the list from the last successful sync stays in place.
    EXPECT_THROW(test::runTask(container.notifier(providersProvider).syncProviders()), CoreMethodException);
    EXPECT_EQ(container.read(providersProvider)[0].name, "remote");
}

// The application quits (or a test ends) while the core is still answering:
// the late list reaches no notifier (under the sanitizers, a write to the
// freed one fails the test).
TEST(RuntimeNotifiers, AProvidersListArrivingAfterTheContainerWentIsDropped)
{
    ScriptedProvidersCore core;
    // An engaged completer makes invokeMethod wait, which keeps the sync open until completeNow().
    core.held.emplace();
    CoreController controller(core);
    auto container = std::make_unique<ProviderContainer>(
        std::vector<BuildOverride>{coreHandlerProvider.overrideWithBuild(&controller)});
    // A QCoro task runs at once up to its first suspension, so the request is already waiting in
    // the core when the container is destroyed on the next line.
    QCoro::Task<void> sync = container->notifier(providersProvider).syncProviders();
    container.reset();
    core.held->completeNow(Json::array({providerNamed("late", 1).toJson()}));
    // Running the task to its end makes sure that the code after the wait really executes without
    // the container, and that an exception from it would show up here.
    test::runTask(std::move(sync));
}

TEST(RuntimeNotifiers, SetProviderReplacesOnlyAnEntryOfTheSameName)
{
    AppState state;
    state.providers = {providerNamed("a", 1), providerNamed("b", 2)};
    ProviderContainer container(buildAppStateOverrides(state));
    Providers &providers = container.notifier(providersProvider);
    // Neither no provider at all nor an unknown name changes the list; in particular, c is not
    // appended.
    providers.setProvider(std::nullopt);
    providers.setProvider(providerNamed("c", 9));
    EXPECT_EQ(container.read(providersProvider), state.providers);
    // The entry is replaced where it stands, so a stays first and b keeps the second place with
    // its new count.
    providers.setProvider(providerNamed("b", 5));
    EXPECT_EQ(
        container.read(providersProvider), (QList<ExternalProvider>{providerNamed("a", 1), providerNamed("b", 5)}));
}

TEST(RuntimeNotifiers, ItemsMembersPrintTheirKeyAndGoWithTheirLastWatcher)
{
    // Each call to itemsProvider makes a provider object, and equal keys lead to the same state,
    // as the separate calls below rely on.
    EXPECT_EQ(itemsProvider("rules").toString(), "itemsProvider(rules)");
    ProviderContainer container;
    {
        // This subscription is the only watcher. It keeps the member alive inside the block, and
        // the end of the block releases it.
        auto subscription = container.listen(itemsProvider("rules"), [](const QSet<QString> &) {});
        container.notifier(itemsProvider("rules")).update([](QSet<QString> items) {
            items.insert("a");
            return items;
        });
        EXPECT_EQ(container.read(itemsProvider("rules")), QSet<QString>{"a"});
    }
    // The member is dropped some time after its last watcher has gone, so the event loop gets a
    // moment to run. The read below then builds it anew, without the item a.
    test::spinFor(10ms);
    EXPECT_TRUE(container.read(itemsProvider("rules")).isEmpty());
}
