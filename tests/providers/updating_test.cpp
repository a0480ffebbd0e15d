/*
 * Tests the list of keys that are being updated and the sweep that throws out core keys which stay
 * too long. A start hands out a token, and the key stays listed until its tokens are stopped, the
 * key is dropped by name, the core leaves the connected state or a sweep finds it stale. The
 * fixture's sweep interval is an hour, so tests call sweep() by hand and can count the calls
 * exactly. Only the last test leaves the work to the timer.
 */
#include "providers/actions/updating_action.h"
#include "providers/app.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

class UpdatingKeysTest : public ::testing::Test {
protected:
    // The core starts out connected because leaving that state drops core keys. With an hour
    // between sweeps the timer cannot add one to those a test counts.
    ProviderContainer container{{coreStatusProvider.overrideWithBuild(CoreStatus::connected),
        updatingSweepIntervalProvider.overrideWithBuild(std::chrono::milliseconds(std::chrono::hours(1)))}};
    // Refers into the container, so it must stay declared after it: members are initialized in the
    // order of their declaration.
    UpdatingKeys &keys = container.notifier(updatingKeysProvider);

    [[nodiscard]] QStringList current() { return container.read(updatingKeysProvider); }
};

TEST_F(UpdatingKeysTest, AKeyStaysUntilItsLastTokenStops)
{
    const int first = keys.start("script_7");
    const int second = keys.start("script_7");
    EXPECT_NE(first, second);
    EXPECT_EQ(current(), QStringList{"script_7"});
    keys.stop("script_7", first);
    EXPECT_EQ(current(), QStringList{"script_7"});
    // Stopping the first token twice must not use up the second one. A plain counter would reach
    // zero here and drop the key too early.
    keys.stop("script_7", first);
    EXPECT_EQ(current(), QStringList{"script_7"}) << "a token already stopped changes nothing";
    keys.stop("script_7", second);
    EXPECT_TRUE(current().isEmpty());
    keys.stop("script_7", second);
    // Neither the key nor the token was ever started, and the list must stay as it is.
    keys.stop("profile_1", 99);
    EXPECT_TRUE(current().isEmpty());
}

TEST_F(UpdatingKeysTest, KeysKeepTheirStartOrderAndStopKeysDropsTokensToo)
{
    keys.start("profile_1");
    keys.start("icon_set_2");
    // Starting a listed key again neither repeats it nor moves it to the end.
    const int token = keys.start("profile_1");
    EXPECT_EQ(current(), (QStringList{"profile_1", "icon_set_2"}));
    keys.stopKeys({"profile_1"});
    EXPECT_EQ(current(), QStringList{"icon_set_2"});
    // The token outlived its key, since stopKeys dropped both. A late stop must leave the other
    // keys alone.
    keys.stop("profile_1", token);
    EXPECT_EQ(current(), QStringList{"icon_set_2"});
}

// The core keys stand on both sides of the local one, so dropping only the first match would fail.
TEST_F(UpdatingKeysTest, LeavingConnectedDropsEveryCoreKeyAndKeepsTheLocalOnes)
{
    keys.start("geo_resource_GEOIP", UpdatingScope::core);
    keys.start("profile_3");
    keys.start("geo_resource_ASN", UpdatingScope::core);
    container.notifier(coreStatusProvider).set(CoreStatus::connecting);
    EXPECT_EQ(current(), QStringList{"profile_3"});
    EXPECT_EQ(keys.scopeOf("geo_resource_GEOIP"), std::nullopt);
}

TEST_F(UpdatingKeysTest, TheSixthSweepDropsAStaleCoreKeyAndLogsItButNeverALocalOne)
{
    test::LogCapture log;
    UpdatingAction &action = container.notifier(updatingActionProvider);
    EXPECT_FALSE(action.isSweeping());
    keys.start("geo_resource_GEOSITE", UpdatingScope::core);
    keys.start("rule_provider_4");
    EXPECT_TRUE(action.isSweeping());
    // Five sweeps leave the core key in place and the sixth removes it. The local key goes through
    // all sixteen sweeps of this test and stays.
    for (int i = 0; i < 5; ++i) {
        action.sweep();
    }
    EXPECT_EQ(current(), (QStringList{"geo_resource_GEOSITE", "rule_provider_4"}));
    action.sweep();
    EXPECT_EQ(current(), QStringList{"rule_provider_4"});
    EXPECT_TRUE(log.contains("discard stale updating state: geo_resource_GEOSITE"));
    for (int i = 0; i < 10; ++i) {
        action.sweep();
    }
    EXPECT_EQ(current(), QStringList{"rule_provider_4"});
}

TEST_F(UpdatingKeysTest, StaleKeysAreJoinedInOneLogLine)
{
    test::LogCapture log;
    UpdatingAction &action = container.notifier(updatingActionProvider);
    keys.start("geo_resource_GEOIP", UpdatingScope::core);
    keys.start("geo_resource_ASN", UpdatingScope::core);
    for (int i = 0; i < 6; ++i) {
        action.sweep();
    }
    EXPECT_TRUE(current().isEmpty());
    // Both keys reach the limit in the same sweep and are named in start order. One log line per
    // key would not match.
    EXPECT_TRUE(log.contains("discard stale updating state: geo_resource_GEOIP, geo_resource_ASN"));
    EXPECT_FALSE(action.isSweeping()) << "no keys, no sweep timer";
}

// The age belongs to one stay in the list. If the three sweeps before the stop still counted, the
// key would be gone after three more, but it has to survive five and go at the sixth.
TEST_F(UpdatingKeysTest, AKeyThatComesBackStartsItsAgeFromZero)
{
    UpdatingAction &action = container.notifier(updatingActionProvider);
    const int token = keys.start("geo_resource_ASN", UpdatingScope::core);
    for (int i = 0; i < 3; ++i) {
        action.sweep();
    }
    keys.stop("geo_resource_ASN", token);
    keys.start("geo_resource_ASN", UpdatingScope::core);
    for (int i = 0; i < 5; ++i) {
        action.sweep();
    }
    EXPECT_EQ(current(), QStringList{"geo_resource_ASN"});
    action.sweep();
    EXPECT_TRUE(current().isEmpty());
}

TEST_F(UpdatingKeysTest, TheTimerSweeps)
{
    ProviderContainer quick{{coreStatusProvider.overrideWithBuild(CoreStatus::connected),
        updatingSweepIntervalProvider.overrideWithBuild(std::chrono::milliseconds(1))}};
    (void)quick.notifier(updatingActionProvider);
    // Nothing here calls sweep(), so the key can only go through the timer.
    quick.notifier(updatingKeysProvider).start("geo_resource_ASN", UpdatingScope::core);
    QElapsedTimer timer;
    timer.start();
    // At one sweep per millisecond the sixth comes soon. The ten seconds are only a bound, so a
    // timer that never fires fails the test and does not hang it.
    while (!quick.read(updatingKeysProvider).isEmpty() && timer.elapsed() < 10000) {
        test::spinFor(5ms);
    }
    EXPECT_TRUE(quick.read(updatingKeysProvider).isEmpty());
}

} // namespace
