/*
 * Drives the DNS override page, and a row that edits the policy map, in a real window with clicks
 * and typed keys. A test calls start(), often with a seeded Config, and then shows a scene. Edits
 * land in patchClashConfigProvider, which patch() reads, and expectSaved() compares that with the
 * document read back from the file. Animations run on a manual driver, so settle() has to follow
 * input that opens, closes or moves something before the next step can rely on what is shown.
 */
#include "manual_animation_driver.h"
#include "page_shots.h"
#include "settings_fixture.h"

#include "support/printers.h"

#include "support/screenshot.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"
#include "views/editors/edit_view_state.h"
#include "views/form/selection_sheet_state.h"
#include "views/overrides/dns_override.h"
#include "views/overrides/override_editor_state.h"

#include <QQuickWindow>
#include <QTest>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using DnsKey = DnsOverrideKey;

// The page sits in a Navigator because its rows open further views, such as the list editor, on
// top of it.
const QByteArray kDnsScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    Navigator {
        anchors.fill: parent
        initialPage: Component {
            DnsView {}
        }
    }
}
)";

// Shared fixture for the page. Its lookups go by object name and return null while the item does
// not exist, so tests wait for an item or assert on it before using it.
class DnsViewTest : public test::SettingsFixture {
protected:
    void SetUp() override { setUpWithSessionBus(); }

    void TearDown() override
    {
        // The base tears down first, while the driver still exists, and the driver goes last.
        SettingsFixture::TearDown();
        driver.reset();
    }

    // Needs start() to have run. A failed ASSERT here leaves just this helper and not the calling
    // test, which then goes on without a page.
    void showPage(QSize size = {480, 640})
    {
        // The driver must exist before the scene loads, so that animations started while loading
        // already run on it. A second call, as in the screenshot test, destroys the old driver
        // before making the new one.
        driver.emplace();
        show(kDnsScene, {}, size);
        ASSERT_TRUE(test::waitFor([this] { return editor() != nullptr; }));
        settle();
    }

    /// Runs the animations to their end.
    void settle()
    {
        // The order matters: advancing the driver finishes the animations, the event loop then
        // delivers what their ends have posted, and the frame wait lets the window draw the
        // result.
        driver->advanceBy(1000);
        QCoreApplication::processEvents();
        test::waitForFrames(*view, 1);
    }

    /// Saves the window as `settings/<name>.<locale>.png`; the Chinese shot
    /// must show no English catalogue text.
    void shot(const QString &name, const QString &locale)
    {
        // Settled first, so that no half-finished transition ends up in the image.
        settle();
        test::saveScreenshot(QStringLiteral("settings/%1.%2").arg(name, locale), view->grabWindow());
        if (locale == u"zh_CN") {
            const QStringList english = test::englishCatalogueTextsIn(test::shownTextsOf(view->contentItem()));
            EXPECT_TRUE(english.isEmpty()) << name.toStdString() << ": " << english.join(u'|').toStdString();
        }
    }

    [[nodiscard]] OverrideEditorState *editor() const
    {
        // Null until the page exists, which is what showPage() waits on. It is looked up again on
        // each call, so it follows a page that has been shown anew.
        QQuickItem *page = item(QStringLiteral("dnsView"));
        return page != nullptr ? page->property("editor").value<OverrideEditorState *>() : nullptr;
    }

    // A fresh copy of the container's current state. Tests call it again after an edit, since a
    // kept copy would not change.
    [[nodiscard]] PatchClashConfig patch() const { return container->read(patchClashConfigProvider); }

    [[nodiscard]] QQuickItem *sheet() const { return item(QStringLiteral("selectionSheet")); }
    /// Opens the add sheet from the page's add action or its empty state.
    void openAddSheet()
    {
        // On an empty page the normal add action exists but is hidden, so being found is not
        // enough: it must also be visible, or the empty state's button is clicked.
        QQuickItem *add = item(QStringLiteral("overrideAdd"));
        click(add != nullptr && add->isVisible() ? add : item(QStringLiteral("overrideEmptyAdd")));
        ASSERT_TRUE(test::waitFor([this] { return sheet() != nullptr && sheet()->isVisible(); }, 5000));
        settle();
    }
    void closeSheet()
    {
        // Does nothing when the sheet is already gone, as after a pick that left no key to offer.
        // An Escape sent then would go to the page below.
        if (sheet() != nullptr) {
            key(Qt::Key_Escape);
            settle();
            EXPECT_TRUE(test::waitFor([this] { return sheet() == nullptr; }, 5000));
        }
    }
    /// Picks the key in the open sheet, scrolled into view first.
    void pick(DnsKey key)
    {
        // The sheet must be open. Keys that are already selected are not needed here: tests pick
        // keys the sheet still offers.
        QQuickItem *row = item(QStringLiteral("selectionItem_") + toWord(key));
        ASSERT_NE(row, nullptr) << toWord(key).toStdString();
        QQuickItem *list = item(QStringLiteral("selectionList"));
        ASSERT_NE(list, nullptr);
        const auto *content = list->property("contentItem").value<QQuickItem *>();
        const qreal top = row->mapToItem(content, QPointF(0, 0)).y();
        // Keeps the upper bound at zero when the content is shorter than the list, because
        // std::clamp needs its low bound not to exceed the high one.
        const qreal room = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
        // Puts the row 8 below the top edge where the scroll range allows it. With content 560
        // high in a list of 400 the room is 160: a row at 100 scrolls to 92, one at 300 stops at
        // 160, and one at 5 gives -3 and so stays at 0.
        list->setProperty("contentY", std::clamp(top - 8, 0.0, room));
        // The click goes to the row's place in the window, so the new scroll position has to be in
        // effect first.
        test::waitForFrames(*view, 1);
        click(row);
        settle();
    }

    /// The rows of each shown group: "Options (3)".
    [[nodiscard]] QStringList groups() const
    {
        // The count comes from the group item's model and not from the editor's section, so it
        // tells what the page really shows. A section without an item gives -1, and one with a
        // footer gets " +" at the end, as in "Fake-IP (2) +".
        QStringList out;
        for (const QVariant &section : editor()->sections()) {
            const QVariantMap map = section.toMap();
            const QString name = map.value(QStringLiteral("key")).toString();
            QQuickItem *group = item(QStringLiteral("overrideGroup_") + name);
            out.append(
                QStringLiteral("%1 (%2)%3")
                    .arg(name)
                    .arg(group != nullptr ? group->property("model").toList().size() : -1)
                    .arg(map.value(QStringLiteral("footer")).toString().isEmpty() ? QString() : QStringLiteral(" +")));
        }
        return out;
    }

    /// The document read back from the file holds what the container holds.
    void expectSaved()
    {
        // Compares the key list in order, then the DNS values, then the JSON form of the keys.
        // Without a saved document there is nothing to compare, so the helper stops at the ASSERT.
        const std::optional<Config> saved = savedDocument();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->patchClashConfig.dnsOverrideKeys.values(), patch().dnsOverrideKeys.values());
        EXPECT_EQ(saved->patchClashConfig.dns, patch().dns);
        EXPECT_EQ(saved->patchClashConfig.toJson().at("dns-override-keys"),
            container->read(patchClashConfigProvider).toJson().at("dns-override-keys"));
    }

    // Empty until a scene is shown, so settle() may not be called before that.
    std::optional<test::ManualAnimationDriver> driver;

    [[nodiscard]] QQuickItem *rowOf(DnsKey key) const
    {
        // The entry wraps the row and its remove button. The row with title, value and subtitle is
        // the entry's "view", so this is null both without an entry and before that view is set.
        QQuickItem *entry = item(QStringLiteral("overrideEntry_") + toWord(key));
        return entry != nullptr ? entry->property("view").value<QQuickItem *>() : nullptr;
    }
};

// Follows the page from its empty state to its first entry. The two add buttons swap their
// visibility on the way, and openAddSheet() depends on that.
TEST_F(DnsViewTest, ANewPatchOpensEmptyAndAddingListenShowsTheOptionsGroup)
{
    start();
    showPage();
    const AppLocalizations &l10n = currentAppLocalizations();
    QQuickItem *empty = item(QStringLiteral("overrideEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("title").toString(), QStringLiteral("No Override entries yet"));
    EXPECT_EQ(empty->property("description").toString(), l10n.dnsOverrideDesc());
    EXPECT_TRUE(item(QStringLiteral("overrideEmptyAdd"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("overrideAdd"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("overrideTitle"))->property("text").toString(), QStringLiteral("DNS"));

    openAddSheet();
    EXPECT_EQ(item(QStringLiteral("selectionTitle"))->property("text").toString(), l10n.addOverrideEntry());
    pick(DnsKey::listen);
    // The key is in the patch while the sheet is still open: a pick is applied at once and does
    // not wait for the sheet to close.
    EXPECT_TRUE(test::waitFor([this] { return patch().dnsOverrideKeys.contains(DnsKey::listen); }));
    closeSheet();
    EXPECT_FALSE(item(QStringLiteral("overrideEmpty"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("overrideAdd"))->isVisible());
    EXPECT_EQ(groups(), QStringList{QStringLiteral("Options (1)")});
    QQuickItem *listen = rowOf(DnsKey::listen);
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->property("title").toString(), QStringLiteral("Listen"));
    EXPECT_EQ(listen->property("value").toString(), QString());
    expectSaved();
}

// Adding a key resets its value. The seed stores fakeIp without selecting the key, and after the
// pick the setting is redirHost, so an old value does not come back into force unseen.
TEST_F(DnsViewTest, AddingDnsModeStoresRedirHostWhateverTheStoredModeWas)
{
    Config seed;
    seed.patchClashConfig.dns.enhancedMode = DnsMode::fakeIp;
    start(seed);
    showPage();
    openAddSheet();
    pick(DnsKey::enhancedMode);
    closeSheet();
    EXPECT_EQ(patch().dns.enhancedMode, DnsMode::redirHost);
    EXPECT_EQ(patch().dnsOverrideKeys.values(), QList<DnsKey>{DnsKey::enhancedMode});
    expectSaved();
}

TEST_F(DnsViewTest, AllTenKeysDisableTheAddActionAndFillThreeGroups)
{
    Config seed;
    // These two keys are selected but not offered by the page. They stay in the stored list, ahead
    // of the picks, yet count in none of the groups: 3 + 2 + 5 covers just the ten offered keys.
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::enable, DnsKey::nameserverPolicy};
    start(seed);
    showPage();
    openAddSheet();
    // Picked in another order than they are shown; the last pick closes
    // the sheet.
    QList<DnsKey> picks = dnsOverrideSpec().offeredKeys();
    // Reversing makes the order of picking differ from the order shown, so the check on the stored
    // keys below proves that they are kept in the order they were picked.
    std::reverse(picks.begin(), picks.end());
    for (DnsKey key : picks) {
        pick(key);
    }
    settle();
    // No Escape is sent here. With nothing left to offer, the sheet has to close by itself.
    EXPECT_TRUE(test::waitFor([this] { return sheet() == nullptr; }, 5000));
    EXPECT_FALSE(editor()->canAdd());
    QQuickItem *add = item(QStringLiteral("overrideAdd"));
    ASSERT_NE(add, nullptr);
    // With all keys used the add action stays in place and is merely disabled, unlike on the empty
    // page, where it is hidden.
    EXPECT_TRUE(add->isVisible());
    EXPECT_FALSE(add->property("enabled").toBool());
    test::waitForFrames(*view, 2);
    EXPECT_EQ(groups(),
        (QStringList{
            QStringLiteral("Options (3)"), QStringLiteral("Fake-IP (2) +"), QStringLiteral("Nameserver (5)")}));
    EXPECT_EQ(item(QStringLiteral("overrideGroup_Fake-IP"))->property("footer").toString(),
        currentAppLocalizations().fakeipFilterModeDesc());
    // The expected order is the seeded keys first and then the picks as made, which shows that a
    // new key is appended.
    QList<DnsKey> stored{DnsKey::enable, DnsKey::nameserverPolicy};
    stored.append(picks);
    EXPECT_EQ(patch().dnsOverrideKeys.values(), stored);
    expectSaved();
}

// Removing an entry does two things: it drops the key from the selection and puts the key's value
// back to its default.
TEST_F(DnsViewTest, RemovingNameserverStoresTheDefaultResolversAgain)
{
    Config seed;
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::listen, DnsKey::nameserver};
    seed.patchClashConfig.dns.nameserver = {QStringLiteral("tls://9.9.9.9")};
    start(seed);
    showPage();
    ASSERT_NE(rowOf(DnsKey::nameserver), nullptr);
    // Searched inside the nameserver entry, because the listen entry has a button of the same
    // name.
    QQuickItem *remove
        = test::findItem(item(QStringLiteral("overrideEntry_nameserver")), QStringLiteral("entryButton"));
    click(remove);
    settle();
    EXPECT_TRUE(test::waitFor([this] { return !patch().dnsOverrideKeys.contains(DnsKey::nameserver); }));
    EXPECT_EQ(patch().dns.nameserver, Dns::defaultNameservers());
    EXPECT_EQ(patch().dnsOverrideKeys.values(), QList<DnsKey>{DnsKey::listen});
    expectSaved();

    openAddSheet();
    pick(DnsKey::nameserver);
    closeSheet();
    EXPECT_TRUE(test::waitFor([this] { return rowOf(DnsKey::nameserver) != nullptr; }));
    EXPECT_EQ(rowOf(DnsKey::nameserver)->property("subtitle").toString(), QStringLiteral("2 items"));
}

TEST_F(DnsViewTest, TheListenDialogRefusesAnAddressWithoutPortAndWritesAnEmptyEntry)
{
    Config seed;
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::listen};
    seed.patchClashConfig.dns.listen = QStringLiteral("0.0.0.0:1053");
    start(seed);
    showPage();
    click(rowOf(DnsKey::listen));
    settle();
    QQuickItem *field = nullptr;
    // The lambda captures by reference, so once the wait succeeds the field variable points at the
    // visible input.
    ASSERT_TRUE(test::waitFor([&] {
        field = item(QStringLiteral("inputField"));
        return field != nullptr && field->isVisible();
    }));
    test::waitForFrames(*view, 2);
    field->forceActiveFocus();
    QMetaObject::invokeMethod(field, "selectAll");
    type(QStringLiteral("127.0.0.1"));
    key(Qt::Key_Return);
    test::waitForFrames(*view, 2);
    // The refused text must leave the dialog open. The field is used again below, so the test
    // cannot go on if it has closed.
    ASSERT_NE(item(QStringLiteral("inputField")), nullptr);
    const QStringList shown = test::shownTextsOf(view->contentItem());
    EXPECT_TRUE(shown.contains(currentAppLocalizations().invalidListenContent())) << shown.join(u'|').toStdString();
    EXPECT_EQ(patch().dns.listen, QStringLiteral("0.0.0.0:1053"));

    QMetaObject::invokeMethod(field, "selectAll");
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->property("text").toString(), QString());
    key(Qt::Key_Return);
    settle();
    EXPECT_TRUE(test::waitFor([this] { return item(QStringLiteral("inputField")) == nullptr; }, 5000));
    EXPECT_EQ(patch().dns.listen, QString());
    // Emptying the address is not the same as removing the entry: the key stays selected with an
    // empty value.
    EXPECT_TRUE(patch().dnsOverrideKeys.contains(DnsKey::listen));
    expectSaved();
}

} // namespace

namespace {

TEST_F(DnsViewTest, TheAddSheetAndAListenRowWorkFromTheKeyboardAlone)
{
    start();
    showPage();
    // True when the focus is on the named item or on something inside it, which suits controls
    // that pass focus to an inner item.
    const auto in = [this](const char *name) { return within(focused(), item(QString::fromLatin1(name))); };
    // Tab reaches the empty state's add button; Space opens the sheet.
    for (int i = 0; i < 6 && !in("overrideEmptyAdd"); ++i) {
        key(Qt::Key_Tab);
    }
    // The Tab loop is bounded, so a broken focus chain ends in this failure and not in an endless
    // loop. The later loops work in the same way.
    ASSERT_TRUE(in("overrideEmptyAdd"));
    key(Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([this] { return sheet() != nullptr; }));
    settle();
    // Ten keys: the sheet searches, and typing goes to its field.
    EXPECT_TRUE(in("selectionSearch"));
    type(QStringLiteral("listen"));
    settle();
    auto *state = sheet()->property("sheetState").value<SelectionSheetState *>();
    EXPECT_EQ(state->query(), QStringLiteral("listen"));
    // Tab reaches the one matching row (past the field's clear button);
    // Return picks it.
    for (int i = 0; i < 4 && !in("selectionItem_listen"); ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(in("selectionItem_listen"));
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(patch().dnsOverrideKeys.values(), QList<DnsKey>{DnsKey::listen});
    // The pick leaves nine keys to offer, so the sheet is still open and has to be closed by hand.
    key(Qt::Key_Escape);
    settle();
    ASSERT_TRUE(test::waitFor([this] { return sheet() == nullptr; }));

    // Tab reaches the listen row; Space opens its dialog.
    for (int i = 0; i < 6 && !(in("overrideEntry_listen") && !in("entryButton")); ++i) {
        key(Qt::Key_Tab);
    }
    // The entry also contains its remove button, and focus there counts as inside the entry too.
    // The loop steps past that button, since Space has to reach the row itself to open the dialog.
    ASSERT_TRUE(in("overrideEntry_listen"));
    key(Qt::Key_Space);
    settle();
    ASSERT_TRUE(test::waitFor([this] { return item(QStringLiteral("inputField")) != nullptr; }));
    settle();
    // The field can exist before it has the focus, and text typed in between would go elsewhere.
    ASSERT_TRUE(test::waitFor([this] { return item(QStringLiteral("inputField"))->hasActiveFocus(); }));
    type(QStringLiteral("0.0.0.0:1053"));
    key(Qt::Key_Return);
    settle();
    EXPECT_TRUE(test::waitFor([this] { return item(QStringLiteral("inputField")) == nullptr; }));
    EXPECT_EQ(patch().dns.listen, QStringLiteral("0.0.0.0:1053"));
    expectSaved();
}

} // namespace

namespace {

TEST_F(DnsViewTest, ShotsOfTheEmptyPageItsAddSheetAndAllTenKeysInBothLanguages)
{
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        // The locale is loaded before start() and the page, so the texts are built in that
        // language from the beginning.
        test::loadPageShotLocale(locale);
        start();
        showPage(test::kPageShotSize);
        view->setColor(SurfaceLevelExt::colorOf(SurfaceLevel::page, ThemeController::instance().theme().colorScheme));
        shot(QStringLiteral("dns"), locale);
        openAddSheet();
        shot(QStringLiteral("dns-add_sheet"), locale);
        closeSheet();
        // Added through the editor directly, since the sheet's own way of adding is covered by the
        // tests above and just the final look matters here.
        for (DnsKey key : dnsOverrideSpec().offeredKeys()) {
            editor()->add(enumIndex(key));
        }
        shot(QStringLiteral("dns-all_keys"), locale);
        EXPECT_EQ(groups().size(), 3);
    }
    // Puts English back, because other tests here compare with English texts such as "No Override
    // entries yet".
    test::loadPageShotLocale(QStringLiteral("en"));
}

} // namespace

namespace {

TEST_F(DnsViewTest, ANameserverListRowWorksFromTheKeyboardAlone)
{
    Config seed;
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::nameserver};
    start(seed);
    showPage();
    const auto in = [this](const QString &name) { return within(focused(), item(name)); };
    for (int i = 0; i < 6 && !(in(QStringLiteral("overrideEntry_nameserver")) && !in(QStringLiteral("entryButton")));
         ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(in(QStringLiteral("overrideEntry_nameserver")));
    // Space opens the list editor; Tab reaches its add action (past the
    // rows and the back button).
    key(Qt::Key_Space);
    settle();
    ASSERT_TRUE(test::waitFor([this] { return item(QStringLiteral("listEditView")) != nullptr; }));
    // The add action is looked up on each call by its label in the current language, and the null
    // check covers the time before the editor's bar has it.
    const auto onAdd = [this] {
        QQuickItem *add = test::findBarAction(item(QStringLiteral("listEditView")), currentAppLocalizations().add());
        return add != nullptr && within(focused(), add);
    };
    for (int i = 0; i < 16 && !onAdd(); ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(onAdd());
    key(Qt::Key_Return);
    settle();
    // Waits for the focus and not merely for the field, so that the typed address goes into it.
    ASSERT_TRUE(test::waitFor([&] { return in(QStringLiteral("valueField")); }));
    type(QStringLiteral("tls://9.9.9.9"));
    key(Qt::Key_Return);
    settle();
    EXPECT_TRUE(test::waitFor([this] { return item(QStringLiteral("valueField")) == nullptr; }));
    // Back (with the keys in the editor again) hands the list to the row,
    // which writes it.
    for (int i = 0; i < 8 && !in(QStringLiteral("listEditView")); ++i) {
        key(Qt::Key_Tab);
    }
    // Escape goes to whatever has the focus, so it must be inside the list editor before the key
    // is sent.
    ASSERT_TRUE(in(QStringLiteral("listEditView")));
    key(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(test::waitFor([this] { return item(QStringLiteral("editList")) == nullptr; }));
    // The new address goes after the defaults: two resolvers plus one give the "3 items" in the
    // row.
    QStringList expected = Dns::defaultNameservers();
    expected.append(QStringLiteral("tls://9.9.9.9"));
    EXPECT_EQ(patch().dns.nameserver, expected);
    EXPECT_EQ(rowOf(DnsKey::nameserver)->property("subtitle").toString(), QStringLiteral("3 items"));
    expectSaved();
}

} // namespace

namespace {

// A policy map key, which the page does not offer, in the row the override
// list builds for a selected key. The editor sits in the page, so it has its
// container before the row asks it for the key's field (the navigator makes
// its first page before the items around it are complete).
const QByteArray kPolicyScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    id: root
    property int policyKey: -1
    property string policyWord
    Navigator {
        anchors.fill: parent
        isRoot: true
        initialPage: Component {
            Item {
                OverrideEditorState { id: editorState }
                Section {
                    width: parent.width
                    OverrideEntry {
                        width: parent ? parent.width : 0
                        editor: editorState
                        modelData: ({key: root.policyWord, id: root.policyKey})
                    }
                }
            }
        }
    }
}
)";

// Shows one override entry for the policy map without the whole page. There is no dnsView in this
// scene, so editor() is null and groups(), which uses it unchecked, cannot be called here.
// rowOf(), patch() and expectSaved() work as before.
class DnsPolicyRowTest : public DnsViewTest {
protected:
    /// Shows the policy row; null (and a failure) when it never shows.
    QQuickItem *showPolicy()
    {
        driver.emplace();
        // The word becomes the entry's key, which rowOf() finds it by, and the enum index becomes
        // its id. Both have to name the same override key.
        show(kPolicyScene,
            {{QStringLiteral("policyKey"), enumIndex(DnsKey::nameserverPolicy)},
                {QStringLiteral("policyWord"), toWord(DnsKey::nameserverPolicy)}});
        // ASSERT macros return without a value and so do not compile in a function that returns a
        // pointer. The failure is added by hand and null tells the caller to stop.
        if (!test::waitFor([this] { return policyRow() != nullptr; })) {
            ADD_FAILURE() << "no policy row";
            return nullptr;
        }
        settle();
        return policyRow();
    }
    [[nodiscard]] QQuickItem *policyRow() const { return rowOf(DnsKey::nameserverPolicy); }
    /// Opens the map editor from the row; null when it never shows.
    EditViewState *openMap()
    {
        // The row must be showing, as after showPolicy(). The returned state belongs to the open
        // editor, so callers fetch it again after the editor has been left and reopened.
        click(policyRow());
        settle();
        QQuickItem *page = await(QStringLiteral("mapEditView"));
        return page != nullptr ? page->property("editState").value<EditViewState *>() : nullptr;
    }
    /// Leaves the map editor with Escape, which hands its entries back.
    void leaveMap()
    {
        // This is the step that writes. Until the editor is left, its changes exist in its own
        // state and not in the patch.
        key(Qt::Key_Escape);
        settle();
        awaitGone(QStringLiteral("mapEditView"));
    }
};

TEST_F(DnsPolicyRowTest, AnEntryAddedInTheMapEditorReachesTheSettingAndTheNextRun)
{
    Config seed;
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::nameserverPolicy};
    seed.patchClashConfig.dns.nameserverPolicy = {{QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")}};
    start(seed);
    QQuickItem *row = showPolicy();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("Nameserver Policy"));
    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("1 item"));

    EditViewState *state = openMap();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->ids(), QStringList{QStringLiteral("+.lan")});
    click(test::findBarAction(item(QStringLiteral("mapEditView")), currentAppLocalizations().add()));
    QQuickItem *form = await(QStringLiteral("mapEntryForm"));
    ASSERT_NE(form, nullptr);
    settle();
    // Typed as a user does: the key, Return to the value, Return to submit.
    QQuickItem *keyField = shown(QStringLiteral("keyField"));
    ASSERT_NE(keyField, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return keyField->hasActiveFocus(); }));
    type(QStringLiteral("geosite:cn"));
    key(Qt::Key_Return);
    // The comma does not split the text: both servers are stored as one value under the key
    // geosite:cn.
    type(QStringLiteral("223.5.5.5, tls://1.12.12.12"));
    key(Qt::Key_Return);
    settle();
    awaitGone(QStringLiteral("mapEntryForm"));
    EXPECT_EQ(state->ids(), (QStringList{QStringLiteral("+.lan"), QStringLiteral("geosite:cn")}));
    // Nothing is written while the editor is open.
    EXPECT_EQ(patch().dns.nameserverPolicy.size(), 1);
    leaveMap();
    const PolicyMap expected{{QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")},
        {QStringLiteral("geosite:cn"), QStringLiteral("223.5.5.5, tls://1.12.12.12")}};
    // The setting is waited for, since the editor being gone does not by itself show that the
    // write has arrived.
    EXPECT_TRUE(test::waitFor([&] { return patch().dns.nameserverPolicy == expected; }));
    EXPECT_EQ(policyRow()->property("subtitle").toString(), QStringLiteral("2 items"));
    expectSaved();

    // The window goes before the restart, and the row and editor state pointers die with it, so
    // both are fetched again below. The two items seen afterwards come from the saved document.
    view.reset();
    restart();
    row = showPolicy();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("2 items"));
    state = openMap();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->ids(), (QStringList{QStringLiteral("+.lan"), QStringLiteral("geosite:cn")}));
    leaveMap();
}

TEST_F(DnsPolicyRowTest, TheSameEntriesInAnotherOrderWriteNothing)
{
    Config seed;
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::nameserverPolicy};
    seed.patchClashConfig.dns.nameserverPolicy = {{QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")},
        {QStringLiteral("geosite:cn"), QStringLiteral("223.5.5.5")}};
    start(seed);
    ASSERT_NE(showPolicy(), nullptr);
    // Taken once the row is shown, so that a write made during start-up is not mistaken for one
    // made by the editor.
    const QByteArray before = fileBytes();
    EditViewState *state = openMap();
    ASSERT_NE(state, nullptr);
    // Swaps the two entries in the editor. The check after it makes sure that the order really
    // changed, or the test would pass without having tried anything.
    state->reorder(0, 1);
    EXPECT_EQ(state->ids(), (QStringList{QStringLiteral("geosite:cn"), QStringLiteral("+.lan")}));
    leaveMap();
    (void)savedDocument();
    // Compared byte for byte, so even a rewrite with equal meaning but another order of entries
    // would fail.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(patch(), startedFrom.patchClashConfig);
}

TEST_F(DnsPolicyRowTest, ItsRemoveButtonDropsTheKeyAndEmptiesTheMap)
{
    Config seed;
    seed.patchClashConfig.dnsOverrideKeys = {DnsKey::listen, DnsKey::nameserverPolicy};
    seed.patchClashConfig.dns.nameserverPolicy = {{QStringLiteral("+.lan"), QStringLiteral("192.168.1.1")}};
    start(seed);
    ASSERT_NE(showPolicy(), nullptr);
    click(test::findItem(
        item(QStringLiteral("overrideEntry_") + toWord(DnsKey::nameserverPolicy)), QStringLiteral("overrideRemove")));
    settle();
    EXPECT_TRUE(test::waitFor([this] { return !patch().dnsOverrideKeys.contains(DnsKey::nameserverPolicy); }));
    // The map is emptied along with the key, so selecting the policy again would not bring back
    // the +.lan entry. The listen key beside it must stay untouched.
    EXPECT_TRUE(patch().dns.nameserverPolicy.isEmpty());
    EXPECT_EQ(patch().dnsOverrideKeys.values(), QList<DnsKey>{DnsKey::listen});
    expectSaved();
}

} // namespace
