// The route tracker and the outbound-IP probe against a real TovrinCore (our
// stand-in core) serving canned IP-information answers.

#include "common/files/app_path.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "core/outbound_ip_lookup.h"
#include "providers/app.h"
#include "providers/core_handler.h"
#include "providers/outbound_ip_probe.h"
#include "route_fixture.h"
#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

/// Hands the core's route events to the tracker, as the core manager does.
class RouteEventForwarder : public CoreEventListener {
public:
    // While this is empty, events are dropped. It has to be empty whenever `container` is being
    // replaced, because the function startApplication installs reaches the tracker through that
    // pointer.
    std::function<void(const RouteSnapshot &)> forward;
    void onRouteChanged(const RouteSnapshot &snapshot) override
    {
        if (forward) {
            forward(snapshot);
        }
    }
};

/// One body in each source's own format, position for position.
const QStringList kBodies{
    "fl=1\nip=198.51.100.1\nloc=NL\n",
    R"({"ip":"198.51.100.2","country_code":"DE"})",
    R"({"ip":"198.51.100.3","country":"FR"})",
    R"({"ip":"198.51.100.4","country_code":"JP"})",
    R"({"query":"198.51.100.5","countryCode":"US"})",
    R"({"ip":"198.51.100.6","country_code":"SG"})",
    R"({"ip":"198.51.100.7","country":"GB"})",
    R"({"ip":"198.51.100.8","location":{"country_code":"CA"}})",
    R"({"ip":"198.51.100.9","cc":"KR"})",
};
// The expected country for the body at the same index in kBodies. serveOnly applies that index to
// ipInfoSources() as well, so the three lists must keep one order, and a new source needs an entry
// in each.
const QStringList kCountries{"NL", "DE", "FR", "JP", "US", "SG", "GB", "CA", "KR"};

// Members are destroyed in reverse order, so the listeners go before the container, the container
// before the controller, and the controller before the service it was built on. `home` comes first
// because `paths` is initialised from it.
class RouteEndToEndTest : public ::testing::Test {
public:
    QTemporaryDir home;
    AppPath paths{fixedPath(home.path()), fixedPath(home.filePath("tmp"))};
    CoreEventManager events;
    RouteEventForwarder forwarder;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    std::unique_ptr<ProviderContainer> container;
    // The last input dereferences `controller` only when it is called. That lets the provider be
    // made here, while the pointer is still null, as long as no container builds the tracker
    // before SetUp has run.
    NotifierProvider<RouteTracker> trackerProvider
        = routeTrackerProviderOver(RouteInputs{RouteInput<bool>::of(routeTestIsStart),
            RouteInput<bool>::of(routeTestSuspend), RouteInput<bool>::of(routeTestInit),
            RouteInput<bool>::of(routeTestAppVisible), RouteInput<CoreStatus>::of(routeTestCoreStatus),
            [this](const Ref &) -> CoreController & { return *controller; }});
    // Declared after trackerProvider because its inputs are initialised from it.
    NotifierProvider<OutboundIpProbe> probeProvider
        = outboundIpProbeProviderOver(RoutedProbeInputs{trackerProvider, RouteInput<bool>::of(routeTestAppVisible)},
            [this](const Ref &) -> CoreController & { return *controller; });

    QString bodiesPath() const { return home.filePath("ip-bodies.json"); }

    void SetUp() override
    {
        qputenv("TOVRIN_STAND_IN", ("ip-bodies=" + bodiesPath()).toUtf8());
        // The core's own events reach the process-wide dispatcher.
        coreEventManager().addListener(&forwarder);
        service = std::make_unique<CoreService>(standInCoreOptions(home.filePath("responses"), &events));
        controller = std::make_unique<CoreController>(*service, paths);

        test::runTask(controller->start(), 15s);
        ASSERT_TRUE(test::runTask(controller->init(12), 15s));
        // Listening on port 0 makes the system choose a free port, whose number goes into the
        // configuration instead of a fixed one that might be taken.
        QTcpServer portProbe;
        portProbe.listen(QHostAddress::LocalHost, 0);
        // The only rule leads to G, so G's pick lies on the current route and H's does not. The
        // chain test changes one and then the other to tell the two cases apart.
        QFile config(home.filePath("config.yaml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral("mixed-port: %1\n"
                           "proxies:\n"
                           "  - {name: a, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}\n"
                           "  - {name: b, type: trojan, server: 127.0.0.1, port: 9, password: y}\n"
                           "proxy-groups:\n"
                           "  - {name: G, type: select, proxies: [a, b, DIRECT]}\n"
                           "  - {name: H, type: select, proxies: [a, b]}\n"
                           "rules:\n"
                           "  - MATCH,G\n")
                .arg(portProbe.serverPort())
                .toUtf8());
        // Closing writes out the buffered text, which must be on disk before setupConfig is
        // called.
        config.close();
        SetupParams setup;
        // Choosing b, not the first member a, makes the starting chain {b, G}, so a later switch
        // of G to a is a real change.
        setup.selectedMap = {{QStringLiteral("G"), QStringLiteral("b")}};
        setup.testUrl = QStringLiteral("http://t");
        ASSERT_EQ(test::runTask(controller->setupConfig(setup), 15s), "");
    }

    void TearDown() override
    {
        // The listeners go before the container they are attached to, and the container goes
        // before the service is closed because its providers call the controller. settle() then
        // runs the work this has posted while the core is still open.
        phaseRecord = ProviderSubscription();
        routeEvents.reset();
        container.reset();
        settle();
        test::runTask(service->close(), 15s);
        coreEventManager().removeListener(&forwarder);
        // The variable belongs to the whole process, so a path into this test's temporary
        // directory must not stay behind for a later test.
        qputenv("TOVRIN_STAND_IN", QByteArray());
    }

    /// A fresh application state: running, started, visible, core connected.
    void startApplication()
    {
        forwarder.forward = nullptr;
        container = std::make_unique<ProviderContainer>();
        // The other inputs already start as needed: not suspended, initialised, visible and
        // connected. Only the start flag is false by default.
        container->notifier(routeTestIsStart).set(true);
        // Installed once the new container is in place. The function looks `container` up at each
        // event instead of keeping a reference to the tracker.
        forwarder.forward
            = [this](const RouteSnapshot &snapshot) { container->notifier(trackerProvider).applySnapshot(snapshot); };
        settle();
    }

    /// Only the source at `index` answers, in its own format.
    void serveOnly(qsizetype index)
    {
        // For index 2, sources 0 and 1 get status 502, source 2 gets the FR body, and the later
        // sources have no entry.
        Json bodies = Json::object();
        for (qsizetype i = 0; i < index; ++i) {
            bodies[ipInfoSources().at(i).first.toStdString()] = Json{{"status", 502}, {"body", ""}};
        }
        bodies[ipInfoSources().at(index).first.toStdString()] = kBodies.at(index);
        // The file closes when it goes out of scope, so the answers are on disk once this function
        // returns. Truncating keeps the tail of a longer earlier set from staying behind.
        QFile file(bodiesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(bodies.dump()));
    }

    ProbeEntry<IpInfo> current() { return container->read(probeProvider).entryOf(QString()); }

    /// The application's own providers, seeded as after start-up and
    /// running, with the core's route events handed over as the core
    /// manager does.
    void startApplicationProviders()
    {
        // RouteChangeListener delivers the events in this setup, so the forwarder stays empty. The
        // old listener is dropped before the container it was constructed on.
        forwarder.forward = nullptr;
        routeEvents.reset();
        container.reset();
        AppState start;
        start.init = true;
        start.coreStatus = CoreStatus::connected;
        start.runTime = 1;
        std::vector<BuildOverride> seeds = buildAppStateOverrides(start);
        // The container gets a plain pointer and the fixture keeps ownership, so the controller
        // must outlive the container.
        seeds.push_back(coreHandlerProvider.overrideWithBuild(controller.get()));
        container = std::make_unique<ProviderContainer>(seeds);
        routeEvents = std::make_unique<RouteChangeListener>(*container);
        settle();
    }

    ProbeEntry<IpInfo> appCurrent() { return container->read(outboundIpProbeProvider).entryOf(QString()); }

    /// Records every phase the current route's entry of `provider` passes
    /// through, as it happens: a probe against the stand-in may go from
    /// probing to fresh between two looks.
    template <typename P> void recordPhases(const P &provider)
    {
        phases.clear();
        // Repeats in a row are merged: probing, probing, fresh is stored as {probing, fresh}. The
        // first update after the call is stored whatever its phase, so an empty list means that
        // the provider reported no change at all.
        phaseRecord = container->listen(provider, [this](const auto &probes) {
            const ProbePhase phase = probes.entryOf(QString()).phase;
            if (phases.empty() || phases.back() != phase) {
                phases.push_back(phase);
            }
        });
    }

    std::unique_ptr<RouteChangeListener> routeEvents;
    std::vector<ProbePhase> phases;
    ProviderSubscription phaseRecord;
};

} // namespace

TEST_F(RouteEndToEndTest, TheCurrentRouteTurnsFreshWithTheCountryOfTheFirstSourceThatAnswers)
{
    // One core serves all rounds, but each round gets a new container. Otherwise the wait could
    // succeed at once on the fresh entry left by the round before.
    for (qsizetype index = 0; index < kBodies.size(); ++index) {
        SCOPED_TRACE(index);
        serveOnly(index);
        startApplication();
        container->notifier(probeProvider).watch(QString());
        ASSERT_TRUE(test::waitUntil([&] { return current().phase == ProbePhase::fresh; })) << int(current().phase);
        ASSERT_TRUE(current().value);
        EXPECT_EQ(current().value->countryCode, kCountries.at(index));
        EXPECT_EQ(current().stamp->chains, (QStringList{"b", "G"}));
        container->notifier(probeProvider).unwatch(QString());
    }
}

TEST_F(RouteEndToEndTest, AChangeOnTheChainProbesAgainAndAChangeElsewhereDoesNot)
{
    serveOnly(1);
    startApplication();
    auto &probe = container->notifier(probeProvider);
    probe.watch(QString());
    ASSERT_TRUE(test::waitUntil([&] { return current().phase == ProbePhase::fresh; }));
    // This version shows when the change to H has reached the tracker. Without that wait, the
    // check for no new phases could pass simply because the event had not arrived yet.
    const auto version = container->read(trackerProvider).picksVersion;

    recordPhases(probeProvider);
    ASSERT_TRUE(test::runTask(controller->changeProxy(ChangeProxyParams{"H", "b"}), 15s).changed);
    ASSERT_TRUE(test::waitUntil([&] { return container->read(trackerProvider).picksVersion > version; }));
    EXPECT_EQ(current().phase, ProbePhase::fresh);
    EXPECT_TRUE(phases.empty()) << "a change off the chain probes nothing";

    ASSERT_TRUE(test::runTask(controller->changeProxy(ChangeProxyParams{"G", "a"}), 15s).changed);
    // The old entry is fresh already, so the phase alone would end the wait too early. The stamp
    // must also show that the chain now begins with a.
    ASSERT_TRUE(test::waitUntil(
        [&] { return current().phase == ProbePhase::fresh && current().stamp->chains.first() == "a"; }));
    EXPECT_EQ(phases, (std::vector<ProbePhase>{ProbePhase::probing, ProbePhase::fresh}));
    EXPECT_EQ(current().stamp->chains, (QStringList{"a", "G"}));
    EXPECT_EQ(current().value->countryCode, "DE");
}

TEST_F(RouteEndToEndTest, TheApplicationProvidersFollowTheCoresRouteEvents)
{
    serveOnly(1);
    startApplicationProviders();
    auto &probe = container->notifier(outboundIpProbeProvider);
    probe.watch(QString());
    ASSERT_TRUE(test::waitUntil([&] { return appCurrent().phase == ProbePhase::fresh; })) << int(appCurrent().phase);
    EXPECT_EQ(appCurrent().stamp->chains, (QStringList{"b", "G"}));

    // Recording starts after the first probe has finished, so the list holds only the phases
    // caused by the switch to a.
    recordPhases(outboundIpProbeProvider);
    ASSERT_TRUE(test::runTask(controller->changeProxy(ChangeProxyParams{"G", "a"}), 15s).changed);
    ASSERT_TRUE(test::waitUntil(
        [&] { return appCurrent().phase == ProbePhase::fresh && appCurrent().stamp->chains.first() == "a"; }));
    EXPECT_EQ(phases, (std::vector<ProbePhase>{ProbePhase::probing, ProbePhase::fresh}));
    EXPECT_EQ(appCurrent().stamp->chains, (QStringList{"a", "G"}));
    probe.unwatch(QString());
}
