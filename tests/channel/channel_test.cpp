/*
 * Exercises the message codec and the two-ended link that method calls, events and text messages
 * travel over. ChannelPeer plays the host: listen, answer and hold set up what it replies, and it
 * records the calls it receives, while MethodChannel plays the application. Nothing crosses inside
 * the sender's call, so a test has to let the link run, through waitUntil, settle, runTask or the
 * wait in host.call, before it looks at results. The codec tests come first and need no link; the
 * rest cover kinds of answers, late and missing replies, ordering, bad input and the link's end.
 */
#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "channel/standard_codec.h"
#include "support/channel_peer.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace tovrin {
namespace {

using test::ChannelPeer;

QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap out;
    for (const auto &[key, value] : items) {
        out.insert(key, value);
    }
    return out;
}

// Every kind the two sides exchange comes back as it went, with integers as
// 64-bit and maps keyed by text.
TEST(StandardCodec, EveryKindRoundTrips)
{
    // Integers are spelled qlonglong because that is the type decode returns. The + 1 is done
    // after widening, giving 2147483648, the first value past the 32-bit signed range, and 70000
    // bytes and 300 characters are sizes that do not fit in two bytes and one byte.
    const QList<QVariant> values = {
        QVariant(),
        true,
        false,
        qlonglong(0),
        qlonglong(-1),
        qlonglong(std::numeric_limits<qint32>::max()) + 1,
        std::numeric_limits<qlonglong>::min(),
        2.5,
        -0.0,
        QStringLiteral(""),
        QStringLiteral("小猫 ✓"),
        QByteArray("\x00\xff", 2),
        QByteArray(70000, 'x'),
        QVariantList{qlonglong(1), QStringLiteral("a"), QVariantList{}, QVariant()},
        map({{QStringLiteral("a"), qlonglong(1)}, {QStringLiteral("n"), QVariantList{1.5, QVariant()}}}),
        QString(300, QLatin1Char('z')),
    };
    for (const QVariant &value : values) {
        EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(value)), value) << value.typeName();
    }
}

TEST(StandardCodec, NarrowTypesWiden)
{
    // The type id is compared, since the value 7 alone would not show that an int came back as
    // 64-bit.
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(7)).typeId(), QMetaType::LongLong);
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(1.5F)), QVariant(1.5));
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(QStringList{QStringLiteral("a")})),
        QVariant(QVariantList{QStringLiteral("a")}));
    QVariantHash hash;
    hash.insert(QStringLiteral("k"), true);
    EXPECT_EQ(
        StandardMessageCodec::decode(StandardMessageCodec::encode(hash)), QVariant(map({{QStringLiteral("k"), true}})));
    // A type the format has no form for is refused while encoding, with invalid_argument;
    // CodecError is for bytes that fail to decode.
    EXPECT_THROW((void)StandardMessageCodec::encode(QVariant::fromValue(QDate(2020, 1, 1))), std::invalid_argument);
}

// Doubles sit on 8-byte boundaries of the whole message, as the format has it.
TEST(StandardCodec, DoublesAreAligned)
{
    // Traced by offset: list kind at 0, count at 1, true at 2, the double's kind at 3. Four filler
    // bytes bring the position from 4 to 8, and the eight bytes of the number end at 16; unpadded
    // the size would be 12.
    const QByteArray bytes = StandardMessageCodec::encode(QVariantList{true, 1.0});
    EXPECT_EQ(bytes.size(), 16);
    EXPECT_EQ(bytes.at(3), 6) << "the double's kind byte";
}

TEST(StandardCodec, DamagedBytesFailClearly)
{
    // Explicit lengths keep the zero bytes, at which a C string would end, and the \x07\x05
    // literal is split so that ab is not taken as more hex digits.
    const QList<QByteArray> damaged = {
        QByteArray(),
        QByteArray("\x07\x05"
                   "ab",
            4), // text shorter than its size
        QByteArray("\x0c\xff\xff\xff\xff\x7f", 6), // a list claiming 2^31 items
        QByteArray("\x0d\x01\x03\x01\x00\x00\x00\x00", 8), // a map keyed by an integer
        QByteArray("\x09\x00", 2), // a typed-array kind
        QByteArray("\x63", 1), // no such kind
        QByteArray("\x01\x01", 2), // bytes after the value
        QByteArray(100, '\x0c').append('\x01').append(QByteArray(100, '\x01')), // nested too deeply
    };
    for (const QByteArray &bytes : damaged) {
        EXPECT_THROW((void)StandardMessageCodec::decode(bytes), CodecError) << bytes.toHex().toStdString();
    }
}

// The link as both sides see it: a call from either end reaches the
// handler of the other, and each kind of answer comes back as sent.
class ChannelTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: host and app are built on its two sides and go
    // before it does.
    MessengerLink link;
    ChannelPeer host{link.hostSide()};
    MethodChannel app{link.applicationSide(), QStringLiteral("window")};
};

TEST_F(ChannelTest, AnswersComeBackAsSent)
{
    host.listen(QStringLiteral("window"));
    const QVariantMap details = map({{QStringLiteral("why"), QVariantList{qlonglong(1), QStringLiteral("x")}}});
    const struct {
        const char *method;
        MethodResult answer;
    } cases[] = {
        {"empty", MethodResult::success()},
        {"value", MethodResult::success(map({{QStringLiteral("width"), 800.0}}))},
        {"error", MethodResult::error(QStringLiteral("bad_args"), QStringLiteral("show: inactive"), details)},
        {"errorWithoutMessage", MethodResult::error(QStringLiteral("x"))},
        {"missing", MethodResult::notImplemented()},
    };
    for (const auto &row : cases) {
        host.answer(QStringLiteral("window"), QString::fromUtf8(row.method), row.answer);
    }
    for (const auto &row : cases) {
        std::optional<MethodResult> got;
        // The callback writes to got by reference, so the wait below has to succeed before the
        // loop moves on and got ends.
        app.call(QString::fromUtf8(row.method), qlonglong(3), [&got](const MethodResult &result) { got = result; });
        EXPECT_FALSE(got.has_value()) << "answers cross on a later turn";
        ASSERT_TRUE(ChannelPeer::waitUntil([&got] { return got.has_value(); })) << row.method;
        EXPECT_EQ(*got, row.answer) << row.method;
    }
    ASSERT_EQ(host.calls(QStringLiteral("window")).size(), 5);
    EXPECT_EQ(host.calls(QStringLiteral("window")).first(), (MethodCall{QStringLiteral("empty"), qlonglong(3)}));
}

TEST_F(ChannelTest, AwaitingRaisesErrorsAndMissingMethods)
{
    host.listen(QStringLiteral("window"));
    host.answer(QStringLiteral("window"), QStringLiteral("isVisible"), MethodResult::success(true));
    host.answer(QStringLiteral("window"), QStringLiteral("boom"),
        MethodResult::error(
            QStringLiteral("not_initialized"), QStringLiteral("ensureInitialized has not run"), qlonglong(7)));
    host.answer(QStringLiteral("window"), QStringLiteral("nope"), MethodResult::notImplemented());

    // Awaiting turns the answer into ordinary control flow: success returns its value, an error
    // raises PlatformException with code, message and details intact, and notImplemented raises
    // MissingPluginException, the same as a channel with no handler at the other end.
    EXPECT_EQ(test::runTask(app.invokeMethod(QStringLiteral("isVisible"))), QVariant(true));
    try {
        test::runTask(app.invokeMethod(QStringLiteral("boom")));
        FAIL() << "an error answer is raised";
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_initialized"));
        EXPECT_EQ(error.message(), QStringLiteral("ensureInitialized has not run"));
        EXPECT_EQ(error.details(), QVariant(qlonglong(7)));
    }
    EXPECT_THROW(test::runTask(app.invokeMethod(QStringLiteral("nope"))), MissingPluginException);
    // Nobody serves this channel at all.
    const MethodChannel other(link.applicationSide(), QStringLiteral("tray"));
    EXPECT_THROW(test::runTask(other.invokeMethod(QStringLiteral("show"))), MissingPluginException);
}

TEST_F(ChannelTest, AReplyMayComeLater)
{
    host.listen(QStringLiteral("window"));
    host.hold(QStringLiteral("window"), QStringLiteral("getBounds"));
    std::optional<MethodResult> got;
    app.call(QStringLiteral("getBounds"), {}, [&got](const MethodResult &result) { got = result; });
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return host.pendingReplies().size() == 1; }));
    // Gives a stray answer the chance to arrive; without it the next check could pass just because
    // the link had not run.
    ChannelPeer::settle();
    EXPECT_FALSE(got.has_value());

    const MethodReply reply = host.pendingReplies().takeFirst();
    reply.success(qlonglong(1));
    reply.error(QStringLiteral("late"));
    EXPECT_TRUE(reply.answered());
    ASSERT_TRUE(ChannelPeer::waitUntil([&got] { return got.has_value(); }));
    ChannelPeer::settle();
    EXPECT_EQ(*got, MethodResult::success(qlonglong(1))) << "only the first answer counts";
}

TEST_F(ChannelTest, AnUnansweredReplyEndsAsNotImplemented)
{
    // The handler returns without answering or keeping a copy of the reply. The caller is still
    // told notImplemented instead of waiting for an answer that cannot come.
    app.setMethodCallHandler([](const MethodCall &, const MethodReply &) {});
    EXPECT_EQ(host.call(QStringLiteral("window"), QStringLiteral("show")), MethodResult::notImplemented());
}

// A call that gave up waiting has left its frame: the answer that comes
// after it must land nowhere, and the next call still hears its own.
TEST_F(ChannelTest, AnAnswerAfterTheCallerGaveUpDoesNoHarm)
{
    QList<MethodReply> held;
    app.setMethodCallHandler([&held](const MethodCall &call, const MethodReply &reply) {
        if (call.method == QStringLiteral("slow")) {
            held.append(reply);
            return;
        }
        reply.success(call.method);
    });
    // No time at all: the call cannot even cross before the wait ends.
    EXPECT_FALSE(host.call(QStringLiteral("window"), QStringLiteral("slow"), {}, 0).has_value());
    ASSERT_TRUE(ChannelPeer::waitUntil([&held] { return held.size() == 1; }));
    held.takeFirst().success(QStringLiteral("late"));
    // Lets the late answer arrive before the next call is made, so that wrongly matched replies
    // would show up as "late" in place of "quick".
    ChannelPeer::settle();
    EXPECT_EQ(
        host.call(QStringLiteral("window"), QStringLiteral("quick")), MethodResult::success(QStringLiteral("quick")));
}

TEST_F(ChannelTest, CallsAndEventsKeepTheirOrderBothWays)
{
    host.listen(QStringLiteral("window"));
    QStringList heardByApp;
    app.setMethodCallHandler([&heardByApp](const MethodCall &call, const MethodReply &reply) {
        heardByApp.append(call.arguments.toMap().value(QStringLiteral("name")).toString());
        reply.success();
    });
    QStringList answered;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        host.send(QStringLiteral("window"), QStringLiteral("onEvent"), map({{QStringLiteral("name"), name}}));
        // name is captured by value because the callback runs after this loop is over.
        app.call(name, {}, [&answered, name](const MethodResult &) { answered.append(name); });
    }
    EXPECT_TRUE(heardByApp.isEmpty()) << "nothing is delivered inside the sender's call";
    ASSERT_TRUE(ChannelPeer::waitUntil([&answered] { return answered.size() == 3; }));
    ChannelPeer::settle();
    EXPECT_EQ(heardByApp, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The host's record holds the calls the application made; the onEvent messages it sent itself
    // are not in it.
    EXPECT_EQ(host.methods(QStringLiteral("window")),
        (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(answered, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(ChannelTest, MalformedCallsAndThrowingHandlersAnswerAnError)
{
    app.setMethodCallHandler([](const MethodCall &, const MethodReply &) { throw std::runtime_error("broken"); });
    std::optional<QByteArray> raw;
    // Sends raw bytes past the method codec. The handler would throw for any call and give the
    // code "error", so "malformed_call" shows that it was not reached.
    link.hostSide().send(
        QStringLiteral("window"), QByteArray("\x07\x09", 2), [&raw](const QByteArray &reply) { raw = reply; });
    ASSERT_TRUE(ChannelPeer::waitUntil([&raw] { return raw.has_value(); }));
    EXPECT_EQ(StandardMethodCodec::decodeResult(*raw).code, QStringLiteral("malformed_call"));

    const std::optional<MethodResult> thrown = host.call(QStringLiteral("window"), QStringLiteral("x"));
    ASSERT_TRUE(thrown.has_value());
    // The exception's text becomes the message, so a caller sees what went wrong instead of
    // waiting without an answer.
    EXPECT_EQ(*thrown, MethodResult::error(QStringLiteral("error"), QStringLiteral("broken")));
}

TEST_F(ChannelTest, TextMessagesCrossInOrder)
{
    host.listenText(QStringLiteral("lifecycle"));
    const StringMessageChannel lifecycle(link.applicationSide(), QStringLiteral("lifecycle"));
    lifecycle.send(QStringLiteral("AppLifecycleState.hidden"));
    lifecycle.send(QStringLiteral("AppLifecycleState.resumed"));
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return host.texts(QStringLiteral("lifecycle")).size() == 2; }));
    EXPECT_EQ(host.texts(QStringLiteral("lifecycle")),
        (QStringList{QStringLiteral("AppLifecycleState.hidden"), QStringLiteral("AppLifecycleState.resumed")}));
}

// Whatever is on its way when the link goes is dropped, not delivered to a
// side that no longer exists.
TEST(MessengerLink, GoingAwayDropsWhatIsOnItsWay)
{
    // Outlives the inner scope because the callback refers to it.
    bool answered = false;
    {
        MessengerLink link;
        MethodChannel(link.hostSide(), QStringLiteral("window"))
            .setMethodCallHandler([](const MethodCall &, const MethodReply &reply) { reply.success(); });
        // Nothing lets the link run before the scope closes, so the call is still on its way when
        // link is destroyed.
        MethodChannel(link.applicationSide(), QStringLiteral("window"))
            .call(QStringLiteral("show"), {}, [&answered](const MethodResult &) { answered = true; });
    }
    // Without this turn the check would pass even if a message were still delivered later.
    ChannelPeer::settle();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace tovrin
