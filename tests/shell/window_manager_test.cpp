/*
 * Drives the window manager, the keyboard shortcuts, the home's back guard and the caption
 * controller against a real host window, from host events and key presses to what they end in.
 * That is usually a stored geometry, a hidden window or a recorded exit code. A test sets the
 * configuration and providers first, creates the object under test, sends the event and then
 * waits, because most effects arrive through asynchronous channel calls. Where something must not
 * happen, the event loop is given extra rounds before the check.
 */
#include "manager/terminate_signal.h"
#include "manager/window_manager.h"
#include "manager/window_shortcuts.h"
#include "plugins/window/window_caption_controller.h"
#include "providers/app.h"
#include "shell_fixture.h"
#include "state/provider_scope.h"
#include "support/child_process.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <csignal>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::runTask;

// The home screen as the root lays it out: the root navigator's first page
// inside the home's back guard, with the kit's search field on it.
constexpr auto kHomeScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Manager

Item {
    id: root

    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)

        Navigator {
            objectName: "rootNavigator"
            isRoot: true
            anchors.fill: parent
            initialPage: Component {
                HomeBackScopeContainer {
                    objectName: "homeBackScope"
                    anchors.fill: parent

                    SearchField {
                        objectName: "field"
                        width: 200
                    }
                }
            }
        }
    }
}
)";

// Adds to the host window fixture a window already initialised for version 11, a manager made on
// demand and an optional home scene in a view of its own.
class WindowManagerTest : public test::HostWindowTest {
protected:
    void SetUp() override
    {
        installWindow(&window);
        runTask(window.init(11, WindowProps{}));
    }

    // Created on first use, so a test can still set the providers, the configuration or terminate_
    // beforehand. The manager receives terminate_ as it is at that moment, null unless the test
    // has made one.
    WindowManager &manager()
    {
        if (!manager_) {
            manager_ = std::make_unique<WindowManager>(container(), client, terminate_.get(), timers);
        }
        return *manager_;
    }
    [[nodiscard]] WindowProps saved() { return container().read(windowSettingProvider); }
    void setMinimizeOnExit(bool value) { config.appSettingProps.minimizeOnExit = value; }
    /// What a close ends in: the window hidden, or the ordered exit with 0.
    void expectClosed(bool exited)
    {
        // A failed ASSERT in here only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well. The exit gets ten seconds because a whole
        // ordered shutdown runs before the code is recorded.
        if (exited) {
            ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !exits.empty(); }, 10000));
            EXPECT_EQ(exits, std::vector<int>{0});
        } else {
            ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !hostWindow.isVisible(); }));
            EXPECT_TRUE(exits.empty());
        }
    }

    /// Shows the home scene in a window of its own over the container.
    QQuickItem *showHome()
    {
        // Replaces any earlier view. Returns null after marking the test as failed if the QML does
        // not load, so callers check the result before using the scene.
        homeView = std::make_unique<QQuickView>();
        homeView->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        ProviderScope::install(*homeView->engine(), container());
        homeView->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(homeView->engine());
        component.setData(kHomeScene, QUrl(QStringLiteral("qrc:/test/HomeScene.qml")));
        QObject *root = component.create();
        if (root == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        homeView->resize(400, 300);
        homeView->setContent(component.url(), &component, root);
        homeView->show();
        EXPECT_TRUE(ChannelPeer::waitUntil([this] { return homeView->isExposed(); }));
        return homeView->rootObject();
    }
    [[nodiscard]] QQuickItem *homeItem(const char *name) const
    {
        // Needs a successful showHome first, as it goes through the view's root without checking
        // it.
        return homeView->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    // Members are destroyed in reverse order: the view first, then the manager, then the signal
    // object whose raw pointer the manager was given.
    std::unique_ptr<TerminateSignal> terminate_;
    std::unique_ptr<WindowManager> manager_;
    std::unique_ptr<QQuickView> homeView;
};

// Each change of geometry restarts the wait, so a drag stores one size at its end and not one for
// every step.
TEST_F(WindowManagerTest, ABurstOfMovesCapturesOnce120MsAfterTheLast)
{
    manager();
    const std::size_t before = timers->started.size();
    hostWindow.setGeometry(100, 200, 520, 640);
    hostEvent("geometry-changed");
    hostEvent("geometry-changed");
    // Two timers were started but one is pending: the second event cancelled the timer of the
    // first. Nothing is stored until that one fires.
    ASSERT_EQ(timers->started.size(), before + 2);
    EXPECT_EQ(timers->pending(), 1);
    EXPECT_EQ(timers->started.last().delay, WindowManager::geometryCaptureDelay);
    EXPECT_EQ(saved(), WindowProps{});
    test::firePending(*timers);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return saved().width == 520; }));
    EXPECT_EQ(saved().height, 640);
}

// While the capture waits, the window may stop being in its normal state, and the bounds read then
// would be the wrong ones to store. Each of the three events must therefore drop the waiting
// capture.
TEST_F(WindowManagerTest, AMaximizeOrFullScreenDuringAPendingCaptureStoresNothing)
{
    for (const char *cancel : {"maximize", "enter-full-screen", "minimize"}) {
        manager();
        hostWindow.setGeometry(100, 200, 520, 640);
        hostEvent("geometry-changed");
        // A copy of the timer is kept so that it can be fired after its cancellation, as if it had
        // already been on its way.
        const auto pending = timers->started.last();
        hostEvent(cancel);
        EXPECT_EQ(timers->pending(), 0) << cancel;
        // Even a timer that fires late finds its capture superseded.
        pending.fire();
        // A capture takes several channel round trips, so one settle might end too early to show
        // that nothing was stored.
        for (int i = 0; i < 20; ++i) {
            ChannelPeer::settle();
        }
        EXPECT_EQ(saved(), WindowProps{}) << cancel;
        // The next event starts with a fresh manager, which keeps no capture state from this one.
        manager_.reset();
    }
}

// Hiding needs both the setting and a tray icon. If either is missing, the close button ends the
// application.
TEST_F(WindowManagerTest, TheCloseButtonHidesWithMinimiseOnExitAndATrayElseExits)
{
    const struct {
        bool minimizeOnExit;
        bool trayShown;
        bool exits;
    } cases[] = {{true, true, false}, {false, true, true},
        // Nothing would bring the hidden window back.
        {true, false, true}};
    for (const auto &row : cases) {
        SCOPED_TRACE(testing::Message() << "minimizeOnExit " << row.minimizeOnExit << ", tray " << row.trayShown);
        setMinimizeOnExit(row.minimizeOnExit);
        container().notifier(trayShownProvider).set(row.trayShown);
        manager();
        runTask(window.show());
        ASSERT_TRUE(hostWindow.isVisible());
        hostEvent("close");
        ASSERT_NO_FATAL_FAILURE(expectClosed(row.exits));
        // The manager works on the container and has to go first. Clearing the recorded exits
        // keeps one row's exit from satisfying the next.
        manager_.reset();
        container_.reset();
        exits.clear();
    }
}

// The second request arrives while the first exit is still under way and must join it. The settle
// after the wait gives a second exit time to show up in the list.
TEST_F(WindowManagerTest, AQuitRequestRunsOneExit)
{
    manager();
    hostEvent("should-terminate");
    hostEvent("should-terminate");
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !exits.empty(); }, 10000));
    ChannelPeer::settle();
    EXPECT_EQ(exits, std::vector<int>{0});
}

// The child's half of the test below: run only when that test starts this
// program for it, it waits for the signal another process sends.
TEST_F(WindowManagerTest, DISABLED_SigtermChildRunsOneExit)
{
    // The signal object has to exist before manager() runs, since the manager only takes its
    // pointer at creation.
    terminate_ = std::make_unique<TerminateSignal>();
    manager();
    // The long wait covers the time the parent needs to notice the handler and send the signal.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !exits.empty(); }, 60000));
    ChannelPeer::settle();
    EXPECT_EQ(exits, std::vector<int>{0});
    manager_.reset();
    terminate_.reset();
}

// Starts this same program as a child and sends it a real SIGTERM, which inside the test run
// itself would put the other tests at risk.
TEST_F(WindowManagerTest, ASigtermFromAnotherProcessRunsOneExit)
{
    QProcess child;
    // Both output streams come back as one text, so a failure message shows everything the child
    // printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs its one test whatever shard this run is, and writes no
    // report over this run's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"}) {
        environment.remove(QString::fromLatin1(name));
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=WindowManagerTest.DISABLED_SigtermChildRunsOneExit")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Until the child's handler is in place, the signal would simply kill it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return child.state() != QProcess::Running || test::signalSetUp(child.processId(), "SigCgt", SIGTERM); },
        std::chrono::seconds(60)));
    // The wait above also ends if the child dies early. This tells the two outcomes apart, so no
    // signal is sent to a process that has gone.
    ASSERT_EQ(child.state(), QProcess::Running) << QString::fromLocal8Bit(child.readAll()).toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A process killed by the signal would count as a crash exit; a normal one shows that the
    // handler ran and the program ended by itself.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a filter that matches no test also ends with 0. The
    // summary line proves that the one test really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(WindowManagerTest, ActivateShowsTheWindow)
{
    manager();
    // The window must start hidden, or the check after the event would prove nothing.
    ASSERT_FALSE(hostWindow.isVisible());
    hostEvent("activate");
    EXPECT_TRUE(ChannelPeer::waitUntil([this] { return hostWindow.isVisible(); }));
    // The show ends with the taskbar entry's settle period.
    EXPECT_TRUE(ChannelPeer::waitUntil([this] { return timers->pending() == 1; }));
    ChannelPeer::settle();
}

TEST_F(WindowManagerTest, TheAppearanceFollowsTheBrightnessAndTheBlurStaysOff)
{
    manager();
    // The manager sends the appearance over the channel after its creation, so the value is waited
    // for.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return controller().style().effectAppearance.has_value(); }));
    EXPECT_FALSE(container().read(windowBlurProvider));
}

// Every plain Escape becomes a back request, but the navigator decides whether it leads anywhere.
// At depth 1 a page that refuses stays, one that allows it goes, and at depth 0 there is nothing
// to pop.
TEST_F(WindowManagerTest, EscapeLeavesOnlyAPageThatAllowsIt)
{
    WindowShortcuts shortcuts(container(), &hostWindow);
    const struct {
        int depth;
        bool allows;
        int depthAfter;
    } cases[] = {{1, false, 1}, {1, true, 0}, {0, true, 0}};
    for (const auto &row : cases) {
        navigator.depth = row.depth;
        navigator.topAllowsPop = row.allows;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&hostWindow, &escape);
        EXPECT_EQ(navigator.depth, row.depthAfter);
    }
    // Requests are counted even when nothing is popped, so three rows make three. The Shift press
    // below adds none and the auto-repeat adds one, which gives four.
    EXPECT_EQ(navigator.maybePops, 3);
    // With a modifier it is not the back key; auto-repeats are.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&hostWindow, &shifted);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&hostWindow, &repeated);
    EXPECT_EQ(navigator.maybePops, 4);
}

// The kit's own field on the home takes the first Escapes: the search
// empties and keeps the keys, then hands them to the page. Only an Escape
// with no field focused is the window's back request.
TEST_F(WindowManagerTest, EscapeGoesToTheFocusedItemFirst)
{
    QQuickItem *root = showHome();
    ASSERT_NE(root, nullptr);
    // The shortcuts watch the view with the search field here and not the host window, so the
    // field and the shortcuts compete for the same keys.
    WindowShortcuts shortcuts(container(), homeView.get());
    navigator.depth = 1;
    QQuickItem *field = homeItem("field");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());
    for (const char key : {'t', 'o', 'k'}) {
        QTest::keyClick(homeView.get(), key);
    }
    ASSERT_EQ(field->property("text").toString(), u"tok");

    QTest::keyClick(homeView.get(), Qt::Key_Escape);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_TRUE(field->hasActiveFocus());
    // The counter matters more than the depth: it shows that the window's handler never saw this
    // key, not just that nothing was popped.
    EXPECT_EQ(navigator.maybePops, 0);

    QTest::keyClick(homeView.get(), Qt::Key_Escape);
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_EQ(navigator.maybePops, 0);
    EXPECT_EQ(navigator.depth, 1);

    QTest::keyClick(homeView.get(), Qt::Key_Escape);
    EXPECT_EQ(navigator.maybePops, 1);
    EXPECT_EQ(navigator.depth, 0);
}

// The home's guard takes a back request at the root as the close button:
// the window hides with minimise-on-exit and a tray, the application ends
// otherwise; the home stays.
TEST_F(WindowManagerTest, BackAtTheHomeRootHidesOrExits)
{
    const struct {
        bool minimizeOnExit;
        bool trayShown;
        bool exits;
    } cases[] = {{true, true, false}, {false, true, true}, {true, false, true}};
    // No manager is created in these rows; the guard inside the scene has to start the close by
    // itself.
    for (const auto &row : cases) {
        SCOPED_TRACE(testing::Message() << "minimizeOnExit " << row.minimizeOnExit << ", tray " << row.trayShown);
        setMinimizeOnExit(row.minimizeOnExit);
        container().notifier(trayShownProvider).set(row.trayShown);
        runTask(window.show());
        ASSERT_TRUE(hostWindow.isVisible());
        ASSERT_NE(showHome(), nullptr);
        auto *home = homeView->rootObject()->findChild<Navigator *>(QStringLiteral("rootNavigator"));
        ASSERT_NE(home, nullptr);
        // The answer is false in every row, because the close is a side effect of the refused pop
        // and finishes later.
        EXPECT_FALSE(RootNavigatorAccess(home).maybePop()) << "the home never pops";
        ASSERT_NO_FATAL_FAILURE(expectClosed(row.exits));
        EXPECT_EQ(home->depth(), 1);
        EXPECT_NE(homeItem("homeBackScope"), nullptr);
        // The view's engine reads from the container, so the view is taken down before the
        // container is replaced.
        homeView.reset();
        container_.reset();
        exits.clear();
    }
}

// With the setting off, the close button would exit, as the rows further up show. Ctrl+W must hide
// the window all the same and never reach the exit.
TEST_F(WindowManagerTest, TheCloseShortcutOnlyHidesEvenWithMinimiseOnExitOff)
{
    setMinimizeOnExit(false);
    WindowShortcuts shortcuts(container(), &hostWindow);
    runTask(window.show());
    QKeyEvent close(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendEvent(&hostWindow, &close);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !hostWindow.isVisible(); }));
    ChannelPeer::settle();
    EXPECT_TRUE(exits.empty());
}

TEST_F(WindowManagerTest, TheQuitKeyExitsFromAPushedPage)
{
    // With a tray shown a close could end in hiding, so an exit here can only come from the quit
    // key itself.
    container().notifier(trayShownProvider).set(true);
    WindowShortcuts shortcuts(container(), &hostWindow);
    runTask(window.show());
    navigator.depth = 2;
    // Neither a repeat nor another modifier quits.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QString(), true);
    QCoreApplication::sendEvent(&hostWindow, &repeated);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(&hostWindow, &shifted);
    // Gives an exit wrongly started by the repeat or by Ctrl+Alt+Q time to be recorded before the
    // list is checked.
    ChannelPeer::settle();
    EXPECT_TRUE(exits.empty());
    QKeyEvent quit(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(&hostWindow, &quit);
    // A second real press while the exit is running must not start another, so the list still
    // holds a single 0.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(&hostWindow, &again);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !exits.empty(); }, 10000));
    ChannelPeer::settle();
    EXPECT_EQ(exits, std::vector<int>{0});
    // The page stays where it was: quitting is no back request.
    EXPECT_EQ(navigator.depth, 2);
    EXPECT_EQ(navigator.pops, 0);
}

// Calls the guard's handler directly. It pops as long as a page lies above the root, and only at
// the root does it turn into a close.
TEST_F(WindowManagerTest, BackAtTheHomeRootExitsWithMinimiseOnExitOff)
{
    setMinimizeOnExit(false);
    navigator.depth = 1;
    // With depth 1 this call is used up by the pop and no exit follows. The same call again finds
    // the root and ends the application; both return false.
    EXPECT_FALSE(HomeBackScopeContainer::onPop(container(), nullptr));
    EXPECT_EQ(navigator.pops, 1);
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(HomeBackScopeContainer::onPop(container(), nullptr));
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !exits.empty(); }, 10000));
    EXPECT_EQ(exits, std::vector<int>{0});
}

// One toggle undoes whichever enlarged state is active. From full screen it goes to the normal
// state and not to maximised; only a normal window is maximised.
TEST_F(WindowManagerTest, ADoubleTapWhileFullScreenLeavesFullScreen)
{
    WindowCaptionController caption(client);
    const struct {
        Qt::WindowState before;
        Qt::WindowState after;
    } cases[] = {
        {Qt::WindowFullScreen, Qt::WindowNoState},
        {Qt::WindowMaximized, Qt::WindowNoState},
        {Qt::WindowNoState, Qt::WindowMaximized},
    };
    for (const auto &row : cases) {
        hostWindow.setWindowState(row.before);
        runTask(caption.toggleMaximized());
        EXPECT_EQ(hostWindow.windowState(), row.after) << row.before;
    }
}

TEST_F(WindowManagerTest, TheCaptionStartsFromTheWindowAndFollowsItsEvents)
{
    // Set before the controller exists and without any event, so the controller can only learn it
    // by asking the host.
    hostWindow.setWindowState(Qt::WindowMaximized);
    WindowCaptionController caption(client);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return caption.state().isMaximized; }));
    int changes = 0;
    // Connected after the first read is done, so the counter holds only changes caused by the
    // events below.
    QObject::connect(&caption, &WindowCaptionController::stateChanged, [&] { ++changes; });
    hostEvent("maximize");
    hostEvent("enter-full-screen");
    EXPECT_TRUE(caption.state().isFullScreen);
    hostEvent("unmaximize");
    EXPECT_FALSE(caption.state().isMaximized);
    // Three events but two changes: the window was already known as maximised, so the first event
    // altered nothing and gave no signal.
    EXPECT_EQ(changes, 2);
    // After dispose the events are ignored, so the state keeps its last value: still full screen
    // although the host reports leaving it.
    caption.dispose();
    hostEvent("leave-full-screen");
    EXPECT_TRUE(caption.state().isFullScreen);
}

// The controller asks for the window's state when it is created, and the answers come later. An
// event in between is newer than what was asked, so a late answer must not overwrite it.
TEST_F(WindowManagerTest, AnEventDuringTheFirstReadWinsOverItsAnswers)
{
    WindowCaptionController caption(client);
    hostEvent("maximize");
    // These rounds let the answers of the first read arrive; without them the check would run
    // before they could do any harm.
    for (int i = 0; i < 10; ++i) {
        ChannelPeer::settle();
    }
    EXPECT_TRUE(caption.state().isMaximized);
}

} // namespace
} // namespace tovrin
