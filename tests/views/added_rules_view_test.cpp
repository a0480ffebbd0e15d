/*
 * Works the added rules page with clicks and keys in a window over a temporary database, and
 * checks the state behind the page, the items on screen and the stored rows. showPage() has to run
 * before the other page helpers, since it fills the pointers they use. The input helpers wait for
 * frames so that the next step meets items where they were last drawn, and drain() comes before
 * stored rows are compared. To read a file anew, tests drop the view, then the container, then the
 * database. The last test saves screenshots in two languages.
 */
#include "page_shots.h"
#include "qml_scene.h"
#include "rules_fixture.h"
#include "settings_fixture.h"
#include "window_fixture.h"

#include "support/screenshot.h"
#include "ui/surface/surface_level.h"
#include "ui/theme/theme_controller.h"
#include "views/rules/added_rules_state.h"
#include "views/rules/rule_form_state.h"
#include "views/rules/rule_preset.h"

#include "ui/color/seeded_color_scheme.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The page is the navigator's first one, so showPage() only has to wait for it to appear and need
// not navigate.
const QByteArray kRulesPageScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
Item {
    id: root
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            isRoot: true
            initialPage: Component { AddedRulesView {} }
        }
    }
}
)";

/// The page in a real window over the real database of a temporary home.
class AddedRulesViewTest : public WindowFixture<RulesDatabaseFixture> {
protected:
    void SetUp() override
    {
        RulesDatabaseFixture::SetUp();
        // The tests find buttons by their English labels, such as "Add" and "Save", so the
        // language is fixed before any page is built.
        loadPageShotLocale(QStringLiteral("en"));
        dialogs.setHost(host);
    }
    void TearDown() override
    {
        // The host stays in place until the window fixture is done, so a notice raised on the way
        // down still has somewhere to go.
        WindowFixture::TearDown();
        dialogs.setHost(nullptr);
    }

    // Opens the window and returns once the rules are loaded and drawn, so that a test can use
    // indexes into the visible rules straight away. It returns void because the ASSERT macros can
    // only be used in such functions.
    void showPage(QSize size = {900, 640})
    {
        ASSERT_NE(showOver(*container, kRulesPageScene, {}, size), nullptr);
        // Wherever the page paints nothing, a grabbed image shows the window's own colour, so it
        // is set to that of the page surface.
        view->setColor(SurfaceLevelExt::colorOf(SurfaceLevel::page, ThemeController::instance().theme().colorScheme));
        page = await(QStringLiteral("addedRulesView"));
        ASSERT_NE(page, nullptr);
        // The page holds the state, so this pointer is good only while the view stands. After
        // view.reset() showPage() has to run again before `rules` is used.
        rules = page->property("rulesState").value<AddedRulesState *>();
        ASSERT_NE(rules, nullptr);
        ASSERT_TRUE(waitFor([this] { return !rules->loading(); }, 5000));
        waitForFrames(*view, 2);
    }

    // The list moves and lays itself out anew after each input: each is
    // drawn before the next, and two clicks at one place never read as a
    // double click.
    void click(QQuickItem *target)
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        WindowFixture::click(target);
        waitForFrames(*view, 2);
    }
    // Like click(), type() and awaitGone() here, this hides the base method of the same name and
    // adds a wait for frames. The base version has to be named in full, or the call would come
    // back to this one.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        WindowFixture::key(key, modifiers);
        waitForFrames(*view, 1);
    }
    void type(const QString &text)
    {
        WindowFixture::type(text);
        waitForFrames(*view, 1);
    }
    void awaitGone(const QString &name)
    {
        WindowFixture::awaitGone(name);
        waitForFrames(*view, 2);
    }

    /// The visible bar button or text button whose label is `label`.
    [[nodiscard]] QQuickItem *button(const QString &label) const { return buttonIn(view->contentItem(), label); }
    // Searches depth first in child order and returns the first match. An invisible item ends the
    // search of its whole branch, so nullptr also means that a button exists but is not shown,
    // which is how the tests check that an action is not offered.
    static QQuickItem *buttonIn(QQuickItem *from, const QString &label)
    {
        if (from == nullptr || !from->isVisible()) {
            return nullptr;
        }
        // Bar buttons carry their label as the tooltip of an `entry` map. An item without such a
        // property gives an invalid QVariant and falls through to the check by text.
        const QVariant entry = from->property("entry");
        if (entry.isValid() && entry.toMap().value(QStringLiteral("tooltip")).toString() == label) {
            return from;
        }
        // inherits() goes by the class name, so Qt's private header for this type is not needed.
        if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == label) {
            return from;
        }
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = buttonIn(child, label)) {
                return found;
            }
        }
        return nullptr;
    }

    // Reads the state and not the drawn texts, so it is right as soon as the state has changed,
    // even if the list has not yet made its rows.
    [[nodiscard]] QStringList shownLines() const
    {
        QStringList lines;
        for (const Rule &rule : rules->visible()) {
            lines.append(rule.rawValue());
        }
        return lines;
    }
    // Reads the database past the page, so writes still under way have to be drained first.
    [[nodiscard]] QStringList storedLines()
    {
        QStringList lines;
        for (const Rule &rule : storedRules()) {
            lines.append(rule.rawValue());
        }
        return lines;
    }
    /// The row of the visible rule at `index`, once the list shows it.
    QQuickItem *row(int index)
    {
        QQuickItem *found = nullptr;
        // Each try looks the rule up again, since the list may change while waiting and rows are
        // made only when the list lays them out. The size check runs first and keeps at() within
        // range. On a timeout this records a failure and returns nullptr; ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(waitFor(
            [&] {
                return index < rules->visible().size()
                    && (found = shown(QStringLiteral("ruleRow_%1").arg(rules->visible().at(index).id))) != nullptr;
            },
            5000))
            << "row " << index;
        return found;
    }
    // The index counts visible rules, so a key that is needed after a search is taken before it.
    [[nodiscard]] QString keyAt(int index) const { return QString::number(rules->visible().at(index).id); }

    // Clicks what opens the form, waits for the form and returns its state, or nullptr if the form
    // does not come. The pointer is read from the form item, so use it only while the form is
    // open.
    RuleFormState *openForm(QQuickItem *opener)
    {
        click(opener);
        QQuickItem *form = await(QStringLiteral("ruleForm"));
        return form != nullptr ? form->property("formState").value<RuleFormState *>() : nullptr;
    }

    /// Whether some visible text of the window reads `text`.
    [[nodiscard]] bool showsText(const QString &text) const { return shownTextsOf(view->contentItem()).contains(text); }

    std::shared_ptr<SettingsNoticeHost> host = std::make_shared<SettingsNoticeHost>();
    // Both are set by showPage() and left dangling by view.reset(), as they point into the
    // window's content.
    QQuickItem *page = nullptr;
    AddedRulesState *rules = nullptr;
};

TEST_F(AddedRulesViewTest, FormRulesGoFirstEditsKeepTheirPlaceAndAReopenReadsTheSame)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT"});
    showPage();
    RuleFormState *form = openForm(button(QStringLiteral("Add")));
    ASSERT_NE(form, nullptr);
    QQuickItem *field = shown(QStringLiteral("contentField"));
    ASSERT_NE(field, nullptr);
    // Keys go to the item with focus. Without this the text could end up in the page's search,
    // which takes what is typed on the page.
    field->forceActiveFocus();
    type(QStringLiteral("new.com"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("ruleForm"));
    EXPECT_EQ(shownLines(), (QStringList{"DOMAIN,new.com,DIRECT", "DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT"}));

    // Return on the focused row edits it.
    QQuickItem *last = row(2);
    ASSERT_NE(last, nullptr);
    last->forceActiveFocus();
    key(Qt::Key_Return);
    QQuickItem *editing = await(QStringLiteral("ruleForm"));
    ASSERT_NE(editing, nullptr);
    EXPECT_EQ(shown(QStringLiteral("contentField"))->property("text").toString(), u"b.com");
    shown(QStringLiteral("contentField"))->forceActiveFocus();
    // The caret goes behind the existing text, so that typing ".cn" turns b.com into b.com.cn
    // wherever the caret stood.
    key(Qt::Key_End);
    type(QStringLiteral(".cn"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("ruleForm"));
    const QStringList expected{"DOMAIN,new.com,DIRECT", "DOMAIN,a.com,DIRECT", "DOMAIN,b.com.cn,DIRECT"};
    EXPECT_EQ(shownLines(), expected);
    drain();

    // The view goes first because its page works on the container, and the container goes before
    // the database is closed. The stored lines are checked before a page is shown again, so they
    // cannot come from anything the new page does.
    view.reset();
    container.reset();
    closeDatabase();
    openDatabase();
    EXPECT_EQ(storedLines(), expected);
    showPage();
    EXPECT_EQ(shownLines(), expected);
}

TEST_F(AddedRulesViewTest, EscapeDismissesTheFormAndNothingIsStored)
{
    seed({"DOMAIN,a.com,DIRECT"});
    showPage();
    openForm(button(QStringLiteral("Add")));
    shown(QStringLiteral("contentField"))->forceActiveFocus();
    type(QStringLiteral("x.com"));
    // Return would submit the form here; Escape closes it and drops the typed text, so the list
    // still holds the seeded rule alone.
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("ruleForm"));
    EXPECT_EQ(shownLines(), QStringList{"DOMAIN,a.com,DIRECT"});
}

TEST_F(AddedRulesViewTest, FormShowsItsIssueOnlyAfterASubmitAndKeepsAHiddenParameter)
{
    // Tall enough for the form sheet to show both sections whole.
    showPage({900, 900});
    RuleFormState *form = openForm(button(QStringLiteral("Add")));
    ASSERT_NE(form, nullptr);
    QQuickItem *banner = shown(QStringLiteral("ruleForm"))->property("banner").value<QQuickItem *>();
    ASSERT_NE(banner, nullptr);
    // The content is empty from the start, yet neither the banner nor the row shows an error until
    // Return submits the form.
    EXPECT_EQ(banner->property("text").toString(), QString());
    EXPECT_FALSE(shown(QStringLiteral("contentRow"))->property("error").toBool());
    shown(QStringLiteral("contentField"))->forceActiveFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(banner->property("text").toString(), u"Content cannot be empty");
    EXPECT_TRUE(shown(QStringLiteral("contentRow"))->property("error").toBool());
    EXPECT_TRUE(shown(QStringLiteral("ruleForm")) != nullptr) << "the form stays";

    // The form starts on a rule type without parameters. Changing the type through the form's
    // state makes the section appear, and the view has to follow that change by itself.
    EXPECT_EQ(shown(QStringLiteral("parameters")), nullptr);
    form->setActionWord(QStringLiteral("IP-CIDR"));
    ASSERT_NE(await(QStringLiteral("parameters")), nullptr);
    // A tap on the row flips the switch as the switch does.
    click(shown(QStringLiteral("noResolveRow")));
    EXPECT_TRUE(form->noResolve());
    EXPECT_TRUE(shown(QStringLiteral("noResolveSwitch"))->property("checked").toBool());
    // The switch turns the parameter on and a click on its row turns it off again, so both places
    // have to flip the same value and a click must not count twice.
    click(shown(QStringLiteral("srcSwitch")));
    EXPECT_TRUE(form->src());
    click(shown(QStringLiteral("srcRow")));
    EXPECT_FALSE(form->src());

    // Going back to DOMAIN hides the section, but no-resolve stays set in the form, and the
    // submitted rule carries it.
    form->setActionWord(QStringLiteral("DOMAIN"));
    awaitGone(QStringLiteral("parameters"));
    shown(QStringLiteral("contentField"))->forceActiveFocus();
    type(QStringLiteral("a.com"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("ruleForm"));
    ASSERT_EQ(rules->visible().size(), 1);
    // The line of a DOMAIN rule leaves no-resolve out, so comparing lines would not show whether
    // the flag was kept. It is read from the rule itself, here and again from the stored row.
    EXPECT_TRUE(rules->visible().first().noResolve);
    EXPECT_EQ(shownLines(), QStringList{"DOMAIN,a.com,DIRECT"});
    drain();
    ASSERT_EQ(storedRules().size(), 1);
    EXPECT_TRUE(storedRules().first().noResolve);
}

TEST_F(AddedRulesViewTest, AGroupNameAsTargetShowsFirstAndIsKept)
{
    seed({"DOMAIN,a.com,Proxy Group"});
    showPage();
    RuleFormState *form = openForm(row(0));
    ASSERT_NE(form, nullptr);
    // The rule's own target is offered first although it is a group's name and no built-in policy.
    // Saving without a change must therefore write back "Proxy Group" and not fall to another
    // choice.
    EXPECT_EQ(form->targetChoices().first(), u"Proxy Group");
    QQuickItem *targetRow = shown(QStringLiteral("targetRow"));
    ASSERT_NE(targetRow, nullptr);
    EXPECT_EQ(targetRow->property("value").toString(), u"Proxy Group");
    click(button(QStringLiteral("Save")));
    awaitGone(QStringLiteral("ruleForm"));
    EXPECT_EQ(shownLines(), QStringList{"DOMAIN,a.com,Proxy Group"});
}

TEST_F(AddedRulesViewTest, PresetsPutTheQuicLineThenTheStunLineBeforeTheOlderRules)
{
    seed({"DOMAIN,a.com,DIRECT"});
    showPage();
    click(button(QStringLiteral("Quick actions")));
    QQuickItem *sheet = await(QStringLiteral("rulePresetSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(button(QStringLiteral("Confirm")), nullptr) << "nothing ticked yet";
    // A tick has to leave the sheet open, and a second click takes the tick away. Confirm is there
    // only while something is ticked, so its presence shows the state of the ticks.
    click(shown(QStringLiteral("preset1")));
    ASSERT_NE(await(QStringLiteral("rulePresetSheet")), nullptr);
    EXPECT_NE(button(QStringLiteral("Confirm")), nullptr);
    click(shown(QStringLiteral("preset1")));
    EXPECT_EQ(button(QStringLiteral("Confirm")), nullptr) << "unticked again";
    // Ticked in the order 1, 0. The expected lines are the same as when the presets are put in
    // their own order, so the order of the clicks must not matter.
    click(shown(QStringLiteral("preset1")));
    click(shown(QStringLiteral("preset0")));
    click(button(QStringLiteral("Confirm")));
    awaitGone(QStringLiteral("rulePresetSheet"));
    const QStringList expected{"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP",
        "AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP", "DOMAIN,a.com,DIRECT"};
    EXPECT_EQ(shownLines(), expected);
    drain();
    EXPECT_EQ(storedLines(), expected);
}

TEST_F(AddedRulesViewTest, DeleteRemovesTheVisibleSelectedRulesAndKeepsTheHiddenOneSelected)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "GEOSITE,c,DIRECT", "DOMAIN,d.com,DIRECT"});
    showPage();
    // The key of the GEOSITE rule, kept from before the search; afterwards index 2 names d.com.
    const QString hidden = keyAt(2);
    for (int i = 0; i < 3; ++i) {
        QQuickItem *box = row(i)->findChild<QQuickItem *>(QStringLiteral("selectionBox"));
        ASSERT_NE(box, nullptr) << i;
        click(box);
    }
    EXPECT_EQ(rules->selectionCount(), 3);
    // Typing on the page goes to the search.
    page->forceActiveFocus();
    type(QStringLiteral("domain"));
    // The search takes the list from four rules to three. Waiting for that matters, because the
    // delete takes only selected rules that are visible at the time.
    ASSERT_TRUE(waitFor([this] { return rules->count() == 3; }));
    click(button(QStringLiteral("Delete")));
    ASSERT_TRUE(waitFor(
        [this] { return showsText(QStringLiteral("Are you sure you want to delete the selected Rule?")); }, 5000));
    QQuickItem *confirm = shown(QStringLiteral("dialogAction1"));
    ASSERT_NE(confirm, nullptr);
    // The label is checked before the click, so that a change in the order of the dialog's buttons
    // fails here and not later on.
    EXPECT_EQ(confirm->property("text").toString(), u"Delete");
    click(confirm);
    // The rules a.com and b.com were both selected and visible, so d.com is the only one left on
    // the page.
    ASSERT_TRUE(waitFor([this] { return rules->count() == 1; }, 5000));
    EXPECT_EQ(shownLines(), QStringList{"DOMAIN,d.com,DIRECT"});
    EXPECT_EQ(rules->selectionSet(), QSet<QString>{hidden});
    drain();
    EXPECT_EQ(storedLines(), (QStringList{"GEOSITE,c,DIRECT", "DOMAIN,d.com,DIRECT"}));
}

TEST_F(AddedRulesViewTest, SelectAllTwiceAndASearchStopsDragging)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "GEOSITE,c,DIRECT"});
    showPage();
    QQuickItem *list = page->property("ruleList").value<QQuickItem *>();
    ASSERT_NE(list, nullptr);
    // Dragging is on in the full list, goes off while a search filters it, and has to be back on
    // once the search is cleared at the end.
    EXPECT_TRUE(list->property("longPressDrag").toBool());
    // Space on a row does nothing until something is selected.
    row(0)->forceActiveFocus();
    key(Qt::Key_Space);
    EXPECT_FALSE(rules->selecting());
    click(row(0)->findChild<QQuickItem *>(QStringLiteral("selectionBox")));
    ASSERT_TRUE(rules->selecting());
    // With one rule selected by its box, Space now adds the focused row, which makes two: a.com
    // and the GEOSITE rule.
    row(2)->forceActiveFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(rules->selectionCount(), 2);
    // Taken in the full list, where a.com and b.com are the first two. They are also the two rules
    // that the search leaves visible.
    const QSet<QString> visibleKeys{keyAt(0), keyAt(1)};

    // Opens the search by its shortcut this time, with the focus still on a row.
    key(Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("domain"));
    ASSERT_TRUE(waitFor([this] { return rules->count() == 2; }));
    // The state refuses to reorder while searching, so the page must offer neither the long press
    // nor the handles.
    EXPECT_FALSE(list->property("longPressDrag").toBool());
    EXPECT_EQ(shown(QStringLiteral("ruleHandle")), nullptr);
    // The first click makes the selection exactly the visible rules, which drops the hidden
    // GEOSITE one. The second finds them all selected and clears them, and the Delete button goes
    // with the selection.
    click(button(QStringLiteral("Select all")));
    EXPECT_EQ(rules->selectionSet(), visibleKeys) << "the hidden one is dropped";
    click(button(QStringLiteral("Select all")));
    EXPECT_FALSE(rules->selecting());
    EXPECT_EQ(button(QStringLiteral("Delete")), nullptr);

    rules->search(QString());
    // Called by name at run time, so the compiler does not notice if the page's function is
    // renamed.
    QMetaObject::invokeMethod(page, "clearSearch");
    ASSERT_TRUE(waitFor([this] { return rules->count() == 3; }));
    EXPECT_TRUE(list->property("longPressDrag").toBool());
}

TEST_F(AddedRulesViewTest, BackClearsASelectionBeforeLeaving)
{
    seed({"DOMAIN,a.com,DIRECT"});
    showPage();
    click(row(0)->findChild<QQuickItem *>(QStringLiteral("selectionBox")));
    ASSERT_TRUE(rules->selecting());
    EXPECT_NE(button(QStringLiteral("Delete")), nullptr);
    // Escape is sent from a row inside the page. It has to clear the selection and go no further,
    // so the page is still shown afterwards.
    row(0)->forceActiveFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([this] { return !rules->selecting(); }));
    EXPECT_NE(shown(QStringLiteral("addedRulesView")), nullptr);
}

TEST_F(AddedRulesViewTest, TheSortHandleMovesARuleByKeys)
{
    seed({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "DOMAIN,c.com,DIRECT"});
    showPage();
    QQuickItem *handle = row(0)->findChild<QQuickItem *>(QStringLiteral("ruleHandle"));
    ASSERT_NE(handle, nullptr);
    handle->forceActiveFocus();
    // Space takes hold of the rule, Down moves it by one place and Escape lets go without undoing
    // the move: a, b, c becomes b, a, c.
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_EQ(shownLines(), (QStringList{"DOMAIN,b.com,DIRECT", "DOMAIN,a.com,DIRECT", "DOMAIN,c.com,DIRECT"}));
    drain();
    EXPECT_EQ(storedLines(), shownLines());
}

TEST_F(AddedRulesViewTest, TargetColoursAndTheInvalidPolicyDialog)
{
    seed({"DOMAIN,a.com,REJECT-DROP", "DOMAIN,b.com,DIRECT", "DOMAIN,c.com,MATCH", "DOMAIN,d.com,Proxies"});
    showPage();
    // Both lambdas go through row() on every call, so they wait for the row and hold no pointer to
    // an item the list may have replaced.
    const auto targetOf
        = [this](int index) { return row(index)->findChild<QQuickItem *>(QStringLiteral("ruleTarget")); };
    const auto itemOf = [this](int index) { return row(index)->findChild<QQuickItem *>(QStringLiteral("ruleItem")); };
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    EXPECT_EQ(targetOf(0)->property("color").value<QColor>(), ColorSchemeExtension::warning(scheme));
    EXPECT_EQ(targetOf(1)->property("color").value<QColor>(), ColorSchemeExtension::success(scheme));
    // The target MATCH is shown under its own label and colour and counts as valid, so its row has
    // no emphasis and its info button is present but hidden.
    EXPECT_EQ(targetOf(2)->property("text").toString(), u"MATCH-TARGET");
    EXPECT_EQ(targetOf(2)->property("color").value<QColor>(), scheme.tertiary());
    EXPECT_FALSE(itemOf(2)->property("emphasized").toBool());
    EXPECT_FALSE(itemOf(2)->findChild<QQuickItem *>(QStringLiteral("ruleInfo"))->isVisible());
    // "Proxies" is no known policy here, so the row takes the error colour, is emphasized and
    // shows the info button, whose dialog gives the reason.
    EXPECT_EQ(targetOf(3)->property("color").value<QColor>(), scheme.error());
    EXPECT_TRUE(itemOf(3)->property("emphasized").toBool());
    QQuickItem *info = itemOf(3)->findChild<QQuickItem *>(QStringLiteral("ruleInfo"));
    ASSERT_TRUE(info != nullptr && info->isVisible());
    click(info);
    EXPECT_TRUE(waitFor([this] { return showsText(QStringLiteral("Proxies is an invalid policy")); }, 5000));
    click(shown(QStringLiteral("dialogAction0")));
    awaitGone(QStringLiteral("dialogMessage"));
}

TEST_F(AddedRulesViewTest, AFailedWriteTakesTheRuleBackAndTheFileHoldsNone)
{
    seed({"DOMAIN,a.com,DIRECT"});
    showPage();
    // The trigger comes after the seeding, so the first rule is stored and only the form's insert
    // fails.
    exec(QStringLiteral("CREATE TEMP TRIGGER refuse_rule_inserts BEFORE INSERT ON rules BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END"));
    QList<int> counts;
    // The new rule is in the list only until its write fails, which may be over before the test
    // looks. Recording the count at every change still catches the 2. With `rules` as the context
    // object the connection ends with the state, while `counts` still exists.
    QObject::connect(rules, &AddedRulesState::rulesChanged, rules, [&] { counts.append(rules->count()); });
    openForm(button(QStringLiteral("Add")));
    shown(QStringLiteral("contentField"))->forceActiveFocus();
    type(QStringLiteral("new.com"));
    key(Qt::Key_Return);
    awaitGone(QStringLiteral("ruleForm"));
    drain();
    ASSERT_TRUE(waitFor([this] { return rules->count() == 1; }, 5000));
    EXPECT_TRUE(counts.contains(2)) << "shown first";
    EXPECT_EQ(shownLines(), QStringList{"DOMAIN,a.com,DIRECT"});
    EXPECT_TRUE(host->notices.contains(currentAppLocalizations().databaseWriteFailedTip()));
    // The temporary trigger goes with its connection, and the lines then come from the file alone.
    view.reset();
    container.reset();
    closeDatabase();
    openDatabase();
    EXPECT_EQ(storedLines(), QStringList{"DOMAIN,a.com,DIRECT"});
}

TEST_F(AddedRulesViewTest, Shots)
{
    for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh_CN")}) {
        loadPageShotLocale(locale);
        const auto shoot = [&](const QString &name) {
            // Past the empty state's cross-fade and the sheets' motion.
            QTest::qWait(600);
            ASSERT_TRUE(waitForFrames(*view, 3));
            saveScreenshot(QStringLiteral("settings/%1.%2").arg(name, locale), view->grabWindow());
            // In Chinese no visible text may match one from the English catalogue, so a text left
            // untranslated fails the test and is named in the message.
            if (locale == u"zh_CN") {
                const QStringList english = englishCatalogueTextsIn(shownTextsOf(view->contentItem()));
                EXPECT_TRUE(english.isEmpty()) << name.toStdString() << ": " << english.join(u'|').toStdString();
            }
        };
        // Each language starts with an empty database. The file can be removed only between
        // closing and opening; left in place, it would bring the first round's six rules back and
        // the empty state would not appear. This also drops the preset sheet that the round before
        // left open.
        view.reset();
        container.reset();
        closeDatabase();
        QFile::remove(home.filePath(QStringLiteral("database.sqlite")));
        openDatabase();
        showPage();
        ASSERT_NE(await(QStringLiteral("rulesEmpty")), nullptr);
        shoot(QStringLiteral("added_rules-empty"));

        seed({"DOMAIN-SUFFIX,google.com,DIRECT", "GEOSITE,cn,DIRECT", "IP-CIDR,10.0.0.0/8,REJECT,no-resolve",
            "AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP", "DOMAIN,ads.example.com,Proxy Group", "MATCH,MATCH"});
        // These rules are written while the page is already open, so this waits for the page to
        // pick them up by itself.
        ASSERT_TRUE(waitFor([this] { return rules->count() == 6; }));
        shoot(QStringLiteral("added_rules"));

        RuleFormState *form
            = openForm(button(locale == u"en" ? QStringLiteral("Add") : currentAppLocalizations().add()));
        ASSERT_NE(form, nullptr);
        form->setActionWord(QStringLiteral("IP-CIDR"));
        // The comma at the end makes the form refuse the content, so submit() leaves the form open
        // with its issue showing for the picture.
        form->setContent(QStringLiteral("10.0.0.0/8,"));
        form->submit();
        await(QStringLiteral("parameters"));
        shoot(QStringLiteral("rule_form-issue"));
        key(Qt::Key_Escape);
        awaitGone(QStringLiteral("ruleForm"));

        click(button(currentAppLocalizations().quickActions()));
        ASSERT_NE(await(QStringLiteral("rulePresetSheet")), nullptr);
        click(shown(QStringLiteral("preset1")));
        shoot(QStringLiteral("rule_presets"));
    }
    // Puts the texts back to English for whatever runs later in the same process.
    loadPageShotLocale(QStringLiteral("en"));
}

} // namespace
