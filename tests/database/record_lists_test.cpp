/*
 * Tests the script and icon set lists, and the read-back that brings a list in line with its
 * table. A put changes the list at once, drain() lets the write run, and a refused write restores
 * the earlier list. The read-back tests call rereadList() directly with an OptimisticWrites of
 * their own. Its generation, alive flag and running writes decide whether a loaded list may still
 * be applied.
 */
#include "database/record_lists.h"

#include "database/daos.h"
#include "live_list_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The time comes from the id, so id 2 gives 2000 ms after the epoch. With no clock involved,
// scripts built from the same arguments are equal.
Script script(std::int64_t id, const QString &label, std::optional<std::int64_t> order = std::nullopt)
{
    return Script{id, label, DateTime::fromMillisecondsSinceEpoch(1000 * id), std::nullopt, order};
}

class ScriptsTest : public LiveListTest {
protected:
    void SetUp() override
    {
        LiveListTest::SetUp();
        // Keeps the list watched for the whole test; without a listener it is disposed, as a test
        // below shows.
        watching_ = container_->listen(scriptsProvider, [](const AsyncValue<QList<Script>> &) {});
        drain();
    }
    void TearDown() override
    {
        watching_.close();
        LiveListTest::TearDown();
    }

    Scripts &scripts() { return container_->notifier(scriptsProvider); }
    QList<Script> stored() { return runTask(db().scriptsDao().query().get()); }

    ProviderSubscription watching_;
};

QList<std::int64_t> idsOf(const QList<Script> &list)
{
    QList<std::int64_t> out;
    for (const Script &s : list) {
        out.append(s.id);
    }
    return out;
}

// A new script goes to the end, unlike a new profile, which goes on top. Nothing is drained
// between the puts, so the positions come from the list itself and not from the table.
TEST_F(ScriptsTest, PutAppendsANewScriptAndReplacesAKnownOneInPlace)
{
    scripts().put(script(1, QStringLiteral("one"), 0));
    scripts().put(script(2, QStringLiteral("two"), 1));
    EXPECT_EQ(idsOf(scripts().value()), (QList<std::int64_t>{1, 2}));
    scripts().put(script(1, QStringLiteral("renamed"), 0));
    EXPECT_EQ(idsOf(scripts().value()), (QList<std::int64_t>{1, 2}));
    EXPECT_EQ(scripts().value().first().label, QStringLiteral("renamed"));
    drain();
    EXPECT_EQ(stored(), scripts().value());
}

TEST_F(ScriptsTest, AFailedPutRestoresTheListAndShowsOneNotice)
{
    scripts().put(script(1, QStringLiteral("one"), 0));
    drain();
    // Taken after drain(), so it is both the shown and the stored state, and the test can compare
    // either with it.
    const QList<Script> before = scripts().value();
    failWrites(QStringLiteral("scripts"));
    scripts().put(script(1, QStringLiteral("renamed"), 0));
    EXPECT_EQ(scripts().value().first().label, QStringLiteral("renamed"));
    drain();
    EXPECT_EQ(scripts().value(), before);
    EXPECT_EQ(host_->notices.size(), 1);
    EXPECT_EQ(logged(QStringLiteral("Optimistic database write failed: ")), 1);
    EXPECT_EQ(stored(), before);
}

TEST_F(ScriptsTest, ADisposedListStopsWatchingAndABuildStartsAFreshOne)
{
    scripts().put(script(1, QStringLiteral("one"), 0));
    drain();
    watching_.close();
    // Closing the only listener makes the list disposable, and drain() gives the container the
    // chance to dispose of it.
    drain();
    EXPECT_FALSE(container_->exists(scriptsProvider));
    // Rows written while nobody watches are read by the next build.
    (void)runTask(put(db(), ScriptsCompanionExt::toCompanion(script(2, QStringLiteral("two"), 1))));
    // Reuses watching_ so that TearDown() closes the new subscription. The old one is closed
    // already.
    watching_ = container_->listen(scriptsProvider, [](const AsyncValue<QList<Script>> &) {});
    drain();
    EXPECT_EQ(idsOf(scripts().value()), (QList<std::int64_t>{1, 2}));
}

// A read-back applies only to the live notifier, and only when no write
// started while it ran.
class ReadBackTest : public LiveListTest, public ::testing::WithParamInterface<int> { };

TEST_P(ReadBackTest, AppliesOnlyWhenStillCurrent)
{
    // The values must match the ones passed to INSTANTIATE_TEST_SUITE_P below.
    enum { current = 0, overtaken = 1, rebuilt = 2, gone = 3 };
    auto writes = std::make_shared<OptimisticWrites>();
    Database *database = db_.get();
    std::function<QCoro::Task<QList<Script>>()> load = [database] { return database->scriptsDao().query().get(); };
    // An optional, because the table is empty here: applying an empty list must look different
    // from applying nothing.
    std::optional<QList<Script>> applied;
    std::function<void(QList<Script>)> set = [&](QList<Script> list) { applied = std::move(list); };
    // Hands over the generation as it is now. The switch below then changes the state before the
    // task is waited for, so the result arrives in a situation that has moved on.
    QCoro::Task<void> reading = rereadList<QList<Script>>(writes, writes->generation, load, set);
    switch (GetParam()) {
    case overtaken:
        writes->begin();
        break;
    case rebuilt:
        // A new build raises the generation, so the one handed over above is out of date.
        ++writes->generation;
        break;
    case gone:
        writes->alive = false;
        break;
    default:
        break;
    }
    runTask(std::move(reading));
    EXPECT_EQ(applied.has_value(), GetParam() == current);
    if (GetParam() == overtaken) {
        // The write that overtook it brings its own read-back.
        int settled = 0;
        // Set only now, after the read-back was skipped. When the last running write ends,
        // onSettled is called once, which is where a fresh read-back can start.
        writes->onSettled = [&] { ++settled; };
        writes->end();
        EXPECT_EQ(settled, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackTest, ::testing::Values(0, 1, 2, 3));

TEST_F(LiveListTest, AFailedReadBackIsLoggedAndChangesNothing)
{
    auto writes = std::make_shared<OptimisticWrites>();
    Database *database = db_.get();
    std::function<QCoro::Task<QList<Script>>()> load = [database] {
        // The missing table makes the select fail, so the continuation is not reached. It is there
        // to give the chain the result type that load needs.
        return database->select(QStringLiteral("SELECT * FROM no_such_table"), {}).then([](const ResultSet &) {
            return QList<Script>{};
        });
    };
    bool applied = false;
    std::function<void(QList<Script>)> set = [&](QList<Script>) { applied = true; };
    // Does not throw: rereadList() turns the failure into a log line and leaves the list alone.
    runTask(rereadList<QList<Script>>(writes, writes->generation, load, set));
    EXPECT_FALSE(applied);
    EXPECT_EQ(logged(QStringLiteral("Database read-back failed: ")), 1);
    EXPECT_TRUE(host_->notices.isEmpty());
}

} // namespace

namespace {

// Icons are numbered from 0, so 3 gives icon0 to icon2 and 0 gives a set without icons.
IconSet iconSet(std::int64_t id, const QString &name, int icons)
{
    IconSet set;
    set.id = id;
    set.name = name;
    set.url = QStringLiteral("https://icons.example.com/%1.json").arg(id);
    for (int i = 0; i < icons; ++i) {
        set.icons.append(
            IconSetIcon{QStringLiteral("icon%1").arg(i), QStringLiteral("https://icons.example.com/%1.png").arg(i)});
    }
    set.lastUpdateTime = DateTime::fromMillisecondsSinceEpoch(1000 * id);
    return set;
}

class IconSetsTest : public LiveListTest {
protected:
    void SetUp() override
    {
        LiveListTest::SetUp();
        watching_ = container_->listen(iconSetsProvider, [](const AsyncValue<QList<IconSet>> &) {});
        drain();
    }
    void TearDown() override
    {
        watching_.close();
        LiveListTest::TearDown();
    }

    IconSets &sets() { return container_->notifier(iconSetsProvider); }
    QList<IconSet> stored() { return runTask(db().iconSetsDao().query().get()); }

    ProviderSubscription watching_;
};

} // namespace

TEST_F(IconSetsTest, PutKeepsTheIconsThroughTheStoreAndAFailedPutComesBack)
{
    sets().put(iconSet(1, QStringLiteral("flags"), 3));
    sets().put(iconSet(2, QStringLiteral("brands"), 0));
    // Has the id of the first set but another name and one icon fewer, so the list stays at two
    // sets, and the stored icons must shrink from three to two.
    sets().put(iconSet(1, QStringLiteral("country flags"), 2));
    ASSERT_EQ(sets().value().size(), 2);
    EXPECT_EQ(sets().value().first().name, QStringLiteral("country flags")) << "replaced in place";
    drain();
    // Holds one set with two icons and one with none, so the comparison with the stored rows also
    // covers an empty icon list.
    const QList<IconSet> before = sets().value();
    EXPECT_EQ(stored(), before) << "icons and times survive the round trip";

    failWrites(QStringLiteral("icon_sets"));
    sets().put(iconSet(3, QStringLiteral("extra"), 1));
    EXPECT_EQ(sets().value().size(), 3) << "shown before the write runs";
    drain();
    EXPECT_EQ(sets().value(), before);
    EXPECT_EQ(host_->notices.size(), 1);
    EXPECT_EQ(stored(), before);
}
