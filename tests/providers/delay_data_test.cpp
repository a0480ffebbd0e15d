/*
 * Checks two pieces of state kept for delay tests: the map of measured delays by URL and proxy
 * name, and the phases of tests that are queued or running. The fixtures subscribe to a provider
 * and count what it publishes, so a test can tell a real change from a call that should stay
 * silent. Tests feed in batches with setDelays or job events with apply, then compare the state
 * read back and the count. Both notifiers keep state between calls, so the order of the calls
 * within a test matters.
 */
#include "providers/app.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tovrin;

namespace {

const QString urlA = QStringLiteral("https://a.test/generate_204");
const QString urlB = QStringLiteral("https://b.test/generate_204");

// A value of nullopt is a result of its own, "none", which can be stored and is not the same as
// having no entry.
Delay measured(const QString &url, const QString &name, std::optional<std::int64_t> value)
{
    return Delay{name, url, value};
}

/// Counts what the delay map publishes.
struct DelayFixture : ::testing::Test {
    explicit DelayFixture(std::vector<BuildOverride> overrides = {})
        : container(overrides)
    {
        // Subscribed in the constructor body, when `published` is already zero. The initial state
        // is not counted, so the first batch that changes something brings the count to 1.
        subscription = container.listen(delayDataSourceProvider, [this](const DelayMap &) { ++published; });
    }
    DelayDataSource &source() { return container.notifier(delayDataSourceProvider); }
    DelayMap state() { return container.read(delayDataSourceProvider); }

    ProviderContainer container;
    // Declared after the container, so the subscription is released before the container is
    // destroyed.
    ProviderSubscription subscription;
    int published = 0;
};

using DelayDataSourceTest = DelayFixture;

TEST_F(DelayDataSourceTest, ABatchStoresItsChangesAndPublishesOnce)
{
    // Three delays under two URLs in one call make one publication, not three.
    source().setDelays({measured(urlA, "p1", 120), measured(urlA, "p2", -1), measured(urlB, "p1", 80)});
    EXPECT_EQ(published, 1);
    const DelayMap want{{urlA, {{"p1", 120}, {"p2", -1}}}, {urlB, {{"p1", 80}}}};
    EXPECT_EQ(state(), want);

    // A later delay of the same proxy in one batch wins.
    source().setDelays({measured(urlA, "p1", 50), measured(urlA, "p1", 60)});
    EXPECT_EQ(published, 2);
    EXPECT_EQ(state()[urlA]["p1"], 60);
}

TEST_F(DelayDataSourceTest, ABatchThatChangesNothingPublishesNothing)
{
    // Only p1 changes the map: none for p2, where nothing is stored, adds no entry.
    source().setDelays({measured(urlA, "p1", 120), measured(urlA, "p2", std::nullopt)});
    ASSERT_EQ(published, 1);
    const DelayMap before = state();

    source().setDelays({measured(urlA, "p1", 120)});
    source().setDelays({});
    // None where nothing is stored, under a known and an unknown URL.
    source().setDelays({measured(urlA, "p3", std::nullopt), measured(urlB, "p1", std::nullopt)});
    EXPECT_EQ(published, 1);
    EXPECT_EQ(state(), before);
    // The ignored none must not leave an empty inner map behind under the unknown URL.
    EXPECT_FALSE(state().contains(urlB));
}

TEST_F(DelayDataSourceTest, TheLastBatchTellsItsMapsAndChanges)
{
    source().setDelays({measured(urlA, "p1", 120)});
    const DelayMap before = state();
    source().setDelays({measured(urlA, "p1", 120), measured(urlA, "p2", 7), measured(urlB, "p1", std::nullopt)});
    const DelayDataSource::Batch &batch = source().lastBatch();
    // Asks whether the storage is shared, not whether the contents are equal: the batch has to
    // hold the very maps that were published before and after it.
    EXPECT_TRUE(batch.before.isSharedWith(before));
    EXPECT_TRUE(batch.after.isSharedWith(state()));
    // Only what differed: not the equal p1, not none over nothing.
    EXPECT_EQ(batch.changed, (QList<Delay>{measured(urlA, "p2", 7)}));
}

TEST_F(DelayDataSourceTest, NoneReplacesAStoredDelay)
{
    source().setDelays({measured(urlA, "p1", 120)});
    source().setDelays({measured(urlA, "p1", std::nullopt)});
    EXPECT_EQ(published, 2);
    // Needed before the next check, because indexing a missing key would also give nullopt and
    // hide a removed entry.
    ASSERT_TRUE(state()[urlA].contains("p1"));
    EXPECT_EQ(state()[urlA]["p1"], std::nullopt);
}

TEST_F(DelayDataSourceTest, APublishedMapNeverChangesUnderItsReader)
{
    source().setDelays({measured(urlA, "p1", 120)});
    // An implicitly shared copy. The next batch has to detach before it writes, or p1 would read
    // 90 here and p2 would appear.
    const DelayMap held = state();
    source().setDelays({measured(urlA, "p1", 90), measured(urlA, "p2", 30)});
    const DelayMap want{{urlA, {{"p1", 120}}}};
    EXPECT_EQ(held, want);
}

TEST_F(DelayDataSourceTest, DelaysEmptiedFromOutsideDoNotComeBack)
{
    source().setDelays({measured(urlA, "p1", 120), measured(urlB, "p2", 70)});
    // What a full setup does.
    source().set({});
    // The batch must build on the emptied state. Were it to build on a map kept from the batch
    // before, p1 and p2 would return beside p3.
    source().setDelays({measured(urlA, "p3", 40)});
    const DelayMap want{{urlA, {{"p3", 40}}}};
    EXPECT_EQ(state(), want);
}

// Starts with a map supplied by the override, so the first batch meets delays that did not come
// through setDelays.
struct SeededDelayDataSourceTest : DelayFixture {
    SeededDelayDataSourceTest()
        : DelayFixture({delayDataSourceProvider.overrideWithBuild(DelayMap{{urlA, {{"seeded", 10}}}})})
    {
    }
};

TEST_F(SeededDelayDataSourceTest, ABatchBuildsOnTheSeed)
{
    source().setDelays({measured(urlA, "p1", 20)});
    const DelayMap want{{urlA, {{"seeded", 10}, {"p1", 20}}}};
    EXPECT_EQ(state(), want);
}

using PhaseMap = QHash<QString, DelayTestPhase>;

// Counts publications as the delay fixture does, here for the phases of pending tests. Its two
// keys share a URL and differ in the proxy name.
struct PendingDelayTestsTest : ::testing::Test {
    PendingDelayTestsTest()
    {
        subscription = container.listen(pendingDelayTestsProvider, [this](const DelayTestPhases &) { ++published; });
    }
    PendingDelayTests &tests() { return container.notifier(pendingDelayTestsProvider); }
    // Copies the phases into a plain hash, because the published value is a view that follows
    // later changes.
    PhaseMap phases() { return container.read(pendingDelayTestsProvider).toHash(); }

    ProviderContainer container;
    ProviderSubscription subscription;
    int published = 0;
    const QString k1 = delayTestKey(urlA, "p1");
    const QString k2 = delayTestKey(urlA, "p2");
};

TEST(DelayTestKey, JoinsUrlAndNameWithOneNul)
{
    const QString key = delayTestKey("u", "n");
    EXPECT_EQ(key.size(), 3);
    EXPECT_EQ(key.at(1), QChar(u'\0'));
    // Without the separator both pairs would join to "abc" and two different tests would share a
    // key.
    EXPECT_NE(delayTestKey("a", "bc"), delayTestKey("ab", "c"));
}

TEST_F(PendingDelayTestsTest, PhasesFollowOneJob)
{
    // The steps run on one notifier, so each builds on the one before, and `published` is the
    // running total. Finishing k1 and releasing k2 in one call counts once, from 2 to 3.
    struct Step {
        const char *what;
        DelayTestEvents events;
        PhaseMap want;
        int published;
    };
    const Step steps[] = {
        {"acquire", {.acquired = {k1, k2}}, {{k1, DelayTestPhase::queued}, {k2, DelayTestPhase::queued}}, 1},
        {"start", {.started = {k1}}, {{k1, DelayTestPhase::running}, {k2, DelayTestPhase::queued}}, 2},
        {"finish and release", {.finished = {k1}, .released = {k2}}, {}, 3},
        {"finish an ended key", {.finished = {k1}}, {}, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        tests().apply(step.events);
        EXPECT_EQ(phases(), step.want);
        EXPECT_EQ(published, step.published);
    }
}

TEST_F(PendingDelayTestsTest, AStartWithoutAnAcquireIsIgnored)
{
    tests().apply({.started = {k1}});
    EXPECT_EQ(published, 0);
    // The ignored start is not counted later either.
    tests().apply({.acquired = {k1}});
    // Queued, not running: had the early start been remembered, the acquire would show the key as
    // running at once.
    EXPECT_EQ(phases(), (PhaseMap{{k1, DelayTestPhase::queued}}));
}

TEST_F(PendingDelayTestsTest, AKeyHeldByTwoRunningJobsStaysUntilBothEnd)
{
    // Listing a key twice stands for two holders. Acquires take effect before starts within one
    // call, so the key goes straight to running with a single publication.
    tests().apply({.acquired = {k1, k1}, .started = {k1, k1}});
    EXPECT_EQ(phases(), (PhaseMap{{k1, DelayTestPhase::running}}));
    EXPECT_EQ(published, 1);

    tests().apply({.finished = {k1}});
    EXPECT_EQ(phases(), (PhaseMap{{k1, DelayTestPhase::running}}));
    // One of the two holders has ended, but the visible phase is still running, so nothing is
    // published.
    EXPECT_EQ(published, 1);

    tests().apply({.finished = {k1}});
    EXPECT_TRUE(phases().isEmpty());
    EXPECT_EQ(published, 2);
}

// Running outweighs queued while both holders exist. The finish takes away the running holder, and
// the queued one then shows.
TEST_F(PendingDelayTestsTest, OneRunningAndOneQueuedHolderStayRunning)
{
    tests().apply({.acquired = {k1, k1}, .started = {k1}});
    EXPECT_EQ(phases(), (PhaseMap{{k1, DelayTestPhase::running}}));
    tests().apply({.finished = {k1}});
    EXPECT_EQ(phases(), (PhaseMap{{k1, DelayTestPhase::queued}}));
}

TEST_F(PendingDelayTestsTest, ClearPublishesOnlyWhenAKeyWasHeld)
{
    tests().clear();
    EXPECT_EQ(published, 0);

    tests().apply({.acquired = {k1}, .started = {k1}});
    tests().clear();
    EXPECT_TRUE(phases().isEmpty());
    // One publication from the apply and one from the clear; the clear on the empty map added
    // none.
    EXPECT_EQ(published, 2);

    // Cleared counts: a late finish of the old job changes nothing.
    tests().apply({.finished = {k1}});
    EXPECT_EQ(published, 2);
    tests().apply({.acquired = {k2}});
    EXPECT_EQ(phases(), (PhaseMap{{k2, DelayTestPhase::queued}}));
}

TEST_F(PendingDelayTestsTest, EveryChangeIsANewViewOfTheOneMapAndACopyKeepsItsMoment)
{
    std::vector<DelayTestPhases> told;
    // Declared after `told`, so the subscription ends before the vector its callback writes to is
    // destroyed.
    const ProviderSubscription keeping
        = container.listen(pendingDelayTestsProvider, [&](const DelayTestPhases &phases) { told.push_back(phases); });
    tests().apply({.acquired = {k1}});
    const PhaseMap queued = phases();
    tests().apply({.started = {k1}});
    ASSERT_EQ(told.size(), 2u);
    // Both views look at the same map, yet they must compare unequal so that each change counts as
    // a new value.
    EXPECT_FALSE(told[0] == told[1]);
    // The older view shows the map as it is now; the copy, as it was.
    EXPECT_EQ(told[0].value(k1), DelayTestPhase::running);
    EXPECT_EQ(queued, (PhaseMap{{k1, DelayTestPhase::queued}}));
    // The phase returned is the fallback passed in, since k2 was never acquired; the next check
    // shows that asking did not add it.
    EXPECT_EQ(told[1].value(k2, DelayTestPhase::queued), DelayTestPhase::queued);
    EXPECT_FALSE(told[1].contains(k2));
}

} // namespace
