/*
 * Checks how the platform window picks its size and origin, how it shows and hides together with
 * its taskbar entry, and how it behaves when start-up fails. The first two tests call static
 * functions with fake displays. The HostWindowTest cases run the facade against a real host window
 * with hand-fired timers, while the ScriptedHostTest cases script the channel's answers and then
 * read back which methods were called. Most calls return tasks, which runTask drives to their end
 * before the expectations are read. Timers fire only when a test fires them, so a settle period
 * lasts exactly as long as the test wants.
 */
#include "shell_fixture.h"
#include "support/log_capture.h"

#include <limits>
#include <stdexcept>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::FakeDisplays;
using test::HostWindowTest;
using test::runTask;
using test::ScriptedHostTest;

// The start size is 440 by 600 unless the display is too small for it. In the small rows each side
// comes to nine tenths of the area: 400 by 500 gives 360 by 450. The usable area wins over the
// full bounds where it is known, the full bounds stand in where it is not, and without a primary
// display the default is taken as it is.
TEST(PlatformWindowStartSize, TheDefaultWithinTheUsableAreaOfThePrimaryDisplay)
{
    const struct {
        std::optional<Display> primary;
        QSizeF expected;
    } cases[] = {
        {Display{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800)}, QSizeF(440, 600)},
        {Display{QRectF(0, 0, 1280, 800), QRectF(0, 25, 400, 500)}, QSizeF(360, 450)},
        {Display{QRectF(0, 0, 400, 500), std::nullopt}, QSizeF(360, 450)},
        {std::nullopt, QSizeF(440, 600)},
    };
    for (const auto &row : cases) {
        FakeDisplays displays;
        displays.primaryDisplay = row.primary;
        EXPECT_EQ(PlatformWindow::startSize(displays), row.expected);
    }
}

// A saved origin is given back only if both coordinates are present and the window's top would be
// reachable there. With the usable area starting at y 25, a top of 200 is accepted and a top of 10
// is not. No result means the caller has no saved place to use.
TEST(PlatformWindowSavedOrigin, OnlyWhileTheTitleBarIsStillOnADisplay)
{
    const auto props = [](std::optional<double> left, std::optional<double> top) {
        WindowProps out;
        out.left = left;
        out.top = top;
        return out;
    };
    // The size counts as well as the origin: at x -300 a window 440 wide still shows 140 units on
    // the display, yet that row expects no origin.
    const QSizeF size(440, 600);
    const Display primary{QRectF(0, 0, 1280, 800), QRectF(0, 25, 1280, 775)};
    // This display reports no usable area, so its full bounds have to serve. They span x from 1280
    // to 3200, which is why 2000 is accepted once it is connected.
    const Display right{QRectF(1280, 0, 1920, 1080), std::nullopt};
    const struct {
        WindowProps props;
        QList<Display> displays;
        std::optional<QPointF> expected;
    } cases[] = {
        {props(100, 200), {primary}, QPointF(100, 200)},
        {WindowProps{}, {primary}, std::nullopt},
        {props(100, std::nullopt), {primary}, std::nullopt},
        // Under the top bar, or hanging off the left edge.
        {props(100, 10), {primary}, std::nullopt},
        {props(-300, 200), {primary}, std::nullopt},
        // On a display that has since gone; on it while it is there.
        {props(2000, 100), {primary}, std::nullopt},
        {props(2000, 100), {primary, right}, QPointF(2000, 100)},
        {props(std::numeric_limits<double>::quiet_NaN(), 100), {primary}, std::nullopt},
    };
    for (const auto &row : cases) {
        FakeDisplays displays;
        displays.all = row.displays;
        // The -1 only stands for a missing coordinate in the failure message; it is never passed
        // to the function.
        EXPECT_EQ(PlatformWindow::savedOrigin(row.props, size, displays), row.expected)
            << row.props.left.value_or(-1) << "," << row.props.top.value_or(-1);
    }
}

// Version 10 keeps the system frame and the versions from 11 on go frameless. Empty props give the
// default 440 by 600, and stored ones replace it.
TEST_F(HostWindowTest, InitSizesTheWindowAndHandsTheCloseButtonToTheApplication)
{
    const struct {
        int version;
        WindowProps props;
        QSize size;
        bool frameless;
    } cases[] = {
        {10, WindowProps{}, QSize(440, 600), false},
        {11, WindowProps{}, QSize(440, 600), true},
        {14, WindowProps{500, 700, 3.0, 4.0, 1.0}, QSize(500, 700), true},
    };
    for (const auto &row : cases) {
        // The rows share one host window, so the flags and the close rule go back to plain values
        // first. Otherwise a frameless hint or a prevented close left by an earlier row could
        // satisfy a later one.
        hostWindow.setFlags(Qt::Window);
        controller().preventClose = false;
        runTask(window.init(row.version, row.props));
        EXPECT_EQ(hostWindow.geometry().size(), row.size) << row.version;
        EXPECT_EQ(hostWindow.flags().testFlag(Qt::FramelessWindowHint), row.frameless) << row.version;
        EXPECT_EQ(hostWindow.minimumSize(), QSize(380, 400));
        EXPECT_TRUE(controller().preventClose);
    }
}

// A show starts a settle period during which the taskbar entry must stay. A hide inside it takes
// the window away at once but leaves the entry's removal waiting for the timer.
TEST_F(HostWindowTest, AHideWithinTheSettlePeriodDropsTheTaskbarEntryWhenItEnds)
{
    runTask(client.ensureInitialized());
    runTask(window.show());
    EXPECT_TRUE(hostWindow.isVisible());
    ASSERT_EQ(timers->pending(), 1);
    EXPECT_EQ(timers->started.last().delay, WindowVisibilityController::dockSettleDelay);

    runTask(window.hide());
    EXPECT_FALSE(hostWindow.isVisible());
    EXPECT_FALSE(WindowPlugin::instance()->skipTaskbar()) << "dropped before the second passed";

    // Ending the settle period by hand lets the waiting removal run. It finishes asynchronously,
    // hence the wait before the flag is read.
    test::firePending(*timers);
    ASSERT_TRUE(ChannelPeer::waitUntil([] { return WindowPlugin::instance()->skipTaskbar(); }));
    EXPECT_FALSE(window.visibility().pendingDockHide());

    // Outside a settle period a hide drops it at once.
    runTask(window.show());
    // The second show has to bring the entry back first, or the final check would pass on the
    // state left by the first hide.
    EXPECT_FALSE(WindowPlugin::instance()->skipTaskbar());
    // Firing the timer here closes the settle period of the second show, so the hide that follows
    // finds none running and needs no later step.
    test::firePending(*timers);
    runTask(window.hide());
    EXPECT_TRUE(WindowPlugin::instance()->skipTaskbar());
}

// The second show withdraws the removal that the hide left waiting, so a quick hide and show never
// costs the window its taskbar entry.
TEST_F(HostWindowTest, AShowWithinTheSettlePeriodKeepsTheTaskbarEntry)
{
    runTask(client.ensureInitialized());
    runTask(window.show());
    runTask(window.hide());
    runTask(window.show());
    EXPECT_FALSE(window.visibility().pendingDockHide());
    // Any timer still pending is fired on purpose: a removal that had not been withdrawn would run
    // now and be caught by the last check.
    test::firePending(*timers);
    ChannelPeer::settle();
    EXPECT_TRUE(hostWindow.isVisible());
    EXPECT_FALSE(WindowPlugin::instance()->skipTaskbar());
}

// Show and hide run in order, and an exception in one belongs to the caller of that one alone. It
// must not block the steps queued behind it.
TEST(WindowVisibilityControllerTest, AFailingStepReachesItsCallerAndTheNextStillRuns)
{
    QStringList journal;
    WindowVisibilityController visibility(
        [&]() -> QCoro::Task<void> {
            journal.append(QStringLiteral("show"));
            throw std::runtime_error("no window");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the plain call itself instead of being carried by the returned task.
            co_return;
        },
        [&]() -> QCoro::Task<void> {
            journal.append(QStringLiteral("hide"));
            co_return;
        },
        [&](bool hidden) -> QCoro::Task<void> {
            journal.append(hidden ? QStringLiteral("dock off") : QStringLiteral("dock on"));
            co_return;
        },
        std::make_shared<test::AppTimers>());
    // Both calls are made before either is awaited, so the hide is already requested when the
    // failure of the show is collected.
    QCoro::Task<void> show = visibility.show();
    QCoro::Task<void> hide = visibility.hide();
    EXPECT_THROW(runTask(std::move(show)), std::runtime_error);
    runTask(std::move(hide));
    // There is no "dock on" because the show failed before that step. "dock off" follows the hide
    // directly, with no timer fired, since the failed show left no settle period to wait for.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("dock off")}));
}

// A maximised, minimised or full-screen window has bounds that are not its normal ones, so they
// must not replace the stored size. Zero, NaN and infinite widths are refused for the same reason:
// a later start could not use them.
TEST_F(ScriptedHostTest, CaptureKeepsOnlyANormalUsableSize)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        bool maximized;
        bool minimized;
        bool fullScreen;
        double width;
        bool stored;
    } cases[] = {
        {"normal", false, false, false, 520, true},
        {"maximised", true, false, false, 520, false},
        {"minimised", false, true, false, 520, false},
        {"full screen", false, false, true, 520, false},
        {"zero width", false, false, false, 0, false},
        {"NaN width", false, false, false, nan, false},
        {"infinite width", false, false, false, std::numeric_limits<double>::infinity(), false},
    };
    auto timers = std::make_shared<test::AppTimers>();
    PlatformWindow facade(client, timers, displays);
    const WindowProps props{440, 600, 12.0, 34.0, 2.0};
    // Each row scripts all four answers again, so nothing carries over from the row before. Only
    // the width varies in the bounds; the height stays a valid 640, which pins a refusal on the
    // width or the state.
    for (const auto &row : cases) {
        const QString channel = QStringLiteral("window");
        host.answer(channel, QStringLiteral("isMaximized"), MethodResult::success(row.maximized));
        host.answer(channel, QStringLiteral("isMinimized"), MethodResult::success(row.minimized));
        host.answer(channel, QStringLiteral("isFullScreen"), MethodResult::success(row.fullScreen));
        host.answer(channel, QStringLiteral("getBounds"),
            MethodResult::success(QVariantMap{{QStringLiteral("x"), 5.0}, {QStringLiteral("y"), 6.0},
                {QStringLiteral("width"), row.width}, {QStringLiteral("height"), 640.0}}));
        const std::optional<WindowProps> captured = runTask(facade.captureNormalGeometry(props));
        ASSERT_EQ(captured.has_value(), row.stored) << row.name;
        if (captured) {
            // Only the size comes from the host: 440 by 600 becomes 520 by 640. The other three
            // values are carried over from the given props, and the reported x 5 and y 6 are
            // ignored.
            EXPECT_EQ(*captured, (WindowProps{520, 640, 12.0, 34.0, 2.0}));
        }
    }
}

TEST_F(ScriptedHostTest, TheInitFailureWindowOnAVisibleWindowAppliesOnlyTheListenerAndTheCloseRules)
{
    host.answer(QStringLiteral("window"), QStringLiteral("isVisible"), MethodResult::success(true));
    PlatformWindow facade(client, std::make_shared<test::AppTimers>(), displays);
    int exits = 0;
    runTask(facade.showInitFailure([&] { ++exits; }));
    // The list ends at the visibility query: a window already on screen is neither resized, moved,
    // shown nor focused.
    EXPECT_EQ(host.methods(QStringLiteral("window")),
        (QStringList{QStringLiteral("ensureInitialized"), QStringLiteral("setPreventClose"),
            QStringLiteral("setTitleBarStyle"), QStringLiteral("isVisible")}));
    EXPECT_EQ(
        lastArguments(QStringLiteral("setTitleBarStyle")).value(QStringLiteral("style")), QStringLiteral("normal"));
    // A close event from the host must reach the callback given to showInitFailure, which is the
    // way out of a failed start.
    host.call(QStringLiteral("window"), QStringLiteral("onEvent"),
        QVariantMap{{QStringLiteral("name"), QStringLiteral("close")}});
    EXPECT_EQ(exits, 1);
}

TEST_F(ScriptedHostTest, TheInitFailureWindowIsSizedCentredAndShown)
{
    host.answer(QStringLiteral("window"), QStringLiteral("isVisible"), MethodResult::success(false));
    host.answer(QStringLiteral("window"), QStringLiteral("getBounds"),
        MethodResult::success(QVariantMap{{QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 0.0},
            {QStringLiteral("width"), 680.0}, {QStringLiteral("height"), 580.0}}));
    PlatformWindow facade(client, std::make_shared<test::AppTimers>(), displays);
    runTask(facade.showInitFailure([] {}));
    const QStringList methods = host.methods(QStringLiteral("window"));
    // The first four calls are the same preparation that the test above lists in full, so only
    // what follows them is compared.
    EXPECT_EQ(methods.mid(4),
        (QStringList{QStringLiteral("setBounds"), QStringLiteral("getBounds"), QStringLiteral("setBounds"),
            QStringLiteral("show"), QStringLiteral("focus")}));
    // The last setBounds carries a position and no size, so it only moves the window. Centring 680
    // by 580 in an area of 1280 by 800 gives (1280 - 680) / 2 = 300 and (800 - 580) / 2 = 110.
    EXPECT_EQ(lastArguments(QStringLiteral("setBounds")),
        (QVariantMap{{QStringLiteral("x"), 300.0}, {QStringLiteral("y"), 110.0}}));
}

// The error answer stops the sequence before the show, and the task still ends normally: a failure
// while reporting a failure goes to the log and not to the caller.
TEST_F(ScriptedHostTest, AFailingInitFailureWindowIsLogged)
{
    host.answer(QStringLiteral("window"), QStringLiteral("setPreventClose"),
        MethodResult::error(QStringLiteral("not_initialized"), QStringLiteral("ensureInitialized has not run")));
    test::LogCapture log;
    PlatformWindow facade(client, std::make_shared<test::AppTimers>(), displays);
    runTask(facade.showInitFailure([] {}));
    EXPECT_TRUE(log.contains(QStringLiteral("show init failure window failed ")));
    EXPECT_FALSE(host.methods(QStringLiteral("window")).contains(QStringLiteral("show")));
}

} // namespace
} // namespace tovrin
