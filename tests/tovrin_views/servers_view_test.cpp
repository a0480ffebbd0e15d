#include "models/app_setting_props.h"
#include "models/group.h"
#include "providers/actions/setup_action.h"
#include "providers/app.h"
#include "providers/config.h"
#include "providers/state_fixture.h"
#include "service_screen_bench.h"
#include "tovrin/state/tovrin_state.h"
#include "tovrin/views/nodes/tovrin_nodes.h"
#include "tovrin/views/tovrin_servers_view_state.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::ScreenLook;
using test::ScreenSize;
using test::waitUntil;

const QUrl kServersView(QStringLiteral("qrc:/qt/qml/Tovrin/ServiceScreens/TovrinServersView.qml"));
const QString kServersTokyo = QStringLiteral("🇯🇵 Tokyo 01");
const QString kServersSingapore = QStringLiteral("🇸🇬 Singapore 01");
const QString kServersLosAngeles = QStringLiteral("🇺🇸 Los Angeles 01");
const QString kServersHongKong = QStringLiteral("🇭🇰 HK-01");

// The server list over the application's container, on the stand-in
// service's subscription as the stand-in core runs it.
class ServersViewTest : public test::ServiceScreenTest {
protected:
    void SetUp() override
    {
        test::ServiceScreenTest::SetUp();
        startScreens();
        subscribeWatch = container().listen(tovrinSubscribeProvider, [](const auto &) {});
        groupsWatch = container().listen(groupsProvider, [](const auto &) {});
        runTask(initTovrin(container()));
    }
    void TearDown() override
    {
        subscribeWatch.close();
        groupsWatch.close();
        test::ServiceScreenTest::TearDown();
    }

    /// Signs the demo account in and applies its profile to the core.
    void signInAndApply()
    {
        ASSERT_EQ(test::outcomeOf(container().notifier(tovrinAuthProvider).login(test::demoEmail, test::demoPassword)),
            (test::Shown{QStringLiteral("done")}));
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<Profile> managed = profileLabelled(test::managedLabel);
                return managed && managed->lastUpdateDate && currentProfileId() == managed->id;
            },
            30s))
            << "downloaded";
        drain();
        ASSERT_TRUE(runTask(container().notifier(setupActionProvider).applyProfile(true), 30s));
        ASSERT_TRUE(waitUntil([&] { return !container().read(groupsProvider).isEmpty(); }, 20s));
        // Selector groups name no test URL: theirs stays on loopback too
        // (set once the stored settings are in).
        AppSettingProps settings = container().read(appSettingProvider);
        settings.testUrl = origin() + QStringLiteral("/generate_204");
        container().notifier(appSettingProvider).set(settings);
    }

    /// Whether every row shows the outcome of a test, a figure or a failure.
    [[nodiscard]] static bool everyRowHasADelay(const TovrinServersViewState &state)
    {
        return std::ranges::all_of(state.rows(), [](const TovrinServerNode &row) { return row.delay.isValid(); });
    }

    TovrinServersViewState *show(const ScreenLook &look = ScreenLook{})
    {
        QQuickItem *root = window->show(kServersView, look);
        if (root == nullptr) {
            return nullptr;
        }
        return root->property("viewState").value<TovrinServersViewState *>();
    }

    [[nodiscard]] QStringList shownNodes(const TovrinServersViewState &state) const
    {
        QStringList names;
        for (const TovrinServerNode &row : state.rows()) {
            names.append(row.name);
        }
        return names;
    }
    [[nodiscard]] bool chipsShown() const { return window->find(QStringLiteral("groupChips"))->isVisible(); }
    [[nodiscard]] QString emptyText() const
    {
        QQuickItem *empty = window->find(QStringLiteral("serversEmpty"));
        return empty->isVisible() ? empty->property("text").toString() : QString();
    }
    /// The tile of a node, else null.
    [[nodiscard]] QQuickItem *tileOf(const QString &name) const
    {
        QQuickItem *list = window->find(QStringLiteral("serverNodes"));
        for (QQuickItem *tile : list->childItems()) {
            if (tile->objectName() == u"serverNode" && tile->property("name").toString() == name) {
                return tile;
            }
        }
        return nullptr;
    }
    void click(QQuickItem *item)
    {
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window->view(), Qt::LeftButton, {}, centre);
    }
    /// The member the core has selected in a group, as the core reports it.
    std::optional<QString> coreSelection(const QString &group)
    {
        const GroupList groups = runTask(core_->getProxiesGroups(QString(), {}, {}, ProxiesSortType::none), 15s);
        const Group *found = groups.getGroup(group);
        return found ? found->now : std::nullopt;
    }

    ProviderSubscription subscribeWatch;
    ProviderSubscription groupsWatch;
};

QStringList rowNames(const TovrinServersViewState &state)
{
    QStringList names;
    for (const TovrinServerNode &row : state.rows()) {
        names.append(row.name);
    }
    return names;
}

// A subscription's group may list a member twice: the list shows each
// entry as a row of its own, through updates and the search.
TEST(ServersViewRows, AGroupListingAMemberTwiceShowsItTwice)
{
    test::SeededState seeded;
    seeded.groups = {test::group("Proxy", {"Tokyo", "HK-01", "Tokyo"}, GroupType::Selector, QStringLiteral("Tokyo"))};
    seeded.selectedMap = {{"Proxy", "Tokyo"}};
    ProviderContainer container(seeded.overrides());
    TovrinServersViewState state;
    state.attach(container);
    EXPECT_EQ(rowNames(state), (QStringList{"Tokyo", "HK-01", "Tokyo"}));
    EXPECT_EQ(state.nodes()->count(), 3);
    for (const TovrinServerNode &row : state.rows()) {
        EXPECT_EQ(row.chosen, row.name == u"Tokyo") << row.name.toStdString();
    }

    state.setQuery(QStringLiteral("tok"));
    EXPECT_EQ(rowNames(state), (QStringList{"Tokyo", "Tokyo"}));
    state.setQuery(QString());

    // The core's next list: a third Tokyo, HK-01 gone; then each once.
    container.notifier(groupsProvider)
        .set({test::group("Proxy", {"Tokyo", "Tokyo", "Tokyo"}, GroupType::Selector, QStringLiteral("Tokyo"))});
    EXPECT_EQ(rowNames(state), (QStringList{"Tokyo", "Tokyo", "Tokyo"}));
    container.notifier(groupsProvider)
        .set({test::group("Proxy", {"HK-01", "Tokyo"}, GroupType::Selector, QStringLiteral("Tokyo"))});
    EXPECT_EQ(rowNames(state), (QStringList{"HK-01", "Tokyo"}));
}

TEST_F(ServersViewTest, SignedOutShowsNoServersAndNoTestAction)
{
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->hasGroup());
    EXPECT_EQ(emptyText(), QStringLiteral("No servers yet. Log in and sync your subscription first"));
    const QQuickItem *action = window->find(QStringLiteral("scaffoldAction0"));
    EXPECT_TRUE(action == nullptr || !action->isVisible());
    EXPECT_FALSE(chipsShown());
    EXPECT_EQ(test::textFitFaults(window->root()), QStringList());
    window->screenshot(QStringLiteral("servers"), QStringLiteral("signed-out"));
}

// Rule mode offers the selector group alone; global mode puts "GLOBAL"
// first, and picking a chip shows that group.
TEST_F(ServersViewTest, RuleModeHasOneGroupGlobalModeStartsWithGlobal)
{
    signInAndApply();
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->groupNames(), QStringList{QStringLiteral("Proxy")});
    EXPECT_EQ(state->shownGroup(), QStringLiteral("Proxy"));
    EXPECT_FALSE(chipsShown());

    container().notifier(setupActionProvider).changeMode(Mode::global);
    ASSERT_TRUE(waitUntil([&] { return state->groupNames().size() > 1; }));
    EXPECT_EQ(state->groupNames().value(0), QStringLiteral("GLOBAL"));
    EXPECT_EQ(state->groupNames().value(1), QStringLiteral("Proxy"));
    window->settle();
    EXPECT_TRUE(chipsShown());
    EXPECT_EQ(state->shownGroup(), QStringLiteral("GLOBAL"));

    state->setSelectedGroup(QStringLiteral("Proxy"));
    EXPECT_EQ(state->shownGroup(), QStringLiteral("Proxy"));
    EXPECT_EQ(shownNodes(*state),
        (QStringList{QStringLiteral("Auto"), kServersTokyo, kServersSingapore, kServersLosAngeles, kServersHongKong}));
}

// The search is trimmed and compared in lower case; the two notices of the
// subscription are never listed, whatever the search.
TEST_F(ServersViewTest, SearchFindsNodesAndNeverListsNotices)
{
    signInAndApply();
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    const struct {
        const char *query;
        QStringList nodes;
        QString empty;
    } cases[] = {
        {"", {QStringLiteral("Auto"), kServersTokyo, kServersSingapore, kServersLosAngeles, kServersHongKong}, {}},
        {"  hk ", {kServersHongKong}, {}},
        {"TOKYO", {kServersTokyo}, {}},
        {"expire", {}, QStringLiteral("No matching servers")},
        {"剩余流量", {}, QStringLiteral("No matching servers")},
        {"GB", {}, QStringLiteral("No matching servers")},
    };
    for (const auto &c : cases) {
        state->setQuery(QString::fromUtf8(c.query));
        window->settle(20);
        EXPECT_EQ(shownNodes(*state), c.nodes) << c.query;
        EXPECT_EQ(emptyText(), c.empty) << c.query;
    }
    EXPECT_EQ(state->query(), QStringLiteral("GB")) << "kept trimmed";

    // Typed into the field as a user would.
    state->setQuery({});
    QQuickItem *field = window->find(QStringLiteral("serverSearch"));
    field->forceActiveFocus();
    for (const char key : {' ', 'H', 'k'}) {
        QTest::keyClick(&window->view(), key);
    }
    EXPECT_EQ(state->query(), QStringLiteral("Hk"));
    EXPECT_EQ(shownNodes(*state), QStringList{kServersHongKong});
}

// A tap marks the node at once and reaches the core after the debounce.
TEST_F(ServersViewTest, ATapSelectsTheNodeInTheCore)
{
    signInAndApply();
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    window->settle();
    QQuickItem *tile = tileOf(kServersSingapore);
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->property("chosen").toBool());
    click(tile);
    EXPECT_TRUE(waitUntil([&] { return tile->property("chosen").toBool(); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return coreSelection(QStringLiteral("Proxy")) == kServersSingapore; }, 10s))
        << coreSelection(QStringLiteral("Proxy")).value_or(QStringLiteral("none")).toStdString();
    int chosen = 0;
    for (const TovrinServerNode &row : state->rows()) {
        chosen += row.chosen ? 1 : 0;
    }
    EXPECT_EQ(chosen, 1);
}

// The test reaches the stand-in's /generate_204 through the core: real
// delays, and the action stays disabled until it ends.
TEST_F(ServersViewTest, TestLatencyShowsRealDelaysAndIsDisabledWhileItRuns)
{
    signInAndApply();
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    QQuickItem *action = window->find(QStringLiteral("scaffoldAction0"));
    ASSERT_TRUE(action->isVisible());
    ASSERT_TRUE(action->isEnabled());
    QList<bool> testing;
    QObject::connect(state, &TovrinServersViewState::testingChanged, state, [&] { testing.append(state->testing()); });

    click(action);
    EXPECT_TRUE(state->testing());
    EXPECT_FALSE(action->isEnabled());
    click(action);
    EXPECT_EQ(testing, QList<bool>{true}) << "a second press while testing does nothing";

    ASSERT_TRUE(waitUntil([&] { return !state->testing(); }, 30s));
    EXPECT_EQ(testing, (QList<bool>{true, false}));
    ASSERT_TRUE(waitUntil([&] { return everyRowHasADelay(*state); }, 10s));
    window->settle();
    EXPECT_TRUE(action->isEnabled());
    for (const TovrinServerNode &row : state->rows()) {
        EXPECT_GT(row.delay.toLongLong(), 0) << row.name.toStdString();
        EXPECT_TRUE(row.delayText.endsWith(QStringLiteral(" ms"))) << row.delayText.toStdString();
    }
}

// The subscription's "Auto" measures under its own (reachable) URL, the
// list under one that refuses: every server fails, and "Auto" shows no
// delay rather than a figure none of its servers reached.
TEST_F(ServersViewTest, AGroupShowsItsCurrentMembersDelayAndNoneWhenItFailed)
{
    signInAndApply();
    // Port 0 is never served: every test through it fails at once.
    AppSettingProps settings = container().read(appSettingProvider);
    settings.testUrl = QStringLiteral("http://127.0.0.1:0/generate_204");
    container().notifier(appSettingProvider).set(settings);
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    state->testAll();
    ASSERT_TRUE(waitUntil([&] { return !state->testing(); }, 30s));
    window->settle();
    const std::vector<TovrinServerNode> rows = state->rows();
    ASSERT_FALSE(rows.empty());
    for (const TovrinServerNode &row : rows) {
        if (row.name == QStringLiteral("Auto")) {
            EXPECT_FALSE(row.delay.isValid()) << row.delay.toString().toStdString();
            EXPECT_EQ(row.delayText, QString());
        } else {
            EXPECT_LT(row.delay.toLongLong(), 0) << row.name.toStdString();
            EXPECT_EQ(row.delayText, QStringLiteral("Timeout")) << row.name.toStdString();
        }
    }
    // The same figures once the list's URL answers: "Auto" reads as the
    // server it uses now.
    settings.testUrl = origin() + QStringLiteral("/generate_204");
    container().notifier(appSettingProvider).set(settings);
    state->testAll();
    ASSERT_TRUE(waitUntil([&] { return !state->testing(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return everyRowHasADelay(*state); }, 10s));
    const std::optional<QString> current = container().read(tovrinCurrentNodeProvider);
    ASSERT_TRUE(current.has_value());
    QVariant autoDelay;
    QVariant currentDelay;
    for (const TovrinServerNode &row : state->rows()) {
        if (row.name == QStringLiteral("Auto")) {
            autoDelay = row.delay;
        } else if (row.name == *current) {
            currentDelay = row.delay;
        }
    }
    EXPECT_EQ(autoDelay, currentDelay);
}

TEST_F(ServersViewTest, Screenshots)
{
    signInAndApply();
    container().notifier(setupActionProvider).changeMode(Mode::global);
    ASSERT_TRUE(waitUntil([&] { return container().read(tovrinGroupsProvider).size() > 1; }));
    TovrinServersViewState *state = show();
    ASSERT_NE(state, nullptr);
    state->setSelectedGroup(QStringLiteral("Proxy"));
    state->testAll();
    ASSERT_TRUE(waitUntil([&] { return !state->testing(); }, 30s));
    for (const ScreenLook &look : test::everyScreenLook()) {
        window->apply(look);
        window->settle(200);
        EXPECT_EQ(test::textFitFaults(window->root()), QStringList()) << look.locale.toStdString();
        window->screenshot(QStringLiteral("servers"));
    }
}

} // namespace
} // namespace tovrin
