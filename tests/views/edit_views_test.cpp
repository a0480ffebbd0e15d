/*
 * Drives the list and map editors in a live QML scene with clicks and keys, then checks the
 * editor's state object and the configuration that gets saved. The fixture seeds three entries,
 * shows one row per editor and opens a page from either row. Closing a page hands its working
 * entries back to the row that opened it: the list row writes them through a setting binding, the
 * map row stores them in a scene property. A test that checks saving therefore closes the page and
 * waits for it to go before it reads the saved document. The map form's rules are tested on its
 * state object without a scene, and screenshot scenes close the set.
 */
#include "page_shots.h"
#include "settings_fixture.h"

#include "views/editors/edit_view_state.h"
#include "views/editors/map_entry_form_state.h"
#include "views/settings_rows/config_rows.h"
#include "views/settings_rows/setting_binding.h"

#include <QFile>
#include <QJSValue>
#include <QPointer>
#include <QTest>

#include <functional>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// The two rows differ in where a result ends up. The list row writes through `domains`, a binding
// to a real setting, so its result reaches the preferences file. The map row has no setting behind
// it: `hostsResult` starts as "pending", becomes "none" if the page closes with undefined, and
// otherwise holds the returned pairs.
const QByteArray kEditorsScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views

Item {
    id: root
    property SettingBinding domains
    property var hosts: [["a", "1"], ["b", "2"], ["c", "3"]]
    property var hostsResult: "pending"
    Navigator {
        anchors.fill: parent
        isRoot: true
        initialPage: Component {
            Column {
                width: 480
                Section {
                    width: 480
                    ConfigListEditItem {
                        objectName: "listRow"; title: "Bypass domains"; binding: root.domains
                        maxEntryLength: 64
                        entryValidator: text => text.indexOf(" ") >= 0 ? "No blanks" : null
                    }
                    ListItem {
                        objectName: "mapRow"; kind: ListItem.Open; title: "Hosts"
                        page: Component { MapEditView { title: "Hosts"; items: root.hosts } }
                        onChanged: result => root.hostsResult = result === undefined ? "none" : result
                    }
                }
            }
        }
    }
}
)";

// Shared state is the container and view from the base fixture plus `owner`. The scene reads the
// binding and the binding is built on the container, so they are made in the order container,
// owner, scene and dropped in the reverse order.
class EditViewsTest : public test::SettingsFixture {
protected:
    void SetUp() override
    {
        // A skip raised inside this helper returns from the helper alone, so SetUp() has to ask
        // IsSkipped() itself before it starts a container.
        setUpWithSessionBus();
        if (IsSkipped()) {
            return;
        }
        Config seed;
        // Three distinct entries are the least that tell a move to the end from a swap of
        // neighbours: moving the first to the end gives b, c, a, while a swap gives b, a, c.
        seed.networkProps.bypassDomain = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        start(seed);
        showEditors();
    }
    void showEditors()
    {
        // A fresh owner comes first because the binding built in the next statement takes it as
        // its last argument.
        owner = std::make_unique<QObject>();
        show(kEditorsScene,
            {{QStringLiteral("domains"),
                QVariant::fromValue(SettingBinding::field(
                    *container, networkSettingProvider, &NetworkProps::bypassDomain, owner.get()))}});
        // The list row stands for the whole scene: once it can be found, the navigator has built
        // its initial page and the tests may click.
        ASSERT_TRUE(test::waitFor([this] { return item(QStringLiteral("listRow")) != nullptr; }));
    }
    /// A new container and scene from the preferences file as it is now.
    void restartEditors()
    {
        // The scene goes first, as its items still read the binding; then the owner, and only then
        // is the container replaced. Any other order would leave a live scene reading a binding
        // whose container is gone.
        view.reset();
        owner.reset();
        restart();
        showEditors();
    }
    void TearDown() override
    {
        // Same order as in restartEditors(), with the base fixture last because it holds the
        // container that the binding was built on.
        view.reset();
        owner.reset();
        SettingsFixture::TearDown();
    }

    // Clicks the list row, waits for its page and reads the state object from the page's
    // `editState` property. Gives null if the page did not appear, so callers assert on it first.
    // The tests use the pointer no longer than the page is on screen.
    EditViewState *openList()
    {
        click(item(QStringLiteral("listRow")));
        QQuickItem *page = await(QStringLiteral("listEditView"));
        // Keys go to the item with active focus and its parents. Without focus inside the page, a
        // later Escape would not reach the handler that closes it.
        if (page != nullptr && !page->hasActiveFocus()) {
            page->forceActiveFocus();
        }
        return page != nullptr ? page->property("editState").value<EditViewState *>() : nullptr;
    }
    // Same steps as openList(), for the map row. Here an entry is a pair such as ("a", "1"), and
    // ids() yields the keys alone.
    EditViewState *openMap()
    {
        click(item(QStringLiteral("mapRow")));
        QQuickItem *page = await(QStringLiteral("mapEditView"));
        if (page != nullptr && !page->hasActiveFocus()) {
            page->forceActiveFocus();
        }
        return page != nullptr ? page->property("editState").value<EditViewState *>() : nullptr;
    }
    /// The editor on screen (the list or the map editor), else null.
    [[nodiscard]] QQuickItem *editor() const
    {
        // The tests open one editor at a time, so at most one of the two names matches and the
        // order of the two lookups does not matter.
        QQuickItem *list = shown(QStringLiteral("listEditView"));
        return list != nullptr ? list : shown(QStringLiteral("mapEditView"));
    }
    /// The tooltips of the editor's bar actions, in their order.
    [[nodiscard]] QStringList actions() const
    {
        QStringList out;
        QQuickItem *bar = shownIn(editor(), QStringLiteral("scaffoldActions"));
        // Walks the bar depth first in child order, which gives the tooltips in the order of the
        // items. A hidden item cuts off its whole subtree, and a button with an `entry` counts as
        // one action and is not searched further. It is a std::function because the lambda has to
        // call itself.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            if (!at->isVisible()) {
                return;
            }
            if (at->inherits("QQuickAbstractButton") && at->property("entry").isValid()) {
                out.append(test::barActionTooltip(at));
                return;
            }
            for (QQuickItem *child : at->childItems()) {
                collect(child);
            }
        };
        // Without a bar the list stays empty, so a comparison with the expected tooltips fails
        // with a readable message.
        if (bar != nullptr) {
            collect(bar);
        }
        return out;
    }
    /// The editor's bar action with this tooltip, else null.
    [[nodiscard]] QQuickItem *barAction(const QString &tooltip) const
    {
        return test::findBarAction(shownIn(editor(), QStringLiteral("scaffoldActions")), tooltip);
    }
    // The raw property value. A JavaScript array may arrive wrapped in a QJSValue, so a caller
    // that wants the pairs has to unwrap it first.
    [[nodiscard]] QVariant hostsResult() const { return view->rootObject()->property("hostsResult"); }

    std::unique_ptr<QObject> owner;
};

TEST_F(EditViewsTest, LeavingUnchangedHandsBackAnEqualListAndNothingIsWritten)
{
    // Taken before the page opens, so that a write caused by opening it would show up as well.
    const QByteArray before = fileBytes();
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->result().toStringList(), (QStringList{"a", "b", "c"}));
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
    (void)savedDocument();
    // Raw bytes are compared and not the parsed settings, which also catches a rewrite that holds
    // the same list in a different layout.
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(EditViewsTest, AnotherOrderIsWrittenAndTheSubtitleCountsTheEntries)
{
    auto *row = item(QStringLiteral("listRow"));
    // This state belongs to the row and not to the editor page, so it can still be used after the
    // page has closed.
    auto *listState = row->property("listState").value<ConfigListState *>();
    ASSERT_NE(listState, nullptr);
    EXPECT_EQ(listState->subtitle(), QStringLiteral("3 items"));
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    // reorder(from, to) takes the entry out and puts it back so that it ends at index `to`: a, b,
    // c with (0, 2) becomes b, c, a.
    state->reorder(0, 2);
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, (QStringList{"b", "c", "a"}));

    struct Case {
        QStringList items;
        QString subtitle;
    };
    // The three cases cover each form of the subtitle: no entries, the singular, and the plural
    // with its number.
    for (const Case &c : {Case{{}, QStringLiteral("None")}, Case{{"x"}, QStringLiteral("1 item")},
             Case{{"x", "y", "z"}, QStringLiteral("3 items")}}) {
        // Submitting on the row's state takes the path of a returned page result without opening
        // the page, which keeps the loop short.
        listState->submit(c.items);
        EXPECT_EQ(listState->subtitle(), c.subtitle);
    }
}

// The list edited on its page reaches the file, and the next run's row and
// page show it.
TEST_F(EditViewsTest, AnEditedListIsSavedAndShownByTheNextRun)
{
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    click(barAction(QStringLiteral("Add")));
    ASSERT_NE(await(QStringLiteral("valueField")), nullptr);
    // Typing starts once the field has focus; characters sent earlier would go to whichever item
    // had it before.
    ASSERT_TRUE(test::waitFor([&] { return shown(QStringLiteral("valueField"))->hasActiveFocus(); }));
    // The newline is sent as Return, which submits the dialog; that is why the next step waits for
    // the field to go.
    type(QStringLiteral("d\n"));
    awaitGone(QStringLiteral("valueField"));
    // The new entry was appended, so the list is a, b, c, d here, and moving index 0 to 1 gives b,
    // a, c, d. One saved list thus proves both the addition and the move.
    state->reorder(0, 1);
    EXPECT_EQ(state->ids(), (QStringList{"b", "a", "c", "d"}));
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, (QStringList{"b", "a", "c", "d"}));

    restartEditors();
    // The checks go from storage outwards: the configuration the new run started from, then the
    // row's subtitle, then the page. The first one that fails tells whether loading or showing is
    // at fault.
    EXPECT_EQ(startedFrom.networkProps.bypassDomain, (QStringList{"b", "a", "c", "d"}));
    auto *listState = item(QStringLiteral("listRow"))->property("listState").value<ConfigListState *>();
    ASSERT_NE(listState, nullptr);
    EXPECT_EQ(listState->subtitle(), QStringLiteral("4 items"));
    EditViewState *reopened = openList();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->ids(), (QStringList{"b", "a", "c", "d"}));
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
}

// A stored list that repeats an entry (an older or hand-edited settings file,
// an imported profile) opens, edits, deletes and saves like any other:
// editing the text changes every entry that has it, deleting drops them all.
TEST_F(EditViewsTest, AListThatRepeatsAnEntryIsEditedLikeAnyOther)
{
    NetworkProps props = container->read(networkSettingProvider);
    props.bypassDomain = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")};
    // The repeated list is set through the provider because the entry dialog refuses a value that
    // the list already holds.
    container->notifier(networkSettingProvider).set(props);
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->ids(), (QStringList{"x", "y", "x"}));
    // The model has to keep one row per entry although two rows share the id "x"; a model keyed by
    // id would show two rows.
    EXPECT_EQ(state->model()->rowCount(), 3);

    // Edited from its row, as the user does.
    click(shown(QStringLiteral("editRow_x")));
    ASSERT_NE(await(QStringLiteral("valueField")), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return shown(QStringLiteral("valueField"))->hasActiveFocus(); }));
    // Selecting the whole text first makes the typed "z" replace the old value instead of
    // extending it.
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("z\n"));
    awaitGone(QStringLiteral("valueField"));
    // One edit changed both places that held "x", index 0 and index 2, and left "y" between them.
    EXPECT_EQ(state->ids(), (QStringList{"z", "y", "z"}));
    EXPECT_EQ(state->model()->rowCount(), 3);

    // append() itself does not filter repeats: "y" is already at index 1 and is added again at
    // index 3.
    state->append(QVariantList{QStringLiteral("y")});
    EXPECT_EQ(state->ids(), (QStringList{"z", "y", "z", "y"}));
    // Moves go by index, so the right one of two equal entries is moved: the last "y" goes to the
    // front and z, y, z follow it.
    state->reorder(3, 0);
    EXPECT_EQ(state->ids(), (QStringList{"y", "z", "y", "z"}));
    // Selection goes by id, so one toggle takes both entries with that text, and selection() lists
    // the id once for each of them.
    state->toggleSelected(QStringLiteral("y"));
    EXPECT_EQ(state->selection(), (QStringList{"y", "y"}));
    state->deleteSelected();
    EXPECT_EQ(state->ids(), (QStringList{"z", "z"}));
    EXPECT_EQ(state->model()->rowCount(), 2);
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, (QStringList{"z", "z"}));
}

// Both editors are pages with the kit's back button at the head of their bar
// (a pointer's only way out): it closes the editor with its working entries,
// which the row that opened it receives.
TEST_F(EditViewsTest, TheBackButtonClosesEitherEditorWithItsEntries)
{
    for (const bool map : {false, true}) {
        const QString page = map ? QStringLiteral("mapEditView") : QStringLiteral("listEditView");
        SCOPED_TRACE(page.toStdString());
        EditViewState *state = map ? openMap() : openList();
        ASSERT_NE(state, nullptr);
        // Looked up inside the page on screen, so that a leading button in another bar of the
        // scene cannot be taken by mistake.
        QQuickItem *back = shownIn(shown(page), QStringLiteral("scaffoldLeading"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(test::barActionTooltip(back), QStringLiteral("Back"));
        EXPECT_EQ(actions(), QStringList{QStringLiteral("Add")}) << "the back button is not one of the actions";
        state->reorder(0, 2);
        // The move makes Reset appear in the bar. The frames let the bar settle before the click's
        // position is worked out.
        test::waitForFrames(*view);
        click(back);
        awaitGone(page);
        // With the editor closed, the page with the rows must be on screen again; the second round
        // of the loop also needs it for its click.
        EXPECT_NE(shown(QStringLiteral("listRow")), nullptr);
    }
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, (QStringList{"b", "c", "a"}));
    QVariant hosts = hostsResult();
    // The map's result was stored by a QML handler and can be a wrapped JavaScript array.
    // toVariant() turns it into nested lists, which toList() below can read.
    if (hosts.canConvert<QJSValue>()) {
        hosts = hosts.value<QJSValue>().toVariant();
    }
    QList<QStringList> pairs;
    for (const QVariant &entry : hosts.toList()) {
        pairs.append(entry.toStringList());
    }
    // The values travel with their keys: after moving index 0 to 2 the pair a, 1 is last, and none
    // of the pairs is torn apart.
    EXPECT_EQ(pairs, (QList<QStringList>{{"b", "2"}, {"c", "3"}, {"a", "1"}}));
}

TEST_F(EditViewsTest, ResetShowsOnlyWhileTheEntriesDiffer)
{
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(actions(), QStringList{QStringLiteral("Add")});
    state->reorder(0, 1);
    test::waitForFrames(*view);
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("Reset"), QStringLiteral("Add")}));
    // This undoes the first move. Reset must vanish again, which shows that the entries are
    // compared with those the page opened with, and that a mere touch does not count as a change.
    state->reorder(1, 0);
    test::waitForFrames(*view);
    EXPECT_EQ(actions(), QStringList{QStringLiteral("Add")});
    state->reorder(0, 2);
    test::waitForFrames(*view);
    // Reset asks before it acts; `dialogAction1` is the button that agrees.
    click(barAction(QStringLiteral("Reset")));
    click(await(QStringLiteral("dialogAction1")));
    // The entries go back after the dialog's answer has been handled, not within the click, so the
    // test waits for the state.
    EXPECT_TRUE(test::waitFor([&] { return !state->hasChanges(); }));
    EXPECT_EQ(state->ids(), (QStringList{"a", "b", "c"}));
    awaitGone(QStringLiteral("dialogMessage"));
}

// Escape takes off one layer at a time. With a selection the first press clears it and the page
// stays; the second press closes the page.
TEST_F(EditViewsTest, BackWithASelectionOnlyClearsIt)
{
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    state->toggleSelected(QStringLiteral("a"));
    state->toggleSelected(QStringLiteral("c"));
    test::waitForFrames(*view);
    // While something is selected the bar swaps Add for the two selection actions.
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("Delete"), QStringLiteral("Select all")}));
    key(Qt::Key_Escape);
    // Two frames give a page that was closing by mistake the time to show it before the next
    // check.
    test::waitForFrames(*view, 2);
    EXPECT_NE(shown(QStringLiteral("listEditView")), nullptr);
    EXPECT_TRUE(state->selection().isEmpty());
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
}

TEST_F(EditViewsTest, DeleteAfterSelectAllLeavesNoData)
{
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    state->toggleSelected(QStringLiteral("b"));
    test::waitForFrames(*view);
    // The bar keeps its buttons while the selection only grows: a rebuilt
    // bar would take the next press before it is laid out.
    const QPointer<QQuickItem> deleteButton = barAction(QStringLiteral("Delete"));
    click(barAction(QStringLiteral("Select all")));
    EXPECT_EQ(state->selection(), (QStringList{"a", "b", "c"}));
    // The QPointer turns null when its button is destroyed. A rebuilt bar thus fails here even if
    // the new button were to land at the old address.
    EXPECT_EQ(barAction(QStringLiteral("Delete")), deleteButton.data());
    click(barAction(QStringLiteral("Delete")));
    QQuickItem *message = await(QStringLiteral("dialogMessage"));
    ASSERT_NE(message, nullptr);
    click(await(QStringLiteral("dialogAction1")));
    // The placeholder for an empty list shows that the page has followed the deletion; the state's
    // counters are read after that.
    EXPECT_TRUE(test::waitFor([&] { return shown(QStringLiteral("editEmpty")) != nullptr; }));
    EXPECT_EQ(state->count(), 0);
    EXPECT_TRUE(state->selection().isEmpty());
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
    const std::optional<Config> saved = savedDocument();
    // A document must exist before its list is looked at, so that an empty list means one that was
    // saved as empty and not a missing file.
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->networkProps.bypassDomain.isEmpty());
}

TEST_F(EditViewsTest, ABatchOfThreeLinesAppendsInOrder)
{
    EditViewState *state = openMap();
    ASSERT_NE(state, nullptr);
    click(barAction(QStringLiteral("Add")));
    QQuickItem *form = await(QStringLiteral("mapEntryForm"));
    ASSERT_NE(form, nullptr);
    auto *formState = form->property("formState").value<MapEntryFormState *>();
    ASSERT_NE(formState, nullptr);
    formState->toggleBatch();
    // The three lines use the three separators the parser accepts here: a blank, an equals sign,
    // and a colon followed by a blank.
    formState->setBatch(QStringLiteral("k v\nm=w\nn: x"));
    // The keys k, m and n are new beside a, b and c, so nothing is skipped.
    EXPECT_EQ(formState->batchPreview(), QStringLiteral("3 to add, 0 skipped as existing"));
    // The form's QML function is called by name, which submits it without depending on where its
    // button is drawn.
    QMetaObject::invokeMethod(form, "submitForm");
    awaitGone(QStringLiteral("mapEntryForm"));
    EXPECT_EQ(state->ids(), (QStringList{"a", "b", "c", "k", "m", "n"}));
    // Index 4 is the second new entry after the three old ones; its value shows that the line was
    // split at the equals sign.
    EXPECT_EQ(state->entries().value(4).toStringList(), (QStringList{"m", "w"}));
}

// Renaming onto another key is refused on the key row; a value edit keeps
// the entry's place.
TEST_F(EditViewsTest, AMapKeyRenamedOntoAnotherIsRefusedAndAValueEditKeepsItsPlace)
{
    EditViewState *state = openMap();
    ASSERT_NE(state, nullptr);
    click(shown(QStringLiteral("editRow_a")));
    QQuickItem *form = await(QStringLiteral("mapEntryForm"));
    ASSERT_NE(form, nullptr);
    auto *formState = form->property("formState").value<MapEntryFormState *>();
    ASSERT_NE(formState, nullptr);
    // The entry being edited is "a", and "b" belongs to another entry, so submitting has to leave
    // the form open with the issue on the key.
    formState->setKey(QStringLiteral("b"));
    QMetaObject::invokeMethod(form, "submitForm");
    test::waitForFrames(*view, 2);
    EXPECT_NE(shown(QStringLiteral("mapEntryForm")), nullptr);
    EXPECT_TRUE(formState->keyError());
    EXPECT_EQ(formState->issueText(), QStringLiteral("Key already exists"));

    // Going back to the entry's own key is allowed: it is in the map, but it belongs to the entry
    // under edit and is no clash.
    formState->setKey(QStringLiteral("a"));
    formState->setValue(QStringLiteral("9"));
    QMetaObject::invokeMethod(form, "submitForm");
    awaitGone(QStringLiteral("mapEntryForm"));
    EXPECT_EQ(state->ids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(state->entries().value(0).toStringList(), (QStringList{"a", "9"}));
}

// The list editor without a pointer: Tab to a row, Return edits it in the
// entry dialog, the sort handle's keys move it, Escape leaves with the result.
TEST_F(EditViewsTest, TheListEditorIsUsedWithTheKeyboardOnly)
{
    EditViewState *state = openList();
    ASSERT_NE(state, nullptr);
    // The focused item may be a part deep inside a row, so the name is looked for on the item and
    // on each of its parents.
    const auto focusedIn = [this](const QString &name) {
        for (QQuickItem *at = view->activeFocusItem(); at != nullptr; at = at->parentItem()) {
            if (at->objectName() == name) {
                return true;
            }
        }
        return false;
    };
    // At most 12 presses, so that a broken focus chain ends in a failed assertion and not in an
    // endless loop.
    for (int i = 0; i < 12 && !focusedIn(QStringLiteral("editRowItem")); ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(focusedIn(QStringLiteral("editRow_a"))) << "Tab reaches the first row";
    key(Qt::Key_Return);
    ASSERT_NE(await(QStringLiteral("valueField")), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return shown(QStringLiteral("valueField"))->hasActiveFocus(); }));
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("x\n"));
    awaitGone(QStringLiteral("valueField"));
    EXPECT_EQ(state->ids(), (QStringList{"x", "b", "c"}));

    // The dialog gives the keyboard back to the page it covered.
    ASSERT_TRUE(test::waitFor([&] { return focusedIn(QStringLiteral("listEditView")); }));
    // The handle is a Tab stop of its own. The search starts from wherever the dialog left the
    // focus, which is why the row is worked out afterwards.
    for (int i = 0; i < 12 && !focusedIn(QStringLiteral("editRowHandle")); ++i) {
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(focusedIn(QStringLiteral("editRowHandle")));
    QString lifted;
    for (QQuickItem *at = view->activeFocusItem(); at != nullptr && lifted.isEmpty(); at = at->parentItem()) {
        if (at->objectName().startsWith(QStringLiteral("editRow_"))) {
            // "editRow_" has eight characters, so "editRow_x" gives "x". The underscore in the
            // prefix keeps "editRowHandle" from matching.
            lifted = at->objectName().mid(8);
        }
    }
    // The last row is ruled out: moving it down would change nothing, and the test would prove
    // nothing.
    ASSERT_TRUE(lifted == u"x" || lifted == u"b") << lifted.toStdString();
    // Space lifts the row and Down moves it one place. The Escape after them ends the lift and
    // keeps the new place; the later Escape is the one that leaves the page.
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    test::waitForFrames(*view, 2);
    // The lifted row went one place down.
    const QStringList moved = lifted == u"x" ? QStringList{"b", "x", "c"} : QStringList{"x", "c", "b"};
    EXPECT_EQ(state->ids(), moved);
    key(Qt::Key_Escape);
    awaitGone(QStringLiteral("listEditView"));
    const std::optional<Config> saved = savedDocument();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->networkProps.bypassDomain, moved);
}

// The map form's rules, on its state.
TEST(MapEntryFormState, BatchSkipsExistingKeysAndReportsALineWithoutAValue)
{
    // These tests have no fixture to set the language, and they compare English texts, so each
    // loads the locale itself.
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    MapEntryFormState form;
    form.setTitle(QStringLiteral("Hosts"));
    form.setExistingKeys({QStringLiteral("a")});
    form.toggleBatch();
    form.setBatch(QStringLiteral("k v\na=1\nlonely"));
    // One bad line blocks the whole batch: "lonely" has no value, and the message counts lines
    // from 1. submit() then gives an invalid QVariant and not the two good lines.
    EXPECT_EQ(form.issueText(), QStringLiteral("Line 3: Value cannot be empty"));
    EXPECT_FALSE(form.submit().isValid());
    form.setBatch(QStringLiteral("k v\na=1\nm: x"));
    // The key "a" exists, so "a=1" is left out without an error, and k and m remain to be added.
    EXPECT_EQ(form.batchPreview(), QStringLiteral("2 to add, 1 skipped as existing"));
    EXPECT_EQ(form.submit().toList(), (QVariantList{QStringList{"k", "v"}, QStringList{"m", "x"}}));
}

TEST(MapEntryFormState, SilentUntilTheFirstFailedSubmitThenFollowsTheFields)
{
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    MapEntryFormState form;
    form.setTitle(QStringLiteral("Hosts"));
    EXPECT_EQ(form.issueText(), QString());
    // With both fields empty the key's issue is reported first; the value's turn comes once the
    // key is filled in.
    EXPECT_FALSE(form.submit().isValid());
    EXPECT_EQ(form.issueText(), QStringLiteral("Key cannot be empty"));
    EXPECT_TRUE(form.keyError());
    // After a failed submit the issue is worked out again on each change, so filling in the key
    // moves the message to the value without another submit.
    form.setKey(QStringLiteral("k"));
    EXPECT_EQ(form.issueText(), QStringLiteral("Value cannot be empty"));
    EXPECT_FALSE(form.keyError());
    EXPECT_TRUE(form.valueError());
    // The mode change silences it again and carries the single entry over.
    form.setValue(QStringLiteral(" v "));
    form.toggleBatch();
    // The carried entry is written as one batch line with the value trimmed: "k" and " v " become
    // "k v".
    EXPECT_EQ(form.batchText(), QStringLiteral("k v"));
    EXPECT_EQ(form.issueText(), QString());
    EXPECT_EQ(form.formTitle(), QStringLiteral("Batch add"));
    EXPECT_EQ(form.toggleLabel(), QStringLiteral("Single add"));
}

// Two kinds, invalidUrl and invalidValue, share one message on purpose of this table. The function
// is static, so no form has to be set up.
TEST(MapEntryFormState, BatchIssueMessagesByKind)
{
    AppLocalizations::load(Locale{QStringLiteral("en"), std::nullopt, std::nullopt});
    struct Case {
        InputIssueKind kind;
        QString message;
    };
    for (const Case &c : {Case{InputIssueKind::keyTooLong, QStringLiteral("Key must be at most 512 characters")},
             Case{InputIssueKind::valueTooLong, QStringLiteral("Value must be at most 2048 characters")},
             Case{InputIssueKind::missingValue, QStringLiteral("Value cannot be empty")},
             Case{InputIssueKind::invalidUrl, QStringLiteral("Value must be a URL")},
             Case{InputIssueKind::invalidValue, QStringLiteral("Value must be a URL")}}) {
        InputIssue issue;
        issue.kind = c.kind;
        EXPECT_EQ(MapEntryFormState::batchIssueMessage(issue), c.message);
    }
}

// The validator rejects any entry with a blank in it, so of the four items "bad entry" alone is
// drawn with an error.
const QByteArray kListShotScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
ListEditView {
    title: "DNS"
    items: ["localhost", "*.local", "bad entry", "10.0.0.0/8"]
    validator: text => text.indexOf(" ") >= 0 ? ViewTexts.value + ": " + text : null
}
)";

const QByteArray kMapShotScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
MapEditView {
    title: "Hosts"
    items: [["router.lan", "192.168.1.1"], ["nas.lan", "192.168.1.20"], ["printer.lan", "192.168.1.31"]]
}
)";

// "router.lan" counts as taken, which lets the two shots of this form provoke a clash in single
// mode and a skip in batch mode.
const QByteArray kFormShotScene = R"(
import QtQuick
import Tovrin.Ui
import Tovrin.Views
MapEntryForm {
    editorTitle: "Hosts"
    existingKeys: ["router.lan"]
}
)";

TEST(EditViewShots, BothEditorsAndTheMapFormInBothLanguages)
{
    test::takePageShots(QStringLiteral("list_editor-invalid_entry"), kListShotScene);
    test::takePageShots(QStringLiteral("map_editor"), kMapShotScene);
    test::takePageShots(QStringLiteral("map_entry_form-single"), kFormShotScene, [](test::QmlScene &scene) {
        auto *form = scene.root()->property("formState").value<MapEntryFormState *>();
        // An existing key makes the submit below fail, and the failure is what brings up the
        // banner for the picture.
        form->setKey(QStringLiteral("router.lan"));
        (void)form->submit();
        // The issue's banner slides in.
        QTest::qWait(400);
    });
    test::takePageShots(QStringLiteral("map_entry_form-batch"), kFormShotScene, [](test::QmlScene &scene) {
        auto *form = scene.root()->property("formState").value<MapEntryFormState *>();
        form->toggleBatch();
        // One new key, one existing key and one line without a value, so the picture holds the
        // count, the skip and the issue together.
        form->setBatch(QStringLiteral("nas.lan 192.168.1.20\nrouter.lan=192.168.1.1\nlonely"));
        (void)form->submit();
        // Leaves the banner time to finish sliding in, as in the single form above.
        QTest::qWait(400);
    });
}

} // namespace
