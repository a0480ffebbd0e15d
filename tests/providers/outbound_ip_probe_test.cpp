/*
 * Drives the outbound IP probe from the first watch to a settled entry, with each core call held
 * open until the test answers it. A watch attaches the route tracker, the tracker's subscription
 * must be answered next, and only then is a lookup launched whose answer can be completed. The
 * outcome is read back as a phase, a value and a stamp from the probe's entries. Several tests
 * swap in a new container to start over, but the recorded core calls outlive the swap, so call
 * counts add up across rows.
 */
#include "core/outbound_ip_lookup.h"
#include "core/records/core_method_exception.h"
#include "providers/outbound_ip_probe.h"
#include "route_fixture.h"
#include "support/log_capture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The key the tests use for the route in use as a whole, as opposed to a key such as P that names
// one proxy.
const QString kCurrent;

/// A lookup answer from the second source (country_code JSON).
Json lookupAnswer(
    const QString &country, const QStringList &chains, std::int64_t coreEpoch = 1, std::int64_t picksVersion = 1)
{
    // The address and the body belong together: the body names the country in the second source's
    // form, so changing the index means changing the body as well.
    return Json{{"url", ipInfoSources().at(1).first},
        {"body", QStringLiteral(R"({"ip":"203.0.113.7","country_code":"%1"})").arg(country)}, {"delay", 40},
        {"chains", chains}, {"core-epoch", coreEpoch}, {"picks-version", picksVersion}};
}

class OutboundIpProbeTest : public RouteFixture {
public:
    // Built over the fixture's tracker, its visibility flag and its controller, so a test can
    // change each input from outside. The lambda captures this and looks the controller up when
    // called.
    NotifierProvider<OutboundIpProbe> probeProvider
        = outboundIpProbeProviderOver(RoutedProbeInputs{trackerProvider, RouteInput<bool>::of(routeTestAppVisible)},
            [this](const Ref &) -> CoreController & { return controller; });

    // Asks the container on each call, because tests replace it; a reference kept across the swap
    // would still point into the old one.
    OutboundIpProbe &probe() { return container->notifier(probeProvider); }
    ProbeEntry<IpInfo> entry(const QString &key) { return container->read(probeProvider).entryOf(key); }
    // Holds the calls in launch order since the test began, answered or not, so last() is the
    // newest launch.
    QList<std::shared_ptr<HeldCoreCall>> lookups() const { return core.callsOf(CoreMethod::outboundIp); }

    /// Watches the current route and brings the route picture up.
    void watchCurrentRoute(const Json &picks = Json{{"G", "P"}})
    {
        // The watch has to come first, since it is what makes the tracker subscribe. The two ones
        // equal the default core-epoch and picks-version of lookupAnswer, so a default answer
        // matches this picture.
        probe().watch(kCurrent);
        settle();
        answerSubscription(1, 1, picks);
    }

    void answerLookup(const Json &result)
    {
        // A failed ASSERT leaves just this helper, not the calling test, but it keeps last() from
        // being called on an empty list.
        ASSERT_FALSE(lookups().isEmpty());
        lookups().last()->answer.complete(std::optional<Json>(result));
        settle();
    }
};

} // namespace

TEST_F(OutboundIpProbeTest, TheCurrentRouteAsksDirectWhileStoppedAndTheRouteWhileRunning)
{
    watchCurrentRoute();
    ASSERT_EQ(lookups().size(), 1);
    EXPECT_EQ(lookups().last()->arguments["proxy-name"], "DIRECT");
    EXPECT_EQ(entry(kCurrent).phase, ProbePhase::probing);

    // A new container forgets the first probe, and the flag is set before watching so that the
    // first lookup already sees the running state. The count below is 2 because the core still
    // holds the earlier call.
    container = std::make_unique<ProviderContainer>();
    setFlag(routeTestIsStart, true);
    watchCurrentRoute();
    ASSERT_EQ(lookups().size(), 2);
    EXPECT_EQ(lookups().last()->arguments["proxy-name"], "");
}

TEST_F(OutboundIpProbeTest, TwoWatchersMakeOneLaunchAndHoldTheTrackerOnce)
{
    probe().watch(kCurrent);
    probe().watch(kCurrent);
    settle();
    EXPECT_EQ(tracker().attached(), 1);
    answerSubscription(1, 1);
    EXPECT_EQ(lookups().size(), 1);

    // Watches are counted: after two of them the first unwatch leaves the tracker attached, and
    // the second lets it go.
    probe().unwatch(kCurrent);
    EXPECT_EQ(tracker().attached(), 1);
    probe().unwatch(kCurrent);
    EXPECT_EQ(tracker().attached(), 0);
}

TEST_F(OutboundIpProbeTest, AnAnswerIsStoredUnderTheKeyAndUnderTheProxyFirstOnItsChain)
{
    watchCurrentRoute();
    answerLookup(lookupAnswer("DE", {"P", "G"}));
    const auto current = entry(kCurrent);
    EXPECT_EQ(current.phase, ProbePhase::fresh);
    EXPECT_EQ(current.value, (IpInfo{"203.0.113.7", "DE"}));
    ASSERT_TRUE(current.stamp);
    EXPECT_EQ(current.stamp->chains, (QStringList{"P", "G"}));
    EXPECT_EQ(entry("P").phase, ProbePhase::fresh);
    EXPECT_EQ(entry("P").value, current.value);
    // The entry for P gets a chain cut down to P alone, not the whole P, G chain, so a later pick
    // in G does not concern it.
    EXPECT_EQ(entry("P").stamp->chains, QStringList{"P"});
}

TEST_F(OutboundIpProbeTest, AnErrorOrAnUnreadableBodyEndsFailedWithoutValue)
{
    auto unreadable = lookupAnswer("DE", {"P", "G"});
    unreadable["body"] = "<html>";
    const QList<std::pair<const char *, Json>> rows{
        {"an error text", Json{{"error", "no IP-information service answered"}}},
        {"an unreadable body", unreadable},
    };
    for (const auto &[name, result] : rows) {
        SCOPED_TRACE(name);
        container = std::make_unique<ProviderContainer>();
        watchCurrentRoute();
        // An answer without epochs reads as epoch 0, which looks stale, so
        // it may be asked once more before it settles.
        for (int attempt = 0; attempt < 2 && entry(kCurrent).phase != ProbePhase::failed; ++attempt) {
            answerLookup(result);
        }
        EXPECT_EQ(entry(kCurrent).phase, ProbePhase::failed);
        EXPECT_EQ(entry(kCurrent).value, std::nullopt);
        EXPECT_EQ(entry("P").phase, ProbePhase::empty) << "no value, so nothing for the chain";
    }
}

TEST_F(OutboundIpProbeTest, AFailedLookupIsLoggedAndEndsFailed)
{
    test::LogCapture log;
    watchCurrentRoute();
    // Here the call itself fails, unlike an answer that arrives and carries an error text; both
    // end in the failed phase.
    lookups().last()->answer.completeError(CoreMethodException("boom", "transport lost"));
    settle();
    EXPECT_TRUE(log.contains("probe failed: ")) << log.lines().join('\n').toStdString();
    EXPECT_EQ(entry(kCurrent).phase, ProbePhase::failed);
}

TEST_F(OutboundIpProbeTest, AHiddenWindowKeepsTheRequestPendingUntilShown)
{
    setFlag(routeTestAppVisible, false);
    probe().watch(kCurrent);
    settle();
    EXPECT_TRUE(subscriptions().isEmpty());
    EXPECT_TRUE(lookups().isEmpty());

    // No second watch is made, so the lookup that follows comes from the request kept while
    // hidden.
    setFlag(routeTestAppVisible, true);
    settle();
    answerSubscription(1, 1);
    EXPECT_EQ(lookups().size(), 1);
}

TEST_F(OutboundIpProbeTest, OnlyRouteChangesThatTouchTheAnswerSendItBackToProbing)
{
    struct Row {
        const char *name;
        std::function<void(OutboundIpProbeTest &)> change;
        ProbePhase phase;
    };
    // Each row starts from G picking P and O picking X, with an answer that went through P and G.
    // Moving O to Y leaves that chain alone and the entry stays fresh; moving G to Q breaks it. A
    // new core epoch, 1 to 2, invalidates the answer even though the picks are the same.
    const QList<Row> rows{
        {"a pick outside the chain",
            [](OutboundIpProbeTest &t) {
                t.tracker().applySnapshot(RouteSnapshot{1, 2, {{"G", "P"}, {"O", "Y"}}});
            },
            ProbePhase::fresh},
        {"a pick on the chain",
            [](OutboundIpProbeTest &t) {
                t.tracker().applySnapshot(RouteSnapshot{1, 2, {{"G", "Q"}, {"O", "X"}}});
            },
            ProbePhase::probing},
        {"the core epoch",
            [](OutboundIpProbeTest &t) {
                t.tracker().applySnapshot(RouteSnapshot{2, 1, {{"G", "P"}, {"O", "X"}}});
            },
            ProbePhase::probing},
        {"the host epoch", [](OutboundIpProbeTest &t) { t.tracker().bumpHostEpoch(); }, ProbePhase::probing},
        {"the proxied flag", [](OutboundIpProbeTest &t) { t.setFlag(routeTestIsStart, true); }, ProbePhase::probing},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        container = std::make_unique<ProviderContainer>();
        watchCurrentRoute(Json{{"G", "P"}, {"O", "X"}});
        answerLookup(lookupAnswer("DE", {"P", "G"}));
        ASSERT_EQ(entry(kCurrent).phase, ProbePhase::fresh);
        // Counted per row because earlier rows' lookups are still in the list; a return to probing
        // must add exactly one.
        const auto launchesBefore = lookups().size();
        row.change(*this);
        settle();
        EXPECT_EQ(entry(kCurrent).phase, row.phase);
        EXPECT_EQ(lookups().size(), launchesBefore + (row.phase == ProbePhase::probing ? 1 : 0));
    }
}

TEST_F(OutboundIpProbeTest, AStaleAnswerIsProbedAgainOnceThenFails)
{
    // The core answers through Q while our picture says G picks P.
    watchCurrentRoute(Json{{"G", "P"}});
    answerLookup(lookupAnswer("DE", {"Q", "G"}));
    EXPECT_EQ(entry(kCurrent).phase, ProbePhase::probing);
    ASSERT_EQ(lookups().size(), 2);
    // The retry gives the same mismatch. The entry now fails instead of asking a third time, which
    // would otherwise go on for as long as the two pictures disagree.
    answerLookup(lookupAnswer("DE", {"Q", "G"}));
    EXPECT_EQ(entry(kCurrent).phase, ProbePhase::failed);
    EXPECT_EQ(lookups().size(), 2);
}

TEST_F(OutboundIpProbeTest, AnAnswerFromANewerCoreRouteAsksTheTrackerToCatchUp)
{
    watchCurrentRoute(Json{{"G", "P"}});
    const auto subscriptionsBefore = subscriptions().size();
    // The answer reports core epoch 2 while the tracker's picture is at 1, so the tracker is
    // behind and has to subscribe anew.
    answerLookup(lookupAnswer("DE", {"P", "G"}, 2, 1));
    EXPECT_EQ(subscriptions().size(), subscriptionsBefore + 1);
}
