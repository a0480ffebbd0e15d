// The advanced and network pages in a real window over the settings bench
// (the preferences file read back as the next run would): the advanced
// page's three editors, every row of the network page from the pointer and
// the keyboard, the keep-alive dialog, the outbound interface, the bypass
// list, TUN and the TUN section; their shots in both languages.

#include "manual_animation_driver.h"
#include "menu_rows.h"
#include "page_shots.h"
#include "settings_fixture.h"

#include "common/settings/memory_secret_store.h"
#include "database/database.h"
#include "database/optimistic_writes.h"
#include "support/fixed_path.h"
#include "support/printers.h"
#include "support/screenshot.h"
#include "ui/env/kit_localizations.h"
#include "ui/navigator/base_navigator.h"
#include "ui/popup/common_popup_box.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"
#include "views/editors/edit_view_state.h"
#include "views/network/network_rows.h"
#include "views/overrides/tun_override.h"
#include "views/settings_rows/config_rows.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// A home page holding just the entry row, so that the advanced page and its editors are pushed
// over it and going back has somewhere to return to.
const QByteArray kAdvancedScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    Navigator {
        anchors.fill: parent
        isRoot: true
        initialPage: Component {
            Item {
                objectName: "home"
                Column {
                    width: parent.width
                    AdvancedConfigItem {
                        width: parent.width
                    }
                }
            }
        }
    }
}
)";

// Here the network page is itself the first page; the bypass list's editor is pushed over it.
const QByteArray kNetworkScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    Navigator {
        anchors.fill: parent
        isRoot: true
        initialPage: Component {
            NetworkView {}
        }
    }
}
)";

// Common ground for the tests of both pages. A test starts the settings with a seed, installs the
// animation driver, shows a scene and waits for a named item; after that it acts, calls settle,
// and looks at the rows, at patch() for the state in memory or at savedDocument() for what reached
// the file. Items are found by object name, so renaming one in QML breaks the lookups here.
class NetworkPagesTest : public test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The pages store nothing secret: the file alone is the record.
        secrets = std::make_shared<MemorySecretStore>();
    }
    void TearDown() override
    {
        // The database goes last because the provider override holds a bare pointer to it, and
        // whatever reads through that pointer has to be finished first. Outstanding list writes
        // are run to their end before the close, and the close before the object is destroyed.
        SettingsFixture::TearDown();
        driver.reset();
        if (rulesDatabase) {
            (void)test::runTask(liveListWritesDone());
            (void)test::runTask(rulesDatabase->close());
            rulesDatabase.reset();
        }
    }

    /// The added rules page reads the profile database: one in the home,
    /// for the next start.
    void withRulesDatabase()
    {
        rulesDatabase
            = std::make_unique<Database>(test::fixedPath(home.filePath(QStringLiteral("database.sqlite"))), secrets);
        // The override gets a plain pointer and the fixture stays the owner. This has to come
        // before start(), or the running container would not have it.
        moreOverrides.push_back(profileDatabaseProvider.overrideWithBuild(rulesDatabase.get()));
    }

    // Opens the network page on the given settings. A failed ASSERT in this helper leaves the
    // helper alone: the test that called it carries on with the failure recorded.
    void openNetwork(const Config &seed = Config{})
    {
        start(seed);
        driver.emplace();
        show(kNetworkScene, {}, {900, 1400});
        ASSERT_NE(await(QStringLiteral("networkListView")), nullptr);
        settle();
    }

    /// Runs the animations to their end.
    void settle()
    {
        // A pushed route's clock (a popup's, a page's) starts on the first
        // frame drawn after the push, not when it was pushed: time moved on
        // before that frame would leave it where it started.
        EXPECT_TRUE(test::waitForFrames(*view, 1));
        // Sixty steps of 16 move the driver's clock on by 960. An animation that takes longer than
        // that would still be running when settle returns.
        for (int step = 0; step < 60; ++step) {
            driver->advanceBy(16);
        }
        // Lets the events queued by the animations run, then draws once more so that positions
        // read or clicked next are the final ones.
        QCoreApplication::processEvents();
        test::waitForFrames(*view, 1);
    }

    [[nodiscard]] NetworkViewState *network() const
    {
        QQuickItem *list = item(QStringLiteral("networkListView"));
        return list != nullptr ? list->property("network").value<NetworkViewState *>() : nullptr;
    }
    // Gives null while the section is not there, so callers check it before use.
    [[nodiscard]] TunSectionState *tunSection() const
    {
        QQuickItem *section = item(QStringLiteral("tunSection"));
        return section != nullptr ? section->property("tunState").value<TunSectionState *>() : nullptr;
    }
    // A copy of the settings in memory at the time of the call. It does not follow later changes,
    // so the tests call it again after each action.
    [[nodiscard]] PatchClashConfig patch() const { return container->read(patchClashConfigProvider); }

    /// The row's card (a plain tile's area outside a section), which takes
    /// the pointer and the keys.
    [[nodiscard]] QQuickItem *cardOf(const QString &row) const
    {
        QQuickItem *found = shown(row);
        if (found == nullptr) {
            return nullptr;
        }
        // Rows inside a section have a card; a tile standing alone, like the entry row of the
        // advanced scene, has an area instead. The card is tried first.
        QQuickItem *card = shownIn(found, QStringLiteral("rowCard"));
        return card != nullptr ? card : shownIn(found, QStringLiteral("tileArea"));
    }
    /// Scrolls the network page so that the row shows whole.
    void scrollTo(QQuickItem *row)
    {
        QQuickItem *list = shown(QStringLiteral("networkListView"));
        // tapRow also serves the advanced page, whose rows do not lie in this list; for them there
        // is nothing to scroll.
        if (list == nullptr || row == nullptr || !within(row, list)) {
            return;
        }
        auto *content = list->property("contentItem").value<QQuickItem *>();
        // The row's top is taken in the coordinates of the list's content, the same ones contentY
        // uses, so the two can be compared directly.
        const qreal top = row->mapToItem(content, QPointF(0, 0)).y();
        const qreal y = list->property("contentY").toDouble();
        // A row counts as shown when it keeps 80 clear above and 16 below. With contentY 0 and a
        // list 700 high, it must start at 80 or lower down and end by 684.
        if (top >= y + 80 && top + row->height() <= y + list->height() - 16) {
            return;
        }
        // Content shorter than the list would give a negative room, and std::clamp needs its upper
        // bound to be no less than its lower one. Otherwise the row is brought to 120 below the
        // list's top: one starting at 900 asks for contentY 780, cut to the room there is.
        const qreal room = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
        list->setProperty("contentY", std::clamp(top - 120, 0.0, room));
        test::waitForFrames(*view, 1);
    }
    // Clicks the row at a real window position, 40 in from its left edge and half way down. The
    // scrolling comes first because a click on a point outside the window would miss the row.
    void tapRow(const QString &row)
    {
        scrollTo(shown(row));
        QQuickItem *card = cardOf(row);
        ASSERT_NE(card, nullptr) << row.toStdString();
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, card->mapToScene(QPointF(40, card->height() / 2)).toPoint());
    }
    // An empty string stands for a missing row as well as for an empty subtitle, so a test that
    // expects no text has to check separately that the row is there.
    [[nodiscard]] QString subtitleOf(const QString &row) const
    {
        QQuickItem *found = shown(row);
        return found != nullptr ? found->property("subtitle").toString() : QString();
    }
    [[nodiscard]] QString footerOf(const QString &section) const
    {
        QQuickItem *found = shown(section);
        return found != nullptr ? found->property("footer").toString() : QString();
    }

    /// Picks the option at `index` from the options row's menu.
    void choose(const QString &row, int index)
    {
        QQuickItem *rowItem = shown(row);
        ASSERT_NE(rowItem, nullptr) << row.toStdString();
        // Finds the popup's state inside the row before the tap, so that the tap can be shown to
        // open this very menu.
        auto *box = qobject_cast<CommonPopupBoxState *>(shownIn(rowItem, QStringLiteral("optionsBox")));
        ASSERT_NE(box, nullptr);
        tapRow(row);
        ASSERT_TRUE(box->isOpen());
        // The menu is still animating when it opens. Waiting for its end gives the option its
        // final place before the click is aimed.
        settle();
        auto *menu = box->route()->content()->property("menuState").value<CommonPopupMenuState *>();
        ASSERT_NE(menu, nullptr);
        // The index counts from 0 within the menu's first card: 2 in the interface mode row picks
        // custom and 1 picks follow, while 0 in the stack row picks gvisor.
        QQuickItem *option = test::findMenuRow(menu->cardOf(0), index);
        ASSERT_NE(option, nullptr);
        click(option);
        settle();
    }

    /// The open input dialog's field, once it has the keys.
    QQuickItem *awaitField()
    {
        // Typed keys go to whichever item has the focus, so retyping before the field has it would
        // send them elsewhere. The result can be null, which is why callers assert on it.
        QQuickItem *field = await(QStringLiteral("inputField"));
        EXPECT_TRUE(test::waitFor([&] { return field != nullptr && field->hasActiveFocus(); }));
        return field;
    }
    [[nodiscard]] QString dialogError() const
    {
        QQuickItem *error = shown(QStringLiteral("inputError"));
        return error != nullptr ? error->property("text").toString() : QString();
    }
    // Leaves by the second button, if a dialog is open. That button reads Cancel while the text
    // equals the default and Reset otherwise, so closing this way can store the default value.
    void closeDialog()
    {
        if (shown(QStringLiteral("inputField")) != nullptr) {
            click(shown(QStringLiteral("inputSecondary")));
            settle();
            awaitGone(QStringLiteral("inputField"));
        }
    }

    // Optional, so that it can be installed anew for each window and dropped in TearDown.
    std::optional<test::ManualAnimationDriver> driver;
    std::unique_ptr<Database> rulesDatabase;
};

// ---- the advanced page ----

TEST_F(NetworkPagesTest, AdvancedPageOpensItsThreeEditorsAndBackReturnsToIt)
{
    withRulesDatabase();
    start();
    driver.emplace();
    show(kAdvancedScene, {}, {900, 700});
    ASSERT_NE(await(QStringLiteral("advancedConfigItem")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("advancedConfigItem"))->property("title").toString(), u"Advanced configuration");
    tapRow(QStringLiteral("advancedConfigItem"));
    QQuickItem *page = await(QStringLiteral("advancedConfigView"));
    ASSERT_NE(page, nullptr);
    settle();
    EXPECT_EQ(page->property("title").toString(), u"Advanced configuration");

    QQuickItem *section = shown(QStringLiteral("advancedConfigSection"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->property("rowCount").toInt(), 3);
    QStringList titles;
    for (const char *row : {"networkItem", "dnsItem", "addedRulesItem"}) {
        QQuickItem *found = shown(QString::fromLatin1(row));
        ASSERT_NE(found, nullptr) << row;
        titles.append(found->property("title").toString());
    }
    EXPECT_EQ(titles, (QStringList{"Network", "DNS", "Added rules"}));
    // In order down the page.
    EXPECT_LT(shown(QStringLiteral("networkItem"))->mapToScene({0, 0}).y(),
        shown(QStringLiteral("dnsItem"))->mapToScene({0, 0}).y());
    EXPECT_LT(shown(QStringLiteral("dnsItem"))->mapToScene({0, 0}).y(),
        shown(QStringLiteral("addedRulesItem"))->mapToScene({0, 0}).y());

    struct Editor {
        const char *row;
        const char *page;
    };
    // Each round has to end on the advanced page again, since the next tap looks for its row
    // there. The popped page is waited out before the one beneath is checked.
    for (const Editor &editor : {Editor{"networkItem", "networkView"}, Editor{"dnsItem", "dnsView"},
             Editor{"addedRulesItem", "addedRulesView"}}) {
        tapRow(QString::fromLatin1(editor.row));
        QQuickItem *opened = await(QString::fromLatin1(editor.page));
        ASSERT_NE(opened, nullptr) << editor.page;
        settle();
        BaseNavigatorQml::pop(opened);
        settle();
        awaitGone(QString::fromLatin1(editor.page));
        EXPECT_NE(shown(QStringLiteral("advancedConfigView")), nullptr) << editor.page;
    }
}

TEST_F(NetworkPagesTest, AdvancedPageWorksFromTheKeyboard)
{
    withRulesDatabase();
    start();
    driver.emplace();
    show(kAdvancedScene, {}, {900, 700});
    ASSERT_NE(await(QStringLiteral("advancedConfigItem")), nullptr);
    // Makes a test for "the focus is in this row". The card is looked up at every call rather than
    // once, as rows can be rebuilt between key presses. The captured pointer stays valid because
    // the names passed in are string literals.
    const auto onRow = [this](const char *row) {
        return [this, row](QQuickItem *item) { return within(item, cardOf(QString::fromLatin1(row))); };
    };
    ASSERT_TRUE(tabTo(onRow("advancedConfigItem")));
    key(Qt::Key_Space);
    QQuickItem *advanced = await(QStringLiteral("advancedConfigView"));
    ASSERT_NE(advanced, nullptr);
    settle();
    EXPECT_TRUE(within(focused(), advanced)) << "the opened page takes the keys";

    // Tab walks the three rows in order.
    const QStringList rows{"networkItem", "dnsItem", "addedRulesItem"};
    QStringList reached;
    // Records rows in the order the focus first enters them and passes over any other stop. The
    // limit of 12 presses turns an unreachable row into a failed comparison instead of an endless
    // loop.
    for (int i = 0; i < 12 && reached.size() < rows.size(); ++i) {
        key(Qt::Key_Tab);
        for (const QString &row : rows) {
            if (!reached.contains(row) && within(focused(), cardOf(row))) {
                reached.append(row);
            }
        }
    }
    EXPECT_EQ(reached, rows);

    // Space opens each editor with the keys on it; Escape comes back.
    struct Editor {
        const char *row;
        const char *page;
    };
    for (const Editor &editor : {Editor{"networkItem", "networkView"}, Editor{"dnsItem", "dnsView"},
             Editor{"addedRulesItem", "addedRulesView"}}) {
        // Looks for the row afresh each time instead of relying on where the focus lands after the
        // previous editor closes.
        ASSERT_TRUE(tabTo(onRow(editor.row))) << editor.row;
        key(Qt::Key_Space);
        QQuickItem *opened = await(QString::fromLatin1(editor.page));
        ASSERT_NE(opened, nullptr) << editor.page;
        settle();
        EXPECT_TRUE(within(focused(), opened)) << editor.page;
        key(Qt::Key_Escape);
        settle();
        awaitGone(QString::fromLatin1(editor.page));
        EXPECT_NE(shown(QStringLiteral("advancedConfigView")), nullptr) << editor.page;
    }
    // And Escape leaves the advanced page too.
    key(Qt::Key_Escape);
    settle();
    awaitGone(QStringLiteral("advancedConfigView"));
    EXPECT_NE(shown(QStringLiteral("advancedConfigItem")), nullptr);
}

// ---- the network page ----

TEST_F(NetworkPagesTest, SectionsComeInOrderWithTheirRows)
{
    openNetwork();
    const QStringList sections{"systemProxySection", "networkOptionsSection", "tunSection", "outboundSection"};
    // Starts below any position expected, and each section must then lie strictly lower than the
    // one before it.
    qreal last = -1;
    for (const QString &name : sections) {
        QQuickItem *section = shown(name);
        ASSERT_NE(section, nullptr) << name.toStdString();
        const qreal y = section->mapToScene({0, 0}).y();
        EXPECT_GT(y, last) << name.toStdString();
        last = y;
    }
    EXPECT_EQ(shown(QStringLiteral("systemProxySection"))->property("rowCount").toInt(), 2);
    // Four rows while the interface mode is the default; choosing custom adds the name row and
    // makes it five.
    EXPECT_EQ(shown(QStringLiteral("networkOptionsSection"))->property("rowCount").toInt(), 4);
    EXPECT_EQ(shown(QStringLiteral("outboundSection"))->property("rowCount").toInt(), 3);
    EXPECT_EQ(
        footerOf(QStringLiteral("systemProxySection")), u"Bypass domains apply only while the system proxy is on.");
    EXPECT_EQ(footerOf(QStringLiteral("networkOptionsSection")), u"TUN works only in administrator mode.");
    EXPECT_EQ(footerOf(QStringLiteral("outboundSection")), u"");
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIdleItem")), u"15 seconds");
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIntervalItem")), u"30 seconds");
}

TEST_F(NetworkPagesTest, KeepAliveResetStoresTheDefaultsAndSubtitlesCountSeconds)
{
    // Neither value is the default, and 0 and 1 between them cover the plural and the singular
    // form of the subtitle.
    Config seed;
    seed.patchClashConfig.keepAliveIdle = 0;
    seed.patchClashConfig.keepAliveInterval = 1;
    openNetwork(seed);
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIdleItem")), u"0 seconds");
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIntervalItem")), u"1 second");

    // The idle dialog offers Reset (the text differs from 15); Escape only
    // dismisses it.
    tapRow(QStringLiteral("keepAliveIdleItem"));
    QQuickItem *field = awaitField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), u"0");
    EXPECT_EQ(shown(QStringLiteral("inputSuffix"))->property("text").toString(), u"seconds");
    EXPECT_EQ(shown(QStringLiteral("inputSecondary"))->property("text").toString(), u"Reset");
    key(Qt::Key_Escape);
    settle();
    awaitGone(QStringLiteral("inputField"));
    EXPECT_EQ(patch().keepAliveIdle, 0);
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIdleItem")), u"0 seconds");

    // Its Reset action.
    tapRow(QStringLiteral("keepAliveIdleItem"));
    ASSERT_NE(awaitField(), nullptr);
    // Reset stores the default at once and closes the dialog, with no further confirmation.
    click(shown(QStringLiteral("inputSecondary")));
    settle();
    awaitGone(QStringLiteral("inputField"));

    // The interval dialog's Reset action.
    tapRow(QStringLiteral("keepAliveIntervalItem"));
    ASSERT_NE(awaitField(), nullptr);
    click(shown(QStringLiteral("inputSecondary")));
    settle();
    awaitGone(QStringLiteral("inputField"));

    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.keepAliveIdle, 15);
    EXPECT_EQ(saved->patchClashConfig.keepAliveInterval, 30);
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIdleItem")), u"15 seconds");
    EXPECT_EQ(subtitleOf(QStringLiteral("keepAliveIntervalItem")), u"30 seconds");
}

TEST_F(NetworkPagesTest, KeepAliveDialogChecksAsTypedAndSubmitsWithReturn)
{
    openNetwork();
    tapRow(QStringLiteral("keepAliveIdleItem"));
    QQuickItem *field = awaitField();
    ASSERT_NE(field, nullptr);
    // Equal to the default: Escape cancels.
    EXPECT_EQ(shown(QStringLiteral("inputSecondary"))->property("text").toString(), u"Cancel");

    // The field stops at ten characters, so the eleventh is dropped. Ten is enough for the largest
    // value allowed, 4294967295, and also for the number one above it, which the range check then
    // has to refuse.
    retype(QStringLiteral("12345678901"));
    EXPECT_EQ(field->property("text").toString(), u"1234567890");
    retype(QStringLiteral("4294967296"));
    EXPECT_EQ(dialogError(), u"TCP keep-alive idle must be between 0 and 4294967295");
    // With an error showing, Return must leave the dialog open and the setting untouched.
    key(Qt::Key_Return);
    settle();
    EXPECT_NE(shown(QStringLiteral("inputField")), nullptr);
    retype(QStringLiteral("12a"));
    EXPECT_EQ(dialogError(), u"TCP keep-alive idle must be a number");
    // Blanks around the number are ignored, so this is taken as 45.
    retype(QStringLiteral(" 45 "));
    EXPECT_EQ(dialogError(), u"");
    key(Qt::Key_Return);
    settle();
    awaitGone(QStringLiteral("inputField"));
    EXPECT_EQ(patch().keepAliveIdle, 45);

    // The largest value round-trips through the file.
    tapRow(QStringLiteral("keepAliveIntervalItem"));
    ASSERT_NE(awaitField(), nullptr);
    retype(QStringLiteral("4294967295"));
    key(Qt::Key_Return);
    settle();
    awaitGone(QStringLiteral("inputField"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.keepAliveIdle, 45);
    // The value does not fit a signed 32-bit integer, hence the long long literal; a narrower type
    // on the way to the file or back would change it.
    EXPECT_EQ(saved->patchClashConfig.keepAliveInterval, 4294967295LL);

    // Equal to the default again: Escape leaves without writing.
    tapRow(QStringLiteral("keepAliveIdleItem"));
    ASSERT_NE(awaitField(), nullptr);
    // The default, 15, is typed over a stored 45, so the check that follows can tell a cancelled
    // dialog from one that wrote.
    retype(QStringLiteral("15"));
    key(Qt::Key_Escape);
    settle();
    awaitGone(QStringLiteral("inputField"));
    EXPECT_EQ(patch().keepAliveIdle, 45);
}

TEST_F(NetworkPagesTest, CustomInterfaceShowsTheNameRowAndItsLineAtOnceAndFollowHidesThem)
{
    openNetwork();
    // The name row does not exist outside custom mode, so it is absent on default settings.
    EXPECT_EQ(shown(QStringLiteral("interfaceNameItem")), nullptr);
    choose(QStringLiteral("interfaceNameModeItem"), 2);
    EXPECT_EQ(patch().interfaceNameMode, InterfaceNameMode::custom);
    EXPECT_NE(await(QStringLiteral("interfaceNameItem")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("networkOptionsSection"))->property("rowCount").toInt(), 5);
    EXPECT_EQ(footerOf(QStringLiteral("networkOptionsSection")),
        u"TUN works only in administrator mode.\nInterface name is the network interface outbound connections use.");

    // "  en0 " is stored trimmed; blanks alone are refused.
    tapRow(QStringLiteral("interfaceNameItem"));
    ASSERT_NE(awaitField(), nullptr);
    retype(QStringLiteral("   "));
    EXPECT_EQ(dialogError(), u"Interface name cannot be empty");
    // The error blocks Return, so the dialog is still there for the second attempt.
    key(Qt::Key_Return);
    settle();
    EXPECT_NE(shown(QStringLiteral("inputField")), nullptr);
    retype(QStringLiteral("  en0 "));
    key(Qt::Key_Return);
    settle();
    awaitGone(QStringLiteral("inputField"));
    EXPECT_EQ(patch().interfaceName, u"en0");
    EXPECT_EQ(subtitleOf(QStringLiteral("interfaceNameItem")), u"en0");

    choose(QStringLiteral("interfaceNameModeItem"), 1);
    EXPECT_EQ(patch().interfaceNameMode, InterfaceNameMode::follow);
    awaitGone(QStringLiteral("interfaceNameItem"));
    EXPECT_EQ(footerOf(QStringLiteral("networkOptionsSection")), u"TUN works only in administrator mode.");
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patchClashConfig.interfaceNameMode, InterfaceNameMode::follow);
    // Leaving custom mode hides the name but keeps it stored, so en0 is still there if custom is
    // chosen again.
    EXPECT_EQ(saved->patchClashConfig.interfaceName, u"en0");
}

TEST_F(NetworkPagesTest, BypassListWritesOnlyAChangeAndCountsItsEntries)
{
    Config seed;
    seed.networkProps.bypassDomain = {"a.lan", "b.lan", "c.lan"};
    openNetwork(seed);
    EXPECT_EQ(subtitleOf(QStringLiteral("bypassDomainItem")), u"3 items");
    // The row's own list state. The later steps submit to it directly, which checks the writing
    // without going through the editor page.
    auto *listState = shown(QStringLiteral("bypassDomainItem"))->property("listState").value<ConfigListState *>();
    ASSERT_NE(listState, nullptr);

    tapRow(QStringLiteral("bypassDomainItem"));
    QQuickItem *editor = await(QStringLiteral("listEditView"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("maxLength").toInt(), 512);
    settle();
    BaseNavigatorQml::pop(editor);
    settle();
    awaitGone(QStringLiteral("listEditView"));
    // Opening the editor and going back without a change must leave the whole configuration equal
    // to the one the test started from.
    EXPECT_EQ(container->read(configProvider), startedFrom);

    // The same three entries in another order still count as a change and have to be written.
    listState->submit(QStringList{"c.lan", "a.lan", "b.lan"});
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, (QStringList{"c.lan", "a.lan", "b.lan"}));

    // An emptied list is described in words rather than as a count of 0, and a single entry takes
    // the singular.
    listState->submit(QStringList{});
    EXPECT_EQ(subtitleOf(QStringLiteral("bypassDomainItem")), u"None");
    listState->submit(QStringList{"only.lan"});
    EXPECT_EQ(subtitleOf(QStringLiteral("bypassDomainItem")), u"1 item");
}

TEST_F(NetworkPagesTest, TunSwitchAndStackChangeOnlyTheirFieldsOfTun)
{
    // These fields are given values of their own so that a write which rebuilt the TUN settings
    // from defaults would lose them and show up in the comparison below.
    Config seed;
    seed.patchClashConfig.tun.device = QStringLiteral("utun7");
    seed.patchClashConfig.tun.mtu = 1500;
    seed.patchClashConfig.tun.routeAddress = {"10.0.0.0/8"};
    seed.patchClashConfig.tun.routeExcludeAddress = {"10.2.0.0/16"};
    openNetwork(seed);
    tapRow(QStringLiteral("tunItem"));
    settle();
    choose(QStringLiteral("tunStackItem"), 0);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    // Starts from the seeded settings and changes two fields, then compares the whole object, so a
    // stray change to some other field fails too.
    Tun expected = seed.patchClashConfig.tun;
    expected.enable = true;
    expected.stack = TunStack::gvisor;
    EXPECT_EQ(saved->patchClashConfig.tun, expected);
    EXPECT_EQ(shownIn(shown(QStringLiteral("tunStackItem")), QStringLiteral("optionsButton"))
                  ->property("valueText")
                  .toString(),
        u"gvisor");
}

TEST_F(NetworkPagesTest, EveryRowIsReachedWithTabAndWorksWithSpace)
{
    Config seed;
    // Custom mode puts the interface name row on the page, so it is part of the walk.
    seed.patchClashConfig.interfaceNameMode = InterfaceNameMode::custom;
    openNetwork(seed);
    const QStringList rows{"systemProxyItem", "bypassDomainItem", "tunItem", "autoSetSystemDnsItem", "tunStackItem",
        "interfaceNameModeItem", "interfaceNameItem", "bypassPrivateRouteItem", "addOverrideItem",
        "disableKeepAliveItem", "keepAliveIdleItem", "keepAliveIntervalItem"};
    QStringList reached;
    // The walk allows 60 presses for 12 rows because other controls take the focus in between.
    // Comparing the whole list checks the order as well as the reach.
    for (int i = 0; i < 60 && reached.size() < rows.size(); ++i) {
        key(Qt::Key_Tab);
        for (const QString &row : rows) {
            if (!reached.contains(row) && within(focused(), cardOf(row))) {
                reached.append(row);
            }
        }
    }
    EXPECT_EQ(reached, rows);

    // Space on a switch row flips it; on the number row it opens the dialog.
    ASSERT_TRUE(tabTo([this](QQuickItem *item) { return within(item, cardOf(QStringLiteral("tunItem"))); }));
    key(Qt::Key_Space);
    settle();
    EXPECT_TRUE(patch().tun.enable);
    ASSERT_TRUE(
        tabTo([this](QQuickItem *item) { return within(item, cardOf(QStringLiteral("keepAliveIntervalItem"))); }));
    key(Qt::Key_Space);
    ASSERT_NE(awaitField(), nullptr);
    retype(QStringLiteral("7"));
    key(Qt::Key_Return);
    settle();
    awaitGone(QStringLiteral("inputField"));
    EXPECT_EQ(patch().keepAliveInterval, 7);
}

// ---- the TUN section ----

TEST_F(NetworkPagesTest, TunSectionAddsKeysFromTheSheetAndShowsTheirDefaults)
{
    openNetwork();
    TunSectionState *section = tunSection();
    ASSERT_NE(section, nullptr);
    EXPECT_NE(shown(QStringLiteral("bypassPrivateRouteItem")), nullptr);
    EXPECT_NE(shown(QStringLiteral("addOverrideItem")), nullptr);
    // The expected footers are built from the catalogue itself, so what is tested is which
    // descriptions appear, in what order and with a line break between them, rather than their
    // wording.
    const AppLocalizations &l10n = currentAppLocalizations();
    EXPECT_EQ(footerOf(QStringLiteral("tunSection")), l10n.bypassPrivateRouteDesc() + u'\n' + l10n.tunOverrideDesc());

    tapRow(QStringLiteral("addOverrideItem"));
    ASSERT_NE(await(QStringLiteral("selectionSheet")), nullptr);
    settle();
    click(shown(QStringLiteral("selectionItem_udp-timeout")));
    settle();
    EXPECT_TRUE(test::waitFor([this] { return patch().tunOverrideKeys.contains(TunOverrideKey::udpTimeout); }));
    // The sheet may stay open after a pick. If it does, it is closed first so that it does not
    // cover the section for the clicks that follow.
    if (shown(QStringLiteral("selectionSheet")) != nullptr) {
        key(Qt::Key_Escape);
        settle();
        awaitGone(QStringLiteral("selectionSheet"));
    }
    QQuickItem *udp = await(QStringLiteral("tunEntry_udp-timeout"));
    ASSERT_NE(udp, nullptr);
    settle();
    // No value has been entered for the new key, so 300 is the default that the row shows.
    EXPECT_EQ(shownIn(udp, QStringLiteral("overrideRow"))->property("subtitle").toString(), u"300");
    EXPECT_EQ(footerOf(QStringLiteral("tunSection")),
        l10n.bypassPrivateRouteDesc() + u'\n' + l10n.tunOverrideDesc() + u'\n' + l10n.udpTimeoutDesc());

    // Its remove button takes it out again, back at its default.
    click(shownIn(udp, QStringLiteral("overrideRemove")));
    settle();
    awaitGone(QStringLiteral("tunEntry_udp-timeout"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->patchClashConfig.tunOverrideKeys.isEmpty());
    // Removing the entry must clear both halves of the override: the key in the set and the value
    // kept for it.
    EXPECT_EQ(saved->patchClashConfig.tunOverride, ProfileTun{});
}

TEST_F(NetworkPagesTest, AllSevenKeysLeaveNoAddRowAndAStoredStrictRouteStays)
{
    Config seed;
    // The strict route key is stored in addition to those the page offers. It gets no entry of its
    // own, yet it must survive when another key is removed.
    seed.patchClashConfig.tunOverrideKeys = {TunOverrideKey::strictRoute};
    for (TunOverrideKey key : tunOverrideKeys()) {
        seed.patchClashConfig.tunOverrideKeys.insert(key);
    }
    openNetwork(seed);
    // The row for adding a key goes away once no key is left to offer; removing the MTU entry
    // below frees one and brings it back.
    awaitGone(QStringLiteral("addOverrideItem"));
    EXPECT_EQ(shown(QStringLiteral("tunEntry_strict-route")), nullptr);
    EXPECT_NE(shown(QStringLiteral("tunEntry_mtu")), nullptr);
    click(shownIn(shown(QStringLiteral("tunEntry_mtu")), QStringLiteral("overrideRemove")));
    settle();
    EXPECT_NE(await(QStringLiteral("addOverrideItem")), nullptr);
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->patchClashConfig.tunOverrideKeys.contains(TunOverrideKey::strictRoute));
    EXPECT_FALSE(saved->patchClashConfig.tunOverrideKeys.contains(TunOverrideKey::mtu));
}

// ---- shots ----

class NetworkShots : public NetworkPagesTest {
protected:
    void shot(const QString &name, const QString &locale)
    {
        settle();
        test::waitForFrames(*view, 2);
        test::saveScreenshot(QStringLiteral("settings/%1.%2").arg(name, locale), view->grabWindow());
        // On the Chinese page, any shown text found in the English catalogue points to a missing
        // translation. The failure lists those texts joined by a bar.
        if (locale == u"zh_CN") {
            const QStringList english = test::englishCatalogueTextsIn(test::shownTextsOf(view->contentItem()));
            EXPECT_TRUE(english.isEmpty()) << name.toStdString() << ": " << english.join(u'|').toStdString();
        }
    }
    void showIn(const QString &locale, const QByteArray &scene, QSize size)
    {
        // The language is loaded before the scene is built, so that the page is made with its
        // texts from the start. The driver is replaced for each window.
        test::loadPageShotLocale(locale);
        driver.emplace();
        show(scene, {}, size);
        // The scene's root item paints no background, so the window gets the theme's page colour
        // for the picture.
        view->setColor(SurfaceLevelExt::colorOf(SurfaceLevel::page, ThemeController::instance().theme().colorScheme));
    }
    void TearDown() override
    {
        NetworkPagesTest::TearDown();
        // Puts English back for the tests that run afterwards, whose expectations are written in
        // it.
        test::loadPageShotLocale(QStringLiteral("en"));
    }
};

TEST_F(NetworkShots, AdvancedPage)
{
    // No rules database is set up, since this test does not open the added rules page.
    start();
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        showIn(locale, kAdvancedScene, test::kPageShotSize);
        tapRow(QStringLiteral("advancedConfigItem"));
        ASSERT_NE(await(QStringLiteral("advancedConfigView")), nullptr);
        shot(QStringLiteral("advanced_config"), locale);
        // Closes this window before the next language opens its own, so lookups by name cannot
        // find items of the old page.
        view.reset();
    }
}

TEST_F(NetworkShots, NetworkPageInCustomModeWithTwoTunKeys)
{
    Config seed;
    seed.patchClashConfig.interfaceNameMode = InterfaceNameMode::custom;
    seed.patchClashConfig.interfaceName = QStringLiteral("en0");
    seed.patchClashConfig.tunOverrideKeys = {TunOverrideKey::udpTimeout, TunOverrideKey::mtu};
    start(seed);
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        showIn(locale, kNetworkScene, {900, 1500});
        // The entry comes from the seeded keys, and its presence shows that the TUN section has
        // been filled before the picture is taken.
        ASSERT_NE(await(QStringLiteral("tunEntry_udp-timeout")), nullptr);
        shot(QStringLiteral("network-custom"), locale);
        view.reset();
    }
}

// The bypass list's editor is a page like any other: its bar leads with the
// back button, named in the language shown, and a click on it closes the
// editor with the list as it stands, back on the network page.
TEST_F(NetworkShots, BypassDomainsEditorWithItsBackControl)
{
    Config seed;
    seed.networkProps.bypassDomain = {"a.lan", "b.lan", "c.lan"};
    start(seed);
    // Kept outside the loop because the saved order carries over. The first round turns a, b, c
    // into b, c, a, and the second starts from that and ends with c, a, b.
    QStringList expected = seed.networkProps.bypassDomain;
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        SCOPED_TRACE(locale.toStdString());
        showIn(locale, kNetworkScene, test::kPageShotSize);
        ASSERT_NE(await(QStringLiteral("networkListView")), nullptr);
        settle();
        tapRow(QStringLiteral("bypassDomainItem"));
        QQuickItem *editor = await(QStringLiteral("listEditView"));
        ASSERT_NE(editor, nullptr);
        settle();
        // Taken before the reorder below, so the picture shows the list as the editor opened it.
        shot(QStringLiteral("network-bypass_domains"), locale);

        QQuickItem *back = shownIn(editor, QStringLiteral("scaffoldLeading"));
        ASSERT_NE(back, nullptr) << "the editor's bar has a back button";
        const QString name = UiLocalizations::instance().back();
        EXPECT_EQ(name, locale == u"en" ? QStringLiteral("Back") : QStringLiteral("返回"));
        EXPECT_EQ(test::barActionTooltip(back), name);
        EXPECT_TRUE(back->property("entry").toMap().value(QStringLiteral("glyph")).isValid());
        // Qt may have no accessible interface to give for the item; the spoken name is compared
        // when there is one.
        if (QAccessibleInterface *named = QAccessible::queryAccessibleInterface(back)) {
            EXPECT_EQ(named->text(QAccessible::Name), name);
        }
        // The title and the actions start past the button.
        QQuickItem *title = shownIn(editor, QStringLiteral("scaffoldTitle"));
        ASSERT_NE(title, nullptr);
        // Scene positions are compared: the title's left edge must not lie before the button's
        // right edge.
        EXPECT_GE(title->mapToScene(QPointF(0, 0)).x(), back->mapToScene(QPointF(back->width(), 0)).x());

        // A change made on the page goes back with it.
        auto *state = editor->property("editState").value<EditViewState *>();
        ASSERT_NE(state, nullptr);
        // Moves the first entry to the last place, the same move that QStringList makes on the
        // expected list in the next line.
        state->reorder(0, 2);
        expected.move(0, 2);
        settle();
        click(back);
        settle();
        awaitGone(QStringLiteral("listEditView"));
        EXPECT_NE(shown(QStringLiteral("networkListView")), nullptr);
        // Read from the file after the editor has closed, since going back is the step that hands
        // the new order over.
        const std::optional<Config> saved = savedDocument();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->networkProps.bypassDomain, expected);
        view.reset();
    }
}

TEST_F(NetworkShots, KeepAliveDialogWithAnError)
{
    start();
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        showIn(locale, kNetworkScene, test::kPageShotSize);
        ASSERT_NE(await(QStringLiteral("keepAliveIdleItem")), nullptr);
        settle();
        tapRow(QStringLiteral("keepAliveIdleItem"));
        ASSERT_NE(awaitField(), nullptr);
        retype(QStringLiteral("4294967296"));
        shot(QStringLiteral("network-keep_alive_error"), locale);
        // The typed text differs from the default, so the second button is Reset here and stores
        // 15. That is the value the test began with, and the second language therefore starts from
        // the same settings.
        closeDialog();
        view.reset();
    }
}

} // namespace
