/*
 * Exercises the reactions to core events and provider changes with time under the test's control.
 * An event put on the test's dispatcher waits until the Qt event loop turns; the core manager then
 * updates providers, shows a notice through the dialog host or calls one of its actions, which the
 * fixture records. Debounce and throttle waits become entries in a list of timers that a test
 * fires by hand. The debouncer, the throttler and the dialog host are process-wide, so the fixture
 * installs its own timers and host and takes them out again. The soak probe tests at the end feed
 * a dispatcher in the same way.
 */
#include "common/async/debouncer.h"
#include "common/dialogs/dialog.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "manager/app_lifecycle.h"
#include "manager/core_manager.h"
#include "manager/soak_probe.h"
#include "manager/status/status_manager_state.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"

#include "providers/fakes/core_fake.h"
#include "support/hand_fired_timers.h"
#include "support/log_capture.h"
#include "support/notice_host.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using CoreManagerTimers = test::HandFiredTimers<OneShotTimers>;

/// The dialog layer's notifications, recorded, and on to a status manager.
class CoreManagerNoticeHost : public test::NoticeHost {
public:
    // Keeps a reference, so the sink has to outlive the host; the dialog layer shares ownership of
    // the host and can hold it longer than the test does.
    explicit CoreManagerNoticeHost(StatusMessageSink &sink)
        : sink_(sink)
    {
    }

    void showNotifier(DialogContext context, const QString &text, MessageLevel level,
        const std::optional<NotifierAction> &action) override
    {
        // The base class keeps the record that the tests read back as notices; the sink then gets
        // the text and level alone, so a notice's action never reaches the card.
        NoticeHost::showNotifier(context, text, level, action);
        sink_.message(text, std::nullopt, level);
    }

private:
    StatusMessageSink &sink_;
};

/// The core manager on a container of the test's own, with its own event
/// dispatcher, recording actions, a fake core and the process-wide debouncer
/// and throttler on hand-fired timers.
class CoreManagerTest : public ::testing::Test {
protected:
    // Order counts here: timers and dialog host are in place before the manager exists, so the
    // first thing it debounces or shows is already captured.
    CoreManagerTest()
    {
        // Notice texts are compared word for word below, so the language is pinned to English.
        loadStartupLocalizations(QStringLiteral("en"));
        debouncer().setTimers(timers);
        throttler().setTimers(timers);
        dialogs.setHost(host);
        CoreManagerActions actions;
        actions.fullSetup = [this] { calls.append(QStringLiteral("fullSetup")); };
        actions.updateConfigDebounce = [this] { calls.append(QStringLiteral("updateConfigDebounce")); };
        actions.applyProfileDebounce = [this] { calls.append(QStringLiteral("applyProfileDebounce")); };
        // A delay result goes to its own list by node name, so a test can require calls to be
        // empty while results are arriving.
        actions.setDelay = [this](const Delay &delay) { delays.append(delay.name); };
        actions.updateGroupsDebounce = [this] { calls.append(QStringLiteral("updateGroupsDebounce")); };
        // The recording lambdas move into the manager and capture this, so the manager must not
        // outlive the fixture.
        manager = std::make_unique<CoreManager>(container, lifecycle, std::move(actions), events);
    }
    ~CoreManagerTest() override
    {
        // The manager goes first, while the hand-fired timers, the dialog host and the container
        // it refers to are still there.
        manager.reset();
        // Close every debounce and throttle window this test opened, so the
        // process-wide ones start the next test empty.
        for (const auto &timer : timers->started) {
            // An expired handle marks a timer that has fired or was cancelled, so this picks out
            // the windows still open.
            if (!timer.handle.expired()) {
                timer.fire();
            }
        }
        // Qt's own timers return because the debouncer and the throttler outlive the fixture; left
        // on the hand-fired set, a later wait would end only if somebody fired it.
        debouncer().setTimers(qtOneShotTimers());
        throttler().setTimers(qtOneShotTimers());
        // The host refers to cards, a member of this fixture, so the dialog layer has to let go of
        // it before the members are destroyed.
        dialogs.setHost(nullptr);
    }
    CoreManagerTest(const CoreManagerTest &) = delete;
    CoreManagerTest &operator=(const CoreManagerTest &) = delete;

    void send(CoreEventType type, Json data)
    {
        // Sending only queues the event; the listeners run in the loop turns of deliver().
        events.sendEvent(CoreEvent{type, std::move(data)});
        deliver();
    }
    void deliver()
    {
        // Runs three turns even with an empty queue, since provider changes and zero timers need
        // the loop too, and stops at twenty so that a queue that never drains fails a check
        // instead of hanging. With nothing pending, i takes 0, 1 and 2 and the loop ends.
        for (int i = 0; i < 20 && (events.hasPending() || i < 3); ++i) {
            QCoreApplication::processEvents();
        }
    }
    /// The hand-fired timers neither fired nor cancelled.
    [[nodiscard]] QList<std::chrono::milliseconds> pendingDelays() const
    {
        // Delays are listed in the order the timers were started, each with the length asked for,
        // not the time left.
        QList<std::chrono::milliseconds> delaysPending;
        for (const auto &timer : timers->started) {
            if (!timer.handle.expired()) {
                delaysPending.append(timer.delay);
            }
        }
        return delaysPending;
    }
    void firePendingTimers()
    {
        // Works on a copy, because a callback may start a new timer and so grow the list during
        // the loop; such a timer stays pending for the next call.
        const auto started = timers->started;
        for (const auto &timer : started) {
            if (!timer.handle.expired()) {
                timer.fire();
            }
        }
    }

    std::shared_ptr<CoreManagerTimers> timers = std::make_shared<CoreManagerTimers>();
    // Members are built from top to bottom and destroyed in reverse: the controller needs the
    // core, and the container hands out the controller.
    test::FakeCore core;
    CoreController controller{core};
    ProviderContainer container{{coreHandlerProvider.overrideWithBuild(&controller)}};
    // The cards get a timer set of their own, so a wait started for a card never shows up in
    // pendingDelays().
    StatusManagerState cards{std::make_shared<CoreManagerTimers>()};
    std::shared_ptr<CoreManagerNoticeHost> host = std::make_shared<CoreManagerNoticeHost>(cards);
    AppLifecycle lifecycle;
    CoreEventManager events;
    QStringList calls;
    QStringList delays;
    // Held by pointer so that the constructor can make it last and the destructor can end it
    // before anything else.
    std::unique_ptr<CoreManager> manager;
};

TEST_F(CoreManagerTest, ACrashEndsOnlyAConnectionAndIsShownOnlyToAUserInFront)
{
    // after is the status expected once the crash was handled; cards is the number of cards the
    // user then sees.
    struct Case {
        const char *name;
        CoreStatus status;
        std::optional<AppLifecycleState> lifecycle;
        CoreStatus after;
        int cards;
    };
    // Only a connected core falls back to disconnected, and only a resumed application gets the
    // card: connected and hidden still ends the connection, but silently.
    const Case cases[] = {
        {"connecting", CoreStatus::connecting, AppLifecycleState::resumed, CoreStatus::connecting, 0},
        {"disconnected", CoreStatus::disconnected, AppLifecycleState::resumed, CoreStatus::disconnected, 0},
        {"hidden", CoreStatus::connected, AppLifecycleState::hidden, CoreStatus::disconnected, 0},
        {"inactive", CoreStatus::connected, AppLifecycleState::inactive, CoreStatus::disconnected, 0},
        {"before any report", CoreStatus::connected, std::nullopt, CoreStatus::disconnected, 0},
        {"resumed", CoreStatus::connected, AppLifecycleState::resumed, CoreStatus::disconnected, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProviderContainer own;
        AppLifecycle front;
        // Without a report the lifecycle has no state at all, which counts as not being in front.
        if (c.lifecycle) {
            front.report(*c.lifecycle);
        }
        StatusManagerState shown(std::make_shared<CoreManagerTimers>());
        dialogs.setHost(std::make_shared<CoreManagerNoticeHost>(shown));
        // Listens on the fixture's dispatcher beside the fixture's own manager. That one also
        // hears the crash, but its lifecycle has had no report, so it adds no card to the count.
        CoreManager crashed(own, front, CoreManagerActions{}, events);
        own.notifier(coreStatusProvider).set(c.status);
        send(CoreEventType::crash, Json("core exited with 2"));
        EXPECT_EQ(own.read(coreStatusProvider), c.after);
        // Has to stop the test on a mismatch, because front() below needs an entry.
        ASSERT_EQ(shown.entries().size(), c.cards);
        if (c.cards == 1) {
            EXPECT_EQ(shown.entries().front().message.text, QStringLiteral("core exited with 2"));
            EXPECT_EQ(shown.entries().front().message.level, MessageLevel::error);
        }
    }
}

TEST_F(CoreManagerTest, FiftyDelaysRefreshTheGroupsOnceFiveSecondsAfterTheLast)
{
    for (int i = 0; i < 50; ++i) {
        events.sendEvent(CoreEvent{CoreEventType::delay,
            Json::object({{"name", QStringLiteral("node-%1").arg(i).toStdString()}, {"url", ""}, {"value", i}})});
    }
    // At most twenty turns drain all fifty events, so a turn has to deliver more than one of them.
    deliver();
    EXPECT_EQ(delays.size(), 50);
    // The last name shows that results are handed on in the order they were sent.
    EXPECT_EQ(delays.back(), QStringLiteral("node-49"));
    // Each result restarted the gap: one 5 s wait is left, and no refresh yet.
    EXPECT_EQ(pendingDelays(), QList<std::chrono::milliseconds>{5s});
    EXPECT_TRUE(calls.isEmpty());
    // The 49 earlier waits were cancelled by the results that followed, so one callback is left to
    // run.
    firePendingTimers();
    EXPECT_EQ(calls, QStringList{QStringLiteral("updateGroupsDebounce")});
}

TEST_F(CoreManagerTest, DialerLoopsWithinThreeSecondsShowOneCard)
{
    const QString chain = QStringLiteral("A -> B -> A");
    send(CoreEventType::dialerLoop, Json(chain.toStdString()));
    // One second later: still within the window.
    send(CoreEventType::dialerLoop, Json(chain.toStdString()));
    // The first loop is shown at once and opens the window; the second, inside it, leaves no
    // notice.
    EXPECT_EQ(host->noticeTexts(),
        QStringList{QStringLiteral(
            "Dialing through A -> B -> A leads back to the proxy that uses it, so the connection was stopped")});
    // The second loop has not added a wait of its own. No clock runs here: time passes when this
    // timer is fired.
    ASSERT_EQ(pendingDelays(), QList<std::chrono::milliseconds>{3s});
    // Four seconds after the first, the window has closed.
    firePendingTimers();
    send(CoreEventType::dialerLoop, Json(chain.toStdString()));
    EXPECT_EQ(host->notices.size(), 2);
}

TEST_F(CoreManagerTest, AProfileSwitchWithTheWindowHiddenRunsOneFullSetupOnlyAfterStartUp)
{
    // Reported before the profile changes, so the setup cannot count on a frame being drawn.
    lifecycle.report(AppLifecycleState::hidden);
    container.notifier(currentProfileIdProvider).set(4);
    deliver();
    EXPECT_TRUE(calls.isEmpty()) << "before start-up has finished";
    // Both changes are made before the loop turns again, and a single setup has to come out of
    // them.
    container.notifier(initProvider).set(true);
    container.notifier(currentProfileIdProvider).set(5);
    // No frame comes while hidden: the setup runs from a zero timer.
    deliver();
    EXPECT_EQ(calls, QStringList{QStringLiteral("fullSetup")});
}

TEST_F(CoreManagerTest, SettingsChangesAskForTheirKindOfReconfiguration)
{
    struct Case {
        const char *name;
        std::function<void(ProviderContainer &)> change;
        QStringList calls;
    };
    const Case cases[] = {
        {"live parameter",
            [](ProviderContainer &target) {
                // The value is flipped rather than set, so that it is a change whatever the
                // default is.
                target.notifier(appSettingProvider).update([](AppSettingProps props) {
                    props.checkCertificate = !props.checkCertificate;
                    return props;
                });
            },
            {QStringLiteral("updateConfigDebounce")}},
        {"setup patch",
            [](ProviderContainer &target) {
                target.notifier(networkSettingProvider).update([](NetworkProps props) {
                    props.appendSystemDns = !props.appendSystemDns;
                    return props;
                });
            },
            {QStringLiteral("applyProfileDebounce")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The container is shared between the cases, so the calls of the previous one are dropped
        // first.
        calls.clear();
        c.change(container);
        deliver();
        // Comparing the whole list also shows that the other kind of reconfiguration was not asked
        // for.
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(CoreManagerTest, ALoadedProviderReplacesItsEntryAndAFailedQuestionKeepsTheList)
{
    ExternalProvider kept;
    kept.name = QStringLiteral("subscription");
    kept.type = QStringLiteral("Proxy");
    kept.count = 3;
    container.notifier(providersProvider).setState({kept});

    // The event carries just the provider's name, so the manager has to ask the core for the rest,
    // and that question fails here.
    core.failing.insert(CoreMethod::getExternalProvider);
    test::LogCapture log;
    send(CoreEventType::loaded, Json("subscription"));
    EXPECT_EQ(container.read(providersProvider), QList<ExternalProvider>{kept});
    // A failed question leaves nothing new to show, so no refresh of the groups is waiting either.
    EXPECT_TRUE(pendingDelays().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to dispatch Core event loaded: ")))
        << log.lines().join(QLatin1Char('\n')).toStdString();

    core.failing.clear();
    // Same name, new count: the entry goes from 3 to 12 in place, and the list still has one
    // element.
    ExternalProvider loaded = kept;
    loaded.count = 12;
    core.answers.insert(CoreMethod::getExternalProvider, loaded.toJson());
    send(CoreEventType::loaded, Json("subscription"));
    EXPECT_EQ(container.read(providersProvider), QList<ExternalProvider>{loaded});
    // The refresh waits out the same 5 s gap as the one after delay results.
    EXPECT_EQ(pendingDelays(), QList<std::chrono::milliseconds>{5s});
    firePendingTimers();
    EXPECT_EQ(calls, QStringList{QStringLiteral("updateGroupsDebounce")});
}

TEST(AppLifecycleWords, TheHostsWordsReadAsStates)
{
    // A word needs both the prefix and a known state after it: "hidden" alone and
    // "AppLifecycleState.asleep" both give no state.
    EXPECT_EQ(AppLifecycle::fromWord(QStringLiteral("AppLifecycleState.resumed")), AppLifecycleState::resumed);
    EXPECT_EQ(AppLifecycle::fromWord(QStringLiteral("AppLifecycleState.hidden")), AppLifecycleState::hidden);
    EXPECT_EQ(AppLifecycle::fromWord(QStringLiteral("AppLifecycleState.detached")), AppLifecycleState::detached);
    EXPECT_EQ(AppLifecycle::fromWord(QStringLiteral("hidden")), std::nullopt);
    EXPECT_EQ(AppLifecycle::fromWord(QStringLiteral("AppLifecycleState.asleep")), std::nullopt);
}

// The soak probe is the core events' other listener, made only for long runs.
TEST(SoakProbeTest, TheSwitchReadsAnIntervalAndTheRestartAndRefreshOptions)
{
    // When made is false the remaining columns are not compared; a refreshMs of 0 means no service
    // refresh was asked for.
    struct Case {
        const char *text;
        bool made;
        int reportMs;
        bool restart;
        int refreshMs;
    };
    // The report interval in milliseconds comes first and must be above zero; options follow it in
    // either order. One part that cannot be read voids the whole text, so a good 500 does not save
    // "500,service-refresh=often".
    const Case cases[] = {
        {"10000", true, 10000, false, 0},
        {"500,restart-lost-core", true, 500, true, 0},
        {"500,service-refresh=3000", true, 500, false, 3000},
        {"500,service-refresh=3000,restart-lost-core", true, 500, true, 3000},
        {"", false, 0, false, 0},
        {"0", false, 0, false, 0},
        {"soon", false, 0, false, 0},
        {"500,restart-everything", false, 0, false, 0},
        {"500,service-refresh=", false, 0, false, 0},
        {"500,service-refresh=0", false, 0, false, 0},
        {"500,service-refresh=often", false, 0, false, 0},
    };
    for (const Case &c : cases) {
        const std::optional<SoakProbeOptions> options = SoakProbeOptions::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(options.has_value(), c.made) << c.text;
        if (options) {
            EXPECT_EQ(options->reportMs, c.reportMs) << c.text;
            EXPECT_EQ(options->restartLostCore, c.restart) << c.text;
            EXPECT_EQ(options->serviceRefreshMs, c.refreshMs) << c.text;
        }
    }
}

TEST(SoakProbeTest, TheReportCountsTheEventsReceivedByTypeAndStartsTheStallAfresh)
{
    ProviderContainer container;
    CoreEventManager events;
    // Reports are a minute apart, so the one taken by hand below is the first to see the counts.
    SoakProbe probe(container, SoakProbeOptions{60000, false}, events);
    events.sendEvent(CoreEvent{CoreEventType::log, Json{{"LogLevel", "info"}, {"Payload", "one"}}});
    events.sendEvent(CoreEvent{CoreEventType::log, Json{{"LogLevel", "info"}, {"Payload", "two"}}});
    events.sendEvent(CoreEvent{CoreEventType::delay, Json{{"name", "a"}, {"url", "http://t"}, {"value", 40}}});
    events.sendEvent(CoreEvent{CoreEventType::crash, Json("core done")});
    for (int i = 0; i < 20 && events.hasPending(); ++i) {
        QCoreApplication::processEvents();
    }
    const QString report = probe.takeReport();
    // Only the start is compared, as the stall measured depends on how busy the machine is.
    EXPECT_TRUE(report.startsWith(QStringLiteral("soak probe: stall-ms="))) << report.toStdString();
    // Types that never arrived are listed with 0, so the line has the same fields in the same
    // order in each report.
    EXPECT_TRUE(report.endsWith(QStringLiteral(" events=log:2,delay:1,request:0,requestTraffic:0,dns:0,loaded:0,"
                                               "crash:1,geoUpdate:0,routeChanged:0,dialerLoop:0")))
        << report.toStdString();
    // Taking the report has reset the worst stall, so the next report covers its own stretch
    // alone.
    EXPECT_EQ(probe.worstStallMs(), 0);
}

// A long run meets the service's failures through the probe's refreshes:
// each outcome is logged, one refresh at a time.
QCoro::Task<bool> soakRefreshOutcome(bool adopted, int *calls)
{
    // Counts when the refresh runs, after the caller has worked out adopted from the old count:
    // calls 0, 1, 2 give false, true, false.
    ++*calls;
    co_return adopted;
}

TEST(SoakProbeTest, TheServiceRefreshLogsEachOutcome)
{
    ProviderContainer container;
    CoreEventManager events;
    test::LogCapture log;
    int calls = 0;
    SoakProbeOptions options;
    options.reportMs = 60000;
    options.serviceRefreshMs = 1;
    SoakProbe probe(
        container, options, events, nullptr, [&calls] { return soakRefreshOutcome(calls % 2 == 1, &calls); });
    // A bound on the time, not on the turns: a turn ends at any event, so on
    // a busy loop two thousand turns can pass before the third refresh.
    const QDeadlineTimer deadline(30000);
    while (calls < 3 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Two refreshes give both outcomes, but the third is what proves that the second has ended and
    // been logged, as they never overlap.
    ASSERT_GE(calls, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("soak probe: service refreshed: false")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("soak probe: service refreshed: true")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tovrin
