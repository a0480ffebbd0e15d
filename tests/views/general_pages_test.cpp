// The port form in a real form sheet, and the user agents and excluded
// Wi-Fi networks pages under a navigator, over the settings bench (the
// preferences file read back as the next run would); their shots in both
// languages.

#include "../providers/fakes/wifi_ssid_manager_fake.h"
#include "manual_animation_driver.h"
#include "page_shots.h"
#include "routes_at_rest.h"
#include "settings_fixture.h"

#include "common/settings/memory_secret_store.h"
#include "providers/on_demand/location_permissions.h"
#include "providers/seams/wifi_ssid_manager.h"
#include "views/general/on_demand_state.h"
#include "views/general/port_form_state.h"
#include "views/general/user_agents_state.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// The sheet's outcome is read from `result`: "pending" until the sheet ends, "none" when it ends
// with undefined (a cancel), otherwise the value it was closed with. `openForm` sets it back to
// "pending" first, so an old outcome can't pass for a new one. `home` is null until the navigator
// has built its first page, and both open functions need it as the item to open from.
const QByteArray kGeneralScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    id: root
    property var result: "pending"
    property Item home: null
    property Component portForm: Component { PortForm {} }
    property Component userAgents: Component { UserAgentsView {} }
    property Component onDemand: Component { OnDemandView {} }
    Navigator {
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
    function openForm() {
        root.result = "pending"
        Sheets.showFormSheet(root.home, root.portForm, value => root.result = value === undefined ? "none" : value)
    }
    function openPage(name) {
        Sheets.showExtend(root.home, name === "userAgents" ? root.userAgents : root.onDemand, true)
    }
}
)";

// Each test calls `open()` first, then `openForm()` or `openPage()`, drives the page by keys and
// clicks, and checks three places: the items on screen, the providers in `container`, and the
// document read back from the preferences file.
class GeneralPagesTest : public test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The pages store nothing secret: the file alone is the record.
        secrets = std::make_shared<MemorySecretStore>();
    }

    /// Starts the bench from `seed` with the scripted Wi-Fi client, and
    /// shows the scene at a desktop size.
    void open(const Config &seed = Config{})
    {
        // The bench is started for its files and `startedFrom`, then its view, saving and
        // container are dropped and built again, since the Wi-Fi override has to be in the list
        // the container is constructed with. They go in order of dependence: the view and the
        // saving listener both use the container, so it goes last.
        start(seed);
        view.reset();
        saving.close();
        container.reset();
        std::vector<BuildOverride> seeds = buildConfigOverrides(startedFrom);
        // A bare pointer: the fixture keeps the ownership, so `preferences` has to outlive the
        // container.
        seeds.push_back(preferencesProvider.overrideWithBuild(preferences.get()));
        // The cast gives the provider its interface type while `wifi` keeps pointing at the same
        // object, so a test can script the answer and count the requests after the page is up.
        seeds.push_back(wifiSsidManagerProvider.overrideWithBuild(std::shared_ptr<WifiSsidManager>(wifi)));
        container = std::make_unique<ProviderContainer>(seeds);
        // Listening starts before the scene is shown, so that a change made through the page
        // reaches the file that `savedDocument()` reads.
        saving = listenConfigForSaving(*container);
        show(kGeneralScene, {}, {900, 700});
        // Without this wait `openForm` and `openPage` could hand a null `home` to the sheet.
        // ASSERT macros return with no value, which is why this check sits in a void function and
        // the helpers below that return an item use EXPECT.
        ASSERT_TRUE(test::waitFor([this] { return view->rootObject()->property("home").value<QQuickItem *>(); }));
    }

    QQuickItem *openForm()
    {
        // Only starts the opening; the form is there once `await` finds it by its object name. The
        // callers check the returned pointer for null.
        QMetaObject::invokeMethod(view->rootObject(), "openForm");
        QQuickItem *form = await(QStringLiteral("portForm"));
        // A press lands where a person's would: on the sheet at rest, not
        // while it still slides in (two frames are not enough on a busy
        // machine).
        EXPECT_TRUE(test::waitForRoutesAtRest(*view));
        return form;
    }
    // `name` picks the component: "userAgents" opens the user agents page, and every other string
    // opens the Wi-Fi page. `objectName` is what the opened page is awaited by, so the two
    // arguments have to match.
    QQuickItem *openPage(const QString &name, const QString &objectName)
    {
        // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
        // string has to be wrapped for the call to find its function.
        QMetaObject::invokeMethod(view->rootObject(), "openPage", Q_ARG(QVariant, QVariant(name)));
        QQuickItem *page = await(objectName);
        EXPECT_TRUE(test::waitForRoutesAtRest(*view));
        return page;
    }

    [[nodiscard]] QVariant result() const { return view->rootObject()->property("result"); }
    // Looks the form up anew on each call and gives null once it is gone, so it can be polled
    // while the sheet may be closing.
    [[nodiscard]] PortFormState *formState() const
    {
        QQuickItem *form = shown(QStringLiteral("portForm"));
        return form != nullptr ? form->property("formState").value<PortFormState *>() : nullptr;
    }

    // GoogleTest builds a new fixture object for each test, so the scripted answer and the request
    // count start afresh every time.
    std::shared_ptr<test::ScriptedWifiSsidManager> wifi = std::make_shared<test::ScriptedWifiSsidManager>();
};

// ---- the port form ----

TEST_F(GeneralPagesTest, PortFormIsFilledAndSavedFromTheKeyboardInAFormSheet)
{
    open();
    QQuickItem *form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->property("inFormSheet").toBool());
    // The first field takes the focus by itself; the typing below relies on that, as nothing is
    // clicked.
    EXPECT_TRUE(test::waitFor([this] { return focusedName() == u"portField0"; }));

    // The fields run in the order mixed, HTTP, SOCKS, redirect, tproxy. Two Tabs from field 0
    // reach field 2, so mixed and SOCKS both hold 7891 and clash.
    retype(QStringLiteral("7891"));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u"portField2");
    retype(QStringLiteral("7891"));
    // Return saves: with the conflict nothing is stored and the form stays.
    key(Qt::Key_Return);
    // A refused save gives no signal to wait for; the frames leave time for a wrongly accepted one
    // to show.
    test::waitForFrames(*view, 2);
    EXPECT_EQ(result(), QVariant(QStringLiteral("pending")));
    EXPECT_EQ(form->property("issueText").toString(), u"Please enter a different port");
    // Both rows of the clashing pair are marked, and the HTTP row between them, still 0, is not.
    EXPECT_TRUE(shown(QStringLiteral("portRow0"))->property("error").toBool());
    EXPECT_FALSE(shown(QStringLiteral("portRow1"))->property("error").toBool());
    EXPECT_TRUE(shown(QStringLiteral("portRow2"))->property("error").toBool());
    // Compares the whole port configuration, so a partial store of only the valid fields would
    // fail here too.
    EXPECT_EQ(container->read(patchClashConfigProvider), startedFrom.patchClashConfig);

    // Return moved on to the redirect field; back to SOCKS and fix it.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), u"portField2");
    retype(QStringLiteral("7892"));
    key(Qt::Key_Return);
    // The result is read only after the form has gone, since closing the sheet is what delivers
    // it.
    awaitGone(QStringLiteral("portForm"));
    EXPECT_EQ(result(), QVariant(true));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.mixedPort, 7891);
    // HTTP, redirect and tproxy are all 0 and the save still went through: equal zeros don't count
    // as a conflict, only equal ports in use do.
    EXPECT_EQ(saved->patchClashConfig.port, 0);
    EXPECT_EQ(saved->patchClashConfig.socksPort, 7892);
    EXPECT_EQ(saved->patchClashConfig.redirPort, 0);
    EXPECT_EQ(saved->patchClashConfig.tproxyPort, 0);
}

TEST_F(GeneralPagesTest, PortFormTabReachesTheResetRowAndTheSheetsButtonsAndEscapeStoresNothing)
{
    open();
    ASSERT_NE(openForm(), nullptr);
    EXPECT_TRUE(test::waitFor([this] { return focusedName() == u"portField0"; }));
    // An edit left unsaved, so that the Escape below has something to discard.
    retype(QStringLiteral("8000"));
    QStringList walked;
    for (int i = 0; i < 7; ++i) {
        key(Qt::Key_Tab);
        walked.append(focusedName());
    }
    // Seven Tabs from field 0: the four other fields, the reset row's card, then Cancel and
    // Confirm. The list is compared in order, so a new focusable item in the form changes both it
    // and the loop's count.
    EXPECT_EQ(walked,
        (QStringList{"portField1", "portField2", "portField3", "portField4", "rowCard", "scaffoldFootCancel",
            "scaffoldFootConfirm"}));
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("portForm"));
    // Escape closes the sheet with undefined, which the scene turns into "none"; a save would have
    // given true.
    EXPECT_EQ(result(), QVariant(QStringLiteral("none")));
    EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort, 7890);
}

TEST_F(GeneralPagesTest, PortFormResetAsksAndStoresTheDefaultsOnlyWhenConfirmed)
{
    Config seed;
    // Ports away from the defaults, so a reset can be seen. With 8002 typed below there are three
    // distinct values for the mixed port: 8002 in the field, 8000 stored and 7890 as the default.
    seed.patchClashConfig.mixedPort = 8000;
    seed.patchClashConfig.socksPort = 8001;
    open(seed);
    ASSERT_NE(openForm(), nullptr);
    QQuickItem *field = shown(QStringLiteral("portField0"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    retype(QStringLiteral("8002"));

    click(shown(QStringLiteral("resetRow")));
    ASSERT_NE(await(QStringLiteral("dialogMessage")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage"))->property("text").toString(), u"Are you sure you want to reset?");
    EXPECT_EQ(shown(QStringLiteral("dialogAction0"))->property("text").toString(), u"Cancel");
    // Action 0 is Cancel: only the dialog goes. The form stays with the typed 8002, and the
    // provider still holds 8000.
    click(shown(QStringLiteral("dialogAction0")));
    awaitGone(QStringLiteral("dialogMessage"));
    EXPECT_NE(shown(QStringLiteral("portForm")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("portField0"))->property("text").toString(), u"8002");
    EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort, 8000);

    click(shown(QStringLiteral("resetRow")));
    ASSERT_NE(await(QStringLiteral("dialogAction1")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("dialogAction1"))->property("text").toString(), u"Reset");
    click(shown(QStringLiteral("dialogAction1")));
    // Confirming ends the form along with the dialog and reports true, as a normal save does. The
    // typed 8002 is dropped: the file gets 7890 and 0.
    awaitGone(QStringLiteral("portForm"));
    EXPECT_EQ(result(), QVariant(true));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.mixedPort, 7890);
    EXPECT_EQ(saved->patchClashConfig.socksPort, 0);
}

TEST_F(GeneralPagesTest, PortFormStaysOpenWhenTheFileCannotBeWritten)
{
    Config seed;
    seed.patchClashConfig.socksPort = 7891;
    open(seed);
    // A folder where the preferences file goes: the store refuses the save.
    ASSERT_TRUE(QFile::remove(preferencesPath()));
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));
    ASSERT_NE(openForm(), nullptr);
    QQuickItem *field = shown(QStringLiteral("portField0"));
    field->forceActiveFocus();
    retype(QStringLiteral("7999"));
    click(shown(QStringLiteral("scaffoldFootConfirm")));
    // Not being busy is also true before the save begins, so the wait asks for an issue text as
    // well; together they mean that the save has ended and failed.
    ASSERT_TRUE(test::waitFor(
        [this] {
            PortFormState *state = formState();
            return state != nullptr && !state->busy() && !state->issueText().isEmpty();
        },
        5000));
    test::waitForFrames(*view, 2);
    ASSERT_NE(shown(QStringLiteral("portForm")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("portForm"))->property("issueText").toString(),
        u"Failed to save the change; it has been rolled back");
    // The field keeps the typed 7999 for another try, while the provider is back at the seeded
    // 7890 and 7891. The result stays "pending" because the sheet never closed.
    EXPECT_EQ(shown(QStringLiteral("portField0"))->property("text").toString(), u"7999");
    EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort, 7890);
    EXPECT_EQ(container->read(patchClashConfigProvider).socksPort, 7891);
    EXPECT_EQ(result(), QVariant(QStringLiteral("pending")));
}

// ---- the user agents page ----

TEST_F(GeneralPagesTest, UserAgentsPageShowsDefaultChosenAndChoosesByTap)
{
    open();
    ASSERT_NE(openPage(QStringLiteral("userAgents"), QStringLiteral("userAgentsView")), nullptr);
    ASSERT_NE(await(QStringLiteral("agentRow_1")), nullptr);
    // With no global user agent chosen the check stands on the default row, and the first agent's
    // row has none.
    EXPECT_NE(shown(QStringLiteral("defaultCheck")), nullptr);
    EXPECT_EQ(test::findItem(shown(QStringLiteral("agentRow_0")), QStringLiteral("agentText"))->property("text"),
        QVariant(QStringLiteral("clash-verge/v2.4.2")));
    EXPECT_EQ(test::findItem(shown(QStringLiteral("agentRow_1")), QStringLiteral("agentText"))->property("text"),
        QVariant(QStringLiteral("ClashforWindows/0.19.23")));
    EXPECT_EQ(shownIn(shown(QStringLiteral("agentRow_0")), QStringLiteral("agentCheck")), nullptr);

    // Choosing an agent moves the check from the default row to the tapped one, and the row's text
    // is what gets stored as `globalUa`.
    click(test::findItem(shown(QStringLiteral("agentRow_1")), QStringLiteral("agentText")));
    EXPECT_TRUE(test::waitFor([this] { return shown(QStringLiteral("defaultCheck")) == nullptr; }));
    EXPECT_NE(shownIn(shown(QStringLiteral("agentRow_1")), QStringLiteral("agentCheck")), nullptr);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.globalUa, QStringLiteral("ClashforWindows/0.19.23"));
}

TEST_F(GeneralPagesTest, UserAgentsAddFromTheKeyboardDropsPastedBreaksAndCapsTheField)
{
    open();
    ASSERT_NE(openPage(QStringLiteral("userAgents"), QStringLiteral("userAgentsView")), nullptr);
    auto *page = shown(QStringLiteral("userAgentsView"))->property("agentsState").value<UserAgentsViewState *>();
    ASSERT_NE(page, nullptr);
    // Opens the input dialog straight from the page's state; the way there through the header is
    // not part of this test.
    page->add();
    QQuickItem *field = await(QStringLiteral("inputField"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // The tab, the carriage return and the line feed are dropped and nothing takes their place:
    // "paste", "d" and "agent" join to "pastedagent".
    QGuiApplication::clipboard()->setText(QStringLiteral("paste\td\r\nagent"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->property("text").toString(), u"pastedagent");
    // Filled to exactly 512 characters, the field takes no more: the "y" typed next leaves the
    // text as it was.
    retype(QString(512, QChar('x')));
    type(QStringLiteral("y"));
    EXPECT_EQ(field->property("text").toString(), QString(512, QChar('x')));
    // The spaces at both ends are trimmed on saving, and the new agent goes after the two that the
    // default settings hold.
    retype(QStringLiteral(" my-agent/1 "));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("inputField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->appSettingProps.userAgents,
        (QStringList{"clash-verge/v2.4.2", "ClashforWindows/0.19.23", "my-agent/1"}));
}

// ---- the excluded Wi-Fi networks page ----

TEST_F(GeneralPagesTest, WifiListIsEditedFromTheKeyboard)
{
    Config seed;
    seed.excludeSSIDs = {QStringLiteral("Office"), QStringLiteral("Cafe")};
    open(seed);
    ASSERT_NE(openPage(QStringLiteral("onDemand"), QStringLiteral("onDemandView")), nullptr);
    ASSERT_NE(await(QStringLiteral("ssidRow_1")), nullptr);

    // Add: the header's button, reached with Tab.
    ASSERT_TRUE(tabTo([](QQuickItem *focused) {
        return focused->property("entry").toMap().value(QStringLiteral("tooltip")).toString() == u"Add";
    }));
    key(Qt::Key_Space);
    ASSERT_NE(await(QStringLiteral("inputField")), nullptr);
    EXPECT_TRUE(test::waitFor([this] { return focusedName() == u"inputField"; }));
    type(QStringLiteral("Home"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("inputField"));
    // A new name is appended; the list is not sorted.
    EXPECT_EQ(container->read(excludeSSIDsProvider), (QStringList{"Office", "Cafe", "Home"}));

    // Edit: the first row's card, then Space.
    QQuickItem *office = test::findItem(shown(QStringLiteral("ssidRow_0")), QStringLiteral("rowCard"));
    ASSERT_NE(office, nullptr);
    // Compares the item itself, since every row's card has the same object name.
    ASSERT_TRUE(tabTo([office](QQuickItem *focused) { return focused == office; }));
    key(Qt::Key_Space);
    ASSERT_NE(await(QStringLiteral("inputField")), nullptr);
    EXPECT_TRUE(test::waitFor([this] { return focusedName() == u"inputField"; }));
    retype(QStringLiteral("Work"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("inputField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // An edited name doesn't keep its place: from Office, Cafe, Home the first is taken out and
    // Work ends up last.
    EXPECT_EQ(saved->excludeSSIDs, (QStringList{"Cafe", "Home", "Work"}));
}

TEST_F(GeneralPagesTest, WifiSelectionSwapsTheHeaderActionsAndDeleteClearsIt)
{
    Config seed;
    seed.excludeSSIDs = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    open(seed);
    ASSERT_NE(openPage(QStringLiteral("onDemand"), QStringLiteral("onDemandView")), nullptr);
    ASSERT_NE(await(QStringLiteral("ssidRow_2")), nullptr);
    // Reads the header's actions anew on each call, so the same lambda serves both the checks and
    // the waits for a swap.
    const auto headerTips = [this] {
        QStringList tips;
        for (const QVariant &action : shown(QStringLiteral("ssidHeader"))->property("actions").toList()) {
            tips.append(action.toMap().value(QStringLiteral("tooltip")).toString());
        }
        return tips;
    };
    EXPECT_EQ(headerTips(), QStringList{"Add"});
    auto *page = shown(QStringLiteral("onDemandView"))->property("demandState").value<OnDemandViewState *>();
    ASSERT_NE(page, nullptr);
    // Starts the selection through the page's state. From here on the header offers Delete and
    // Select all in place of Add.
    page->toggleSelected(QStringLiteral("B"));
    EXPECT_TRUE(test::waitFor([&] { return headerTips() == QStringList{"Delete", "Select all"}; }));
    // A tap now toggles instead of editing.
    click(test::findItem(shown(QStringLiteral("ssidRow_0")), QStringLiteral("ssidText")));
    // B was selected first, yet the selection reads A, B: it doesn't follow the order of choosing.
    EXPECT_TRUE(test::waitFor([&] { return page->selection() == QStringList{"A", "B"}; }));
    EXPECT_EQ(shown(QStringLiteral("inputField")), nullptr);
    page->deleteSelected();
    // Deleting also empties the selection, which brings Add back; only the unselected C is left in
    // the file.
    EXPECT_TRUE(test::waitFor([&] { return headerTips() == QStringList{"Add"}; }));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->excludeSSIDs, QStringList{"C"});
}

TEST_F(GeneralPagesTest, AuthorizeButtonReadsTheShellsAnswerAndKeepsItsWidth)
{
    open();
    ASSERT_NE(openPage(QStringLiteral("onDemand"), QStringLiteral("onDemandView")), nullptr);
    QQuickItem *button = await(QStringLiteral("authorizeButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_NE(shown(QStringLiteral("ssidsEmpty")), nullptr);
    EXPECT_EQ(
        test::findItem(button, QStringLiteral("authorizeLabel"))->property("text").toString(), u"Tap to authorize");
    // Measured under the longer label, "Tap to authorize", to be compared once the shorter
    // "Authorized" has replaced it: the button must not shrink.
    const double width = button->width();
    EXPECT_GE(width, 80);
    EXPECT_GE(button->height(), 40);

    // The shell's client answers granted here, as NetworkManager asks nobody.
    wifi->requestAnswer = WifiSsidPermission::granted;
    click(button);
    EXPECT_TRUE(test::waitFor([&] {
        return test::findItem(button, QStringLiteral("authorizeLabel"))->property("text").toString() == u"Authorized";
    }));
    EXPECT_EQ(wifi->requests, 1);
    EXPECT_DOUBLE_EQ(button->width(), width);
    // Once granted, another click neither asks again nor opens a dialog, so the count stays at 1.
    click(button);
    test::waitForFrames(*view, 2);
    EXPECT_EQ(wifi->requests, 1);
    EXPECT_EQ(shown(QStringLiteral("dialogMessage")), nullptr);
}

TEST_F(GeneralPagesTest, PermanentlyDeniedShowsTheGuideThatOnlyItsButtonCloses)
{
    open();
    // The state is put in place before the page opens, so the first click already meets a
    // permanent denial.
    container->notifier(locationPermissionsProvider).setState(WifiSsidPermission::permanentlyDenied);
    ASSERT_NE(openPage(QStringLiteral("onDemand"), QStringLiteral("onDemandView")), nullptr);
    click(await(QStringLiteral("authorizeButton")));
    QQuickItem *message = await(QStringLiteral("dialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->property("text").toString().contains(u"3. Find and check Tovrin VPN in the list"));
    // The guide has a single button, and the client is not asked at all: after a permanent denial
    // the click leads to the guide instead of a request.
    EXPECT_EQ(shown(QStringLiteral("dialogAction1")), nullptr);
    EXPECT_EQ(wifi->requests, 0);
    click(shown(QStringLiteral("dialogAction0")));
    awaitGone(QStringLiteral("dialogMessage"));
}

// The title label sits on top of the row and must not swallow the row's own tap, whether its text
// fits or is cut. No fixture is used, so the test loads its own locale.
TEST(GeneralRowTaps, ARowTitledWithATooltipLabelTakesAMouseTapCutOrNot)
{
    test::loadPageShotLocale(QStringLiteral("en"));
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Column {
    id: rows
    width: 400
    property var taps: []
    property Item fits: TooltipLabel { text: "Reset" }
    property Item cut: TooltipLabel {
        text: "A user agent long enough to be cut after two lines in a row this narrow, with more words after that"
    }
    DecorationListItem { objectName: "fitsRow"; width: 400; title: rows.fits; tapAction: () => rows.taps = rows.taps.concat(["fits"]) }
    DecorationListItem { objectName: "cutRow"; width: 400; title: rows.cut; tapAction: () => rows.taps = rows.taps.concat(["cut"]) }
}
)",
        QSize(400, 300));
    ASSERT_TRUE(scene.ok());
    ASSERT_TRUE(test::waitForFrames(scene.view(), 2));
    // Makes sure that the long title really is cut at this width; otherwise both rows would test
    // the same case.
    EXPECT_TRUE(scene.root()->property("cut").value<QQuickItem *>()->property("cut").toBool());
    for (const char *name : {"fitsRow", "cutRow"}) {
        QQuickItem *row = test::findItem(scene.root(), QString::fromLatin1(name));
        // On the text, then past its end.
        QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        // In a row 400 wide, x = 380 lies past the end of the short title, where the row itself
        // has to take the click.
        QTest::mouseClick(
            &scene.view(), Qt::LeftButton, {}, row->mapToScene(QPointF(380, row->height() / 2)).toPoint());
    }
    // Two clicks on each row give two entries each, in click order; a missing or doubled tap would
    // change the list.
    EXPECT_EQ(scene.root()->property("taps").toStringList(), (QStringList{"fits", "fits", "cut", "cut"}));
}

// ---- shots ----

const QByteArray kPortFormShot = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
PortForm {}
)";

// The page is the root of its scene, so the shot callbacks read its state object directly from
// `scene.root()`.
const QByteArray kUserAgentsShot = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
UserAgentsView {}
)";

const QByteArray kOnDemandShot = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
OnDemandView {}
)";

// A lighter bench than the one above: a container from the default configuration and the scripted
// Wi-Fi client, with no preferences file and no saving. Tests change the providers before a shot
// and hand the container to the page inside the callback.
class GeneralShots : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<BuildOverride> seeds = buildConfigOverrides(config);
        seeds.push_back(wifiSsidManagerProvider.overrideWithBuild(std::shared_ptr<WifiSsidManager>(wifi)));
        container = std::make_unique<ProviderContainer>(seeds);
    }
    Config config;
    std::shared_ptr<test::ScriptedWifiSsidManager> wifi = std::make_shared<test::ScriptedWifiSsidManager>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(GeneralShots, PortFormWithAConflict)
{
    test::takePageShots(QStringLiteral("port_form-conflict"), kPortFormShot, [](test::QmlScene &scene) {
        auto *form = scene.root()->property("formState").value<PortFormState *>();
        // Mixed and SOCKS both hold 7890, the same pair of fields as in the keyboard test; the
        // other three are 0 and stay out of the conflict.
        const QStringList texts{"7890", "0", "7890", "0", "0"};
        for (int i = 0; i < texts.size(); ++i) {
            form->setText(i, texts[i]);
        }
    });
}

TEST_F(GeneralShots, UserAgentsPage)
{
    // Chosen before the shots are taken, so the page shows its check on an agent's row instead of
    // the default one.
    container->notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.globalUa = QStringLiteral("ClashforWindows/0.19.23");
        return patch;
    });
    test::takePageShots(QStringLiteral("user_agents"), kUserAgentsShot, [this](test::QmlScene &scene) {
        // Each scene brings a new state object, so the container is handed over in the callback,
        // not once beforehand.
        scene.root()->property("agentsState").value<UserAgentsViewState *>()->setContainer(container.get());
    });
}

TEST_F(GeneralShots, WifiPageEmptyAndWithASelection)
{
    // Declared before the first scene so that animations advance only by the steps given to it,
    // which keeps the shots repeatable.
    test::ManualAnimationDriver driver;
    test::takePageShots(QStringLiteral("on_demand-empty"), kOnDemandShot, [this, &driver](test::QmlScene &scene) {
        scene.root()->property("demandState").value<OnDemandViewState *>()->setContainer(container.get());
        // The empty state's entrance runs to its end.
        for (int step = 0; step < 60; ++step) {
            driver.advanceBy(16);
        }
    });
    // Set between the two calls: the first shots need the empty list, the second ones three
    // networks and a granted permission.
    container->notifier(excludeSSIDsProvider).set({"Office", "Cafe", "Home network 5G"});
    container->notifier(locationPermissionsProvider).setState(WifiSsidPermission::granted);
    test::takePageShots(QStringLiteral("on_demand-selection"), kOnDemandShot, [this](test::QmlScene &scene) {
        auto *page = scene.root()->property("demandState").value<OnDemandViewState *>();
        // The container goes in before the selection, so that "Cafe" is selected in a page that
        // already has the three networks.
        page->setContainer(container.get());
        page->toggleSelected(QStringLiteral("Cafe"));
    });
}

} // namespace
