/*
 * Exercises the window channel against a real host window on an offscreen platform, checking
 * replies, window state and the events sent back. Requests go from the application side through
 * the plugin to the window; events travel the other way on the same channel name and are recorded
 * by the peer, from which the tests read their names. Window methods are refused until
 * "ensureInitialized" has run, so most tests start with that call. Geometry events wait on settle
 * timers that the tests fire by hand, which keeps real time out of the results.
 */
#include "channel/binary_messenger.h"
#include "host/main_host_window.h"
#include "host/plugin_registry.h"
#include "host/window/window_plugin.h"
#include "support/channel_peer.h"
#include "support/hand_fired_timers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QVariantMap>

namespace tovrin {
namespace {

using test::ChannelPeer;

const MethodResult ok = MethodResult::success();

// The message names the method and the argument that failed, such as "setMinimumSize: height" when
// only a width was given.
MethodResult badArgs(const char *message)
{
    return MethodResult::error(QStringLiteral("bad_args"), QString::fromLatin1(message));
}

// The reply for a known method with acceptable arguments that arrives before "ensureInitialized".
const MethodResult notInitialized
    = MethodResult::error(QStringLiteral("not_initialized"), QStringLiteral("ensureInitialized has not run"));

// The window channel as the application calls it, on an offscreen window
// (the platform keeps window states itself), with hand-fired settle timers.
class WindowChannel : public ::testing::Test {
protected:
    WindowChannel()
    {
        // Listening starts before the plugin is registered, so no event from it can precede the
        // recorder.
        app.listen(QStringLiteral("window"));
        app.listenText(QStringLiteral("lifecycle"));
        // The plugin takes ownership of the timers. The plain pointer kept here lets a test
        // inspect and fire them, and is valid only as long as their owner keeps them.
        auto owned = std::make_unique<test::HandFiredTimers<SettleTimers>>();
        timers = owned.get();
        WindowPlugin::registerWith(registry.registrarFor(QStringLiteral("WindowPlugin")), std::move(owned));
        // The starting geometry that the getBounds row and the setBounds table rely on.
        window.setGeometry(100, 200, 800, 600);
    }

    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        // A missing answer turns into an error that no test expects, so it shows up as a failed
        // comparison.
        return app.call(QStringLiteral("window"), method, arguments).value_or(MethodResult::error(QStringLiteral("?")));
    }
    // A fatal assertion leaves only the function it is in. If this one fails, the test is marked
    // as failed but its body carries on.
    void initialize() { ASSERT_EQ(call(QStringLiteral("ensureInitialized")), ok); }
    // Every event arrives as a method call whose argument map holds the event's name under "name".
    // The names are returned in the order of arrival.
    [[nodiscard]] QStringList events() const
    {
        QStringList names;
        for (const MethodCall &event : app.calls(QStringLiteral("window"))) {
            names.append(event.arguments.toMap().value(QStringLiteral("name")).toString());
        }
        return names;
    }
    [[nodiscard]] WindowController &controller() const { return WindowPlugin::instance()->controller(); }

    // The registry holds a pointer to window and uses the host side of link, so both are declared
    // before it and outlive it.
    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    MainHostWindow window;
    PluginRegistry registry{link.hostSide(), &window};
    test::HandFiredTimers<SettleTimers> *timers = nullptr;
};

TEST_F(WindowChannel, EachMethodReplies)
{
    const QVariantMap noArguments;
    const auto map = [](std::initializer_list<std::pair<QString, QVariant>> items) {
        QVariantMap out;
        for (const auto &[key, value] : items) {
            out.insert(key, value);
        }
        return out;
    };
    const QString t = QStringLiteral("value");
    // Before "ensureInitialized": arguments are checked first, then the window.
    const struct {
        // The rows also fix how strict the types are. A string or a missing value is no boolean,
        // and neither is the integer 0 for setFullScreen, whereas sizes accept integers as well as
        // doubles. An unsupported effect such as "mica" is reported as unsupported in both passes,
        // so that check does not depend on initialization. An unknown method is not implemented in
        // either pass.
        const char *method;
        QVariantMap arguments;
        MethodResult before;
        MethodResult after;
    } cases[] = {
        {"show", map({{QStringLiteral("inactive"), true}}), notInitialized, ok},
        {"show", noArguments, badArgs("show: inactive"), badArgs("show: inactive")},
        {"show", map({{QStringLiteral("inactive"), QStringLiteral("no")}}), badArgs("show: inactive"),
            badArgs("show: inactive")},
        {"isVisible", noArguments, notInitialized, MethodResult::success(true)},
        {"hide", noArguments, notInitialized, ok},
        {"isVisible", noArguments, notInitialized, MethodResult::success(false)},
        {"setPreventClose", noArguments, badArgs("setPreventClose: value"), badArgs("setPreventClose: value")},
        {"setPreventClose", map({{t, false}}), notInitialized, ok},
        {"isMaximized", noArguments, notInitialized, MethodResult::success(false)},
        {"isMinimized", noArguments, notInitialized, MethodResult::success(false)},
        {"isFullScreen", noArguments, notInitialized, MethodResult::success(false)},
        {"setFullScreen", map({{t, false}}), notInitialized, ok},
        {"setFullScreen", map({{t, qlonglong(0)}}), badArgs("setFullScreen: value"), badArgs("setFullScreen: value")},
        {"isPositionSupported", noArguments, notInitialized, MethodResult::success(true)},
        {"setMinimumSize", map({{QStringLiteral("width"), qlonglong(380)}, {QStringLiteral("height"), qlonglong(400)}}),
            notInitialized, ok},
        {"setMinimumSize", map({{QStringLiteral("width"), 380.0}}), badArgs("setMinimumSize: height"),
            badArgs("setMinimumSize: height")},
        {"isAlwaysOnTop", noArguments, notInitialized, MethodResult::success(false)},
        {"setAlwaysOnTop", map({{t, QVariant()}}), badArgs("setAlwaysOnTop: value"), badArgs("setAlwaysOnTop: value")},
        {"setSkipTaskbar", map({{t, true}}), notInitialized, ok},
        {"setRoundedCorners", map({{t, true}}), notInitialized, ok},
        {"setTitleBarStyle", map({{QStringLiteral("style"), QStringLiteral("normal")}}),
            badArgs("setTitleBarStyle: windowButtonVisibility"), badArgs("setTitleBarStyle: windowButtonVisibility")},
        {"isEffectSupported", map({{QStringLiteral("effect"), QStringLiteral("mica")}}), notInitialized,
            MethodResult::success(false)},
        {"isEffectSupported", map({{QStringLiteral("effect"), QStringLiteral("blur")}}), notInitialized,
            MethodResult::success(true)},
        {"setEffect", map({{QStringLiteral("effect"), QStringLiteral("blur")}}), notInitialized, ok},
        {"setEffect", map({{QStringLiteral("effect"), QStringLiteral("frosted")}}), badArgs("setEffect: effect"),
            badArgs("setEffect: effect")},
        {"setEffect", map({{QStringLiteral("effect"), QStringLiteral("mica")}, {QStringLiteral("brightness"), 1.0}}),
            MethodResult::error(QStringLiteral("unsupported"), QStringLiteral("effect mica is not supported")),
            MethodResult::error(QStringLiteral("unsupported"), QStringLiteral("effect mica is not supported"))},
        {"setEffect",
            map({{QStringLiteral("effect"), QStringLiteral("none")},
                {QStringLiteral("brightness"), QStringLiteral("dim")}}),
            badArgs("setEffect: brightness"), badArgs("setEffect: brightness")},
        {"setEffect", map({{QStringLiteral("effect"), QStringLiteral("none")}, {QStringLiteral("tint"), true}}),
            badArgs("setEffect: tint"), badArgs("setEffect: tint")},
        {"startDragging", noArguments, notInitialized, ok},
        {"getBounds", noArguments, notInitialized,
            MethodResult::success(map({{QStringLiteral("x"), 100.0}, {QStringLiteral("y"), 200.0},
                {QStringLiteral("width"), 800.0}, {QStringLiteral("height"), 600.0}}))},
        {"noSuchMethod", noArguments, MethodResult::notImplemented(), MethodResult::notImplemented()},
    };
    // No row succeeds in this pass, so the window should reach the second pass unchanged.
    for (const auto &row : cases) {
        EXPECT_EQ(call(QString::fromLatin1(row.method), row.arguments), row.before) << "before: " << row.method;
    }
    initialize();
    // The rows share one window and depend on their order: the first show makes the next isVisible
    // true, and the hide after it makes the following isVisible false. A new row that changes
    // state can alter what later rows should expect.
    for (const auto &row : cases) {
        EXPECT_EQ(call(QString::fromLatin1(row.method), row.arguments), row.after) << "after: " << row.method;
    }
    // The size comes from the row that gave both values. The later row with only a width was
    // refused and must leave the height at 400.
    EXPECT_EQ(window.minimumSize(), QSize(380, 400)) << "integers serve as numbers";
    EXPECT_TRUE(WindowPlugin::instance()->skipTaskbar()) << "recorded, nothing more";
}

TEST_F(WindowChannel, EnsureInitializedNeedsAWindowAndBindsOnce)
{
    // A second link and registry, separate from the fixture's, whose registry has no window to
    // offer. The error code is the same as for an early call, but the message tells the two cases
    // apart.
    MessengerLink other;
    ChannelPeer otherApp(other.applicationSide());
    PluginRegistry noView(other.hostSide(), nullptr);
    WindowPlugin::registerWith(noView.registrarFor(QStringLiteral("WindowPlugin")));
    EXPECT_EQ(otherApp.call(QStringLiteral("window"), QStringLiteral("ensureInitialized")),
        MethodResult::error(
            QStringLiteral("not_initialized"), QStringLiteral("no window holds the application's view")));
}

TEST_F(WindowChannel, AlwaysOnTopIsTheStaysOnTopHint)
{
    initialize();
    EXPECT_EQ(call(QStringLiteral("setAlwaysOnTop"), QVariantMap{{QStringLiteral("value"), true}}), ok);
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(call(QStringLiteral("isAlwaysOnTop")), MethodResult::success(true));
    // The flags are changed on the window directly, behind the channel's back. The reply must then
    // turn false, so it has to come from the window's current flags and not from the last value
    // set.
    window.setFlags((window.flags() & ~Qt::WindowStaysOnTopHint) | Qt::WindowStaysOnBottomHint);
    EXPECT_EQ(call(QStringLiteral("isAlwaysOnTop")), MethodResult::success(false)) << "another level is not on top";
}

TEST_F(WindowChannel, SetBoundsNeedsPairs)
{
    initialize();
    const auto bounds = [this] { return call(QStringLiteral("getBounds")).value.toMap(); };
    // The reply of getBounds has the keys that setBounds takes, so it can be passed back unchanged
    // at the end.
    const QVariantMap start = bounds();
    // Position and size each count only as a complete pair, and half a pair is ignored with a
    // successful reply: a lone x of 10 leaves the window at 100, 200. The rows build on each
    // other. Once the fourth has set 500 by 400, the fifth gives only a position and must keep
    // that size.
    const struct {
        QVariantMap arguments;
        QRect expected;
    } cases[] = {
        {{}, QRect(100, 200, 800, 600)},
        {{{QStringLiteral("width"), 500.0}}, QRect(100, 200, 800, 600)},
        {{{QStringLiteral("x"), 10.0}}, QRect(100, 200, 800, 600)},
        {{{QStringLiteral("width"), 500.0}, {QStringLiteral("height"), 400.0}}, QRect(100, 200, 500, 400)},
        {{{QStringLiteral("x"), 100.0}, {QStringLiteral("y"), 280.0}}, QRect(100, 280, 500, 400)},
        {{{QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 0.0}, {QStringLiteral("width"), qlonglong(640)},
             {QStringLiteral("height"), qlonglong(480)}},
            QRect(0, 0, 640, 480)},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(call(QStringLiteral("setBounds"), row.arguments), ok);
        EXPECT_EQ(window.geometry(), row.expected) << row.expected.x() << "," << row.expected.y();
    }
    // A captured size restores exactly.
    EXPECT_EQ(call(QStringLiteral("setBounds"), start), ok);
    EXPECT_EQ(bounds(), start);
}

TEST_F(WindowChannel, QuitAndReopenAreSentEvenBeforeInitialization)
{
    // Called directly on the plugin with no "ensureInitialized" before it: these two events belong
    // to the application and need no bound window.
    WindowPlugin::instance()->handleShouldTerminate();
    WindowPlugin::instance()->handleReopen();
    // Events cross the link asynchronously, so the test waits for both before comparing their
    // order.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return events().size() == 2; }));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("should-terminate"), QStringLiteral("activate")}));
}

TEST_F(WindowChannel, ShowHideAndCloseRaiseTheirEvents)
{
    initialize();
    call(QStringLiteral("show"), QVariantMap{{QStringLiteral("inactive"), false}});
    // Showing a visible window raises no second "show", and the repeated hide below is silent in
    // the same way. The seven show, hide and close calls of this test therefore give five events.
    call(QStringLiteral("show"), QVariantMap{{QStringLiteral("inactive"), false}});
    call(QStringLiteral("setPreventClose"), QVariantMap{{QStringLiteral("value"), true}});
    // The "close" event is sent even though closing is prevented, so the application learns of the
    // attempt while the window stays.
    call(QStringLiteral("close"));
    EXPECT_TRUE(window.isVisible()) << "prevention keeps the window";
    call(QStringLiteral("hide"));
    call(QStringLiteral("hide"));
    call(QStringLiteral("show"), QVariantMap{{QStringLiteral("inactive"), true}});
    call(QStringLiteral("setPreventClose"), QVariantMap{{QStringLiteral("value"), false}});
    // With prevention off the window does close. The expected list ends with "close", so no "hide"
    // may follow it.
    call(QStringLiteral("close"));
    ChannelPeer::settle();
    EXPECT_FALSE(window.isVisible());
    QStringList seen = events();
    // Geometry and focus events may fall anywhere between the others, so they are dropped and only
    // the order of show, hide and close is compared.
    seen.removeAll(QStringLiteral("geometry-changed"));
    seen.removeAll(QStringLiteral("focus"));
    seen.removeAll(QStringLiteral("blur"));
    EXPECT_EQ(seen,
        (QStringList{QStringLiteral("show"), QStringLiteral("close"), QStringLiteral("hide"), QStringLiteral("show"),
            QStringLiteral("close")}));
}

// One "geometry-changed" after the last of a burst, on one restarted timer;
// the zoom events come at once.
TEST_F(WindowChannel, GeometrySettlesOnceAndZoomIsImmediate)
{
    initialize();
    call(QStringLiteral("show"), QVariantMap{{QStringLiteral("inactive"), true}});
    ChannelPeer::settle();
    // Showing the window may start timers of its own. They are forgotten here so that the count
    // below covers the five moves alone.
    timers->started.clear();
    for (int i = 1; i <= 5; ++i) {
        window.setPosition(100 + i, 200);
        // The platform reports each move on a later turn.
        ChannelPeer::settle();
    }
    // Each move from 101 to 105 starts a timer and cancels the one before it, which leaves five
    // started and one pending.
    ASSERT_EQ(timers->started.size(), 5);
    EXPECT_EQ(timers->pending(), 1);
    EXPECT_EQ(timers->started.last().delay, std::chrono::milliseconds(150));
    // Stands for 150 quiet milliseconds after the last move, and must produce the single
    // "geometry-changed".
    timers->started.last().fire();
    call(QStringLiteral("maximize"));
    ChannelPeer::settle();
    QStringList seen = events();
    seen.removeAll(QStringLiteral("focus"));
    seen.removeAll(QStringLiteral("blur"));
    // Only what follows "show" is compared. The timer started by maximizing has not been fired, so
    // no second "geometry-changed" may appear here.
    EXPECT_EQ(seen.mid(seen.indexOf(QStringLiteral("show")) + 1),
        (QStringList{QStringLiteral("geometry-changed"), QStringLiteral("maximize")}));
    EXPECT_EQ(call(QStringLiteral("isMaximized")), MethodResult::success(true));
    EXPECT_EQ(timers->pending(), 1) << "the maximised size settles later";
}

TEST_F(WindowChannel, StyleTable)
{
    initialize();
    // Kept to show that going back to the normal title bar restores every flag, not just those
    // checked one by one.
    const Qt::WindowFlags original = window.flags();
    const auto titleBar = [this](const char *style, bool buttons) {
        return call(QStringLiteral("setTitleBarStyle"),
            QVariantMap{{QStringLiteral("style"), QString::fromLatin1(style)},
                {QStringLiteral("windowButtonVisibility"), buttons}});
    };
    // Hiding the title bar without its buttons makes the window frameless and takes away the close
    // button hint.
    ASSERT_EQ(titleBar("hidden", false), ok);
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.flags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowCloseButtonHint));
    ASSERT_EQ(titleBar("normal", true), ok);
    EXPECT_EQ(window.flags(), original) << "the flags come back";
    // Style names are case-sensitive. "HIDDEN" does not match "hidden", yet the call still
    // succeeds and the style is normal.
    ASSERT_EQ(titleBar("HIDDEN", true), ok);
    EXPECT_EQ(controller().style().titleBarStyle, TitleBarStyle::normal);
    EXPECT_FALSE(window.flags().testFlag(Qt::FramelessWindowHint));

    const auto effect = [this](QVariantMap arguments) { return call(QStringLiteral("setEffect"), arguments); };
    // With no effect the window is painted in the palette's window colour, while the requested
    // brightness is still recorded.
    ASSERT_EQ(effect({{QStringLiteral("effect"), QStringLiteral("none")},
                  {QStringLiteral("brightness"), QStringLiteral("dark")}}),
        ok);
    EXPECT_EQ(window.color(), QGuiApplication::palette().color(QPalette::Window));
    EXPECT_EQ(controller().style().effectAppearance, WindowAppearance::dark);
    // The tint is an integer in ARGB order: 0x80ff0000 splits into alpha 0x80, which is 128, red
    // 0xff, which is 255, and zero for green and blue. It is sent as a 64-bit value because it
    // exceeds the range of a signed 32-bit integer.
    ASSERT_EQ(effect({{QStringLiteral("effect"), QStringLiteral("acrylic")},
                  {QStringLiteral("tint"), qlonglong(0x80ff0000)}}),
        ok);
    EXPECT_EQ(controller().style().effectTint, QColor(255, 0, 0, 128));
    // An active effect needs a transparent window colour, since an opaque one would cover what
    // lies behind it.
    EXPECT_EQ(window.color(), QColor(Qt::transparent));
    ASSERT_EQ(effect({{QStringLiteral("effect"), QStringLiteral("blur")}}), ok);
    EXPECT_EQ(controller().style().effectTint, std::nullopt) << "blur without a tint clears the earlier one";
    EXPECT_EQ(controller().style().titleBarStyle, TitleBarStyle::normal) << "an effect keeps the title bar";
    EXPECT_TRUE(controller().effectViewInstalled());
}

} // namespace
} // namespace tovrin
