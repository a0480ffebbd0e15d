/*
 * Tests both directions of the window channel and the placement of a new window. Queries and
 * commands go from the client to a scripted host, whose answers and recorded arguments are
 * checked; events go from the host to the listeners registered with the client. The client keeps
 * plain pointers and belongs to the fixture, so each test removes its local listeners before they
 * go out of scope. The placement tests need no channel: they run calcWindowPosition on made-up
 * displays.
 */
#include "shell_fixture.h"

#include <cmath>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::FakeDisplays;
using test::ScriptedHostTest;

// The arguments of a window event are a map with the event's name under one key; the odd cases
// below break this form in different ways.
QVariantMap eventArguments(const char *name)
{
    return {{QStringLiteral("name"), QString::fromLatin1(name)}};
}

/// Records which operations reached it, in order.
class RecordingListener : public WindowListener {
public:
    QStringList heard;
    // Runs in the middle of a delivery, which lets a test change the client's listeners while it
    // is still going through them.
    std::function<void()> onFocus;

    void onWindowFocus() override
    {
        // Recorded before the hook runs, so the entry is there whatever the hook does.
        heard.append(QStringLiteral("focus"));
        if (onFocus) {
            onFocus();
        }
    }
    void onWindowGeometryChanged() override { heard.append(QStringLiteral("geometry-changed")); }
    void onWindowShouldTerminate() override { heard.append(QStringLiteral("should-terminate")); }
};

// A null would convert to false without complaint and look like a hidden window. The client has to
// report it as an error that names the method.
TEST_F(ScriptedHostTest, AQueryAnsweredWithNullFailsWithBadResult)
{
    host.answer(QStringLiteral("window"), QStringLiteral("isVisible"), MethodResult::success(QVariant()));
    try {
        test::runTask(client.isVisible());
        FAIL() << "a null answer was taken";
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("bad_result"));
        EXPECT_EQ(error.message(), QStringLiteral("isVisible answered null"));
    }
}

TEST_F(ScriptedHostTest, SetBoundsSendsOnlyWhatIsGiven)
{
    // The maps are compared whole, so the keys of the missing part must be absent and not sent as
    // null. The host can then tell "leave it" from a value.
    test::runTask(client.setBounds(std::nullopt, QSizeF(440, 600)));
    EXPECT_EQ(lastArguments(QStringLiteral("setBounds")),
        (QVariantMap{{QStringLiteral("width"), 440.0}, {QStringLiteral("height"), 600.0}}));
    test::runTask(client.setBounds(QPointF(10, 20), std::nullopt));
    EXPECT_EQ(lastArguments(QStringLiteral("setBounds")),
        (QVariantMap{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 20.0}}));
}

TEST_F(ScriptedHostTest, EventsReachEveryListenerAndOddOnesNone)
{
    RecordingListener first;
    RecordingListener second;
    client.addListener(&first);
    client.addListener(&second);
    // An unknown name, a bare string instead of a map, a map without a name, a name that is a
    // number, and a known name in the wrong case. The host still gets an ordinary success for each
    // of them.
    const QVariant odd[] = {eventArguments("bogus"), QVariant(QStringLiteral("focus")), QVariantMap{},
        QVariantMap{{QStringLiteral("name"), qlonglong(1)}}, eventArguments("Focus")};
    for (const QVariant &arguments : odd) {
        EXPECT_EQ(host.call(QStringLiteral("window"), QStringLiteral("onEvent"), arguments), MethodResult::success());
    }
    EXPECT_TRUE(first.heard.isEmpty());
    host.call(QStringLiteral("window"), QStringLiteral("onEvent"), eventArguments("geometry-changed"));
    EXPECT_EQ(first.heard, QStringList{QStringLiteral("geometry-changed")});
    // Exactly one entry also shows that none of the odd events reached the second listener.
    EXPECT_EQ(second.heard, QStringList{QStringLiteral("geometry-changed")});
    client.removeListener(&first);
    client.removeListener(&second);
}

TEST_F(ScriptedHostTest, AListenerRemovedDuringDeliveryIsNotCalledAndOneAddedWaits)
{
    RecordingListener remover;
    RecordingListener removed;
    RecordingListener added;
    // Both changes happen while the focus event is being delivered. The removed listener comes
    // later in the order and must be skipped; the added one must wait for the next event, or a
    // listener that adds others could prolong a delivery without end.
    remover.onFocus = [&] {
        client.removeListener(&removed);
        client.addListener(&added);
    };
    client.addListener(&remover);
    client.addListener(&removed);
    host.call(QStringLiteral("window"), QStringLiteral("onEvent"), eventArguments("focus"));
    EXPECT_EQ(remover.heard, QStringList{QStringLiteral("focus")});
    EXPECT_TRUE(removed.heard.isEmpty());
    EXPECT_TRUE(added.heard.isEmpty());
    client.removeListener(&remover);
    client.removeListener(&added);
}

// Each add makes an entry of its own, and each remove takes away one. The first event therefore
// counts 2, and after one removal the next brings the total to 3.
TEST_F(ScriptedHostTest, AListenerAddedTwiceIsCalledTwice)
{
    RecordingListener twice;
    client.addListener(&twice);
    client.addListener(&twice);
    host.call(QStringLiteral("window"), QStringLiteral("onEvent"), eventArguments("should-terminate"));
    EXPECT_EQ(twice.heard.size(), 2);
    client.removeListener(&twice);
    host.call(QStringLiteral("window"), QStringLiteral("onEvent"), eventArguments("should-terminate"));
    EXPECT_EQ(twice.heard.size(), 3);
    client.removeListener(&twice);
}

TEST_F(ScriptedHostTest, OnlyEventsAreServed)
{
    // The host may send events to the client but not window commands: "show" exists in the other
    // direction only, so here it is answered as not implemented.
    const std::optional<MethodResult> answer = host.call(QStringLiteral("window"), QStringLiteral("show"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNotImplemented());
}

TEST(CalcWindowPosition, CentresOnTheDisplayUnderTheCursorElseThePrimary)
{
    // The first rectangle is the whole display, the second its usable area. Here a strip 25 high
    // at the top is taken, so centring must start from y 25 and not from 0.
    const Display left{QRectF(0, 0, 1000, 800), QRectF(0, 25, 1000, 775)};
    const Display right{QRectF(1000, 0, 2000, 1000), QRectF(1000, 0, 2000, 1000)};
    const Display noVisible{QRectF(3000, 0, 500, 500), std::nullopt};
    // For a 400 by 300 window the first row gives x (1000 - 400) / 2 = 300 and y 25 + (775 - 300)
    // / 2 = 262.5. The second adds the display's own offset: 1000 + (2000 - 400) / 2 = 1800, and
    // (1000 - 300) / 2 = 350.
    const struct {
        QPointF cursor;
        QPointF expected;
    } cases[] = {
        {QPointF(10, 30), QPointF(0 + (1000 - 400) / 2.0, 25 + (775 - 300) / 2.0)},
        {QPointF(1500, 500), QPointF(1000 + 800, 350)},
        // Under a display without a usable area: skipped, the primary is used.
        {QPointF(3100, 100), QPointF(300, 25 + 237.5)},
        // Under no display at all: the primary.
        {QPointF(-50, -50), QPointF(300, 25 + 237.5)},
    };
    for (const auto &row : cases) {
        FakeDisplays displays;
        displays.primaryDisplay = left;
        displays.all = {left, right, noVisible};
        displays.cursorAt = row.cursor;
        EXPECT_EQ(calcWindowPosition(QSizeF(400, 300), displays), row.expected) << row.cursor.x();
    }
}

} // namespace
} // namespace tovrin
