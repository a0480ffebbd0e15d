/*
 * Runs the global state's task wrappers and checks the answer, the callbacks and the failures a
 * recording state collected, then checks what the provider seams hold by default and when seeded.
 * A wrapped task is a coroutine, and test::runTask drives it to its end before the assertions read
 * the captured locals. A failing task comes back as an empty optional, or as false for void tasks,
 * and its text has to be looked up in the recorded failures. The seam tests read from a plain
 * container first and from one seeded with fakes second.
 */
#include "base/app_version.h"
#include "base/message_exception.h"
#include "models/profile.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/core_action.h"
#include "providers/actions/ports.h"
#include "providers/actions/proxies_action.h"
#include "providers/app.h"
#include "providers/fakes/action_ports_fake.h"
#include "providers/fakes/global_state_fake.h"
#include "providers/fakes/system_fake.h"
#include "providers/seams/color_scheme_builder.h"
#include "providers/seams/global_state.h"
#include "providers/seams/navigation.h"
#include "providers/seams/system.h"
#include "providers/seams/wifi_ssid_manager.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovrin;

namespace {

// Fails with a known text. The co_return after the throw makes this function a coroutine, so the
// exception is stored in the task and surfaces when the task is awaited inside the run, not when
// the function is called.
QCoro::Task<int> failingTask()
{
    throw MessageException(QStringLiteral("boom"));
    co_return 0;
}

} // namespace

// The callbacks and the task append to the same list, so its final order proves that onStart ran
// before the task and onEnd after it. The locals are captured by reference, which holds because
// runTask finishes before they leave scope.
TEST(GlobalStateSafeRun, SuccessAnswersTheResultBetweenStartAndEnd)
{
    test::RecordingGlobalState state;
    QStringList steps;
    SafeRunOptions options;
    options.onStart = [&] { steps << QStringLiteral("start"); };
    options.onEnd = [&] { steps << QStringLiteral("end"); };
    const std::optional<int> result = test::runTask(state.safeRun<int>(
        [&]() -> QCoro::Task<int> {
            steps << QStringLiteral("task");
            co_return 7;
        },
        options));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("start"), QStringLiteral("task"), QStringLiteral("end")}));
    EXPECT_TRUE(state.failures.isEmpty());
}

// Walks the four combinations of title and silence. A silenced failure is shown as a notification
// with the title exactly as given, even when there is none; an unsilenced one is a dialog, and a
// missing title becomes "Tip" there. The log line takes the title too: "Sync" with "boom" gives
// "Sync ===> boom", while no title leaves just "boom".
TEST(GlobalStateSafeRun, FailureIsLoggedShownAndAnsweredAsNone)
{
    struct Case {
        std::optional<QString> title;
        bool silence;
        QString logLine;
        FailureReport shown;
    };
    const QList<Case> cases{
        {std::nullopt, true, QStringLiteral("[APP] boom"),
            FailureReport{std::nullopt, QStringLiteral("boom"), FailureDisplay::notification}},
        {QStringLiteral("build profile"), true, QStringLiteral("[APP] build profile ===> boom"),
            FailureReport{QStringLiteral("build profile"), QStringLiteral("boom"), FailureDisplay::notification}},
        {std::nullopt, false, QStringLiteral("[APP] boom"),
            FailureReport{QStringLiteral("Tip"), QStringLiteral("boom"), FailureDisplay::dialog}},
        {QStringLiteral("Sync"), false, QStringLiteral("[APP] Sync ===> boom"),
            FailureReport{QStringLiteral("Sync"), QStringLiteral("boom"), FailureDisplay::dialog}},
    };
    for (const Case &c : cases) {
        // A new state for each case keeps the failure list at exactly one entry, which the size
        // check below relies on.
        test::RecordingGlobalState state;
        test::LogCapture log;
        int ends = 0;
        SafeRunOptions options;
        options.title = c.title;
        options.silence = c.silence;
        // Counts the end callback to show that it also runs, once, when the task throws.
        options.onEnd = [&] { ++ends; };
        const std::optional<int> result = test::runTask(state.safeRun<int>(&failingTask, options));
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(log.lines().contains(c.logLine)) << c.logLine.toStdString();
        ASSERT_EQ(state.failures.size(), 1);
        EXPECT_EQ(state.failures.front(), c.shown);
    }
}

// A void task has no value to hand back, so the run answers a bool. The second task throws a plain
// std::runtime_error, which shows that its what() text is displayed just like that of a
// MessageException.
TEST(GlobalStateSafeRun, VoidTasksAnswerWhetherTheySucceeded)
{
    test::RecordingGlobalState state;
    EXPECT_TRUE(test::runTask(state.safeRun<void>([]() -> QCoro::Task<void> { co_return; })));
    EXPECT_FALSE(test::runTask(state.safeRun<void>([]() -> QCoro::Task<void> {
        throw std::runtime_error("gone");
        co_return;
    })));
    EXPECT_EQ(state.shownTexts(), QStringList{QStringLiteral("gone")});
}

TEST(GlobalStateLoadingRun, TheTagsIndicatorIsOnWhileTheTaskRuns)
{
    ProviderContainer container;
    test::RecordingGlobalState state;
    // The run and the test have to look at the same container, or the flag read inside the task
    // would not be the one the run switched.
    state.container = &container;
    bool onDuring = false;
    const std::optional<int> result = test::runTask(state.loadingRun<int>(
        [&]() -> QCoro::Task<int> {
            // Sampled from inside the task, the one moment at which the indicator must be on.
            onDuring = container.read(loadingProvider(LoadingTag::proxies));
            co_return 3;
        },
        LoadingTag::proxies));
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(onDuring);
    // The indicator is kept per tag: running under the proxies tag leaves the profiles tag off.
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::profiles)));
}

// The tag is optional and has no influence on how a failure is shown: with a tag and without one
// the default is a dialog. Silencing changes the display to a notification but still records the
// failure, hence three entries for three runs.
TEST(GlobalStateLoadingRun, FailuresShowADialogUnlessSilenced)
{
    ProviderContainer container;
    test::RecordingGlobalState state;
    state.container = &container;
    EXPECT_FALSE(test::runTask(state.loadingRun<int>(&failingTask, LoadingTag::proxies)).has_value());
    EXPECT_FALSE(test::runTask(state.loadingRun<int>(&failingTask, std::nullopt)).has_value());
    LoadingRunOptions silent;
    silent.silence = true;
    EXPECT_FALSE(test::runTask(state.loadingRun<int>(&failingTask, std::nullopt, silent)).has_value());
    ASSERT_EQ(state.failures.size(), 3);
    EXPECT_EQ(state.failures[0].display, FailureDisplay::dialog);
    EXPECT_EQ(state.failures[1].display, FailureDisplay::dialog);
    EXPECT_EQ(state.failures[2].display, FailureDisplay::notification);
}

// Pins the values a new state starts with. The user agent is put together from packageInfo when it
// is asked for, so changing the version to 1.2.3 afterwards shows up in the text.
TEST(GlobalStateFields, StartValuesAndTheUserAgent)
{
    test::RecordingGlobalState state;
    EXPECT_TRUE(state.firstStartPending);
    EXPECT_FALSE(state.lastAppliedDigest.has_value());
    // A fresh state carries the build's version.
    EXPECT_EQ(state.packageInfo.version, appVersion());
    EXPECT_FALSE(appVersion().isEmpty());
    state.packageInfo.version = QStringLiteral("1.2.3");
    EXPECT_EQ(state.ua(), QStringLiteral("TovrinVPN/v1.2.3 clash-verge Platform/macos"));
}

// Without seeds, the system answers none and the three action ports resolve to the real notifiers
// of the same container, compared by address. With seeds, the same reads reach the fakes.
TEST(SeamDefaults, DoNothingAndTestsSeedFakes)
{
    ProviderContainer plain;
    EXPECT_EQ(test::runTask(plain.read(systemProvider)->authorizeCore()), AuthorizeCode::none);
    EXPECT_EQ(plain.read(clashProvidersActionPortProvider), &plain.notifier(clashProvidersActionProvider))
        << "the rule-provider action serves its own port";
    EXPECT_EQ(plain.read(coreActionPortProvider), &plain.notifier(coreActionProvider))
        << "the core action serves its own port";
    EXPECT_EQ(plain.read(proxiesActionPortProvider), &plain.notifier(proxiesActionProvider))
        << "the proxies action serves its own port";
    EXPECT_EQ(plain.read(globalStateProvider), &globalState());

    // The fakes are declared before the seeded container because it is given their raw addresses;
    // locals are destroyed in reverse order, so the container goes first.
    test::FakeSystem system;
    system.authorizeAnswer = AuthorizeCode::success;
    test::RecordingProxiesAction proxies;
    ProviderContainer seeded(
        {systemProvider.overrideWithBuild(&system), proxiesActionPortProvider.overrideWithBuild(&proxies)});
    EXPECT_EQ(test::runTask(seeded.read(systemProvider)->authorizeCore()), AuthorizeCode::success);
    seeded.read(proxiesActionPortProvider)->updateCurrentGroupName(QStringLiteral("GLOBAL"));
    // The answer alone could come from elsewhere; the recorded calls prove that the fakes were the
    // ones reached.
    EXPECT_EQ(system.authorizeCalls, 1);
    EXPECT_EQ(proxies.calls, QStringList{QStringLiteral("updateCurrentGroupName:GLOBAL")});
}

// Until the services install their own, the seams answer harmlessly.
TEST(SeamDefaults, ColourSchemesNavigationAndWifiAnswerHarmlessly)
{
    ProviderContainer container;

    auto builder = container.read(colorSchemeBuilderProvider);
    // The default builder takes the surface from the brightness and not from the seed colour: dark
    // gives black here, and light gives white below although it is seeded with red.
    const ColorSchemeHandle dark = builder->seededColorScheme(Brightness::dark, QColor(0xFF1F5EFF), ColorStyle::vivid);
    EXPECT_EQ(dark->brightness(), Brightness::dark);
    EXPECT_EQ(dark->surface(), QColor(Qt::black));
    EXPECT_EQ(dark->surfaceContainer(), std::nullopt);
    EXPECT_EQ(builder->toPureBlack(dark, true), dark);
    EXPECT_EQ(builder->seededColorScheme(Brightness::light, Qt::red, ColorStyle::soft)->surface(), QColor(Qt::white));

    EXPECT_TRUE(container.read(navigationProvider)->getItems().isEmpty());

    auto wifi = container.read(wifiSsidManagerProvider);
    // Granted permission does not imply a network name: the default manager reports permission and
    // still has no name to give.
    EXPECT_EQ(test::runTask(wifi->getSsid()), std::nullopt);
    EXPECT_EQ(test::runTask(wifi->checkPermission()), WifiSsidPermission::granted);
    EXPECT_EQ(test::runTask(wifi->requestPermission()), WifiSsidPermission::granted);
}

// The two optionals mean different things: the outer one says whether the run succeeded, the inner
// one is the task's own answer. The profile carries a filled list, so the comparison after the run
// also covers data that Qt containers share between copies.
TEST(GlobalStateSafeRun, ResultsWithSharedDataSurviveTheRun)
{
    test::RecordingGlobalState state;
    Profile profile = Profile::normal(QStringLiteral("Shared"));
    profile.unfoldSet = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    const std::optional<std::optional<Profile>> result = test::runTask(state.safeRun<std::optional<Profile>>(
        [profile]() -> QCoro::Task<std::optional<Profile>> { co_return profile; }));
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ(**result, profile);
}

// Reading before setting throws. Setting the same value twice is accepted, while a different value
// throws and leaves the first in place: after "stable", an attempt with "beta" still reads
// "stable".
TEST(GlobalStateFields, TheAppEnvIsSetOnceAndReadingItUnsetIsAnError)
{
    test::RecordingGlobalState state;
    EXPECT_THROW((void)state.appEnv(), std::logic_error);
    state.setAppEnv(QStringLiteral("stable"));
    state.setAppEnv(QStringLiteral("stable"));
    EXPECT_EQ(state.appEnv(), QStringLiteral("stable"));
    EXPECT_THROW(state.setAppEnv(QStringLiteral("beta")), std::logic_error);
    EXPECT_EQ(state.appEnv(), QStringLiteral("stable"));
}
