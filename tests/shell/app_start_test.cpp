// The start after the first frame and the root's own reactions, over
// recording actions: the order of the start, a silent launch, unreadable
// preferences, the auto-update cycle, deep links and connectivity reports;
// and the manager stack's order.

#include "common/files/file_ext.h"
#include "l10n/app_localizations.h"
#include "manager/app_start.h"
#include "manager/manager_stack.h"
#include "providers/seams/system.h"
#include "support/hand_fired_timers.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tovrin {
namespace {

using StartTimers = test::HandFiredTimers<OneShotTimers>;

/// Actions that record their names in call order; dialogs answer `answer`.
class AppStartFixture : public ::testing::Test {
protected:
    // The expected titles and messages below are English text, so the language is fixed before
    // each test.
    void SetUp() override { AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt}); }

    // A QCoro task starts running at the call, so names are listed in the order of the calls, not
    // of the awaits. The body never suspends, so the captures are used only while the function
    // object is being called.
    std::function<QCoro::Task<void>()> recorded(const QString &name)
    {
        return [this, name]() -> QCoro::Task<void> {
            calls.append(name);
            co_return;
        };
    }

    // Each call builds a new set, but all the lambdas reach the fixture through `this`. The set
    // held by the root and the one given to initApp therefore write to the same `calls`, and a
    // change to `silent`, `readable` or `answer` takes effect even after the set was built.
    AppStartActions actions()
    {
        AppStartActions a;
        a.updateTray = recorded(QStringLiteral("updateTray"));
        a.autoUpdateProfiles = recorded(QStringLiteral("autoUpdateProfiles"));
        a.updateAutoLaunch = recorded(QStringLiteral("updateAutoLaunch"));
        a.silentLaunch = [this] { return silent; };
        a.showWindow = recorded(QStringLiteral("show"));
        a.hideWindow = recorded(QStringLiteral("hide"));
        a.preferencesReadable = [this]() -> QCoro::Task<bool> {
            calls.append(QStringLiteral("preferencesReadable"));
            co_return readable;
        };
        // Unlike the recorders around it, this one really removes a file, so a test can look on
        // disk for the result of a confirmed dialog.
        a.deletePreferences = [this]() -> QCoro::Task<void> {
            calls.append(QStringLiteral("deletePreferences"));
            co_await safeDelete(preferencesFile);
        };
        a.exitWithoutSaving = recorded(QStringLiteral("exitWithoutSaving"));
        a.showMessage = [this](QString message, MessageOptions options) -> QCoro::Task<std::optional<bool>> {
            calls.append(QStringLiteral("message"));
            messages.append({std::move(message), std::move(options)});
            co_return answer;
        };
        a.startCore = recorded(QStringLiteral("startCore"));
        a.initStatus = recorded(QStringLiteral("initStatus"));
        a.markInit = [this] { calls.append(QStringLiteral("markInit")); };
        a.autoUpdateResources = recorded(QStringLiteral("autoUpdateResources"));
        a.closeBootGuard = recorded(QStringLiteral("closeBootGuard"));
        a.refreshLocationPermissions = recorded(QStringLiteral("refreshLocationPermissions"));
        // Recorded under a name that differs from the member's; the expected lists hold this one.
        a.startServiceClient = recorded(QStringLiteral("initTovrin"));
        a.releaseFreedMemory = [this] { calls.append(QStringLiteral("releaseFreedMemory")); };
        a.resyncSystemDns = recorded(QStringLiteral("resync"));
        a.updateLocalIp = recorded(QStringLiteral("updateLocalIp"));
        // Counted apart from `calls`, so the connectivity test can compare totals after each
        // report.
        a.bumpHostEpoch = [this] { ++epochBumps; };
        a.addProfileFromLink = [this](QString url) -> QCoro::Task<void> {
            calls.append(QStringLiteral("addProfileFromLink ") + url);
            co_return;
        };
        return a;
    }

    /// The root's state over the actions, on hand-fired timers and a link
    /// stream of the test's own.
    std::unique_ptr<ApplicationState> rootState()
    {
        return std::make_unique<ApplicationState>(actions(), links, timers);
    }

    /// The start after the first frame with a mounted navigator, the start
    /// itself standing in for Bootstrap.attach.
    void startAfterFirstFrame(ApplicationState &state)
    {
        // Level 0 stands for a start without a recovery tip. The start gets its own set of
        // actions, yet its records land in the same list as the root's.
        std::function<QCoro::Task<void>()> attach = [this] { return initApp(actions(), 0); };
        // `true` says the navigator is mounted. The last argument is the way to end the process,
        // which fails the test if this path ever takes it.
        test::runTask(state.postFrameStart(true, std::move(attach), [](int) { FAIL() << "the process must not end"; }));
        // Lets work that the start left queued run before the caller compares `calls`.
        QCoreApplication::processEvents();
    }

    QStringList calls;
    QList<std::pair<QString, MessageOptions>> messages;
    bool silent = false;
    bool readable = true;
    std::optional<bool> answer = true;
    QString preferencesFile;
    int epochBumps = 0;
    // Declared before `links`, whose getter hands out its address, so the stream is also destroyed
    // after it. Tests push links here as the platform would.
    AppLinkStream stream;
    LinkManager links{[this] { return &stream; }};
    std::shared_ptr<StartTimers> timers = std::make_shared<StartTimers>();
};

TEST_F(AppStartFixture, TheStartRunsItsStepsInOrderThenArmsTheUpdateAndStartsTheServiceClient)
{
    auto state = rootState();
    startAfterFirstFrame(*state);
    EXPECT_EQ(calls,
        QStringList({"updateTray", "autoUpdateProfiles", "updateAutoLaunch", "show", "preferencesReadable", "startCore",
            "initStatus", "markInit", "autoUpdateResources", "closeBootGuard", "refreshLocationPermissions",
            "initTovrin", "releaseFreedMemory"}));
    EXPECT_TRUE(messages.isEmpty()) << "no recovery level, no tip";
    ASSERT_EQ(timers->started.size(), 1);
    EXPECT_EQ(timers->started.first().delay, std::chrono::seconds(1200));

    // The second start gets a fresh attach that would record every step again, since initApp
    // itself can run repeatedly. An empty list thus shows that the root's state remembers having
    // started.
    calls.clear();
    startAfterFirstFrame(*state);
    EXPECT_TRUE(calls.isEmpty()) << "the start runs once: " << calls.join(u',').toStdString();
}

TEST_F(AppStartFixture, ASilentLaunchNeverShowsTheWindowUntilADeepLinkDoes)
{
    silent = true;
    // The dialog is declined, so the calls after the link end at "message" and no profile is
    // added.
    answer = false;
    auto state = rootState();
    startAfterFirstFrame(*state);
    EXPECT_TRUE(calls.contains(QStringLiteral("hide")));
    EXPECT_FALSE(calls.contains(QStringLiteral("show")));

    calls.clear();
    stream.push(QUrl(QStringLiteral("tovrin://install-config?url=https%3A%2F%2Fsub.example.com%2Fa%3Fx%3D1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList({"show", "message"}));
    ASSERT_EQ(messages.size(), 1);
    const auto &[message, options] = messages.first();
    EXPECT_EQ(options.title, QStringLiteral("Add profile"));
    EXPECT_EQ(message, QStringLiteral("Do you want to create a profile from "));
    EXPECT_EQ(options.emphasis, QStringLiteral("https://sub.example.com/a?x=1"));
    EXPECT_EQ(options.trailing, QStringLiteral("?"));
}

TEST_F(AppStartFixture, AConfirmedLinkAddsItsProfileAndABlankOneShowsNothing)
{
    auto state = rootState();
    startAfterFirstFrame(*state);
    calls.clear();
    // "%20%20" decodes to two spaces, so the value is present but blank. The link after it has a
    // usable address but another host. Neither may even bring up the window.
    stream.push(QUrl(QStringLiteral("tovrin://install-config?url=%20%20")));
    stream.push(QUrl(QStringLiteral("tovrin://other-host?url=https://a.example")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();

    stream.push(QUrl(QStringLiteral("tovrin://install-config?url=https://a.example/sub")));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList({"show", "message", "addProfileFromLink https://a.example/sub"}));

    // The stream and the link manager outlive the root here, so the next push shows whether the
    // root's end stopped its listening.
    state.reset();
    calls.clear();
    stream.push(QUrl(QStringLiteral("tovrin://install-config?url=https://a.example/sub")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty()) << "the root's end stops the links";
}

TEST_F(AppStartFixture, UnreadablePreferencesEndTheRunWithoutSavingAndKeepTheFileUnlessConfirmed)
{
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Each pass has a directory of its own, so a file deleted in one cannot influence the
        // other.
        QTemporaryDir dir;
        preferencesFile = dir.filePath(QStringLiteral("shared_preferences.json"));
        QFile file(preferencesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{broken");
        file.close();
        readable = false;
        answer = confirm;
        calls.clear();
        messages.clear();
        // initApp is run directly, without a root. Readability comes from the `readable` flag; the
        // broken text on disk only gives the deletion something to remove.
        test::runTask(initApp(actions(), 0));
        // Declining (false) must leave the file in place, confirming (true) must remove it. The
        // exit without saving is expected both ways.
        EXPECT_EQ(QFile::exists(preferencesFile), !confirm);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.first().first, QStringLiteral("The cache is corrupted. Clear it?"));
        EXPECT_EQ(messages.first().second.title, QStringLiteral("Tip"));
        EXPECT_TRUE(calls.contains(QStringLiteral("exitWithoutSaving")));
        EXPECT_FALSE(calls.contains(QStringLiteral("startCore"))) << "nothing starts after the exit";
    }
}

TEST_F(AppStartFixture, ARecoveryTipCanOnlyBeConfirmed)
{
    struct Case {
        int level;
        QString title;
    };
    for (const Case &c :
        {Case{1, QStringLiteral("Launch did not finish")}, Case{2, QStringLiteral("Crash detected")}}) {
        // Cleared for each level, so `first()` is the tip of the current case and the size check
        // catches a second dialog.
        messages.clear();
        test::runTask(showCrashRecoveryTip(actions(), c.level));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.first().second.title, c.title);
        EXPECT_FALSE(messages.first().second.cancelable);
        EXPECT_EQ(messages.first().second.dismissible, false);
    }
}

TEST_F(AppStartFixture, TheAutoUpdateRunsAfter1200SecondsAndArmsAgainWhileTheRootLives)
{
    auto state = rootState();
    startAfterFirstFrame(*state);
    calls.clear();
    ASSERT_EQ(timers->pending(), 1);
    EXPECT_EQ(timers->started.last().delay, std::chrono::seconds(1200));
    // Runs the timer's callback by hand instead of waiting twenty minutes.
    timers->started.last().fire();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList({"autoUpdateProfiles", "autoUpdateResources"}));
    // `started` keeps timers that have fired, while `pending` leaves them out. Two started and one
    // pending mean that the first ran and its cycle armed the next.
    ASSERT_EQ(timers->started.size(), 2);
    EXPECT_EQ(timers->pending(), 1);
    EXPECT_EQ(timers->started.last().delay, std::chrono::seconds(1200));

    state.reset();
    EXPECT_EQ(timers->pending(), 0) << "the root's end cancels the timer";
}

TEST_F(AppStartFixture, ConnectivityReportsResyncAndBumpTheEpochOnlyWhenTheVpnStays)
{
    auto state = rootState();
    test::LogCapture log;
    struct Step {
        QList<ConnectivityKind> kinds;
        int bumps;
    };
    // The bumps are running totals. Wi-Fi without a VPN counts as unchanged from the start, giving
    // 1. The VPN appearing leaves 1, the same report again gives 2, and the VPN going away leaves
    // 2.
    const QList<Step> steps{
        {{ConnectivityKind::wifi}, 1},
        {{ConnectivityKind::wifi, ConnectivityKind::vpn}, 1},
        {{ConnectivityKind::wifi, ConnectivityKind::vpn}, 2},
        {{ConnectivityKind::ethernet}, 2},
    };
    for (const Step &step : steps) {
        test::runTask(state->handleConnectivityChanged(step.kinds));
        EXPECT_EQ(epochBumps, step.bumps);
    }
    QCoreApplication::processEvents();
    // Four reports give four of each, so the two that bump nothing still resync the DNS and update
    // the local address.
    EXPECT_EQ(calls.count(QStringLiteral("resync")), 4);
    EXPECT_EQ(calls.count(QStringLiteral("updateLocalIp")), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("connectivityChanged [wifi, vpn]")));
}

TEST_F(AppStartFixture, WithoutAMountedNavigatorTheProcessEndsWithZeroAndSaysWhy)
{
    auto state = rootState();
    test::LogCapture log;
    // Optional, so that an end with code 0 can be told from no end at all.
    std::optional<int> ended;
    bool attached = false;
    std::function<QCoro::Task<void>()> attach = [&attached]() -> QCoro::Task<void> {
        attached = true;
        co_return;
    };
    test::runTask(state->postFrameStart(false, std::move(attach), [&ended](int code) { ended = code; }));
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(attached);
    EXPECT_FALSE(calls.contains(QStringLiteral("releaseFreedMemory")));
    EXPECT_TRUE(log.contains(QStringLiteral("root navigator not mounted after the first frame, exiting")));
}

/// A manager that records when it starts and ends.
class StackProbe {
public:
    // The journal is held by reference and written to again on destruction, so it must outlive the
    // probe.
    StackProbe(QString name, QStringList &journal)
        : name_(std::move(name))
        , journal_(journal)
    {
        journal_.append(QStringLiteral("start ") + name_);
    }
    ~StackProbe() { journal_.append(QStringLiteral("end ") + name_); }
    // A copy would write an "end" line without a matching "start", so copying is ruled out.
    StackProbe(const StackProbe &) = delete;
    StackProbe &operator=(const StackProbe &) = delete;

private:
    QString name_;
    QStringList &journal_;
};

// Leaving the start-up error page: the exit hook runs, and the process ends
// with 0 whether or not the hook failed (a failure is logged, never left to
// hang the page).
class ExitHookStub final : public System {
public:
    bool fail = false;
    int exits = 0;
    QCoro::Task<void> exit() override
    {
        // Counted before the possible throw, so the test sees exactly one call in the failing case
        // too.
        ++exits;
        if (fail) {
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // task is awaited, not at the call.
            throw std::runtime_error("the dock refused");
        }
        co_return;
    }
};

TEST(ExitAfterInitFailure, EndsWithZeroAfterTheHookWhetherOrNotItFails)
{
    for (const bool fail : {false, true}) {
        ExitHookStub system;
        system.fail = fail;
        // A list rather than a single value, so ending the process twice would show as two codes.
        QList<int> codes;
        test::LogCapture log;
        test::runTask(exitAfterInitFailure(system, [&codes](int code) { codes.append(code); }));
        EXPECT_EQ(system.exits, 1);
        EXPECT_EQ(codes, QList<int>{0}) << fail;
        // The whole log is compared: exactly one line after a failure, and none after success.
        EXPECT_EQ(
            log.lines(), fail ? QStringList{QStringLiteral("[APP] exit hook failed: the dock refused")} : QStringList{})
            << fail;
    }
}

TEST(ManagerStack, ManagersEndInTheReverseOfTheirStart)
{
    QStringList journal;
    {
        // The inner scope destroys the stack before the journal is compared; the journal lives
        // outside it because the probes write their last lines there.
        ManagerStack stack;
        for (const char *name : {"outer", "middle", "inner"}) {
            stack.push(QString::fromLatin1(name), std::make_unique<StackProbe>(QString::fromLatin1(name), journal));
        }
        // The stack takes ownership and returns the plain pointer, which is compared with what
        // `find` gives. This object writes nothing to the journal, so only the three probes appear
        // there.
        auto *object = stack.push(QStringLiteral("object"), std::make_unique<QObject>());
        EXPECT_EQ(stack.find(QStringLiteral("object")), object);
        EXPECT_EQ(stack.find(QStringLiteral("inner")), nullptr) << "only QObjects are found";
        EXPECT_EQ(stack.names(), QStringList({"outer", "middle", "inner", "object"}));
    }
    EXPECT_EQ(
        journal, QStringList({"start outer", "start middle", "start inner", "end inner", "end middle", "end outer"}));
}

} // namespace
} // namespace tovrin
