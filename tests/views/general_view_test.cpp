// The general settings page and the tools page under a navigator, over the
// settings bench (the real preferences file and the real credential store,
// read back as the next run would); their shots in both languages.

#include "manager/locale_manager.h"
#include "manual_animation_driver.h"
#include "menu_rows.h"
#include "page_shots.h"
#include "settings_fixture.h"

#include "providers/app.h"
#include "providers/state/theme.h"
#include "support/log_capture.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/popup/common_popup_box.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"
#include "ui/theme/theme_controller.h"
#include "views/editors/edit_view_state.h"
#include "views/general/general_view_state.h"
#include "views/settings_rows/config_rows.h"
#include "views/tools/tools_view_state.h"

#include <QQuickItem>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// Holds both pages as components over one root Navigator. The first page publishes itself as home
// when it is completed, and openPage hands that item to Sheets.showExtend, so callers wait for
// home to be set before they invoke it. A name other than "tools" opens the general page.
const QByteArray kGeneralViewScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    id: root
    property Item home: null
    property Component general: Component { GeneralView {} }
    property Component tools: Component { ToolsView {} }
    Navigator {
        objectName: "navigator"
        anchors.fill: parent
        isRoot: true
        initialPage: Component {
            Item {
                id: homePage
                objectName: "home"
                Component.onCompleted: root.home = homePage
            }
        }
    }
    function openPage(name) {
        Sheets.showExtend(root.home, name === "tools" ? root.tools : root.general, true)
    }
}
)";

// Checks made secrets and credentials, which have 32, 8 or 16 characters. The pattern alone would
// accept an empty text, so the length has to be compared as well.
bool isAlphanumeric(const QString &text, int length)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]*$"));
    return text.size() == length && pattern.match(text).hasMatch();
}

/// Scrolls the flickable `body` so `target` sits `margin` below its top.
void scrollTo(QQuickItem *body, QQuickItem *target, double margin)
{
    // The position is taken inside the content item, which moves along with its children when the
    // body scrolls. So y does not depend on the current contentY and can be used as the new one.
    auto *content = body->property("contentItem").value<QQuickItem *>();
    const double y = target->mapToItem(content, QPointF(0, 0)).y();
    // Content shorter than the body would give a negative limit, and std::clamp needs its upper
    // bound not to lie below the lower one. With a content of 800 and a body of 700 the limit is
    // 100, so a target at 300 with a margin of 80 scrolls to 100 and not to 220.
    const double most = std::max(0.0, body->property("contentHeight").toDouble() - body->height());
    body->setProperty("contentY", std::clamp(y - margin, 0.0, most));
}

// Bench for tests that work a page as a user does and then look at the result in up to three
// places: the container's current values, the config read back by savedDocument, and the raw bytes
// of the file. A test opens its page first, since that starts the run whose container and view the
// other helpers use. Helpers that look rows up do it by object name at the time of the call, so
// they still work after the page has rebuilt a row.
class GeneralViewTest : public test::SettingsFixture {
protected:
    void SetUp() override { setUpWithSessionBus(); }

    /// Starts the bench from `seed` (or from the file as it is, with none)
    /// and opens the page.
    QQuickItem *openPage(const QString &name, const std::optional<Config> &seed = Config{})
    {
        if (seed) {
            start(*seed);
        } else {
            restart();
        }
        show(kGeneralViewScene, {}, {900, 700});
        // The scene's function passes home on as it is, so invoking it before the first page is
        // completed would hand over null.
        EXPECT_TRUE(test::waitFor([this] { return view->rootObject()->property("home").value<QQuickItem *>(); }));
        QMetaObject::invokeMethod(view->rootObject(), "openPage", Q_ARG(QVariant, QVariant(name)));
        // The two pages' views have different object names, so the name asked for also decides
        // which view to wait for. Callers check the result against null before they go on.
        return await(name == u"tools" ? QStringLiteral("toolsView") : QStringLiteral("generalView"));
    }
    QQuickItem *openGeneral(const std::optional<Config> &seed = Config{})
    {
        return openPage(QStringLiteral("general"), seed);
    }

    /// Scrolls the page until the item is in view.
    void reveal(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        // The tools page has no item of this name, its body being toolsBody. pickOption comes
        // through here on both pages, so a missing body means that there is nothing to scroll and
        // is no failure.
        QQuickItem *body = shown(QStringLiteral("generalBody"));
        if (body == nullptr) {
            return;
        }
        // A third of the body's height keeps the target clear of both edges where the content
        // allows it: in a body 600 high it lands 200 below the top.
        scrollTo(body, target, body->height() / 3);
        // Lets the new position be drawn before the caller clicks the target.
        test::waitForFrames(*view, 2);
    }
    /// Flips a row's switch with the mouse.
    void flip(const QString &row)
    {
        // Returns without waiting for the write, so callers poll the container or read the saved
        // config afterwards. The ASSERT ends just this helper; the calling test goes on after it.
        QQuickItem *found = shown(row);
        ASSERT_NE(found, nullptr) << row.toStdString();
        reveal(found);
        click(test::findItem(found, QStringLiteral("toggleSwitch")));
    }
    [[nodiscard]] bool switchOn(const QString &row) const
    {
        // A missing row or switch reads as off. Where off is the expected answer, a test has to
        // check separately that the row is there.
        QQuickItem *found = shown(row);
        QQuickItem *toggle = found != nullptr ? test::findItem(found, QStringLiteral("toggleSwitch")) : nullptr;
        return toggle != nullptr && toggle->property("checked").toBool();
    }
    /// The rows of a section, top to bottom.
    [[nodiscard]] QStringList rowsOf(const QString &section) const
    {
        QList<QQuickItem *> rows;
        QQuickItem *found = shown(section);
        if (found == nullptr) {
            return {};
        }
        // Walks down from the section and stops at each visible item whose name ends in "Row", so
        // items inside a row are not listed. The names decoratedRow and plainRow end the same way
        // but are looked through like other containers. A hidden row yields nothing, because its
        // children count as invisible too. The std::function is needed for the lambda to call
        // itself.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *from) {
            for (QQuickItem *child : from->childItems()) {
                if (child->isVisible() && child->objectName().endsWith(QStringLiteral("Row"))
                    && child->objectName() != u"decoratedRow" && child->objectName() != u"plainRow") {
                    rows.append(child);
                } else {
                    collect(child);
                }
            }
        };
        collect(found);
        // The order of childItems need not be the order on screen, and rows may hang below
        // different parents. Mapping each one into the section gives heights that can be compared.
        std::sort(rows.begin(), rows.end(), [found](QQuickItem *a, QQuickItem *b) {
            return a->mapToItem(found, QPointF(0, 0)).y() < b->mapToItem(found, QPointF(0, 0)).y();
        });
        QStringList names;
        for (QQuickItem *row : rows) {
            names.append(row->objectName());
        }
        return names;
    }
    [[nodiscard]] ConfigTextState *textState(const QString &row) const
    {
        // The result is null both when the row is not shown and when it carries no text state, so
        // tests check it before use.
        QQuickItem *found = shown(row);
        return found != nullptr ? found->property("textState").value<ConfigTextState *>() : nullptr;
    }
    /// Opens a text row's dialog and waits for its field to take the keys.
    QQuickItem *openDialog(const QString &row, const QString &field = QStringLiteral("inputField"))
    {
        // The field's name depends on the kind of row: plain texts are edited in inputField, the
        // secret and the password in secretField. A test has to pass the second name for those
        // rows, or the wait is for a field that does not come.
        QQuickItem *found = shown(row);
        reveal(found);
        click(found);
        QQuickItem *input = await(field);
        if (input != nullptr) {
            // Focus is forced here, so the tests that check that a field takes the keys by itself
            // open their dialog without this helper.
            input->forceActiveFocus();
        }
        return input;
    }

    /// An options row's labels, and those of the entries it marks chosen.
    static std::pair<QStringList, QStringList> optionsOf(QQuickItem *row)
    {
        // The row's QML function returns its entries as a list of maps. Reading them this way
        // needs no open menu, so a test can compare the choices and the marks without any popup or
        // animation.
        QVariant items;
        QMetaObject::invokeMethod(row, "optionItems", Q_RETURN_ARG(QVariant, items));
        QStringList labels;
        QStringList selected;
        for (const QVariant &entry : items.toList()) {
            const QVariantMap map = entry.toMap();
            labels.append(map.value(QStringLiteral("label")).toString());
            if (map.value(QStringLiteral("isSelected")).toBool()) {
                // The label appended just above belongs to this entry. No mark at all is a valid
                // result: a stored language that is not offered leaves this list empty.
                selected.append(labels.last());
            }
        }
        return {labels, selected};
    }
    /// Picks an options row's entry from its popup menu with the mouse.
    void pickOption(QQuickItem *row, int index)
    {
        ASSERT_NE(row, nullptr);
        reveal(row);
        // The driver has to exist before the click, so that the popup's opening already runs on
        // the clock that advanceBy moves.
        test::ManualAnimationDriver driver;
        auto *box = qobject_cast<CommonPopupBoxState *>(test::findItem(row, QStringLiteral("optionsBox")));
        ASSERT_NE(box, nullptr);
        // The click goes to the row itself, 40 from its left edge and at half its height, and not
        // to the options button, so the row must pass it on to its box.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        ASSERT_TRUE(box->isOpen());
        // The popup's clock starts on the first frame drawn after it opened.
        ASSERT_TRUE(test::waitForFrames(*view, 1));
        // Carries the opening forward before an entry is looked up, so that the click below meets
        // the menu where it comes to rest.
        driver.advanceBy(800);
        auto *menu = box->route()->content()->property("menuState").value<CommonPopupMenuState *>();
        ASSERT_NE(menu, nullptr);
        // Entries count from 0, in the order of the row's options: on the log level row 0 is
        // debug.
        QQuickItem *entry = test::findMenuRow(menu->cardOf(0), index);
        ASSERT_NE(entry, nullptr);
        click(entry);
        // Plays the closing while the driver still exists, then lets queued events run, so the
        // choice has been handled when the caller reads the saved config.
        driver.advanceBy(400);
        QCoreApplication::processEvents();
    }

    // This and network read the container again on each call and return a value, so a polling
    // lambda sees the current state and not an old copy.
    [[nodiscard]] PatchClashConfig patch() const { return container->read(patchClashConfigProvider); }
    [[nodiscard]] NetworkProps network() const { return container->read(networkSettingProvider); }
};

// ---- the six sections ----

TEST_F(GeneralViewTest, EveryToggleRoundTripsThroughTheFileAndShowsAgainInANewRun)
{
    // Pairs a row with a reader that turns its setting into a bool. Settings stored as an enum are
    // compared with the value that stands for on, so the loops below treat them like the plain
    // ones.
    struct Case {
        const char *row;
        std::function<bool(const Config &)> read;
    };
    const std::vector<Case> cases{
        {"autoLaunchRow", [](const Config &c) { return c.appSettingProps.autoLaunch; }},
        {"silentLaunchRow", [](const Config &c) { return c.appSettingProps.silentLaunch; }},
        {"autoRunRow", [](const Config &c) { return c.appSettingProps.autoRun; }},
        {"minimizeOnExitRow", [](const Config &c) { return c.appSettingProps.minimizeOnExit; }},
        {"checkCertificateRow", [](const Config &c) { return c.appSettingProps.checkCertificate; }},
        {"allowLanRow", [](const Config &c) { return c.patchClashConfig.allowLan; }},
        {"externalControllerRow",
            [](const Config &c) { return c.patchClashConfig.externalController == ExternalControllerStatus::open; }},
        {"authenticationRow", [](const Config &c) { return c.networkProps.authentication.enable; }},
        {"unifiedDelayRow", [](const Config &c) { return c.patchClashConfig.unifiedDelay; }},
        {"tcpConcurrentRow", [](const Config &c) { return c.patchClashConfig.tcpConcurrent; }},
        {"findProcessRow",
            [](const Config &c) { return c.patchClashConfig.findProcessMode == FindProcessMode::always; }},
        {"closeConnectionsRow", [](const Config &c) { return c.appSettingProps.closeConnections; }},
        {"onlyStatisticsProxyRow", [](const Config &c) { return c.appSettingProps.onlyStatisticsProxy; }},
        {"ipv6Row", [](const Config &c) { return c.patchClashConfig.ipv6; }},
        {"appendSystemDnsRow", [](const Config &c) { return c.networkProps.appendSystemDns; }},
        {"geodataLoaderRow",
            [](const Config &c) { return c.patchClashConfig.geodataLoader == GeodataLoader::memconservative; }},
    };
    ASSERT_NE(openGeneral(), nullptr);
    // A copy, because opening the page again below starts another run while the comparisons still
    // need the first run's values.
    const Config before = startedFrom;
    for (const Case &c : cases) {
        // The switch must show the stored value before it is touched. Later checks ask for a
        // change from this value and not for true, so the table need not say which settings start
        // on.
        EXPECT_EQ(switchOn(QString::fromLatin1(c.row)), c.read(before)) << c.row;
        flip(QString::fromLatin1(c.row));
        EXPECT_TRUE(test::waitFor([&] { return c.read(container->read(configProvider)) != c.read(before); })) << c.row;
    }
    // The file is read once, after the last flip. That also shows that no later write put an
    // earlier setting back.
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    for (const Case &c : cases) {
        EXPECT_NE(c.read(*saved), c.read(before)) << c.row;
    }

    // Without a seed the page opens on the file the first run left behind, so the switches can
    // show the flipped values only if these were really stored and read.
    ASSERT_NE(openGeneral(std::nullopt), nullptr);
    for (const Case &c : cases) {
        QQuickItem *row = shown(QString::fromLatin1(c.row));
        // Needed because switchOn answers false for a missing row, which would look right for a
        // setting that began on and is now off.
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_EQ(switchOn(QString::fromLatin1(c.row)), !c.read(before)) << c.row;
    }
}

TEST_F(GeneralViewTest, TheSectionsHoldTheirRowsInOrderWithTheirTitlesAndFooters)
{
    ASSERT_NE(openGeneral(), nullptr);
    // The default config has the controller and authentication off, so the inbound section is
    // expected without the secret, account and password rows. Those appear in the tests that turn
    // the switches on.
    const struct {
        const char *section;
        QStringList rows;
        const char *title;
        const char *footer;
    } cases[] = {
        {"startupSection", {"autoLaunchRow", "silentLaunchRow", "autoRunRow", "onDemandRow", "minimizeOnExitRow"},
            "Startup and background",
            "Silent launch starts without showing the window.\nAuto run starts the proxy when the app opens.\n"
            "On demand pauses the proxy on excluded Wi-Fi."},
        {"requestsSection", {"userAgentRow", "checkCertificateRow"}, "Requests and updates",
            "With TLS verification off, subscriptions and backups are open to man-in-the-middle attacks."},
        {"inboundSection", {"portRow", "allowLanRow", "externalControllerRow", "authenticationRow"}, "Inbound",
            "The external controller lets you control the core on port 9090.\n"
            "Authentication asks for a username and password on the local proxy port."},
        {"connectionSection",
            {"testUrlRow", "unifiedDelayRow", "tcpConcurrentRow", "findProcessRow", "closeConnectionsRow",
                "onlyStatisticsProxyRow"},
            "Connection", "Auto close connections drops open connections when you switch proxies."},
        {"coreSection", {"ipv6Row", "hostsRow", "appendSystemDnsRow", "geodataLoaderRow"}, "Core",
            "IPv6 traffic is received only while IPv6 is on."},
        {"logsSection", {"logLevelRow"}, "Logs and diagnostics", "Turning off Logcat hides the logs entry."},
    };
    for (const auto &c : cases) {
        QQuickItem *section = shown(QString::fromLatin1(c.section));
        ASSERT_NE(section, nullptr) << c.section;
        // Compares whole lists, so an extra row, a missing one or a changed order fails as well. A
        // new row on the page has to be added here.
        EXPECT_EQ(rowsOf(QString::fromLatin1(c.section)), c.rows) << c.section;
        EXPECT_EQ(section->property("title").toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(section->property("footer").toString(), QString::fromLatin1(c.footer));
    }
    EXPECT_EQ(shown(QStringLiteral("generalView"))->property("title").toString(), u"General");
    EXPECT_EQ(shown(QStringLiteral("portRow"))->property("subtitle").toString(), u"7890");
    EXPECT_EQ(shown(QStringLiteral("userAgentRow"))->property("subtitle").toString(), u"Default");
    EXPECT_EQ(shown(QStringLiteral("ipv6Row"))->property("title").toString(), u"IPv6");
    EXPECT_EQ(shown(QStringLiteral("hostsRow"))->property("title").toString(), u"Hosts");
}

TEST_F(GeneralViewTest, MinimiseOnExitSaysWhyItDoesNothingWhileNoTrayIsShown)
{
    ASSERT_NE(openGeneral(), nullptr);
    // Looks the row up on each call, so the polls below read the subtitle as it is at that moment.
    const auto note = [this] { return shown(QStringLiteral("minimizeOnExitRow"))->property("subtitle").toString(); };
    EXPECT_EQ(note(), u"No system tray: closing the window quits.");
    // The provider is set by hand, so the test needs no real tray. The empty note must come from
    // the row watching this value while the page is open.
    container->notifier(trayShownProvider).set(true);
    EXPECT_TRUE(test::waitFor([&] { return note().isEmpty(); }));
    // The tray going away later brings the note back.
    container->notifier(trayShownProvider).set(false);
    EXPECT_TRUE(test::waitFor([&] { return !note().isEmpty(); }));
}

TEST_F(GeneralViewTest, TheControllerSwitchMakesKeepsAndDropsTheSecretWithItsRowBelowIt)
{
    ASSERT_NE(openGeneral(), nullptr);
    flip(QStringLiteral("externalControllerRow"));
    // The secret is made by the click's write, so the test waits for it before keeping a copy for
    // the comparisons below.
    ASSERT_TRUE(test::waitFor([this] { return !patch().secret.isEmpty(); }));
    const QString first = patch().secret;
    EXPECT_TRUE(isAlphanumeric(first, 32)) << first.size();
    // The secret row has to come in directly below its switch and above authentication, and the
    // two authentication rows must stay away.
    EXPECT_TRUE(test::waitFor([this] {
        return rowsOf(QStringLiteral("inboundSection"))
            == QStringList{
                "portRow", "allowLanRow", "externalControllerRow", "controllerSecretRow", "authenticationRow"};
    })) << rowsOf(QStringLiteral("inboundSection")).join(u' ').toStdString();
    std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // The saved config gives the secret back although the raw file does not contain it: the value
    // is kept apart from the preferences and joined in again on reading. Checking just one of the
    // two would miss a lost secret or one written in the clear.
    EXPECT_EQ(saved->patchClashConfig.secret, first);
    EXPECT_FALSE(fileBytes().contains(first.toUtf8()));

    flip(QStringLiteral("externalControllerRow"));
    // The row's disappearance is the visible sign that the switch went off, so it is awaited
    // before the saved config is read.
    EXPECT_TRUE(test::waitFor([this] { return shown(QStringLiteral("controllerSecretRow")) == nullptr; }));
    saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.externalController, ExternalControllerStatus::close);
    EXPECT_EQ(saved->patchClashConfig.secret, QString());

    flip(QStringLiteral("externalControllerRow"));
    ASSERT_TRUE(test::waitFor([this] { return !patch().secret.isEmpty(); }));
    EXPECT_TRUE(isAlphanumeric(patch().secret, 32));
    // Closing dropped the first secret, so the new one must differ. The same text would mean that
    // the old secret survived somewhere.
    EXPECT_NE(patch().secret, first);
}

TEST_F(GeneralViewTest, TheControllerSwitchKeepsAStoredSecret)
{
    Config seed;
    // The seed holds a secret while the controller is still closed, the one case in which opening
    // must not make a new one.
    seed.patchClashConfig.secret = QStringLiteral("stored-controller-secret");
    ASSERT_NE(openGeneral(seed), nullptr);
    flip(QStringLiteral("externalControllerRow"));
    // Waits for the status and not for the secret: the secret is filled from the start, so a wait
    // for it would end before the click had any effect.
    ASSERT_TRUE(test::waitFor([this] { return patch().externalController == ExternalControllerStatus::open; }));
    EXPECT_EQ(patch().secret, u"stored-controller-secret");
}

TEST_F(GeneralViewTest, TheSecretRowRefusesBlanksAndDropsSurroundingOnes)
{
    Config seed;
    seed.patchClashConfig.externalController = ExternalControllerStatus::open;
    seed.patchClashConfig.secret = QStringLiteral("old-secret");
    ASSERT_NE(openGeneral(seed), nullptr);
    ConfigTextState *state = textState(QStringLiteral("controllerSecretRow"));
    ASSERT_NE(state, nullptr);
    // Calls the row's check directly, for an empty text and for one made of blanks. The dialog
    // part below then shows that Return obeys the same check.
    for (const QString &text : {QString(), QStringLiteral("   ")}) {
        EXPECT_EQ(state->validate(text).toString(), u"External controller secret cannot be empty");
    }

    QQuickItem *field = openDialog(QStringLiteral("controllerSecretRow"), QStringLiteral("secretField"));
    ASSERT_NE(field, nullptr);
    // The dialog edits the secret hidden.
    EXPECT_TRUE(field->property("obscured").toBool());
    retype(QStringLiteral("   "));
    key(Qt::Key_Return);
    // Gives the dialog two frames in which it could close. The field still being shown after them
    // is what proves the refusal.
    test::waitForFrames(*view, 2);
    EXPECT_NE(shown(QStringLiteral("secretField")), nullptr) << "a blank secret is refused";
    retype(QStringLiteral("  new-secret  "));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("secretField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // The blanks at both ends are gone: "  new-secret  " is stored as "new-secret".
    EXPECT_EQ(saved->patchClashConfig.secret, u"new-secret");
}

TEST_F(GeneralViewTest, AuthenticationKeepsAStoredUserOrMakesBothAnew)
{
    Config seed;
    // The stored user is there while authentication is off, so the switch has something to keep.
    // In the second half the default config has no user name, and the same click must make both
    // parts.
    seed.networkProps.authentication.username = QStringLiteral("alice");
    seed.networkProps.authentication.password = QStringLiteral("alice-password");
    ASSERT_NE(openGeneral(seed), nullptr);
    flip(QStringLiteral("authenticationRow"));
    ASSERT_TRUE(test::waitFor([this] { return network().authentication.enable; }));
    EXPECT_EQ(network().authentication.username, u"alice");
    EXPECT_EQ(network().authentication.password, u"alice-password");
    EXPECT_TRUE(test::waitFor([this] {
        return rowsOf(QStringLiteral("inboundSection"))
            == QStringList{
                "portRow", "allowLanRow", "externalControllerRow", "authenticationRow", "accountRow", "passwordRow"};
    })) << rowsOf(QStringLiteral("inboundSection")).join(u' ').toStdString();
    EXPECT_EQ(shown(QStringLiteral("accountRow"))->property("subtitle").toString(), u"alice");

    // Starts a new run from a default config, so nothing of the first user is left to be kept.
    ASSERT_NE(openGeneral(), nullptr);
    flip(QStringLiteral("authenticationRow"));
    ASSERT_TRUE(test::waitFor([this] { return network().authentication.enable; }));
    EXPECT_TRUE(isAlphanumeric(network().authentication.username, 8));
    EXPECT_TRUE(isAlphanumeric(network().authentication.password, 16));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // The saved credentials must equal those in memory, while the file's bytes must not hold the
    // password. As with the controller secret, it is stored outside the preferences file.
    EXPECT_EQ(saved->networkProps.authentication, network().authentication);
    EXPECT_FALSE(fileBytes().contains(network().authentication.password.toUtf8()));
}

TEST_F(GeneralViewTest, TheAccountRowDropsColonsAndBlanksAndRefusesWhatIsLeftEmpty)
{
    Config seed;
    // The three values are the switch, the user name and the password, in this order. The switch
    // has to be on for the account row to be shown.
    seed.networkProps.authentication = {true, QStringLiteral("user"), QStringLiteral("password")};
    ASSERT_NE(openGeneral(seed), nullptr);
    ConfigTextState *state = textState(QStringLiteral("accountRow"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->validate(QStringLiteral(":: ")).toString(), u"Account cannot be empty");
    // Goes past the dialog, whose check would already stop this text. The row's own write must
    // refuse it too: without its colons and the blank nothing is left, and the old name stays.
    state->submit(QStringLiteral(":: "));
    EXPECT_EQ(network().authentication.username, u"user");

    QQuickItem *field = openDialog(QStringLiteral("accountRow"));
    ASSERT_NE(field, nullptr);
    retype(QStringLiteral(" a:b:c "));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("inputField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // Typed as " a:b:c ", stored as "abc". The password checked next must not change along with
    // the name.
    EXPECT_EQ(saved->networkProps.authentication.username, u"abc");
    EXPECT_EQ(saved->networkProps.authentication.password, u"password");
}

TEST_F(GeneralViewTest, ConfirmingATextRowWithItsOwnValueWritesNothing)
{
    Config seed;
    // The secret, account and password rows are shown only while their switches are on, so the
    // seed turns both on to have the four text rows at hand.
    seed.patchClashConfig.externalController = ExternalControllerStatus::open;
    seed.patchClashConfig.secret = QStringLiteral("same-secret");
    seed.networkProps.authentication = {true, QStringLiteral("user"), QStringLiteral("password")};
    ASSERT_NE(openGeneral(seed), nullptr);
    const QByteArray before = fileBytes();
    // Return is pressed with the text untouched. The rows are split over two loops because the
    // plain dialogs and the hidden ones name their fields differently.
    for (const char *row : {"testUrlRow", "accountRow"}) {
        ASSERT_NE(openDialog(QString::fromLatin1(row)), nullptr) << row;
        key(Qt::Key_Return);
        awaitGone(QStringLiteral("inputField"));
    }
    for (const char *row : {"controllerSecretRow", "passwordRow"}) {
        ASSERT_NE(openDialog(QString::fromLatin1(row), QStringLiteral("secretField")), nullptr) << row;
        key(Qt::Key_Return);
        awaitGone(QStringLiteral("secretField"));
    }
    (void)savedDocument();
    // Both checks are needed: an equal config shows that no value changed, and equal bytes show
    // that the file was not rewritten in another form either. The saved config is asked for first,
    // so that a write still on its way would be seen here.
    EXPECT_EQ(container->read(configProvider), startedFrom);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(GeneralViewTest, TheTestUrlIsCheckedAsTypedStoredAsTypedAndResetToTheDefault)
{
    Config seed;
    seed.appSettingProps.testUrl = QStringLiteral("https://example.org/a");
    ASSERT_NE(openGeneral(seed), nullptr);
    EXPECT_EQ(shown(QStringLiteral("testUrlRow"))->property("subtitle").toString(), u"https://example.org/a");
    ASSERT_NE(openDialog(QStringLiteral("testUrlRow")), nullptr);
    // An empty error stands for a text that passes. That case comes last, so the field holds a
    // valid URL when Return is pressed after the loop.
    const struct {
        const char *typed;
        const char *error;
    } cases[] = {
        {"", "Test URL cannot be empty"},
        {"example.com", "Test URL must be a URL"},
        {"mailto:x@y", "Test URL must be a URL"},
        {"http://example.com/204", ""},
    };
    for (const auto &c : cases) {
        // Replaces the previous text and does not press Return, so the message has to follow the
        // typing.
        retype(QString::fromLatin1(c.typed));
        test::waitForFrames(*view, 1);
        // The error item is not shown while the text is valid. Its absence is read as an empty
        // text, which compares equal to the empty error in the table.
        EXPECT_EQ(shown(QStringLiteral("inputError")) != nullptr
                ? shown(QStringLiteral("inputError"))->property("text").toString()
                : QString(),
            QString::fromLatin1(c.error))
            << c.typed;
    }
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("inputField"));
    EXPECT_EQ(container->read(appSettingProvider).testUrl, u"http://example.com/204");

    ASSERT_NE(openDialog(QStringLiteral("testUrlRow")), nullptr);
    // The stored URL is not the default at this point, and the dialog's second button offers the
    // way back. The click alone has to write the default and close the dialog, with no Return
    // after it.
    QQuickItem *reset = shown(QStringLiteral("inputSecondary"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->property("text").toString(), u"Reset");
    click(reset);
    awaitGone(QStringLiteral("inputField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->appSettingProps.testUrl, GeneralViewState::defaultTestUrl());
}

TEST_F(GeneralViewTest, HostsShowTheirCountAndTheEditorsMapReplacesThem)
{
    const struct {
        QList<std::pair<QString, QString>> hosts;
        const char *subtitle;
    } cases[] = {
        {{}, "None"},
        {{{"a.example", "1.1.1.1"}}, "1 item"},
        {{{"a.example", "1.1.1.1"}, {"b.example", "2.2.2.2"}, {"c.example", "3.3.3.3"}}, "3 items"},
    };
    // Each pass starts a run of its own. The last one leaves three hosts, and the editing part
    // below builds on them.
    for (const auto &c : cases) {
        Config seed;
        seed.patchClashConfig.hosts = c.hosts;
        ASSERT_NE(openGeneral(seed), nullptr);
        EXPECT_EQ(shown(QStringLiteral("hostsRow"))->property("subtitle").toString(), QString::fromLatin1(c.subtitle));
    }

    QQuickItem *row = shown(QStringLiteral("hostsRow"));
    reveal(row);
    click(row);
    QQuickItem *editor = await(QStringLiteral("mapEditView"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("title").toString(), u"Hosts");
    auto *state = editor->property("editState").value<EditViewState *>();
    ASSERT_NE(state, nullptr);
    // Entries are passed as a list, and each is itself a list of a key and its value; this one
    // adds a single host at the end.
    state->append(QVariantList{QVariant(QStringList{"d.example", "4.4.4.4"})});
    // Escape goes to the item that has the focus, so the editor must hold it before the key is
    // sent.
    if (!editor->hasActiveFocus()) {
        editor->forceActiveFocus();
    }
    // Escape keeps the edited map here, unlike in the text dialogs and the port form, where it
    // drops what was typed.
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("mapEditView"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // The three seeded hosts must still be there, in their order and before the added one, since
    // the editor's map takes the place of the whole stored list.
    EXPECT_EQ(saved->patchClashConfig.hosts,
        (QList<std::pair<QString, QString>>{
            {"a.example", "1.1.1.1"}, {"b.example", "2.2.2.2"}, {"c.example", "3.3.3.3"}, {"d.example", "4.4.4.4"}}));
    ASSERT_NE(shown(QStringLiteral("hostsRow")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("hostsRow"))->property("subtitle").toString(), u"4 items");
}

TEST_F(GeneralViewTest, ThePortRowShowsTheMixedPortAndOpensThePortFormFromTheKeyboard)
{
    Config seed;
    // A port other than the default 7890 shows that the row and the form read the stored value.
    seed.patchClashConfig.mixedPort = 7891;
    ASSERT_NE(openGeneral(seed), nullptr);
    QQuickItem *row = shown(QStringLiteral("portRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("subtitle").toString(), u"7891");
    QQuickItem *card = test::findItem(row, QStringLiteral("rowCard"));
    // The focus sits on the card inside the row, not on the row item, so the card is what the walk
    // with Tab looks for.
    ASSERT_TRUE(tabTo([card](QQuickItem *focused) { return focused == card; }));
    key(Qt::Key_Space);
    ASSERT_NE(await(QStringLiteral("portForm")), nullptr);
    QQuickItem *field = shown(QStringLiteral("portField0"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), u"7891");
    // The form takes the keys on its first field: typing needs no pointer.
    ASSERT_TRUE(test::waitFor([this] { return focusedName() == u"portField0"; })) << focusedName().toStdString();
    // The new port is typed but not confirmed. After Escape the whole config must equal the one
    // the run began with, so the port is still 7891.
    retype(QStringLiteral("8000"));
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("portForm"));
    (void)savedDocument();
    EXPECT_EQ(container->read(configProvider), startedFrom);
}

TEST_F(GeneralViewTest, TheLogLevelRowOffersTheFiveLevelsInOrderAndWritesTheChoice)
{
    ASSERT_NE(openGeneral(), nullptr);
    QQuickItem *row = shown(QStringLiteral("logLevelRow"));
    ASSERT_NE(row, nullptr);
    const auto [labels, selected] = optionsOf(row);
    EXPECT_EQ(labels, (QStringList{"debug", "info", "warning", "error", "silent"}));
    // One entry is marked, the default level. The pick below takes another one, so the saved value
    // cannot be right by chance.
    EXPECT_EQ(selected, QStringList{"error"});
    pickOption(row, 0);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.logLevel, LogLevel::debug);
}

// ---- masking ----

TEST_F(GeneralViewTest, TheSecretAndThePasswordShowEightBulletsAndAreNowhereInTheClear)
{
    // Capturing begins before the page is opened, so lines logged while the secrets are stored and
    // read are searched as well.
    test::LogCapture log;
    const QString secret = QStringLiteral("S3cretS3cretS3cretS3cretS3cretS3cretS3cr");
    const QString password = QStringLiteral("P4ssw0rdP4ssw0rd");
    // The secret has 40 characters and the password 16. As neither has eight, a mask of eight
    // bullets cannot come from the length of the text.
    ASSERT_EQ(secret.size(), 40);
    Config seed;
    seed.patchClashConfig.externalController = ExternalControllerStatus::open;
    seed.patchClashConfig.secret = secret;
    seed.networkProps.authentication = {true, QStringLiteral("someone"), password};
    ASSERT_NE(openGeneral(seed), nullptr);
    const QString bullets(8, QChar(0x2022));
    for (const char *row : {"controllerSecretRow", "passwordRow"}) {
        QQuickItem *found = shown(QString::fromLatin1(row));
        ASSERT_NE(found, nullptr) << row;
        reveal(found);
        const QStringList texts = textsBelow(found);
        EXPECT_TRUE(texts.contains(bullets)) << row;
        // Compares the texts that hold a bullet with those that hold eight in a row. A second mask
        // of, say, five bullets would raise just the first count and fail.
        EXPECT_EQ(texts.filter(QChar(0x2022)).size(), texts.filter(bullets).size()) << row << ": only the fixed mask";
    }
    // Searches the whole window and not just the two rows, so a secret shown in another place is
    // found too.
    for (const QString &text : textsBelow(view->contentItem())) {
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }
    // Saved again with a change elsewhere: the file still holds neither.
    flip(QStringLiteral("allowLanRow"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // The values must come back whole from the saved config. Without this, the searches below
    // would also pass if the secrets had simply been lost.
    EXPECT_EQ(saved->patchClashConfig.secret, secret);
    EXPECT_EQ(saved->networkProps.authentication.password, password);
    // An empty file contains no secret either, so it has to be ruled out before the searches mean
    // anything.
    EXPECT_FALSE(fileBytes().isEmpty());
    EXPECT_FALSE(fileBytes().contains(secret.toUtf8()));
    EXPECT_FALSE(fileBytes().contains(password.toUtf8()));
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }
}

// ---- keyboard ----

TEST_F(GeneralViewTest, EscapeDismissesEveryTextDialogWithoutWriting)
{
    Config seed;
    // The URL differs from the default, and both switches are on so that the secret, account and
    // password rows are shown and can be opened.
    seed.appSettingProps.testUrl = QStringLiteral("https://example.org/a");
    seed.patchClashConfig.externalController = ExternalControllerStatus::open;
    seed.patchClashConfig.secret = QStringLiteral("kept-secret");
    seed.networkProps.authentication = {true, QStringLiteral("user"), QStringLiteral("password")};
    ASSERT_NE(openGeneral(seed), nullptr);
    const QByteArray before = fileBytes();
    const struct {
        const char *row;
        const char *field;
    } cases[] = {
        // The test URL's dialog offers Reset here: Escape still only dismisses.
        {"testUrlRow", "inputField"},
        {"accountRow", "inputField"},
        {"controllerSecretRow", "secretField"},
        {"passwordRow", "secretField"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(openDialog(QString::fromLatin1(c.row), QString::fromLatin1(c.field)), nullptr) << c.row;
        // This text passes the URL check and is neither blank nor empty once the account's colons
        // are dropped, so in these rows it is Escape, not a refusal, that prevents the write.
        retype(QStringLiteral("http://typed.example/x"));
        key(Qt::Key_Escape);
        awaitGone(QString::fromLatin1(c.field));
    }
    (void)savedDocument();
    // The config in memory is compared as well as the file, so a change that was made but not yet
    // stored would also fail.
    EXPECT_EQ(container->read(configProvider), startedFrom);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(GeneralViewTest, TheTestUrlIsEditedWithTabSpaceAndReturnAlone)
{
    ASSERT_NE(openGeneral(), nullptr);
    // The card inside the row is the item that takes the focus and answers Space.
    QQuickItem *card = test::findItem(shown(QStringLiteral("testUrlRow")), QStringLiteral("rowCard"));
    ASSERT_TRUE(tabTo([card](QQuickItem *focused) { return focused == card; }));
    key(Qt::Key_Space);
    ASSERT_NE(await(QStringLiteral("inputField")), nullptr);
    // The field has to take the focus by itself. Nothing forces it here, since typing must work
    // without the mouse.
    EXPECT_TRUE(test::waitFor([this] { return focusedName() == u"inputField"; }));
    retype(QStringLiteral("https://keys.example/204"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("inputField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->appSettingProps.testUrl, u"https://keys.example/204");
}

TEST_F(GeneralViewTest, TabAndSpaceFlipASwitch)
{
    ASSERT_NE(openGeneral(), nullptr);
    QQuickItem *row = shown(QStringLiteral("autoLaunchRow"));
    ASSERT_NE(row, nullptr);
    // The focus lands on the row's card, so Space has to reach the switch through it.
    QQuickItem *card = test::findItem(row, QStringLiteral("rowCard"));
    ASSERT_TRUE(tabTo([card](QQuickItem *focused) { return focused == card; }));
    key(Qt::Key_Space);
    EXPECT_TRUE(test::waitFor([this] { return container->read(appSettingProvider).autoLaunch; }));
}

// ---- the tools page ----

class ToolsViewTest : public GeneralViewTest { };

// Covers the page's fixed parts first and the language row last. The resizing in between leaves
// the window at 1400 by 500, and the later checks do not depend on its size.
TEST_F(ToolsViewTest, ThreeRowsAtEverySizeAndTheLanguageDefaultWritesNothingAgain)
{
    ASSERT_NE(openPage(QStringLiteral("tools")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("toolsView"))->property("title").toString(), u"Advanced settings");
    for (const char *row : {"localeRow", "generalRow"}) {
        QQuickItem *glyph = test::findItem(shown(QString::fromLatin1(row)), QStringLiteral("rowGlyph"));
        ASSERT_NE(glyph, nullptr) << row;
        EXPECT_TRUE(glyph->isVisible()) << row;
        EXPECT_EQ(glyph->size(), QSizeF(24, 24)) << row;
    }
    // A middle, a narrow and tall, and a wide and low window: a layout that changes with the size
    // must still show the same rows in the same order.
    for (const QSize size : {QSize(900, 700), QSize(390, 844), QSize(1400, 500)}) {
        view->resize(size);
        test::waitForFrames(*view, 2);
        EXPECT_EQ(rowsOf(QStringLiteral("toolsSection")), (QStringList{"localeRow", "advancedConfigRow", "generalRow"}))
            << size.width();
    }
    QQuickItem *section = shown(QStringLiteral("toolsSection"));
    EXPECT_EQ(section->property("title").toString(), QString());
    EXPECT_EQ(section->property("footer").toString(), u"Advanced configuration holds network, DNS, and added rules.");

    QQuickItem *locale = shown(QStringLiteral("localeRow"));
    // A null value stands for the system's language, which the button shows as Default.
    EXPECT_TRUE(locale->property("value").isNull());
    EXPECT_EQ(test::findItem(locale, QStringLiteral("optionsButton"))->property("valueText").toString(), u"Default");
    const QByteArray before = fileBytes();
    // Raises the row's signal with null, the value it already has. Since nothing changes, the file
    // must keep the same bytes.
    QMetaObject::invokeMethod(locale, "changed", Q_ARG(QVariant, QVariant::fromValue(nullptr)));
    (void)savedDocument();
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(ToolsViewTest, AChosenLanguageIsStoredAndTheShownPageSwitchesToItAndBackWithoutARestart)
{
    ASSERT_NE(openPage(QStringLiteral("tools")), nullptr);
    // The shell's language follower, as the running application has it (the
    // page's opening makes the container).
    LocaleManager locales(*container);
    // The option is the position in the menu: 0 is Default, 1 English and 2 Simplified Chinese.
    // Chinese comes first because the page starts in English, so both steps are a real change of
    // language. The shown name of a language is itself translated, hence the different texts in
    // that column.
    const struct {
        int option;
        const char *stored;
        const char *title;
        const char *language;
        const char *general;
    } steps[] = {
        {2, "zh_CN", "高级设置", "中文简体", "常规"},
        {1, "en", "Advanced settings", "English", "General"},
    };
    for (const auto &step : steps) {
        // Found anew in each pass, so the pick does not rely on a row from before the language
        // changed.
        QQuickItem *locale = shown(QStringLiteral("localeRow"));
        ASSERT_NE(locale, nullptr);
        pickOption(locale, step.option);
        const std::optional<Config> saved = savedDocument();
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->appSettingProps.locale, QString::fromLatin1(step.stored));
        // The title changes some time after the choice is stored, so it is polled. The table holds
        // UTF-8 text, which fromLatin1 would turn into other characters.
        EXPECT_TRUE(test::waitFor([this, &step] {
            return shown(QStringLiteral("toolsView"))->property("title").toString() == QString::fromUtf8(step.title);
        })) << step.stored;
        EXPECT_EQ(test::findItem(shown(QStringLiteral("localeRow")), QStringLiteral("optionsButton"))
                      ->property("valueText")
                      .toString(),
            QString::fromUtf8(step.language));
        EXPECT_EQ(shown(QStringLiteral("generalRow"))->property("title").toString(), QString::fromUtf8(step.general));
        // Lets the page be drawn in the new language before the window is captured.
        test::waitForFrames(*view, 2);
        test::saveScreenshot(QStringLiteral("settings/tools-language-switch.%1").arg(QString::fromLatin1(step.stored)),
            view->grabWindow());
    }
    // The loaded language belongs to the process and outlives this test, and other tests compare
    // English texts.
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
}

TEST_F(ToolsViewTest, TheLanguageIsChosenWithTabSpaceAndReturnAlone)
{
    ASSERT_NE(openPage(QStringLiteral("tools")), nullptr);
    QQuickItem *card = test::findItem(shown(QStringLiteral("localeRow")), QStringLiteral("rowCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(tabTo([card](QQuickItem *focused) { return focused == card; }));
    {
        // The inner block ends the driver before the saved config is read, so the rest of the test
        // no longer runs on its clock.
        test::ManualAnimationDriver driver;
        key(Qt::Key_Space);
        // The popup's clock starts on the first frame drawn after it opened.
        ASSERT_TRUE(test::waitForFrames(*view, 1));
        // Moves the opening forward before Tab is pressed, so the keys go to a menu that is
        // already there.
        driver.advanceBy(800);
        // The menu holds the keys: Tab walks its entries, Return picks one.
        const auto entryLabel = [](QQuickItem *focused) {
            // The property can arrive as a script value and must then be converted before it can
            // be read as a map. A focused item without an entry gives an empty label, which
            // matches no language, so the walk goes on.
            QVariant entry = focused->property("entry");
            if (entry.canConvert<QJSValue>()) {
                entry = entry.value<QJSValue>().toVariant();
            }
            return entry.toMap().value(QStringLiteral("label")).toString();
        };
        ASSERT_TRUE(tabTo([&](QQuickItem *focused) { return entryLabel(focused) == u"Simplified Chinese"; }, 8))
            << focusedName().toStdString();
        key(Qt::Key_Return);
        // Plays the closing and lets queued events run before the driver ends, as pickOption does
        // after its click.
        driver.advanceBy(400);
        QCoreApplication::processEvents();
    }
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->appSettingProps.locale, QStringLiteral("zh_CN"));
    EXPECT_EQ(test::findItem(shown(QStringLiteral("localeRow")), QStringLiteral("optionsButton"))
                  ->property("valueText")
                  .toString(),
        u"Simplified Chinese");
}

TEST_F(ToolsViewTest, AStoredLanguageNotOfferedShowsItselfMarksNothingAndAnyChoiceReplacesIt)
{
    Config seed;
    // "fr" reads as a locale but is not among the options, so it stays the row's choice and is
    // shown by its own text.
    seed.appSettingProps.locale = QStringLiteral("fr");
    ASSERT_NE(openPage(QStringLiteral("tools"), seed), nullptr);
    QQuickItem *locale = shown(QStringLiteral("localeRow"));
    ASSERT_NE(locale, nullptr);
    EXPECT_EQ(test::findItem(locale, QStringLiteral("optionsButton"))->property("valueText").toString(), u"fr");
    const auto [labels, selected] = optionsOf(locale);
    EXPECT_EQ(labels, (QStringList{"Default", "English", "Simplified Chinese"}));
    // Marking Default here would claim that nothing is stored, so no entry may be marked.
    EXPECT_TRUE(selected.isEmpty()) << selected.join(u' ').toStdString();
    // The same signal that writes nothing when the choice is already null must write here, because
    // a language is stored. The result is no stored language and not an empty text.
    QMetaObject::invokeMethod(locale, "changed", Q_ARG(QVariant, QVariant::fromValue(nullptr)));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->appSettingProps.locale, std::nullopt);
}

TEST_F(ToolsViewTest, TheAdvancedAndTheGeneralRowOpenTheirPagesFromTheKeyboard)
{
    const struct {
        const char *row;
        const char *page;
        const char *title;
    } cases[] = {
        {"advancedConfigRow", "advancedConfigView", "Advanced configuration"},
        {"generalRow", "generalView", "General"},
    };
    for (const auto &c : cases) {
        // Each pass opens the tools page in a new run, so the second row is not looked for beneath
        // the page the first one opened.
        ASSERT_NE(openPage(QStringLiteral("tools")), nullptr);
        QQuickItem *row = shown(QString::fromLatin1(c.row));
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_EQ(row->property("title").toString(), QString::fromLatin1(c.title));
        QQuickItem *card = test::findItem(row, QStringLiteral("rowCard"));
        ASSERT_TRUE(tabTo([card](QQuickItem *focused) { return focused == card; })) << c.row;
        // Nothing but Tab and Space is used: the card must take the focus and open its page from
        // the keyboard.
        key(Qt::Key_Space);
        EXPECT_NE(await(QString::fromLatin1(c.page)), nullptr) << c.row;
    }
}

TEST_F(ToolsViewTest, TheScrollPositionOutlivesTheBodyInItsRouteAndANewPageStartsAtTheTop)
{
    // Short enough that the list scrolls.
    start();
    // The scene is set up here by hand because openPage has a fixed window of 900 by 700, while
    // this test needs one only 220 high.
    show(kGeneralViewScene, {}, {900, 220});
    ASSERT_TRUE(test::waitFor([this] { return view->rootObject()->property("home").value<QQuickItem *>(); }));
    // Waits for the body and not for the view, since contentY belongs to the body.
    const auto open = [this] {
        QMetaObject::invokeMethod(view->rootObject(), "openPage", Q_ARG(QVariant, QVariant(QStringLiteral("tools"))));
        return await(QStringLiteral("toolsBody"));
    };
    QQuickItem *body = open();
    ASSERT_NE(body, nullptr);
    const double most = body->property("contentHeight").toDouble() - body->height();
    // With more than 40 to scroll, half of it is at least 20, clearly different from the 0 of a
    // new page. Otherwise the restored position could not be told from the start.
    ASSERT_GT(most, 40) << "the page must scroll";
    // A whole number cannot be shifted by rounding to pixels, so the exact comparison below holds.
    // A range of 85 gives 42.5, which is rounded to 43.
    const double kept = std::round(most / 2);
    body->setProperty("contentY", kept);

    // The scaffold builds its body again (as for another layout).
    auto *loader = test::findItem(shown(QStringLiteral("toolsView")), QStringLiteral("scaffoldBody"));
    ASSERT_NE(loader, nullptr);
    // Switching the loader off destroys the body, so the old pointer must not be used after this.
    // Waiting until the item is gone makes sure that the next one found is the new body.
    loader->setProperty("active", false);
    awaitGone(QStringLiteral("toolsBody"));
    loader->setProperty("active", true);
    body = await(QStringLiteral("toolsBody"));
    ASSERT_NE(body, nullptr);
    // The new body starts at the old place, so the position must be kept by something that lives
    // longer than the body.
    EXPECT_DOUBLE_EQ(body->property("contentY").toDouble(), kept);

    // Gone with its route: the page opened again starts at the top.
    QMetaObject::invokeMethod(item(QStringLiteral("navigator")), "pop", Q_ARG(QVariant, QVariant()));
    awaitGone(QStringLiteral("toolsView"));
    // The pop removed the route along with the view, and the position with it. This is another
    // page and must not take over the old value.
    body = open();
    ASSERT_NE(body, nullptr);
    EXPECT_DOUBLE_EQ(body->property("contentY").toDouble(), 0);
}

// ---- shots ----

const QByteArray kGeneralViewShot = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
GeneralView {}
)";

// The view itself is the root here, with no navigator around it, so a shot's callback reaches
// toolsState directly on scene.root().
const QByteArray kToolsViewShot = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
ToolsView {}
)";

// Gives the shots a container built from a fixed config, without the bench's files. The controller
// and authentication are on, so that the masked rows appear in the picture.
class GeneralViewShots : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config config;
        config.patchClashConfig.externalController = ExternalControllerStatus::open;
        config.patchClashConfig.secret = QStringLiteral("shot-secret-0123456789abcdefghijkl");
        config.networkProps.authentication = {true, QStringLiteral("tovrin"), QStringLiteral("shot-password-16")};
        config.patchClashConfig.hosts = {{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")}};
        // Made anew for each test, so what one page writes does not show in another test's shots.
        container = std::make_unique<ProviderContainer>(buildConfigOverrides(config));
    }
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(GeneralViewShots, GeneralPageWithTheMaskedRows)
{
    // Builds the callback that takePageShots runs on a scene. The flag is captured by value,
    // because the returned lambda is used after this call has ended.
    const auto prepare = [this](bool inbound) {
        return [this, inbound](test::QmlScene &scene) {
            // The view comes up without data, so its state is given the container first. The rows,
            // and with them the heights used for scrolling, depend on it.
            scene.root()->property("generalState").value<GeneralViewState *>()->setContainer(container.get());
            // Two frames let the rows settle before the section's position is measured.
            ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
            QQuickItem *body = test::findItem(scene.root(), QStringLiteral("generalBody"));
            ASSERT_NE(body, nullptr);
            if (inbound) {
                // Leaves 80 above the section, so the shot shows it a little below the top edge.
                scrollTo(body, test::findItem(scene.root(), QStringLiteral("inboundSection")), 80);
            }
        };
    };
    // Both sets use the same scene and differ in name and scroll position: the first stays at the
    // top, the second moves to the masked rows.
    test::takePageShots(QStringLiteral("general"), kGeneralViewShot, prepare(false));
    test::takePageShots(QStringLiteral("general-inbound"), kGeneralViewShot, prepare(true));
}

// Switches on and off without a desktop accent (the seed is the brand's
// own) in the dark; the light shot is the page's own above.
TEST_F(GeneralViewShots, SwitchesWithoutAnAccentInTheDark)
{
    // The theme controller is shared by the whole process. Its scheme is kept here and put back at
    // the end, so later shots do not come out dark.
    const ColorScheme before = ThemeController::instance().theme().colorScheme;
    ThemeController::instance().setColorScheme(seededColorScheme(Brightness::dark, DynamicColorState{}.accentColor));
    test::takePageShots(QStringLiteral("general-dark"), kGeneralViewShot, [this](test::QmlScene &scene) {
        scene.root()->property("generalState").value<GeneralViewState *>()->setContainer(container.get());
    });
    ThemeController::instance().setColorScheme(before);
}

TEST_F(GeneralViewShots, ToolsPage)
{
    // This page keeps its state under another property, and it needs no scrolling or waiting
    // before the shot.
    test::takePageShots(QStringLiteral("tools"), kToolsViewShot, [this](test::QmlScene &scene) {
        scene.root()->property("toolsState").value<ToolsViewState *>()->setContainer(container.get());
    });
}

} // namespace
