/*
 * Drives the start-at-login component over a message channel whose host side is played by a
 * scripted peer. Each test scripts the peer's answer to the status query, runs a task of the
 * component to its end and then compares the calls that reached the peer or what was logged.
 * Updating asks for the current state first and sends a change only if it differs from the wanted
 * one.
 */
#include "channel/binary_messenger.h"
#include "plugins/system/auto_launch.h"
#include "support/channel_peer.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace tovrin {
namespace {

using test::ChannelPeer;

// The application's start-at-login component against a scripted host.
class AutoLaunchTest : public ::testing::Test {
protected:
    AutoLaunchTest() { host.listen(QString::fromLatin1(kLaunchAtStartupChannel)); }

    void reportEnabled(const MethodResult &answer)
    {
        host.answer(QString::fromLatin1(kLaunchAtStartupChannel), QStringLiteral("launchAtStartupIsEnabled"), answer);
    }
    [[nodiscard]] QList<MethodCall> calls() const { return host.calls(QString::fromLatin1(kLaunchAtStartupChannel)); }

    // Must be declared before host and launch, since members are initialised in order and both are
    // built from its two sides.
    MessengerLink link;
    ChannelPeer host{link.hostSide()};
    AutoLaunch launch{link.applicationSide()};
    test::LogCapture log;
};

TEST_F(AutoLaunchTest, UpdateStatusChangesOnlyWhatDiffers)
{
    const MethodCall query{QStringLiteral("launchAtStartupIsEnabled"), {}};
    const auto set = [](bool value) {
        return MethodCall{
            QStringLiteral("launchAtStartupSetEnabled"), QVariantMap{{QStringLiteral("setEnabledValue"), value}}};
    };
    // Equal states cost one query; differing ones add a set call that carries the wanted value,
    // not the reported one.
    const struct {
        bool enabled;
        bool desired;
        QList<MethodCall> calls;
    } cases[] = {
        {true, true, {query}},
        {false, false, {query}},
        {false, true, {query, set(true)}},
        {true, false, {query, set(false)}},
    };
    for (const auto &row : cases) {
        // Drops the calls of earlier rows, which would otherwise count in this row's comparison.
        host.clear();
        reportEnabled(MethodResult::success(row.enabled));
        test::runTask(launch.updateStatus(row.desired));
        ChannelPeer::settle();
        EXPECT_EQ(calls(), row.calls) << row.enabled << " -> " << row.desired;
    }
}

TEST_F(AutoLaunchTest, AFailedQueryIsLoggedAndChangesNothing)
{
    reportEnabled(MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("no service")));
    test::runTask(launch.updateStatus(true));
    ChannelPeer::settle();
    // The query is the sole call: with the state unknown, no change is sent.
    EXPECT_EQ(calls().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("start at login status failed: ")));
}

TEST_F(AutoLaunchTest, AnswersTheServicesState)
{
    reportEnabled(MethodResult::success(true));
    EXPECT_TRUE(test::runTask(launch.isEnable()));
    EXPECT_TRUE(test::runTask(launch.enable()));
    EXPECT_TRUE(test::runTask(launch.disable()));
    // The set call is the last one, so disable() sends no query after it.
    EXPECT_EQ(calls().last(),
        (MethodCall{
            QStringLiteral("launchAtStartupSetEnabled"), QVariantMap{{QStringLiteral("setEnabledValue"), false}}}));
}

} // namespace
} // namespace tovrin
