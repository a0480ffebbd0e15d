#include "desktop_link_opener.h"
#include "enum/enum.h"
#include "manager/locale_manager.h"
#include "payment_screen_fixture.h"
#include "providers/actions/common_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/outbound_ip_probe.h"
#include "providers/route_tracker.h"
#include "providers/setup.h"
#include "support/screenshot.h"
#include "tovrin/views/tovrin_connection_toggle.h"
#include "tovrin/views/tovrin_home_state.h"
#include "tovrin/views/tovrin_map_home_state.h"
#include "tovrin/views/world_map/tovrin_world_map.h"
#include "tovrin/views/world_map/world_map_provider.h"
#include "ui/theme/theme_controller.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::ScreenLook;
using test::waitUntil;

const QUrl kMapHome(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinMapHome.qml"));
const QString kMapHomeIp = QStringLiteral("203.0.113.7");
const QString kMapHomeSyncing = QStringLiteral("Syncing your subscription, try again in a moment");
using MapHomeTimers = test::HandFiredTimers<OneShotTimers>;

// The world-map home as the root navigator's first page, over the stand-in
// service and a stand-in core whose outbound-IP lookups answer "jp" from
// the second source (the first one fails).
class MapHomeTest : public test::PaymentScreenTest {
public:
    static void SetUpTestSuite()
    {
        bodiesDir_ = new QTemporaryDir();
        const QString path = bodiesDir_->filePath(QStringLiteral("ip-bodies.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"https://api.ip.sb/geoip": "{\"ip\":\"203.0.113.7\",\"country_code\":\"jp\"}"})");
            file.close();
        }
        qputenv("TOVRIN_STAND_IN", ("ip-bodies=" + path).toUtf8());
        test::PaymentScreenTest::SetUpTestSuite();
        qputenv("TOVRIN_STAND_IN", QByteArray());
    }
    static void TearDownTestSuite()
    {
        test::PaymentScreenTest::TearDownTestSuite();
        delete bodiesDir_;
        bodiesDir_ = nullptr;
    }

protected:
    void SetUp() override
    {
        extraOverrides_.push_back(
            tovrinConnectTimersProvider.overrideWithBuild(std::static_pointer_cast<OneShotTimers>(connectTimers)));
        test::PaymentScreenTest::SetUp();
        // No newer version unless a test offers one: its dialog would
        // stand over the page.
        service_->setAppVersion("", "");
        // As after start-up: the core connected and the start finished, so
        // the route can be followed.
        container().notifier(initProvider).set(true);
        container().notifier(coreStatusProvider).set(CoreStatus::connected);
    }
    void TearDown() override
    {
        stopRunning();
        test::PaymentScreenTest::TearDown();
    }

    TovrinMapHomeState *showHome(const ScreenLook &look = ScreenLook{})
    {
        home = showPage(kMapHome, look);
        if (home == nullptr) {
            return nullptr;
        }
        window->settle();
        return homeState();
    }
    [[nodiscard]] TovrinMapHomeState *homeState() const
    {
        return home ? home->property("homeState").value<TovrinMapHomeState *>() : nullptr;
    }
    /// Closes the page as a pop would: its item goes.
    void closeHome()
    {
        QQuickItem *loader = window->find(QStringLiteral("hostedPage"));
        ASSERT_NE(loader, nullptr);
        loader->setProperty("source", QUrl());
        window->settle();
        drain();
    }

    /// Signs the demo account in and waits until its profile is downloaded
    /// and current.
    void signInWithProfile()
    {
        signInDemo();
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<Profile> managed = profileLabelled(test::managedLabel);
                return managed && managed->lastUpdateDate && currentProfileId() == managed->id;
            },
            30s))
            << "downloaded";
        drain();
        applyCurrentProfile();
    }

    std::shared_ptr<MapHomeTimers> connectTimers = std::make_shared<MapHomeTimers>();
    QQuickItem *home = nullptr;

    static inline QTemporaryDir *bodiesDir_ = nullptr;
};

TEST(MapHomeRules, TheHighlightIsTheUpperCasedCountryOnlyWhileRunning)
{
    const IpInfo tokyo{QStringLiteral("203.0.113.7"), QStringLiteral("jp")};
    EXPECT_EQ(mapHighlightCode(true, tokyo), QStringLiteral("JP"));
    EXPECT_EQ(mapHighlightCode(false, tokyo), QString());
    EXPECT_EQ(mapHighlightCode(true, std::nullopt), QString());
}

TEST(MapHomeRules, ALatencyOfNoneOrBelowOneReadsAsADash)
{
    const struct {
        std::optional<std::int64_t> delay;
        const char *text;
    } cases[] = {{std::nullopt, "-"}, {0, "-"}, {-1, "-"}, {1, "1"}, {184, "184"}};
    for (const auto &c : cases) {
        EXPECT_EQ(mapDelayText(c.delay), QString::fromLatin1(c.text)) << c.delay.value_or(-99);
    }
}

// Signed out, only the welcome shows, and the page does not follow the
// running flag; the probe is watched all the same while the page lives.
TEST_F(MapHomeTest, SignedOutShowsOnlyTheWelcome)
{
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->welcome());
    EXPECT_NE(shown(QStringLiteral("welcome")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("mapHomeContent")), nullptr);
    EXPECT_FALSE(state->connection()->listening());
    EXPECT_EQ(container().notifier(routeTrackerProvider).attached(), 1);
    EXPECT_EQ(test::textFitFaults(window->root()), QStringList());
}

// The demo account with its profile: Connect starts the core, the spinner
// shows alone on the bar's right, then "ON", the figures, the run time, the
// node, and the country of the outbound address; Disconnect undoes it all.
TEST_F(MapHomeTest, ConnectRunsTheCoreAndDisconnectStopsIt)
{
    signInWithProfile();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    ASSERT_FALSE(state->welcome());
    EXPECT_TRUE(state->connection()->listening());
    EXPECT_EQ(textOf(QStringLiteral("statePillText")), QStringLiteral("OFF"));
    EXPECT_NE(shown(QStringLiteral("locationPicker")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("statsCard")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("connectBarStatus")), QStringLiteral("Not connected"));

    QList<bool> connecting;
    QObject::connect(state, &TovrinHomeState::connectingChanged, state, [&] {
        connecting.append(state->connecting());
        if (state->connecting()) {
            // What the bar shows the moment the switch is asked for.
            EXPECT_NE(shown(QStringLiteral("connectBarSpinner")), nullptr);
            EXPECT_EQ(shown(QStringLiteral("connectButton")), nullptr);
            EXPECT_EQ(shown(QStringLiteral("disconnectButton")), nullptr);
        }
    });
    press(QStringLiteral("filledGradientButton"));
    ASSERT_EQ(connecting.value(0), true) << "the click reached Connect";

    ASSERT_TRUE(waitUntil([&] { return started() && listenerUp(); }, 30s)) << noticeTexts().join(u'|').toStdString();
    ASSERT_TRUE(waitUntil([&] { return !state->connecting(); }, 5s));
    EXPECT_EQ(connecting, (QList<bool>{true, false}));
    EXPECT_EQ(connectTimers->pending(), 0);
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("statePillText")), QStringLiteral("ON"));
    EXPECT_NE(shown(QStringLiteral("statsCard")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("locationPicker")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("connectedLabel")), QStringLiteral("Connected"));
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("connectedTime")).startsWith(u"00:00:0"); }, 5s))
        << textOf(QStringLiteral("connectedTime")).toStdString();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("connectBarNodeName")) != nullptr; }, 20s));
    EXPECT_FALSE(textOf(QStringLiteral("connectBarNodeName")).isEmpty());
    EXPECT_NE(shown(QStringLiteral("connectBarBadge")), nullptr);

    // The country of the outbound address, highlighted on the map.
    ASSERT_TRUE(waitUntil([&] { return state->highlightCode() == u"JP"; }, 20s));
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("ipPillText")), kMapHomeIp);
    auto *map = qobject_cast<TovrinWorldMap *>(shown(QStringLiteral("worldMap")));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->highlightCode(), QStringLiteral("JP"));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("herePin")) != nullptr; }, 5s));

    press(QStringLiteral("disconnectButton"));
    EXPECT_EQ(connecting.size(), 4) << "the click reached Disconnect";
    ASSERT_TRUE(waitUntil([&] { return !started() && !listenerUp(); }, 30s));
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("statePillText")), QStringLiteral("OFF"));
    EXPECT_NE(shown(QStringLiteral("locationPicker")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("ipPill")), nullptr);
    EXPECT_EQ(state->highlightCode(), QString());
    EXPECT_EQ(map->highlightCode(), QString());
    // Not running, the address stays known and still nothing is highlighted.
    ASSERT_TRUE(waitUntil([&] { return state->mapFacts().outboundIp.has_value(); }, 20s));
    EXPECT_EQ(state->highlightCode(), QString());
}

// A start the core cannot make (another program holds its mixed port): the
// error shows as a notice, the home is back to OFF with nothing running,
// and a later Connect runs once the port is free.
TEST_F(MapHomeTest, AListenerTheCoreCannotStartLeavesTheHomeOffAndConnectTriesAgain)
{
    signInWithProfile();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, mixedPort()));

    press(QStringLiteral("filledGradientButton"));
    ASSERT_TRUE(waitUntil([&] { return !noticeTexts().isEmpty(); }, 30s));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Core did not answer startListener")});
    EXPECT_FALSE(started());
    EXPECT_FALSE(state->connecting());
    EXPECT_EQ(connectTimers->pending(), 0);
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("statePillText")), QStringLiteral("OFF"));
    EXPECT_NE(shown(QStringLiteral("connectButton")), nullptr);

    holder.close();
    press(QStringLiteral("filledGradientButton"));
    ASSERT_TRUE(waitUntil([&] { return started() && listenerUp(); }, 30s)) << noticeTexts().join(u'|').toStdString();
    window->settle();
    EXPECT_EQ(textOf(QStringLiteral("statePillText")), QStringLiteral("ON"));
}

// Without a profile: signed out, the sign-in sheet opens; an account
// without a plan is sent to the plans page.
TEST_F(MapHomeTest, WithoutAProfileItAsksForTheSignInOrThePlans)
{
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    state->toggle();
    EXPECT_NE(awaitShown(QStringLiteral("loginPage")), nullptr);
    EXPECT_FALSE(state->connecting());
    EXPECT_EQ(connectTimers->started.size(), 0);
    // Back closes the sheet, and the home's wait for its answer ends.
    popRoot();
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("loginPage")) == nullptr; }, 10s));
    window->settle(500);
}

TEST_F(MapHomeTest, AnAccountWithoutAPlanIsSentToThePlansPage)
{
    signIn(QString::fromLatin1(standin::StandInService::freeEmail),
        QString::fromLatin1(standin::StandInService::freePassword));
    drain();
    ASSERT_TRUE(profiles().isEmpty());
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    ASSERT_FALSE(state->welcome());
    press(QStringLiteral("filledGradientButton"));
    EXPECT_NE(awaitShown(QStringLiteral("plansPage")), nullptr);
    EXPECT_TRUE(noticeTexts().isEmpty());
}

// The demo account whose profile was deleted: the notice, the profile
// synced back, and a later tap connects.
TEST_F(MapHomeTest, ASubscriptionWithoutItsProfileSyncsThenConnects)
{
    signInWithProfile();
    test::runTask(container().notifier(profilesProvider).del(profileLabelled(test::managedLabel)->id));
    drain();
    ASSERT_TRUE(profiles().isEmpty());
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    press(QStringLiteral("filledGradientButton"));
    EXPECT_EQ(noticeTexts(), QStringList{kMapHomeSyncing});
    EXPECT_FALSE(state->connecting());
    ASSERT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }, 20s));
    drain();
    press(QStringLiteral("filledGradientButton"));
    EXPECT_TRUE(waitUntil([&] { return started() && listenerUp(); }, 30s));
}

// The probe is watched from the page's start to its end; the connect
// timer goes with the page.
TEST_F(MapHomeTest, ClosingThePageReleasesTheProbeAndTheTimer)
{
    signInWithProfile();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(container().notifier(routeTrackerProvider).attached(), 1);
    state->toggle();
    EXPECT_EQ(connectTimers->started.size(), 1);
    closeHome();
    EXPECT_EQ(container().notifier(routeTrackerProvider).attached(), 0);
    EXPECT_EQ(connectTimers->pending(), 0);
    ASSERT_TRUE(waitUntil([&] { return started() && listenerUp(); }, 30s));
}

// A newer version is offered once, also after a reload: "Later" opens
// nothing; "Update" reaches the link opener after its own confirmation.
TEST_F(MapHomeTest, ANewerVersionIsOfferedOnce)
{
    const QString link = origin() + QStringLiteral("/download/tovrin-9.9.9.dmg");
    service_->setAppVersion("9.9.9", link.toStdString());
    signInDemo();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    QQuickItem *message = awaitShown(QStringLiteral("dialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(state->updatePrompted());
    EXPECT_EQ(message->property("text").toString(),
        QStringLiteral("Tovrin VPN 9.9.9 is out. Update to get the latest version."));
    EXPECT_EQ(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Update available"));
    click(actionLabelled(QStringLiteral("Later")));
    EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("dialogMessage")) == nullptr; }, 5s));
    EXPECT_TRUE(openedLinks.isEmpty());

    container().invalidate(tovrinAppUpdateProvider);
    ASSERT_TRUE(waitUntil([&] { return !busy(); }, 20s));
    window->settle(500);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr) << "offered once per page";
}

TEST_F(MapHomeTest, UpdateOpensTheDownloadAfterItsConfirmation)
{
    const QString link = origin() + QStringLiteral("/download/tovrin-9.9.9.dmg");
    service_->setAppVersion("9.9.9", link.toStdString());
    signInDemo();
    ASSERT_NE(showHome(), nullptr);
    click(actionLabelled(QStringLiteral("Update")));
    window->settle(500);
    EXPECT_TRUE(openedLinks.isEmpty()) << "asked once more first";
    confirmMessage();
    EXPECT_TRUE(waitUntil([&] { return !openedLinks.isEmpty(); }, 5s));
    EXPECT_EQ(openedLinks, QList<QUrl>{QUrl(link)});
}

// On a desktop that cannot open links, the confirmed download link ends in
// a notice that says why and copies the link.
TEST_F(MapHomeTest, AnUpdateLinkTheDesktopCannotOpenIsReportedWithItsLinkToCopy)
{
    const QString link = origin() + QStringLiteral("/download/tovrin-9.9.9.dmg");
    service_->setAppVersion("9.9.9", link.toStdString());
    test::DesktopLinkOpener desktop;
    signInDemo();
    ASSERT_NE(showHome(), nullptr);
    click(actionLabelled(QStringLiteral("Update")));
    window->settle(500);
    confirmMessage();
    ASSERT_TRUE(waitUntil([&] { return !kitHost->noticeActions.isEmpty(); }, 10s));
    EXPECT_EQ(desktop.handed(), QStringList{link});
    EXPECT_EQ(kitHost->noticeActions[0].first, test::DesktopLinkOpener::refusalNotice(link));
    EXPECT_TRUE(kitHost->notices.contains(
        std::pair<QString, MessageLevel>{test::DesktopLinkOpener::refusalNotice(link), MessageLevel::error}));
    EXPECT_EQ(kitHost->noticeActions[0].second.first, QStringLiteral("Copy link"));
    const std::function<void()> copy = kitHost->noticeActions[0].second.second;
    copy();
    EXPECT_EQ(clipboardText(), link);
    EXPECT_EQ(kitHost->noticeTexts().last(), QStringLiteral("Link copied"));
    EXPECT_TRUE(openedLinks.isEmpty());
}

// The newest notice: a round action whose tooltip is its title, and its
// dialog with one button. Without notices the row holds the two actions
// and the pills.
TEST_F(MapHomeTest, TheNewestNoticeOpensInADialogWithOneButton)
{
    signInDemo();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(waitUntil([&] { return state->hasNotice(); }, 20s));
    window->settle();
    QQuickItem *notice = shown(QStringLiteral("noticeAction"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->property("label").toString(), QStringLiteral("Maintenance"));
    click(notice);
    QQuickItem *message = awaitShown(QStringLiteral("dialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("Tokyo 01 restarts on Sunday at 03:00."));
    EXPECT_EQ(textOf(QStringLiteral("dialogTitle")), QStringLiteral("Maintenance"));
    EXPECT_NE(shown(QStringLiteral("dialogAction0")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogAction1")), nullptr) << "only the confirm button";
    click(shown(QStringLiteral("dialogAction0")));
    window->settle(500);
}

TEST_F(MapHomeTest, WithoutNoticesTheRowHoldsTheTwoActionsAndThePills)
{
    fault(QStringLiteral("/edge-a/api/v1/user/notice/fetch"), "status");
    signInDemo();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    window->settle(500);
    EXPECT_FALSE(state->hasNotice());
    EXPECT_EQ(shown(QStringLiteral("noticeAction")), nullptr);
    EXPECT_NE(shown(QStringLiteral("buyPlanAction")), nullptr);
    EXPECT_NE(shown(QStringLiteral("accountAction")), nullptr);
    EXPECT_NE(shown(QStringLiteral("statePill")), nullptr);
}

// The middle band of the map, clear of the controls above and below it:
// whether any of it shows something other than the sea.
bool mapHomeShowsLand(QQuickItem *map, const QImage &frame)
{
    const QColor lightSea(0xFFD0D0D0);
    for (int column = 1; column < 8; ++column) {
        for (const qreal row : {0.4, 0.5, 0.6}) {
            const QPoint at = map->mapToScene(QPointF(map->width() * column / 8, map->height() * row)).toPoint();
            if (frame.pixelColor(at) != lightSea) {
                return true;
            }
        }
    }
    return false;
}

// While the world's outlines are loading, and when they cannot be read,
// the page shows the sea alone under its controls, and no error.
TEST_F(MapHomeTest, WithoutTheOutlinesOnlyTheSeaShows)
{
    signInDemo();
    ASSERT_NE(showHome(), nullptr);
    auto *map = qobject_cast<TovrinWorldMap *>(shown(QStringLiteral("worldMap")));
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(waitUntil([&] { return map->hasData(); }, 10s));
    window->settle();
    EXPECT_TRUE(mapHomeShowsLand(map, window->grab()));

    // Another copy of the outlines: a fresh load, read off the UI thread.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("world.json"));
    ASSERT_TRUE(QFile::copy(QString::fromLatin1(worldMapAsset), copy));
    map->setSource(copy);
    ASSERT_FALSE(map->hasData()) << "loading";
    EXPECT_FALSE(mapHomeShowsLand(map, window->grab()));
    ASSERT_FALSE(map->hasData()) << "still loading when the frame was taken";
    EXPECT_NE(shown(QStringLiteral("locationPicker")), nullptr);
    EXPECT_NE(shown(QStringLiteral("statePill")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return map->hasData(); }, 10s));
    window->settle();
    EXPECT_TRUE(mapHomeShowsLand(map, window->grab()));

    map->setSource(dir.filePath(QStringLiteral("missing.json")));
    window->settle();
    EXPECT_FALSE(map->hasData());
    EXPECT_FALSE(mapHomeShowsLand(map, window->grab()));
    EXPECT_NE(shown(QStringLiteral("connectBar")), nullptr);
    EXPECT_TRUE(noticeTexts().isEmpty()) << noticeTexts().join(u'|').toStdString();
}

// A sign-in kept from an earlier run whose user is still loading, or could
// not be loaded: the page shows the map, not the welcome.
class MapHomeSessionTest : public MapHomeTest, public ::testing::WithParamInterface<const char *> {
protected:
    void beforeScreens() override
    {
        storeSignIn();
        // As after a restart: the stores read the kept sign-in.
        makeClient();
        const std::string kind = GetParam();
        if (kind == "slow") {
            fault(QStringLiteral("/edge-a/api/v1/user/info"), "slow", {{"delay_ms", 8000}, {"count", 1}});
        } else {
            fault(QStringLiteral("/edge-a/api/v1/user/info"), "status",
                {{"status", 500}, {"message", "User service down"}, {"count", 1}});
        }
    }
};

TEST_P(MapHomeSessionTest, TheMapShowsInsteadOfTheWelcome)
{
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    const std::string kind = GetParam();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto auth = container().read(tovrinAuthProvider);
            return kind == "slow" ? auth.isLoading() : auth.hasError();
        },
        10s));
    window->settle();
    EXPECT_FALSE(state->welcome());
    EXPECT_EQ(shown(QStringLiteral("welcome")), nullptr);
    EXPECT_NE(shown(QStringLiteral("mapHomeContent")), nullptr);
    EXPECT_NE(shown(QStringLiteral("worldMap")), nullptr);
    EXPECT_TRUE(state->connection()->listening());
    if (kind == "slow") {
        EXPECT_TRUE(container().read(tovrinAuthProvider).isLoading()) << "still loading when looked at";
    }
}

INSTANTIATE_TEST_SUITE_P(LoadingOrFailed, MapHomeSessionTest, ::testing::Values("slow", "status"));

// Connected with its figures steady, the home draws only the frames its
// once-a-second texts (the run time, the traffic) need: nothing animates
// while nothing changes. Five seconds of the window's frames, counted.
TEST_F(MapHomeTest, TheConnectedHomeDrawsAtMostTwoFramesASecond)
{
    signInWithProfile();
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    state->toggle();
    ASSERT_TRUE(waitUntil([&] { return started() && listenerUp() && state->highlightCode() == u"JP"; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("herePin")) != nullptr; }, 5s));
    // The map's zoom to the country and the bar's change have played out.
    window->settle(1500);
    int frames = 0;
    QObject::connect(&window->view(), &QQuickWindow::frameSwapped, state, [&frames] { ++frames; });
    QElapsedTimer measured;
    measured.start();
    waitUntil([] { return false; }, 5s);
    const double seconds = static_cast<double>(measured.elapsed()) / 1000.0;
    EXPECT_LE(frames, static_cast<int>(2 * seconds) + 1) << frames << " frames in " << seconds << " s";
    EXPECT_TRUE(textOf(QStringLiteral("connectedTime")).startsWith(u"00:00:")) << "still running";
}

// What the first frame shows follows the sign-in state: the welcome, with
// nothing on it acting, while the stored sign-in is still being read; the
// welcome signed out; the home signed in (also while it reloads, and while
// a kept sign-in's user loads) or when loading the user failed. No home
// control exists before that is known.
TEST_F(MapHomeTest, TheSignInStateDecidesTheFirstFrame)
{
    using Auth = AsyncValue<std::optional<UserInfo>>;
    using Kept = AsyncValue<bool>;
    const UserInfo user{QStringLiteral("demo@tovrin.test"), std::nullopt};
    // Both settle first, so no build of theirs ends over the states set here.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !container().read(tovrinAuthProvider).isLoading()
                && !container().read(tovrinKeptSignInProvider).isLoading();
        },
        10s));
    const struct {
        const char *what;
        Auth auth;
        Kept kept;
        bool welcome;
        bool pending;
    } cases[] = {
        {"not known yet", Auth::loading(), Kept::loading(), true, true},
        {"store unreadable", Auth::loading(), Kept::error(std::make_exception_ptr(std::runtime_error("locked"))), true,
            true},
        {"nothing kept, user loading", Auth::loading(), Kept::data(false), true, false},
        {"kept sign-in, user loading", Auth::loading(), Kept::data(true), false, false},
        {"signed out", Auth::data(std::nullopt), Kept::data(true), true, false},
        {"signed out, reloading", Auth::loading(std::make_optional(std::optional<UserInfo>())), Kept::loading(), true,
            false},
        {"signed in, reloading", Auth::loading(std::make_optional(std::optional<UserInfo>(user))), Kept::loading(),
            false, false},
        {"failed", Auth::error(std::make_exception_ptr(std::runtime_error("offline"))), Kept::loading(), false, false},
    };
    for (const auto &c : cases) {
        container().notifier(tovrinAuthProvider).setState(c.auth);
        container().notifier(tovrinKeptSignInProvider).setState(c.kept);
        const TovrinHomeFacts facts = container().read(tovrinHomeFactsProvider);
        EXPECT_EQ(facts.welcome, c.welcome) << c.what;
        EXPECT_EQ(facts.signInPending, c.pending) << c.what;
    }

    // A window that shows its first frame with the sign-in still unknown.
    container().notifier(tovrinAuthProvider).setState(Auth::loading());
    container().notifier(tovrinKeptSignInProvider).setState(Kept::loading());
    TovrinMapHomeState *state = showHome();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->welcome());
    EXPECT_NE(shown(QStringLiteral("welcome")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("mapHomeContent")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("connectBar")), nullptr);
    QQuickItem *form = window->find(QStringLiteral("welcomeForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isEnabled()) << "nothing acts before the sign-in is known";
    container().notifier(tovrinAuthProvider).setState(Auth::data(std::nullopt));
    window->settle();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(shown(QStringLiteral("mapHomeContent")), nullptr);
}

// Every page the home, the store and the account push shows the kit's back
// control in its bar (its glyph, "Back" as its name and tooltip); a click
// on it pops exactly that page. Each is shot in both languages with it.
TEST_F(MapHomeTest, EveryPushedPageLeavesByItsBackControl)
{
    signInWithProfile();
    ASSERT_NE(showHome(), nullptr);
    auto *navigator = window->root()->findChild<Navigator *>(QStringLiteral("rootNavigator"));
    ASSERT_NE(navigator, nullptr);
    const auto openFrom = [&](const QString &opener, const QString &pageName) -> QQuickItem * {
        QQuickItem *control = awaitShown(opener);
        reveal(control);
        click(control);
        return awaitShown(pageName);
    };
    const auto backFrom = [&](QQuickItem *page, const QString &shot) {
        ASSERT_NE(page, nullptr);
        const int depth = navigator->depth();
        QQuickItem *back = test::ScreenWindow::findIn(page, QStringLiteral("scaffoldLeading"));
        ASSERT_NE(back, nullptr) << shot.toStdString();
        EXPECT_TRUE(back->isVisible());
        const QVariantMap entry = back->property("entry").toMap();
        EXPECT_EQ(entry.value(QStringLiteral("tooltip")).toString(), QStringLiteral("Back"));
        EXPECT_TRUE(entry.value(QStringLiteral("glyph")).isValid());
        if (QAccessibleInterface *named = QAccessible::queryAccessibleInterface(back)) {
            EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Back"));
        }
        for (const char *locale : {"zh_CN", "en"}) {
            ScreenLook look;
            look.locale = QString::fromLatin1(locale);
            window->apply(look);
            window->settle(300);
            EXPECT_EQ(test::textFitFaults(page), QStringList()) << shot.toStdString() << " " << locale;
            EXPECT_EQ(test::unbarredScrollers(page), QStringList()) << shot.toStdString() << " " << locale;
            window->screenshot(shot, QStringLiteral("back"));
        }
        const QPointer<QQuickItem> leaving(page);
        click(back);
        EXPECT_TRUE(waitUntil([&] { return navigator->depth() == depth - 1; }, 10s)) << shot.toStdString();
        window->settle(500);
        EXPECT_TRUE(leaving.isNull() || !leaving->isVisible()) << shot.toStdString();
    };

    backFrom(openFrom(QStringLiteral("locationPicker"), QStringLiteral("serversPage")), QStringLiteral("servers"));
    EXPECT_EQ(navigator->depth(), 1);

    QQuickItem *plans = openFrom(QStringLiteral("buyPlanAction"), QStringLiteral("plansPage"));
    ASSERT_NE(plans, nullptr);
    backFrom(openFrom(QStringLiteral("plansNext"), QStringLiteral("checkoutPage")), QStringLiteral("checkout"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_NE(shown(QStringLiteral("plansPage")), nullptr) << "only the checkout went";
    backFrom(plans, QStringLiteral("plans"));
    EXPECT_EQ(navigator->depth(), 1);

    QQuickItem *account = openFrom(QStringLiteral("accountAction"), QStringLiteral("accountPage"));
    ASSERT_NE(account, nullptr);
    backFrom(openFrom(QStringLiteral("accountOrders"), QStringLiteral("ordersPage")), QStringLiteral("orders"));
    backFrom(openFrom(QStringLiteral("accountReferrals"), QStringLiteral("invitePage")), QStringLiteral("referrals"));
    backFrom(openFrom(QStringLiteral("accountAdvanced"), QStringLiteral("toolsView")), QStringLiteral("tools"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_NE(shown(QStringLiteral("accountPage")), nullptr) << "only the account's rows went";
    backFrom(account, QStringLiteral("account"));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_NE(shown(QStringLiteral("mapHomeContent")), nullptr);
}

// The page in every look: signed out, idle, connecting (taken the moment
// the switch is asked for) and running with "JP".
TEST_F(MapHomeTest, Screenshots)
{
    const QString screen = QStringLiteral("map-home");
    ASSERT_NE(showHome(), nullptr);
    const auto shoot = [&](const QString &state) {
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList())
            << state.toStdString() << " " << window->look().locale.toStdString();
        window->screenshot(screen, state);
    };
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        shoot(QStringLiteral("signed-out"));
    }
    signInWithProfile();
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        shoot(QStringLiteral("idle"));
        TovrinMapHomeState *state = homeState();
        QMetaObject::Connection taken = QObject::connect(state, &TovrinHomeState::connectingChanged, state, [&] {
            if (state->connecting()) {
                shoot(QStringLiteral("connecting"));
            }
        });
        state->toggle();
        QObject::disconnect(taken);
        ASSERT_TRUE(waitUntil([&] { return started() && listenerUp() && state->highlightCode() == u"JP"; }, 30s));
        window->settle(1200);
        shoot(QStringLiteral("running"));
        state->toggle();
        ASSERT_TRUE(waitUntil([&] { return !started() && !listenerUp(); }, 30s));
        window->settle(200);
    }
}

// Every text the page shows, its hidden parts left out.
void mapHomeTexts(QQuickItem *item, QStringList &out)
{
    if (item == nullptr || !item->isVisible()) {
        return;
    }
    const QVariant text = item->property("text");
    if (text.typeId() == QMetaType::QString && !text.toString().isEmpty()) {
        out.append(text.toString());
    }
    for (QQuickItem *child : item->childItems()) {
        mapHomeTexts(child, out);
    }
}

bool mapHomeHasHan(const QStringList &texts)
{
    return std::any_of(texts.cbegin(), texts.cend(), [](const QString &text) {
        return std::any_of(
            text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    });
}

// The language setting changed while the home is shown: the shell loads the
// catalogue and the page, and a notice raised after, read in the new
// language, each way.
TEST_F(MapHomeTest, ALiveLanguageSwitchReTranslatesTheShownHome)
{
    LocaleManager locales(container());
    signInWithProfile();
    ASSERT_NE(showHome(), nullptr);
    QStringList texts;
    mapHomeTexts(window->root(), texts);
    ASSERT_FALSE(texts.isEmpty());
    ASSERT_FALSE(mapHomeHasHan(texts)) << texts.join(u'|').toStdString();
    for (const char *locale : {"zh_CN", "en"}) {
        AppSettingProps props = container().read(appSettingProvider);
        props.locale = QString::fromLatin1(locale);
        container().notifier(appSettingProvider).set(props);
        window->settle(300);
        texts.clear();
        mapHomeTexts(window->root(), texts);
        EXPECT_EQ(mapHomeHasHan(texts), QString::fromLatin1(locale) == u"zh_CN")
            << locale << ": " << texts.join(u'|').toStdString();
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << locale;
        test::saveScreenshot(
            QStringLiteral("service/map-home-language-switch.%1").arg(QString::fromLatin1(locale)), window->grab());

        // A notice raised after the switch speaks the new language too.
        test::runTask(container().notifier(profilesProvider).del(profileLabelled(test::managedLabel)->id));
        drain();
        kitHost->notices.clear();
        press(QStringLiteral("filledGradientButton"));
        EXPECT_EQ(noticeTexts(),
            QStringList{QString::fromLatin1(locale) == u"zh_CN" ? QStringLiteral("正在同步订阅，请稍候再试")
                                                                : kMapHomeSyncing});
        ASSERT_TRUE(waitUntil([&] { return profileLabelled(test::managedLabel).has_value(); }, 20s));
        drain();
    }
}

} // namespace
} // namespace tovrin
