// Icon sets, scripts, the automatic resource update and the geo-data keys,
// over a real database and a local download server.

#include "common/net/resource_files.h"
#include "providers/actions/geo_resource_action.h"
#include "providers/actions/icon_sets_action.h"
#include "providers/actions/resources_action.h"
#include "providers/actions/scripts_action.h"
#include "providers/actions/updating_action.h"
#include "resource_fixture.h"
#include "support/printers.h"

#include "base/argument_error.h"
#include "base/message_exception.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The set's name differs from that of the stored sets, so a test can see if it leaks in. The
// second icon has no name and is expected to take the last part of its URL, flag.svg.
const QByteArray kIconSetJson
    = R"({"name":"Downloaded name","icons":[{"name":"Globe","url":"https://icons.example/globe.png"},)"
      R"({"url":"https://icons.example/set/flag.svg"}]})";
const QList<IconSetIcon> kParsedIcons{
    {"Globe", "https://icons.example/globe.png"}, {"flag.svg", "https://icons.example/set/flag.svg"}};
// Every set built by iconSet() starts with this icon, so icons left alone by a sync can be told
// from freshly parsed ones.
const QList<IconSetIcon> kOldIcons{{"Old", "https://icons.example/old.png"}};

// Adds to the fixture the rows the tests store and ways to read them back. The usual order is to
// serve the bodies and store the rows, then call makeContainer(), run the action, and drain()
// before looking at the database.
class ResourceActionsTest : public ResourceFixture {
protected:
    // Without a time the set counts as never updated, which makes it due for the automatic update
    // at once.
    IconSet iconSet(std::int64_t id, const QString &path, std::optional<DateTime> lastUpdate = std::nullopt)
    {
        return IconSet{id, QStringLiteral("Set %1").arg(id), server.url(path), kOldIcons, lastUpdate, id};
    }
    Script script(std::int64_t id, const QString &path, DateTime lastUpdate)
    {
        return Script{id, QStringLiteral("Script %1").arg(id), lastUpdate, server.url(path), id};
    }

    /// Keeps a list loaded, as an open screen does.
    template <class N> void hold(const NotifierProvider<N> &provider)
    {
        // The callback ignores the values, as the subscription itself is what keeps the list
        // alive. The drain() that follows lets the first rows arrive before the test goes on.
        holds_.push_back(container->listen(provider, [](const typename NotifierProvider<N>::Value &) {}));
        drain();
    }

    // This reads the database and not the provider's list, so a test that has just written through
    // an action needs a drain() first.
    QList<IconSet> storedIconSets() { return runTask(db->iconSetsDao().query().get()); }
    QList<Script> storedScripts() { return runTask(db->scriptsDao().query().get()); }
    QStringList keys() { return container->read(updatingKeysProvider); }

    std::vector<ProviderSubscription> holds_;

    void TearDown() override
    {
        // The subscriptions belong to the container, which the base class destroys in its
        // TearDown, so they are released first.
        holds_.clear();
        ResourceFixture::TearDown();
    }
};

// --- Icon sets ---------------------------------------------------------------

TEST_F(ResourceActionsTest, ASyncStoresTheParsedIconsAndTheTimeButNeverTheDownloadedName)
{
    server.serve("/set", kIconSetJson);
    const IconSet given = iconSet(1, "/set");
    store(IconSetsCompanionExt::toCompanion(given));
    makeContainer();
    hold(iconSetsProvider);

    // Taken before the sync, so that the new stamp can be checked without knowing the exact time:
    // it must not be earlier than this.
    const DateTime before = DateTime::now();
    const IconSet result = runTask(container->notifier(iconSetsActionProvider).sync(given));
    EXPECT_EQ(result.name, "Set 1");
    EXPECT_EQ(result.icons, kParsedIcons);
    ASSERT_TRUE(result.lastUpdateTime);
    EXPECT_GE(*result.lastUpdateTime, before);
    drain();
    ASSERT_EQ(storedIconSets().size(), 1);
    EXPECT_EQ(storedIconSets().first().icons, kParsedIcons);
    EXPECT_EQ(storedIconSets().first().name, "Set 1");
}

// What the user does while the download runs, and what must come out.
struct IconSetMergeCase {
    // Also serves as the suffix of the test's name, so it has to be unique and made of characters
    // that GoogleTest allows there.
    const char *name;
    enum { deleted, repointed, renamed } change;
};

class IconSetMergeTest : public ResourceActionsTest, public ::testing::WithParamInterface<IconSetMergeCase> { };

TEST_P(IconSetMergeTest, WhatTheUserChangedDuringTheDownloadWins)
{
    const IconSetMergeCase c = GetParam();
    server.serve("/set", kIconSetJson);
    const IconSet given = iconSet(1, "/set");
    store(IconSetsCompanionExt::toCompanion(given));
    makeContainer();
    hold(iconSetsProvider);
    IconSet edited = given;
    // The server runs this hook after the request has arrived and before it answers, so the edit
    // falls between the start and the end of the download. The drain() at its end lets the edit
    // settle before the reply goes out.
    server.onRequest.insert("/set", [&] {
        switch (c.change) {
        case IconSetMergeCase::deleted:
            // Plain SQL goes past the provider, so change() also sends the table notification that
            // lets the held list notice the missing row.
            change("DELETE FROM icon_sets WHERE id = 1", "icon_sets", UpdateKind::remove);
            break;
        case IconSetMergeCase::repointed:
            edited.url = server.url("/elsewhere");
            container->notifier(iconSetsProvider).put(edited);
            break;
        case IconSetMergeCase::renamed:
            edited.name = "Renamed meanwhile";
            container->notifier(iconSetsProvider).put(edited);
            break;
        }
        drain();
    });

    const IconSet result = runTask(container->notifier(iconSetsActionProvider).sync(given));
    drain();
    const QList<IconSet> stored = storedIconSets();
    switch (c.change) {
    case IconSetMergeCase::deleted:
        EXPECT_EQ(result, given);
        EXPECT_TRUE(stored.isEmpty()) << "a deleted set must not come back";
        break;
    case IconSetMergeCase::repointed:
        // The downloaded icons belong to the address the set had before, so they are dropped. The
        // result equals the edited set in full, with its old icons and without an update time.
        EXPECT_EQ(result, edited);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first(), edited) << "the edited URL keeps its old icons";
        break;
    case IconSetMergeCase::renamed:
        // A new name does not clash with the download, so the two are merged: the name comes from
        // the user, the icons from the server, and the URL stays as it was.
        EXPECT_EQ(result.name, "Renamed meanwhile");
        EXPECT_EQ(result.icons, kParsedIcons);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().name, "Renamed meanwhile");
        EXPECT_EQ(stored.first().icons, kParsedIcons);
        EXPECT_EQ(stored.first().url, given.url);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, IconSetMergeTest,
    ::testing::Values(IconSetMergeCase{"deleted", IconSetMergeCase::deleted},
        IconSetMergeCase{"repointed", IconSetMergeCase::repointed},
        IconSetMergeCase{"renamed", IconSetMergeCase::renamed}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResourceActionsTest, ANameGivenByThisSyncItselfIsKept)
{
    server.serve("/set", kIconSetJson);
    const IconSet stored = iconSet(1, "/set");
    store(IconSetsCompanionExt::toCompanion(stored));
    makeContainer();
    IconSet given = stored;
    // The caller's name differs from the stored one before the sync begins. It has to be saved
    // with the icons, and neither the stored Set 1 nor the downloaded name may replace it.
    given.name = "New name";
    const IconSet result = runTask(container->notifier(iconSetsActionProvider).sync(given));
    EXPECT_EQ(result.name, "New name");
    drain();
    EXPECT_EQ(storedIconSets().first().name, "New name");
}

TEST_F(ResourceActionsTest, ADownloadThatIsNoIconSetFailsAndStoresNothing)
{
    // Each body fails at another stage: an icon address that is not HTTP, an icons field that is
    // no list, and text that is not JSON. The caller gets the same message for all three.
    const QList<QByteArray> bodies{
        R"({"name":"x","icons":[{"name":"a","url":"ftp://icons.example/a.png"}]})",
        R"({"icons": 3})",
        "not json",
    };
    makeContainer();
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        server.serve("/bad", body);
        // Set 7 is not stored beforehand, so an empty table afterwards shows that the failed sync
        // did not insert it.
        const IconSet given = iconSet(7, "/bad");
        try {
            (void)runTask(container->notifier(iconSetsActionProvider).sync(given));
            ADD_FAILURE() << "the sync succeeded";
        } catch (const MessageException &error) {
            EXPECT_EQ(error.message(), "Not a valid icon set");
        }
        drain();
        EXPECT_TRUE(storedIconSets().isEmpty());
    }
}

TEST_F(ResourceActionsTest, AFailedIconSetDownloadPassesTheFailureOn)
{
    makeContainer();
    // Nothing is served under this path, so the server answers 404, and the caller must receive
    // that as an HttpFailure.
    EXPECT_THROW((void)runTask(container->notifier(iconSetsActionProvider).sync(iconSet(3, "/nothing"))), HttpFailure);
}

// --- Scripts -----------------------------------------------------------------

TEST_F(ResourceActionsTest, AnUpdatedScriptIsWrittenStampedAndStoredUnderItsKey)
{
    server.serve("/s.js", "function main(config) { return config; }");
    const Script given = script(4, "/s.js", DateTime::fromMillisecondsSinceEpoch(1000));
    store(ScriptsCompanionExt::toCompanion(given));
    makeContainer();
    hold(scriptsProvider);
    // Stays empty if the hook does not run, so the comparison below also proves that a download
    // took place.
    std::optional<QStringList> keysDuringDownload;
    server.onRequest.insert("/s.js", [&] { keysDuringDownload = keys(); });

    runTask(container->notifier(scriptsActionProvider).updateScript(given));
    EXPECT_EQ(keysDuringDownload, QStringList{"script_4"});
    EXPECT_TRUE(keys().isEmpty());
    drain();
    ASSERT_EQ(storedScripts().size(), 1);
    EXPECT_GT(storedScripts().first().lastUpdateTime, given.lastUpdateTime);
    // The file is looked up with the record from before the update, so where a script's content
    // lies does not depend on its update time.
    EXPECT_EQ(runTask(ScriptExt::content(given, paths)), "function main(config) { return config; }");
    EXPECT_TRUE(applies.isEmpty()) << "no profile runs the script";
}

TEST_F(ResourceActionsTest, AFailedScriptDownloadStopsTheKeyAndKeepsTheStoredScript)
{
    const Script given = script(5, "/gone.js", DateTime::fromMillisecondsSinceEpoch(1000));
    store(ScriptsCompanionExt::toCompanion(given));
    makeContainer();
    EXPECT_THROW(runTask(container->notifier(scriptsActionProvider).updateScript(given)), HttpFailure);
    // The key has to go on the failing path too, or the script would be shown as updating for
    // good.
    EXPECT_TRUE(keys().isEmpty());
    drain();
    // Comparing the whole record covers the time as well: a failed download must not make the
    // script look fresh.
    EXPECT_EQ(storedScripts(), QList<Script>{given});
}

// Which profile is current decides whether storing a script re-applies it.
struct ScriptApplyCase {
    const char *name;
    ExtendType extendType;
    std::optional<std::int64_t> scriptId;
    bool current;
    int applies;
};

class ScriptApplyTest : public ResourceActionsTest, public ::testing::WithParamInterface<ScriptApplyCase> { };

TEST_P(ScriptApplyTest, OnlyTheScriptOfTheCurrentScriptProfileReapplies)
{
    const ScriptApplyCase c = GetParam();
    const Script stored = script(6, "/s.js", DateTime::fromMillisecondsSinceEpoch(1000));
    store(ScriptsCompanionExt::toCompanion(stored));
    Profile profile;
    profile.id = 20;
    profile.type = ProfileType::url;
    profile.label = "p";
    profile.extendType = c.extendType;
    profile.scriptId = c.scriptId;
    storeProfile(profile);
    if (c.current) {
        // Has to be set before makeContainer(), which hands the value to the container when it is
        // built; a later change to the field would have no effect.
        currentProfileId = 20;
    }
    makeContainer();
    container->notifier(scriptsActionProvider).putScript(stored);
    EXPECT_EQ(applies.size(), c.applies);
    if (!applies.isEmpty()) {
        // The recorded value is the force flag of the request, not whether the request succeeded.
        EXPECT_FALSE(applies.first()) << "a script change never forces";
    }
}

// A re-apply needs three things at once: the profile is current, its type is script and its script
// id is 6. Each of the other cases breaks one of them; the standard profile, for instance, carries
// id 6 but does not run it.
INSTANTIATE_TEST_SUITE_P(Profiles, ScriptApplyTest,
    ::testing::Values(ScriptApplyCase{"runsIt", ExtendType::script, 6, true, 1},
        ScriptApplyCase{"runsAnother", ExtendType::script, 9, true, 0},
        ScriptApplyCase{"standard", ExtendType::standard, 6, true, 0},
        ScriptApplyCase{"notCurrent", ExtendType::script, 6, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Automatic update --------------------------------------------------------

TEST_F(ResourceActionsTest, AutoUpdateDoesNothingWithTheSettingOff)
{
    server.serve("/set", kIconSetJson);
    store(IconSetsCompanionExt::toCompanion(iconSet(1, "/set")));
    // The fixture turns the setting on by default. The stored set has no update time and would be
    // due, so the setting is what holds the request back.
    patch.geoAutoUpdate = false;
    makeContainer();
    runTask(container->notifier(resourcesActionProvider).autoUpdate());
    EXPECT_TRUE(server.server.requests().isEmpty());
}

TEST_F(ResourceActionsTest, AutoUpdateWithTheCoreDisconnectedUpdatesIconSetsAndScriptsButNoRuleProvider)
{
    server.serve("/set", kIconSetJson);
    server.serve("/s.js", "// fresh");
    server.serve("/rules", "example.com\n");
    // The fixture's interval is 24 hours, so an age of 25 makes the script due. The LL matters: 25
    // hours are 90,000,000,000 microseconds, which does not fit in 32 bits.
    const DateTime old = DateTime::now().addMicroseconds(-25LL * 3600 * 1'000'000);
    store(IconSetsCompanionExt::toCompanion(iconSet(1, "/set")));
    store(ScriptsCompanionExt::toCompanion(script(2, "/s.js", old)));
    // The rule provider is stored and its body is served, so the zero requests expected below do
    // not come from a missing seed.
    store(ClashProvidersCompanionExt::toCompanion(
        ClashProvider{3, "rules", server.url("/rules"), RuleProviderBehavior::domain, RuleProviderFormat::text, 0}));
    coreStatus = CoreStatus::disconnected;
    makeContainer();
    runTask(container->notifier(resourcesActionProvider).autoUpdate());
    EXPECT_EQ(server.requestsFor("/set"), 1) << "a set never updated is due at once";
    EXPECT_EQ(server.requestsFor("/s.js"), 1);
    EXPECT_EQ(server.requestsFor("/rules"), 0);
    EXPECT_FALSE(container->notifier(resourcesActionProvider).isRunning());
}

TEST_F(ResourceActionsTest, AutoUpdateSkipsWhatIsFreshAndWhatHasNoUrl)
{
    server.serve("/set", kIconSetJson);
    server.serve("/s.js", "// fresh");
    // One hour is well inside the 24-hour interval, so set 1 and script 3 are fresh.
    const DateTime recent = DateTime::now().addMicroseconds(-3600LL * 1'000'000);
    store(IconSetsCompanionExt::toCompanion(iconSet(1, "/set", recent)));
    // This set and script 4 would be due by their times, one having none and the other dating from
    // 1970. With no address to download from, they have to be passed over without an error.
    IconSet local = iconSet(2, "/set");
    local.url.clear();
    store(IconSetsCompanionExt::toCompanion(local));
    store(ScriptsCompanionExt::toCompanion(script(3, "/s.js", recent)));
    Script written = script(4, "/s.js", DateTime::fromMillisecondsSinceEpoch(0));
    written.url.reset();
    store(ScriptsCompanionExt::toCompanion(written));
    coreStatus = CoreStatus::disconnected;
    makeContainer();
    runTask(container->notifier(resourcesActionProvider).autoUpdate());
    EXPECT_TRUE(server.server.requests().isEmpty());
}

TEST_F(ResourceActionsTest, OneFailingResourceIsLoggedAndTheOthersStillUpdate)
{
    server.serve("/good", kIconSetJson);
    server.serve("/bad", "not json");
    server.serve("/s.js", "// fresh");
    // Set 1 and script 4 fail in different ways, one with a body that cannot be parsed and one
    // with a 404. Each kind has a healthy neighbour that must still be updated.
    store(IconSetsCompanionExt::toCompanion(iconSet(1, "/bad")));
    store(IconSetsCompanionExt::toCompanion(iconSet(2, "/good")));
    store(ScriptsCompanionExt::toCompanion(script(3, "/s.js", DateTime::fromMillisecondsSinceEpoch(0))));
    store(ScriptsCompanionExt::toCompanion(script(4, "/missing.js", DateTime::fromMillisecondsSinceEpoch(0))));
    makeContainer();
    hold(iconSetsProvider);
    runTask(container->notifier(resourcesActionProvider).autoUpdate());
    EXPECT_TRUE(logged("auto update Set 1: Not a valid icon set"));
    // Only the start of the line is checked, up to the colon, so the wording of the download
    // failure is left open.
    EXPECT_TRUE(logged("auto update Script 4: "));
    drain();
    const QList<IconSet> sets = storedIconSets();
    ASSERT_EQ(sets.size(), 2);
    // The failed set keeps its old icons, while its neighbour has the parsed ones.
    EXPECT_EQ(sets.at(0).icons, kOldIcons);
    EXPECT_EQ(sets.at(1).icons, kParsedIcons);
    EXPECT_EQ(runTask(ScriptExt::content(script(3, "/s.js", DateTime()), paths)), "// fresh");
    EXPECT_TRUE(keys().isEmpty());
}

TEST_F(ResourceActionsTest, ASecondAutoUpdateDuringARunReturnsAtOnce)
{
    server.serve("/set", kIconSetJson);
    store(IconSetsCompanionExt::toCompanion(iconSet(1, "/set")));
    makeContainer();
    ResourcesAction &action = container->notifier(resourcesActionProvider);
    std::optional<QStringList> keysDuringDownload;
    std::optional<bool> secondDone;
    // The second call is made from inside the first one's download, the moment when a run is
    // certain to be in progress.
    server.onRequest.insert("/set", [&] {
        keysDuringDownload = keys();
        EXPECT_TRUE(action.isRunning());
        QCoro::Task<void> second = action.autoUpdate();
        // A QCoro task starts running when it is called, so being ready here means that it
        // finished without waiting for anything.
        secondDone = second.isReady();
    });
    runTask(action.autoUpdate());
    EXPECT_EQ(secondDone, true);
    EXPECT_EQ(keysDuringDownload, QStringList{"icon_set_1"});
    EXPECT_EQ(server.requestsFor("/set"), 1);
    EXPECT_FALSE(action.isRunning());
    EXPECT_TRUE(keys().isEmpty());
    // Once the run is over, the next one runs (and finds nothing due).
    runTask(action.autoUpdate());
    // The count is still 1 because the first run stamped the set moments ago, which makes it fresh
    // for the next 24 hours.
    EXPECT_EQ(server.requestsFor("/set"), 1);
}

// --- Geo data ----------------------------------------------------------------

TEST_F(ResourceActionsTest, GeoUpdatesStartAndStopTheirCoreKey)
{
    makeContainer();
    GeoResourceAction &geo = container->notifier(geoResourceActionProvider);
    UpdatingKeys &updating = container->notifier(updatingKeysProvider);
    geo.handleCoreUpdate("GEOIP", true, false, std::nullopt);
    // Another spelling of the same type must lead to the same key and not start a second update
    // beside the first.
    geo.handleCoreUpdate("geo-ip", true, false, std::nullopt);
    EXPECT_EQ(keys(), QStringList{"geo_resource_GEOIP"});
    EXPECT_EQ(updating.scopeOf("geo_resource_GEOIP"), UpdatingScope::core);
    EXPECT_EQ(geo.tokens().size(), 1) << "two starts keep one token";
    geo.handleCoreUpdate("GeoIP", false, false, std::nullopt);
    EXPECT_TRUE(keys().isEmpty()) << "one stop ends it";
    // A stop with nothing running must be harmless and leave no token behind.
    geo.handleCoreUpdate("GEOIP", false, false, std::nullopt);
    EXPECT_TRUE(geo.tokens().isEmpty());
}

TEST_F(ResourceActionsTest, GeoTypesAreReadLowerCasedAndOthersFail)
{
    makeContainer();
    GeoResourceAction &geo = container->notifier(geoResourceActionProvider);
    for (const char *type : {"MMDB", "asn", "GeoSite", "GEO-SITE"}) {
        geo.handleCoreUpdate(type, true, false, std::nullopt);
    }
    // Four starts give three keys, as GeoSite and GEO-SITE are one type. The keys carry the
    // upper-case name whatever spelling the core sent.
    EXPECT_EQ(keys(), (QStringList{"geo_resource_MMDB", "geo_resource_ASN", "geo_resource_GEOSITE"}));
    try {
        geo.handleCoreUpdate("country", true, false, std::nullopt);
        ADD_FAILURE() << "an unknown type was accepted";
    } catch (const ArgumentError &error) {
        EXPECT_STREQ(error.what(), "Invalid geo resource");
    }
}

TEST_F(ResourceActionsTest, TheCoreLeavingForgetsRunningGeoUpdates)
{
    makeContainer();
    GeoResourceAction &geo = container->notifier(geoResourceActionProvider);
    geo.handleCoreUpdate("ASN", true, false, std::nullopt);
    // A core that has left will not report the end of its update, so the change of status has to
    // clear both the token and the key. Otherwise the key would stay on show.
    container->notifier(coreStatusProvider).set(CoreStatus::disconnected);
    EXPECT_TRUE(geo.tokens().isEmpty());
    EXPECT_TRUE(keys().isEmpty());
    container->notifier(coreStatusProvider).set(CoreStatus::connected);
    geo.handleCoreUpdate("ASN", true, false, std::nullopt);
    EXPECT_EQ(keys(), QStringList{"geo_resource_ASN"}) << "a new update starts afresh";
}

TEST_F(ResourceActionsTest, TheCoresGeoEventsReachTheActionAndAnUnknownTypeIsLogged)
{
    makeContainer();
    CoreEventManager events;
    {
        GeoUpdateListener listener(*container, events);
        // The good event goes first, so its key can be checked once the failure of the second has
        // been logged. The unknown type must end up in the log and not escape from the listener.
        events.sendEvent(CoreEvent{CoreEventType::geoUpdate, Json{{"type", "GEOSITE"}, {"updating", true}}});
        events.sendEvent(CoreEvent{CoreEventType::geoUpdate, Json{{"type", "weather"}, {"updating", true}}});
        EXPECT_TRUE(waitUntil([&] { return logged("Invalid geo resource"); }));
        EXPECT_EQ(keys(), QStringList{"geo_resource_GEOSITE"});
    }
    // The listener is gone by now but the event manager lives on. If the stop were still heard,
    // the key would vanish; drain() gives a late delivery the chance to show itself before the
    // check.
    events.sendEvent(CoreEvent{CoreEventType::geoUpdate, Json{{"type", "GEOSITE"}, {"updating", false}}});
    drain();
    EXPECT_EQ(keys(), QStringList{"geo_resource_GEOSITE"}) << "a listener that went hears nothing";
}

} // namespace
