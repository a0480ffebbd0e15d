/*
 * Sends requests over the "window" channel to the plugin that runs a real MainHostWindow, and
 * checks the window's state, the events sent back and the time each one arrived. The base fixture
 * wires both ends together, records events and initialises the plugin in its constructor, so a
 * test can begin with a call at once. The derived fixture adds a running openbox for the tests
 * that need a title bar and real placement. Waiting is done through ChannelPeer, and a wait whose
 * condition is never true serves as a plain pause.
 */
#include "channel/binary_messenger.h"
#include "host/main_host_window.h"
#include "host/plugin_registry.h"
#include "host/window/window_plugin.h"
#include "host/window/window_style.h"
#include "support/channel_peer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVariantMap>
#include <QWindow>

namespace tovrin {
namespace {

using test::ChannelPeer;

// The window channel on a real X window. Every event is recorded with the
// time it arrived, so the settle delay is checked against when it came, not
// by waiting a fixed time.
class WindowDesktop : public ::testing::Test {
protected:
    WindowDesktop()
    {
        // The handler and the lifecycle listener are set before the plugin is registered, so its
        // first messages are caught. The MethodChannel here is a temporary: the fixture relies on
        // the handler staying with the messenger after it is gone. Each event is answered with
        // success.
        MethodChannel(link.applicationSide(), QStringLiteral("window"))
            .setMethodCallHandler([this](const MethodCall &call, const MethodReply &reply) {
                events.append({call.arguments.toMap().value(QStringLiteral("name")).toString(), clock.elapsed()});
                reply.success();
            });
        app.listenText(QStringLiteral("lifecycle"));
        WindowPlugin::registerWith(registry.registrarFor(QStringLiteral("WindowPlugin")));
        window.setGeometry(100, 100, 640, 480);
        // Has to run before the first call below, because the handler stamps events with
        // elapsed(), which has no meaning on a timer that was not started.
        clock.start();
        // Only an EXPECT can stand here: ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(call(QStringLiteral("ensureInitialized")), MethodResult::success());
    }

    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        return app.call(QStringLiteral("window"), method, arguments).value_or(MethodResult::error(QStringLiteral("?")));
    }
    // A failed ASSERT in a helper leaves the helper only, so the test is marked as failed but runs
    // on after this call.
    void show(bool inactive = false)
    {
        ASSERT_EQ(
            call(QStringLiteral("show"), QVariantMap{{QStringLiteral("inactive"), inactive}}), MethodResult::success());
    }
    // Gives the event names in order of arrival. Focus, blur and geometry events are left out by
    // default, as they depend on the display and on timing and would upset exact comparisons.
    [[nodiscard]] QStringList names(const QStringList &ignored
        = {QStringLiteral("focus"), QStringLiteral("blur"), QStringLiteral("geometry-changed")}) const
    {
        QStringList out;
        for (const auto &[name, at] : events) {
            if (!ignored.contains(name)) {
                out.append(name);
            }
        }
        return out;
    }
    // Passes an empty list so that nothing is ignored; with the default, "geometry-changed" would
    // always count as 0.
    [[nodiscard]] qsizetype count(const QString &name) const { return names({}).count(name); }

    // `at` is in milliseconds on the fixture's clock, so it can be compared directly with
    // clock.elapsed().
    struct Event {
        QString name;
        qint64 at;
    };
    MessengerLink link;
    ChannelPeer app{link.applicationSide()};
    // Declared before the registry, which is given its address and so must be destroyed first.
    MainHostWindow window;
    PluginRegistry registry{link.hostSide(), &window};
    QElapsedTimer clock;
    QList<Event> events;
};

// The second "show" and the second "hide" change nothing: both are answered with success, yet
// neither adds an event.
TEST_F(WindowDesktop, ShowAndHideRaiseTheirEventsOnce)
{
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return window.isExposed(); }));
    show();
    ASSERT_EQ(call(QStringLiteral("hide")), MethodResult::success());
    ASSERT_EQ(call(QStringLiteral("hide")), MethodResult::success());
    ChannelPeer::settle();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
}

// A prevented close still raises "close", so that the application can decide what to do, but the
// window stays. Once prevention is off the same call raises the event again and the window goes,
// which is why the expected list has "close" twice and no "hide".
TEST_F(WindowDesktop, ClosePreventionKeepsTheWindow)
{
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return window.isExposed(); }));
    call(QStringLiteral("setPreventClose"), QVariantMap{{QStringLiteral("value"), true}});
    call(QStringLiteral("close"));
    ChannelPeer::settle();
    EXPECT_TRUE(window.isVisible());
    call(QStringLiteral("setPreventClose"), QVariantMap{{QStringLiteral("value"), false}});
    call(QStringLiteral("close"));
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !window.isVisible(); }));
    ChannelPeer::settle();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("show"), QStringLiteral("close"), QStringLiteral("close")}));
}

// A burst of moves gives one event, and not before 150 ms after the last.
TEST_F(WindowDesktop, ABurstOfMovesSettlesOnce)
{
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return window.isExposed(); }));
    // Whatever showing moved settles first.
    ChannelPeer::waitUntil([] { return false; }, 300);
    events.clear();
    qint64 lastMove = 0;
    for (int i = 1; i <= 10; ++i) {
        // Goes from (110, 105) to (200, 150) in ten steps. Each step waits until the window
        // reports its new x, so the moves are handled one by one; the result is ignored, and a
        // slow step only costs time.
        window.setPosition(100 + 10 * i, 100 + 5 * i);
        ChannelPeer::waitUntil([this, i] { return window.x() == 100 + 10 * i; }, 500);
        lastMove = clock.elapsed();
    }
    // Asks for exactly one, so events for separate moves cannot pass unnoticed here or in the
    // longer wait that follows.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return count(QStringLiteral("geometry-changed")) == 1; }));
    // Let a second event come if there were one.
    ChannelPeer::waitUntil([this] { return count(QStringLiteral("geometry-changed")) > 1; }, 400);
    EXPECT_EQ(count(QStringLiteral("geometry-changed")), 1);
    for (const auto &[name, at] : events) {
        if (name == QStringLiteral("geometry-changed")) {
            // If the last move was seen at 900, for example, the event may not be stamped earlier
            // than 1050.
            EXPECT_GE(at - lastMove, 150) << "no event before 150 ms after the last move";
        }
    }
}

TEST_F(WindowDesktop, MaximizeIsImmediateAndSettlesLater)
{
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return window.isExposed(); }));
    // A pause that is longer than the settle delay, so the geometry event caused by showing the
    // window falls before the clear and is not taken for the one from maximizing.
    ChannelPeer::waitUntil([] { return false; }, 300);
    events.clear();
    // Taken before the call, so both delays below are measured from a moment that surely precedes
    // the events.
    const qint64 asked = clock.elapsed();
    ASSERT_EQ(call(QStringLiteral("maximize")), MethodResult::success());
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return count(QStringLiteral("geometry-changed")) >= 1; }));
    ASSERT_GE(count(QStringLiteral("maximize")), 1);
    qint64 maximizedAt = -1;
    qint64 settledAt = -1;
    for (const auto &[name, at] : events) {
        // Keeps the first "maximize" but the last "geometry-changed", with -1 standing for not
        // seen yet. Asked at 1000, maximized at 1003 and settled at 1152 would pass: 3 is under
        // 150, 152 is not, and the order is right.
        if (name == QStringLiteral("maximize") && maximizedAt < 0) {
            maximizedAt = at;
        }
        if (name == QStringLiteral("geometry-changed")) {
            settledAt = at;
        }
    }
    EXPECT_LT(maximizedAt - asked, 150) << "maximize comes at once";
    // Counted from the request: the settle timer starts after it, while the
    // maximize event may be stamped a millisecond after the timer started.
    EXPECT_GE(settledAt - asked, 150) << "the geometry event comes after the settle delay";
    EXPECT_GT(settledAt, maximizedAt);
    EXPECT_EQ(call(QStringLiteral("isMaximized")), MethodResult::success(true));
}

// Hidden while the application's activity changes: "hidden" follows the
// toolkit's own message; the next show reports it visible once.
TEST_F(WindowDesktop, LifecycleReportsAHiddenWindow)
{
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return window.isExposed(); }));
    call(QStringLiteral("hide"));
    ChannelPeer::settle();
    QWindow other;
    other.setGeometry(0, 0, 200, 200);
    other.show();
    other.requestActivate();
    // The signal is emitted by hand, so the test does not depend on the X server really moving the
    // activation to the other window.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] {
        return app.texts(QStringLiteral("lifecycle")).contains(QStringLiteral("AppLifecycleState.hidden"));
    }));
    const QStringList afterHide = app.texts(QStringLiteral("lifecycle"));
    // Only the last two messages are compared, because showing and hiding have already left others
    // in front of them.
    EXPECT_EQ(afterHide.mid(afterHide.size() - 2),
        (QStringList{QStringLiteral("AppLifecycleState.inactive"), QStringLiteral("AppLifecycleState.hidden")}));
    other.hide();

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ChannelPeer::settle();
    // The application is active again by now but the window is still hidden. Messages up to this
    // point are skipped, so the count below covers the two shows alone; the second finds the
    // window visible and must not report it again.
    const qsizetype before = app.texts(QStringLiteral("lifecycle")).size();
    show();
    ChannelPeer::settle();
    show();
    ChannelPeer::settle();
    const QStringList afterShow = app.texts(QStringLiteral("lifecycle")).mid(before);
    EXPECT_EQ(afterShow.count(QStringLiteral("AppLifecycleState.resumed")), 1) << afterShow.join(u',').toStdString();
}

// Under a real window manager (openbox), which draws a title bar above the
// window and honours where the client asks to be put.
class WindowUnderAWindowManager : public WindowDesktop {
protected:
    void SetUp() override
    {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            // Skipping in SetUp() leaves out the test's body, but TearDown() still runs; it finds
            // the process not running and does nothing.
            GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
        }
        wm.start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(wm.waitForStarted(10000));
        // It manages windows once it decorates one.
        QWindow probe;
        probe.resize(100, 100);
        ASSERT_TRUE(ChannelPeer::waitUntil(
            [&probe] {
                // The condition is tried many times, so the probe is shown only when it is not
                // visible yet. A top margin above 0 means that a title bar has been put on it, and
                // the real window would then get one too.
                if (!probe.isVisible()) {
                    probe.show();
                }
                return probe.frameMargins().top() > 0;
            },
            20000));
        probe.hide();
        // As the host makes it: never placed.
        window.setPosition(0, 0);
    }
    void TearDown() override
    {
        // Asks the window manager to end and kills it only after five seconds, so that the next
        // test does not start a second one beside it.
        if (wm.state() != QProcess::NotRunning) {
            wm.terminate();
            if (!wm.waitForFinished(5000)) {
                wm.kill();
                wm.waitForFinished(5000);
            }
        }
    }
    [[nodiscard]] QRect workArea() const { return window.screen()->availableGeometry(); }
    // The frame's size can arrive after the window is exposed, so both are needed before any frame
    // geometry is compared.
    [[nodiscard]] bool decorated() const { return window.isExposed() && window.frameMargins().top() > 0; }

    QProcess wm;
};

TEST_F(WindowUnderAWindowManager, TheFirstWindowOpensCentredWithItsFrameInTheWorkArea)
{
    // As the application starts it: a size alone, then a show.
    ASSERT_EQ(call(QStringLiteral("setBounds"),
                  QVariantMap{{QStringLiteral("width"), 440.0}, {QStringLiteral("height"), 600.0}}),
        MethodResult::success());
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return decorated(); }, 10000));
    ChannelPeer::settle();
    const QRect frame = window.frameGeometry();
    // size() is the client area alone, so the requested 440 by 600 must not be reduced by the
    // frame.
    EXPECT_EQ(window.size(), QSize(440, 600));
    EXPECT_TRUE(workArea().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // Centred, give or take the frame the window manager added.
    const QPoint off = frame.center() - workArea().center();
    // The allowance is the whole frame in that direction plus one pixel for rounding. Borders of 1
    // on the left and right allow 3; a title bar of 20 and a lower border of 4 allow 25.
    EXPECT_LE(std::abs(off.x()), window.frameMargins().left() + window.frameMargins().right() + 1) << off.x();
    EXPECT_LE(std::abs(off.y()), window.frameMargins().top() + window.frameMargins().bottom() + 1) << off.y();
}

// The requested origin is the frame's corner, not the client area's. With a title bar 20 high,
// asking for y = 0 puts the frame at 0 and the client area at 20.
TEST_F(WindowUnderAWindowManager, AnOriginAtTheTopOfTheScreenKeepsTheTitleBarOnIt)
{
    ASSERT_EQ(call(QStringLiteral("setBounds"),
                  QVariantMap{{QStringLiteral("x"), 50.0}, {QStringLiteral("y"), 0.0}, {QStringLiteral("width"), 440.0},
                      {QStringLiteral("height"), 600.0}}),
        MethodResult::success());
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return decorated(); }, 10000));
    ChannelPeer::settle();
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(50, 0));
    EXPECT_GT(window.y(), 0) << "the client area sits below the title bar";
    // The size reads back as it was set, whatever the frame.
    const QVariantMap bounds = call(QStringLiteral("getBounds")).value.toMap();
    EXPECT_EQ(bounds.value(QStringLiteral("width")).toDouble(), 440.0);
    EXPECT_EQ(bounds.value(QStringLiteral("height")).toDouble(), 600.0);
}

TEST_F(WindowUnderAWindowManager, TheThemeVariantFollowsTheAppearanceAskedFor)
{
    show();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return decorated(); }, 10000));
    // Goes through both changes, dark to light and back, and ends on "dark", the value the title
    // bar check below expects to find unchanged.
    for (const char *brightness : {"dark", "light", "dark"}) {
        ASSERT_EQ(call(QStringLiteral("setEffect"),
                      QVariantMap{{QStringLiteral("effect"), QStringLiteral("none")},
                          {QStringLiteral("brightness"), QString::fromLatin1(brightness)}}),
            MethodResult::success());
        EXPECT_EQ(windowThemeVariant(window), QByteArray(brightness));
    }
    // A title bar change keeps it.
    ASSERT_EQ(call(QStringLiteral("setTitleBarStyle"),
                  QVariantMap{{QStringLiteral("style"), QStringLiteral("normal")},
                      {QStringLiteral("windowButtonVisibility"), true}}),
        MethodResult::success());
    EXPECT_EQ(windowThemeVariant(window), QByteArray("dark"));
}

} // namespace
} // namespace tovrin
