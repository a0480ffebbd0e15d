/*
 * Drives the tray from its wire format up to the manager that keeps it current. A ChannelPeer
 * plays the host at the other end of a MessengerLink: a test scripts its answers first, then acts,
 * then reads back the calls the peer recorded. The fixtures build on one another, from a bare
 * Tray, through PlatformAppTray with a provider container, to a TrayManager that reacts to state
 * changes. Rebuilds run as asynchronous steps, so tests wait for a condition, and those with a
 * manager mostly wait until it has stopped draining before it is destroyed.
 */
#include "base/json.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "manager/locale_manager.h"
#include "manager/tray_manager.h"
#include "plugins/tray/platform_app_tray.h"
#include "plugins/tray/tray.h"
#include "providers/actions/system_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/fakes/core_fake.h"
#include "providers/seams/app_tray.h"
#include "providers/state/tray.h"
#include "support/channel_peer.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tovrin {
namespace {

using test::ChannelPeer;
using test::runTask;

const QString kTray = QStringLiteral("tray");

// Builds a group from bare member names; the other fields of Group and Proxy keep their defaults.
// The last argument names the current member, which the tray shows as checked and whose delay
// stands beside the group.
Group group(const QString &name, const QStringList &members, const QString &now)
{
    Group out;
    out.name = name;
    out.now = now;
    for (const QString &member : members) {
        Proxy proxy;
        proxy.name = member;
        out.all.append(proxy);
    }
    return out;
}

// Joins a Tray to a scripted host over one link. By default the host accepts a show, so a test
// that needs a refusal, an error or a held reply has to replace that answer before it triggers the
// show.
class TrayTest : public ::testing::Test {
protected:
    TrayTest()
    {
        // Labels are compared as English text, such as "Timeout" or "Speed statistics", so the
        // language is fixed before a test builds its first description.
        loadStartupLocalizations(QStringLiteral("en"));
        host.listen(kTray);
        host.answer(kTray, QStringLiteral("show"), MethodResult::success(true));
    }

    // Encodes to three ids: 1024 for the submenu, 1025 for its checkbox and 1026 for Exit. The
    // checkbox adds 1 to the counter and Exit adds 100, so the total tells which callback ran and
    // how often. The callbacks keep the raw pointer, so the counter must live as long as an entry
    // may still be selected.
    [[nodiscard]] TrayDescription description(
        const QString &toolTip = QStringLiteral("Tovrin VPN"), int *selected = nullptr) const
    {
        TrayDescription out;
        out.icon.asset = QStringLiteral("assets/images/tray/macos/status_1.png");
        out.toolTip = toolTip;
        out.menu.push_back(TrayMenuItem::submenu(
            QStringLiteral("Group"), {TrayMenuItem::checkbox(QStringLiteral("a"), true, [selected] {
                if (selected != nullptr) {
                    ++*selected;
                }
            })}));
        out.menu.push_back(TrayMenuItem::action(QStringLiteral("Exit"), [selected] {
            if (selected != nullptr) {
                *selected += 100;
            }
        }));
        return out;
    }
    [[nodiscard]] int shows() const { return static_cast<int>(host.methods(kTray).count(QStringLiteral("show"))); }
    // Later calls overwrite earlier ones in the loop, so the newest call of that method wins. The
    // map is empty if the method was not called, which lets a test use this inside a wait.
    [[nodiscard]] QVariantMap lastArguments(const QString &method) const
    {
        QVariantMap out;
        for (const MethodCall &call : host.calls(kTray)) {
            if (call.method == method) {
                out = call.arguments.toMap();
            }
        }
        return out;
    }
    // Plays the host reporting a click. The id is a QVariant so that a test can also send one of
    // the wrong type.
    void select(const QVariant &id)
    {
        host.call(kTray, QStringLiteral("onMenuItemSelected"), QVariantMap{{QStringLiteral("id"), id}});
    }

    // The order of these members matters: host and tray each take a side of the link, so it is
    // built before them and destroyed after them.
    MessengerLink link;
    ChannelPeer host{link.hostSide()};
    Tray tray{link.applicationSide()};
};

// The walk numbers a submenu before its children and the children before the next top-level entry:
// G is 1024, a is 1025, b is 1026 and x is 1027. The empty detail of a must leave the key out,
// while b writes "12".
TEST_F(TrayTest, IdsGoDepthFirstFrom1024AndAnEmptyDetailHasNoKey)
{
    TrayDescription description;
    description.icon.asset = QStringLiteral("icon.png");
    description.toolTip = QStringLiteral("tip");
    description.menu.push_back(TrayMenuItem::submenu(QStringLiteral("G"),
        {TrayMenuItem::checkbox(QStringLiteral("a"), true, {}, QString()),
            TrayMenuItem::checkbox(QStringLiteral("b"), false, {}, QStringLiteral("12"))}));
    description.menu.push_back(TrayMenuItem::action(QStringLiteral("x"), [] {}));
    const EncodedTray encoded = TrayCodec::encode(description);
    // Four keys together with the four ids below prove that there are no others. The submenu
    // itself takes an id too, although it cannot be selected.
    EXPECT_EQ(encoded.items.keys().size(), 4);
    for (qint64 id = 1024; id <= 1027; ++id) {
        EXPECT_TRUE(encoded.items.contains(id)) << id;
    }
    EXPECT_EQ(encoded.items.value(1027).label, QStringLiteral("x"));
    // Compared as text and not as parsed JSON, so the order of the keys is checked as well. The
    // description sets only the icon's asset, so the other icon values here are the defaults.
    EXPECT_EQ(QString::fromUtf8(encoded.json),
        QStringLiteral(R"({"icon":{"asset":"icon.png","isTemplate":true,"size":18,"position":"leading"},)"
                       R"("toolTip":"tip","menu":[{"id":1024,"type":"submenu","label":"G","enabled":true,"items":[)"
                       R"({"id":1025,"type":"checkbox","label":"a","enabled":true,"checked":true},)"
                       R"({"id":1026,"type":"checkbox","label":"b","detail":"12","enabled":true,"checked":false}]},)"
                       R"({"id":1027,"type":"action","label":"x","enabled":true}]})"));
}

// The signature is written by hand: it must read as the JSON writer's own
// compact text, whatever the labels hold.
TEST_F(TrayTest, TheSignatureIsTheJsonWritersCompactText)
{
    TrayDescription description;
    description.icon.asset = QStringLiteral("a \"b\".png");
    // Covers the control characters that JSON writes with a short escape: tab, carriage return,
    // newline, backspace and form feed.
    description.toolTip = QStringLiteral("tab\there\r\n\b\f");
    // Covers the remaining cases: a backslash, control characters without a short escape, 0x7f,
    // which JSON does not require to be escaped, Chinese text, and a flag whose two code points
    // lie beyond the 16-bit range.
    description.menu.push_back(TrayMenuItem::checkbox(
        QString::fromUtf8("\\ \x01 \x1f \x7f 节点 \xf0\x9f\x87\xaf\xf0\x9f\x87\xb5"), false, {}, QStringLiteral("\"")));
    description.menu.push_back(TrayMenuItem::separator());
    const QByteArray json = TrayCodec::encode(description).json;
    // Parsing the text and writing it again gives the JSON writer's own form, so one different
    // escape, space or key order in the hand-written text breaks the equality.
    EXPECT_EQ(QString::fromUtf8(json), toJsonText(parseJson(json)));
    // The second argument must have no influence on the text, or descriptions encoded in the two
    // ways could not be compared with each other.
    EXPECT_EQ(TrayCodec::encode(description, false).json, json);
}

TEST_F(TrayTest, AnEqualShowSendsNothingButRefreshesTheCallbacks)
{
    int first = 0;
    int second = 0;
    // Both descriptions encode to the same text, since callbacks are not part of it. The second
    // show therefore sends no message, but it must still replace the stored callbacks, or a click
    // would run the stale one and count in first.
    runTask(tray.show(description(QStringLiteral("Tovrin VPN"), &first)));
    runTask(tray.show(description(QStringLiteral("Tovrin VPN"), &second)));
    EXPECT_EQ(shows(), 1);
    select(qlonglong(1025));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // These are still the arguments of the first show, the one message that was sent.
    const QVariantMap arguments = lastArguments(QStringLiteral("show"));
    EXPECT_EQ(arguments.value(QStringLiteral("id")).toString(), Tray::stableId());
    // The icon's four scales ship with the application.
    EXPECT_EQ(arguments.value(QStringLiteral("icon")).toMap().value(QStringLiteral("reps")).toList().size(), 4);
}

// A show answered with false must not be remembered as delivered. Otherwise the second, equal
// description would be taken for unchanged, and the tray would never appear.
TEST_F(TrayTest, ARefusedShowIsSentAgain)
{
    host.answer(kTray, QStringLiteral("show"), MethodResult::success(false));
    runTask(tray.show(description()));
    EXPECT_FALSE(tray.shown());
    runTask(tray.show(description()));
    EXPECT_EQ(shows(), 2);
}

TEST_F(TrayTest, TheTitleWaitsForAnAcceptedShowAndIsSentOnce)
{
    // No show has been accepted yet, so the title is only kept. It then travels inside the
    // arguments of the first show, without a setTitle call of its own.
    runTask(tray.setTitle(QStringLiteral("1 KB/s\n2 KB/s")));
    EXPECT_TRUE(host.calls(kTray).isEmpty());
    runTask(tray.show(description()));
    EXPECT_EQ(lastArguments(QStringLiteral("show")).value(QStringLiteral("title")).toString(),
        QStringLiteral("1 KB/s\n2 KB/s"));
    runTask(tray.setTitle(QStringLiteral("3 KB/s")));
    // Equal to the title already sent, so it adds no message and the count below stays at 1.
    runTask(tray.setTitle(QStringLiteral("3 KB/s")));
    EXPECT_EQ(host.methods(kTray).count(QStringLiteral("setTitle")), 1);
}

// Titles set in one turn without waiting (a traffic tick racing a switch of
// the title setting) reach the host as one message with the newest title,
// also when the chain was idle and the first call's step starts at once.
TEST_F(TrayTest, ABurstOfTitlesSendsOnlyTheNewest)
{
    runTask(tray.show(description()));
    // The round number makes the titles new each time: C1, C2, C3. Without it, a later round would
    // end on the title the host already has, and the check for equal titles would blur the result.
    for (const int burst : {1, 2, 3}) {
        SCOPED_TRACE(burst);
        // Forgets the calls of the show and of earlier rounds, so that the method list below can
        // be compared as a whole.
        host.clear();
        std::vector<QCoro::Task<void>> calls;
        const QString round = QString::number(burst);
        // The tasks are kept and not awaited here. A QCoro task runs at once up to its first
        // suspension, so all three calls have begun before the event loop gets a turn.
        for (const char *title : {"A", "B", "C"}) {
            calls.push_back(tray.setTitle(QString::fromLatin1(title) + round));
        }
        for (QCoro::Task<void> &call : calls) {
            runTask(std::move(call));
        }
        // Gives a surplus message the time to arrive; without this, a second setTitle could come
        // after the check and go unnoticed.
        ChannelPeer::settle();
        EXPECT_EQ(host.methods(kTray), QStringList{QStringLiteral("setTitle")});
        EXPECT_EQ(lastArguments(QStringLiteral("setTitle")).value(QStringLiteral("title")).toString(),
            QStringLiteral("C") + round);
        EXPECT_EQ(tray.title(), QStringLiteral("C") + round);
    }
}

TEST_F(TrayTest, OnlyTheIdOfAnActionOrCheckboxSelects)
{
    int selected = 0;
    runTask(tray.show(description(QStringLiteral("Tovrin VPN"), &selected)));
    int events = 0;
    // The comparison yields 0 or 1, so the sum counts selections and leaves other tray events out.
    QObject::connect(&tray, &Tray::event, [&](TrayEvent event) { events += event == TrayEvent::menuItemSelected; });
    // Three ids that must do nothing: the checkbox's number as a string, a number that was not
    // handed out, and the submenu's own id.
    select(QStringLiteral("1025"));
    select(qlonglong(4096));
    select(qlonglong(1024));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(events, 0);
    // Exit, the entry after the submenu and its single child. It adds 100 and raises exactly one
    // event.
    select(qlonglong(1026));
    EXPECT_EQ(selected, 100);
    EXPECT_EQ(events, 1);
}

TEST_F(TrayTest, OpenMenuOnlyOnceShown)
{
    // Before an accepted show there is no menu to open, so the call finishes without sending
    // anything.
    runTask(tray.openMenu());
    EXPECT_TRUE(host.calls(kTray).isEmpty());
    runTask(tray.show(description()));
    runTask(tray.openMenu());
    EXPECT_EQ(host.methods(kTray).last(), QStringLiteral("openMenu"));
}

// The folder for a scale is put in front of the file name: 2.0 turns macos/status_1.png into
// macos/2.0x/status_1.png. Scale 1.0 is the plain asset itself, and a leading "./" disappears from
// the result.
TEST(TrayAssets, TheVariantOfAScaleSitsInItsFolder)
{
    EXPECT_EQ(Tray::variantAsset(QStringLiteral("assets/images/tray/macos/status_1.png"), 2.0),
        QStringLiteral("assets/images/tray/macos/2.0x/status_1.png"));
    EXPECT_EQ(Tray::variantAsset(QStringLiteral("a.png"), 1.0), QStringLiteral("a.png"));
    EXPECT_EQ(Tray::variantAsset(QStringLiteral("./a.png"), 3.0), QStringLiteral("3.0x/a.png"));
}

// Adds the platform tray and a provider container that is built on first use, so that a test can
// still choose its overrides.
class AppTrayTest : public TrayTest {
protected:
    // Overrides count only in the call that creates the container; later calls return the same one
    // and ignore their argument. A test with overrides must therefore pass them before anything
    // else touches the container.
    ProviderContainer &container(std::vector<BuildOverride> overrides = {})
    {
        if (!container_) {
            // Added to whatever the test passes, so providers that reach for the app tray get the
            // one wired to this fixture's link. The cast gives the override the interface pointer
            // instead of one to the concrete class.
            overrides.push_back(appTrayProvider.overrideWithBuild(static_cast<AppTray *>(&appTray)));
            container_ = std::make_unique<ProviderContainer>(overrides);
        }
        return *container_;
    }

    // Declared before the container, and so destroyed after it: the container holds a plain
    // pointer to this object.
    PlatformAppTray appTray{tray};
    std::unique_ptr<ProviderContainer> container_;
};

// The whole description of three states, as the host receives it; the
// files are written with indentation, their key order is the wire's.
TEST_F(AppTrayTest, TheEncodedStatesMatchTheirGoldenFiles)
{
    TrayState stopped;

    TrayState running;
    running.isStart = true;
    running.suspended = true;
    running.mode = Mode::global;
    running.tunEnable = true;
    running.showTrayTitle = true;
    running.groups = {group("Proxy", {"a", "b"}, "a"), group("Auto", {"c"}, "c")};
    // Delays are looked up by group name, then by member name. Auto has none here, so the golden
    // file also covers a group that was not measured.
    const TrayDelays delays{{"Proxy", {{"a", 120}, {"b", -1}}}};

    TrayState safe;
    safe.safeMode = true;

    // One container serves all three states. What differs between the golden files therefore comes
    // from the TrayState passed in and not from the providers.
    container({trayDelaysProvider.overrideWithBuild(delays), groupsProvider.overrideWithBuild(running.groups)});
    const struct {
        const char *file;
        TrayState state;
    } cases[] = {{"stopped", stopped}, {"running-suspended", running}, {"safe-mode", safe}};
    for (const auto &row : cases) {
        QFile golden(QStringLiteral(TOVRIN_TEST_DATA "/golden/tray-%1.json").arg(QLatin1String(row.file)));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << row.file;
        const QByteArray encoded = TrayCodec::encode(PlatformAppTray::buildDescription(&container(), row.state)).json;
        // The golden text is parsed and written compactly, which drops its indentation but keeps
        // its key order. On a mismatch the message prints the actual description indented, close
        // to the form of the file.
        EXPECT_EQ(encoded, toJsonText(parseJson(golden.readAll()))) << row.file << "\n" << parseJson(encoded).dump(2);
    }
}

TEST_F(AppTrayTest, GroupEntriesShowTheDelays)
{
    TrayState running;
    running.isStart = true;
    running.groups = {group("Proxy", {"a", "b", "c"}, "a"), group("Auto", {"d"}, "d")};
    // Covers four outcomes: -1 reads "Timeout", 0 reads "Failed", 87 is shown as the number, and c
    // has no entry and so no detail.
    const TrayDelays delays{{"Proxy", {{"a", -1}, {"b", 0}}}, {"Auto", {{"d", 87}}}};
    container({trayDelaysProvider.overrideWithBuild(delays), groupsProvider.overrideWithBuild(running.groups)});
    const TrayDescription description = PlatformAppTray::buildDescription(&container(), running);
    // The groups start at index 8, after eight fixed entries; a new entry above them shifts this
    // index and also the ids used in ChoosingAMemberChangesTheGroupsProxy.
    const TrayMenuItem &proxy = description.menu.at(8);
    ASSERT_EQ(proxy.kind, TrayMenuItem::Kind::submenu);
    // The group's own row takes the delay of its current member, here a with -1.
    EXPECT_EQ(proxy.detail, QStringLiteral("Timeout"));
    ASSERT_EQ(proxy.items.size(), 3u);
    EXPECT_TRUE(proxy.items.at(0).checked);
    EXPECT_EQ(proxy.items.at(1).detail, QStringLiteral("Failed"));
    EXPECT_EQ(proxy.items.at(2).detail, std::nullopt);
    EXPECT_EQ(description.menu.at(9).detail, QStringLiteral("87"));
}

// A subscription's notices are members of its groups but no servers: the
// tray offers what the server list offers, nothing more.
TEST_F(AppTrayTest, TheProxySubmenuListsOnlyServers)
{
    TrayState running;
    running.isStart = true;
    running.groups = {group(
        "Proxy", {"剩余流量：100 GB", "Expire: 2027-01-01", "Auto", "\U0001F1EF\U0001F1F5 Tokyo 01", "HK-01"}, "Auto")};
    // The notices carry a delay of 0 on purpose: having a measurement must not turn them into
    // servers.
    const TrayDelays delays{{"Proxy", {{"剩余流量：100 GB", 0}, {"Expire: 2027-01-01", 0}, {"HK-01", 41}}}};
    container({trayDelaysProvider.overrideWithBuild(delays), groupsProvider.overrideWithBuild(running.groups)});
    const TrayDescription description = PlatformAppTray::buildDescription(&container(), running);
    const TrayMenuItem &proxy = description.menu.at(8);
    ASSERT_EQ(proxy.kind, TrayMenuItem::Kind::submenu);
    QStringList labels;
    for (const TrayMenuItem &item : proxy.items) {
        labels.append(item.label);
    }
    // Compared twice: with serverMembers, so that the tray and that function agree, and with fixed
    // names, so that a mistake shared by both still shows.
    QStringList servers;
    for (const Proxy &member : serverMembers(running.groups.first())) {
        servers.append(member.name);
    }
    EXPECT_EQ(labels, servers);
    EXPECT_EQ(labels, (QStringList{"Auto", "\U0001F1EF\U0001F1F5 Tokyo 01", "HK-01"}));
    // HK-01 is the fifth member of the group but the third row of the submenu. Its delay has to
    // follow the name and not the position.
    EXPECT_EQ(proxy.items.back().detail, QStringLiteral("41"));
}

TEST_F(AppTrayTest, ChoosingAMemberChangesTheGroupsProxy)
{
    test::FakeCore core;
    // The scripted answer lets the controller's request finish; the test itself looks only at what
    // was asked of the core.
    core.answers.insert(CoreMethod::changeProxy, Json::object({{"message", ""}, {"changed", false}}));
    CoreController controller(core);
    TrayState running;
    running.isStart = true;
    running.groups = {group("Proxy", {"a", "b"}, "a")};
    container({coreHandlerProvider.overrideWithBuild(&controller), groupsProvider.overrideWithBuild(running.groups)});
    // The update has to reach the host first, because it is the accepted show that gives the ids
    // below their callbacks.
    runTask(appTray.update(&container(), Traffic(), running));
    // Proxy is 1032, its members 1033 and 1034.
    select(qlonglong(1034));
    // The click only starts the change. The request reaches the core later, hence the wait instead
    // of a direct check.
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return core.count(CoreMethod::changeProxy) == 1; }));
    EXPECT_EQ(core.arguments.value(CoreMethod::changeProxy),
        (ChangeProxyParams{QStringLiteral("Proxy"), QStringLiteral("b")}.toJson()));
}

// Once shut down, the update and the title call must still complete, as runTask waits for them,
// but without a message. Settling first makes sure that nothing is merely late.
TEST_F(AppTrayTest, AfterShutdownNothingIsSent)
{
    runTask(appTray.shutdown());
    runTask(appTray.update(&container(), Traffic(), TrayState()));
    runTask(appTray.updateTitle(true, Traffic()));
    ChannelPeer::settle();
    EXPECT_TRUE(host.calls(kTray).isEmpty());
}

class TrayManagerTest : public AppTrayTest {
protected:
    // Stands for any state change that alters the menu. The settings are read, changed in one
    // field and written back whole, so the other settings keep their values.
    void setAutoLaunch(bool value)
    {
        AppSettingProps props = container().read(appSettingProvider);
        props.autoLaunch = value;
        container().notifier(appSettingProvider).set(props);
    }
    // Answers the shows held back by host.hold. The list is taken by reference, so each reply
    // leaves the peer's own list and cannot be answered twice. Settling then lets the waiting
    // rebuild continue.
    void releaseShows()
    {
        QList<MethodReply> &pending = host.pendingReplies();
        while (!pending.isEmpty()) {
            pending.takeFirst().success(true);
        }
        ChannelPeer::settle();
    }
};

TEST_F(TrayManagerTest, RequestsDuringASlowRebuildCauseExactlyOneMore)
{
    TrayManager manager(container(), tray);
    // Without a reply the first rebuild stays suspended inside its show, which is the window in
    // which the further requests arrive.
    host.hold(kTray, QStringLiteral("show"));
    setAutoLaunch(true);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return shows() == 1; }));
    // Three requests collapse into one pending rebuild. They end on false while the held show
    // carries true, so that rebuild has a different description; ending on true would make it
    // equal, and no second show would be sent.
    setAutoLaunch(false);
    setAutoLaunch(true);
    setAutoLaunch(false);
    EXPECT_TRUE(manager.draining());
    EXPECT_TRUE(manager.pending());
    releaseShows();
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return shows() == 2; }));
    // The hold is still in force, so the second show also needs its reply before the manager can
    // finish.
    releaseShows();
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
    // Checked after draining has ended, so a third rebuild would have been counted.
    EXPECT_EQ(shows(), 2);
}

TEST_F(TrayManagerTest, TurningTheTitleOffEmptiesItAtOnceAndUnchecksTheRow)
{
    TrayManager manager(container(), tray);
    // Awaits one complete, accepted show. The title set below is thus sent at once, and the change
    // of the setting gives show number 2.
    runTask(container().notifier(systemActionProvider).updateTray());
    ASSERT_TRUE(tray.shown());
    runTask(tray.setTitle(QStringLiteral("1 KB/s")));
    AppSettingProps props = container().read(appSettingProvider);
    props.showTrayTitle = false;
    container().notifier(appSettingProvider).set(props);
    // Two effects of one setting: the menu is rebuilt and the title is emptied. They may finish in
    // either order, so the wait asks for both.
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return shows() == 2 && tray.title().isEmpty(); }));
    // The tray holds its new title before the host has the call: a step
    // queued behind that call ends only once the host has answered it, so
    // the call is seen and no title step is left waiting when the link goes.
    runTask(tray.setTitle(QString()));
    const QVariantMap titleCall = lastArguments(QStringLiteral("setTitle"));
    // A missing key would also read as an empty string, so its presence is checked before its
    // value.
    ASSERT_TRUE(titleCall.contains(QStringLiteral("title")));
    EXPECT_EQ(titleCall.value(QStringLiteral("title")).toString(), QString());
    const QVariantList menu = lastArguments(QStringLiteral("show")).value(QStringLiteral("menu")).toList();
    // The label confirms that index 2 is still the row meant, before its check mark is read.
    EXPECT_EQ(menu.at(2).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Speed statistics"));
    EXPECT_FALSE(menu.at(2).toMap().value(QStringLiteral("checked")).toBool());
    // A show the title's change queued behind this one ends before the
    // manager goes, so no rebuild is left suspended at exit.
    EXPECT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
}

TEST_F(TrayManagerTest, AfterShutdownAStateChangeSendsNothing)
{
    TrayManager manager(container(), tray);
    // Shuts down the app tray while the manager lives on. The state change may still start a
    // rebuild, which has to run to its end and send nothing.
    runTask(appTray.shutdown());
    setAutoLaunch(true);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
    ChannelPeer::settle();
    EXPECT_TRUE(host.calls(kTray).isEmpty());
}

TEST_F(TrayManagerTest, AFailingRebuildIsLoggedAndALaterRequestStillRebuilds)
{
    // Created before the manager, so it is in place when the failure is logged and still there
    // when the manager is destroyed.
    test::LogCapture log;
    TrayManager manager(container(), tray);
    host.answer(kTray, QStringLiteral("show"), MethodResult::error(QStringLiteral("gone"), QStringLiteral("no panel")));
    setAutoLaunch(true);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return log.contains(QStringLiteral("Tray operation failed: ")); }));
    // The failure must end this round of work and not leave the manager draining for good, or the
    // next request would only wait behind it.
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
    host.answer(kTray, QStringLiteral("show"), MethodResult::success(true));
    setAutoLaunch(false);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return tray.shown(); }));
    // One show that failed and one that was accepted; the failed one is not repeated without a new
    // request.
    EXPECT_EQ(shows(), 2);
}

TEST_F(TrayManagerTest, AClickOnTheIconOpensTheMenu)
{
    TrayManager manager(container(), tray);
    // The menu opens only after an accepted show, so the tray is shown before the host reports the
    // click.
    runTask(container().notifier(systemActionProvider).updateTray());
    host.send(kTray, QStringLiteral("onMenuRequested"));
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return host.methods(kTray).contains(QStringLiteral("openMenu")); }));
}

TEST_F(TrayManagerTest, ThePanelsTrayGoingAndComingIsFollowed)
{
    TrayManager manager(container(), tray);
    EXPECT_FALSE(container().read(trayShownProvider));
    runTask(container().notifier(systemActionProvider).updateTray());
    ASSERT_TRUE(container().read(trayShownProvider));

    // The panel has dropped the tray. The provider and the Tray both turn to not shown, and no
    // show is sent while there is nowhere to put it.
    host.send(kTray, QStringLiteral("onTrayAvailabilityChanged"), QVariantMap{{QStringLiteral("available"), false}});
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !container().read(trayShownProvider); }));
    EXPECT_FALSE(tray.shown());
    EXPECT_EQ(shows(), 1);

    // Back: the whole description is sent again, though it did not change.
    host.send(kTray, QStringLiteral("onTrayAvailabilityChanged"), QVariantMap{{QStringLiteral("available"), true}});
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return container().read(trayShownProvider); }));
    EXPECT_EQ(shows(), 2);
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
}

// The first show is accepted and the second refused, so the provider must fall back from true to
// false and not keep its earlier value. The changed setting is needed to get a second show sent at
// all.
TEST_F(TrayManagerTest, ARefusedShowLeavesTheTrayNotShown)
{
    TrayManager manager(container(), tray);
    runTask(container().notifier(systemActionProvider).updateTray());
    ASSERT_TRUE(container().read(trayShownProvider));
    host.answer(kTray, QStringLiteral("show"), MethodResult::success(false));
    setAutoLaunch(true);
    ASSERT_TRUE(ChannelPeer::waitUntil([this] { return !container().read(trayShownProvider); }));
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
}

TEST_F(TrayManagerTest, ALanguageSwitchRebuildsTheMenuInTheNewLanguageAndBack)
{
    TrayManager manager(container(), tray);
    // Turns a change of the locale setting into newly loaded texts; the tray manager then has to
    // rebuild with them.
    LocaleManager locales(container());
    runTask(container().notifier(systemActionProvider).updateTray());
    // Reads the newest show every time it is called, so the waits below see the rebuilt menu as
    // soon as the host has received it.
    const auto label = [this](int row) {
        return lastArguments(QStringLiteral("show"))
            .value(QStringLiteral("menu"))
            .toList()
            .at(row)
            .toMap()
            .value(QStringLiteral("label"))
            .toString();
    };
    ASSERT_EQ(label(0), QStringLiteral("Show"));
    const auto setLocale = [this](const std::optional<QString> &locale) {
        AppSettingProps props = container().read(appSettingProvider);
        props.locale = locale;
        container().notifier(appSettingProvider).set(props);
    };
    setLocale(QStringLiteral("zh_CN"));
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return label(0) == QStringLiteral("显示"); }));
    // The application's current texts have switched as well, and not just the menu that was sent.
    EXPECT_EQ(currentAppLocalizations().exit(), QStringLiteral("退出"));
    setLocale(QStringLiteral("en"));
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return label(0) == QStringLiteral("Show"); }));
    ASSERT_TRUE(ChannelPeer::waitUntil([&] { return !manager.draining(); }));
}

} // namespace
} // namespace tovrin
