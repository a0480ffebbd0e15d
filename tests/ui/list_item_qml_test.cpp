/*
 * Loads small QML scenes built around ListItem rows, taps or activates the rows, and checks what
 * they show, what they ask the overlays to open and what they report back. Most scenes come from
 * sceneWith, whose QML object installs itself as the KitOverlays implementation, records the
 * requests and keeps the last done callback, so a test can play the answer of a page or dialog by
 * calling finish on the root. Other scenes use a real Navigator and step their animations with a
 * ManualAnimationDriver. Results gather in a list on the QML root, got or results, which the C++
 * side reads back. The overlays implementation and the mobile flag outlive a scene, so the fixture
 * resets both after each test.
 */
#include "manual_animation_driver.h"
#include "menu_rows.h"
#include "qml_scene.h"
#include "support/qt_warnings.h"

#include "ui/env/kit_environment.h"
#include "ui/env/kit_overlays.h"
#include "ui/env/motion.h"
#include "ui/icons/glyph_icon.h"
#include "ui/input/input_dialog.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_box.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// A recording stand-in for the layout-and-navigation kit's overlays.
const QByteArray fakeOverlays = R"(
    QtObject {
        id: fake
        property var calls: []
        property var lastDone: null
        property var lastItems: []
        property var lastProps: null
        function record(call) { calls = calls.concat([call]) }
        function showExtend(context, page, fullPage, done) { record(fullPage ? "fullPage" : "sideSheet"); lastDone = done }
        function openContainer(context, page, onClosed) { record("container"); lastDone = onClosed }
        function showPopupMenu(anchor, items) { record("menu"); lastItems = items }
        function showFloatingDialog(context, dialog, properties, done) { record("dialog"); lastProps = properties; lastDone = done }
        function close(page, result) {}
        Component.onCompleted: KitOverlays.implementation = fake
    }
)";

// Wraps body as children of a root Item, so body may refer to root and to overlays by name. finish
// calls whatever done callback the last request left behind; until a row has opened something,
// lastDone is null and the call fails inside QML.
QByteArray sceneWith(const QByteArray &body)
{
    // The text ends in an open property declaration that the QtObject literal of fakeOverlays
    // completes, so nothing may be put between the two.
    return "import QtQuick\nimport Tovrin.Ui\nItem {\n id: root\n property var got: []\n"
           "function finish(result) { overlays.lastDone(result) }\n"
           "function pick(i) { overlays.lastItems[i].onPressed() }\n"
           "property QtObject overlays: "
        + fakeOverlays + "\n" + body + "\n}\n";
}

// Sends a press and a release straight to the view, both handled before the function returns, so a
// caller can check the outcome on its next line.
void tapAt(QQuickView &view, QPointF at)
{
    // The view is the top-level window, so at serves as both the local and the scene position
    // below; only the global one has to be worked out.
    const QPointF global = view.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    // A release names the left button as its cause but lists no button as still held, which is how
    // Qt describes the state after the event.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
}

// Reads the whole list built by the QML callbacks. They assign a new array from concat instead of
// pushing in place, so got keeps the order of the reports, repeats included.
QVariantList got(QmlScene &scene)
{
    return scene.root()->property("got").toList();
}

// Works for sceneWith scenes only: the root needs an overlays property, or the object pointer here
// is null. The log grows over the life of the scene, so a second tap is checked against both
// entries.
QStringList calls(QmlScene &scene)
{
    return scene.root()->property("overlays").value<QObject *>()->property("calls").toStringList();
}

} // namespace

class ListItemQml : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The recording object belongs to the scene of one test. Clearing it keeps later tests,
        // above all those that use the kit's own overlays, from sending their requests to it.
        KitOverlays::instance().setImplementation(nullptr);
        // Done here and not at the end of a test body, because a failed ASSERT leaves the body
        // early and would let the mobile layout leak into the next test.
        KitEnvironment::instance().setMobileView(false);
    }
};

// The two rows are given the same title and action; only the Section around the first one differs,
// so the choice of view must come from the surroundings.
TEST_F(ListItemQml, SameRowIsACardInASectionAndATileOutside)
{
    QmlScene scene(sceneWith(R"(
    Column {
        width: 300
        Section { width: 300; ListItem { objectName: "inside"; title: "Row"; tapAction: () => {} } }
        ListItem { objectName: "outside"; width: 300; title: "Row"; tapAction: () => {} }
    }
)"),
        {300, 200});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    // The row's view property holds the item it is drawn with, and that item's objectName tells
    // the two looks apart.
    EXPECT_EQ(scene.find("inside")->property("view").value<QQuickItem *>()->objectName(), "decoratedRow");
    EXPECT_EQ(scene.find("outside")->property("view").value<QQuickItem *>()->objectName(), "plainRow");
    // No height is set in the scene, so 56 is the row's own for a title without a subtitle. The
    // taps at y = 28 elsewhere aim at the middle of such a row.
    EXPECT_EQ(qobject_cast<QQuickItem *>(scene.find("outside"))->height(), 56);
}

// Rows of every kind, in a section and in a scrolling list, made, shown and
// taken down again: not one warning in the log.
TEST_F(ListItemQml, ListsOfEveryKindLogNoWarning)
{
    // Must be created before the scene and outlive it: the inner block destroys the scene while
    // warnings are still being collected, so those logged during teardown count too.
    test::QtWarnings warnings;
    {
        // The model index doubles as the kind, so both lists run through kinds 0 to 5. In the
        // section, rows 0, 2 and 4 get a null subtitle and the others a string. The section uses
        // numbers for options and value and the list view uses strings, so both value types are
        // tried.
        QmlScene scene(sceneWith(R"(
    MeasureScope {
    width: 300
    height: 800
    Column {
        width: 300
        Section {
            width: 300
            Repeater {
                model: 6
                ListItem {
                    required property int index
                    kind: index
                    title: "Row " + index
                    subtitle: index % 2 === 0 ? null : "Subtitle"
                    options: [1, 2]
                    value: 1
                }
            }
        }
        ListView {
            width: 300
            height: 360
            model: 6
            delegate: ListItem {
                required property int index
                width: 300
                kind: index
                title: "Row " + index
                options: ["a", "b"]
                value: "a"
            }
        }
    }
    }
)"),
            {300, 800});
        ASSERT_TRUE(scene.ok());
        // Frames have to be drawn before the block ends, otherwise warnings that come only with
        // layout or painting would be missed.
        ASSERT_TRUE(test::waitForFrames(scene.view()));
    }
    // Joining the lines and comparing with an empty string makes a failure print the warnings
    // themselves, not just their number.
    EXPECT_EQ(warnings.lines().join(u'\n').toStdString(), "");
}

TEST_F(ListItemQml, OpenAndNextRowsShowTheChevronMirroredInRightToLeft)
{
    // The row named own has a trailing item and no page, while the other three rely on the chevron
    // that comes with their kind. Only the last row sits in a right-to-left scope.
    QmlScene scene(sceneWith(R"(
    Column {
        width: 300
        ListItem { objectName: "open"; width: 300; kind: ListItem.Open; title: "Open"; page: Component { Item {} } }
        ListItem { objectName: "next"; width: 300; kind: ListItem.Next; title: "Next"; page: Component { Item {} } }
        ListItem { objectName: "own"; width: 300; kind: ListItem.Next; title: "Own"; trailing: Rectangle { objectName: "mine"; implicitWidth: 10; implicitHeight: 10 } }
        TextDirectionScope {
            rightToLeft: true
            width: 300; height: 56
            ListItem { objectName: "rtl"; width: 300; kind: ListItem.Open; title: "Open"; page: Component { Item {} } }
        }
    }
)"),
        {300, 300});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    for (const char *name : {"open", "next", "rtl"}) {
        // Every row names its arrow "chevron", so the search starts at the row and not at the
        // scene's root, where it could find another row's.
        QQuickItem *chevron = test::findItem(qobject_cast<QQuickItem *>(scene.find(name)), "chevron");
        ASSERT_NE(chevron, nullptr) << name;
        EXPECT_TRUE(chevron->isVisible()) << name;
        // The right side is true for "rtl" alone, so this also checks that the other two are not
        // mirrored. The QByteArray makes it a comparison of text and not of pointers.
        EXPECT_EQ(qobject_cast<GlyphIcon *>(chevron)->mirrored(), QByteArray(name) == "rtl") << name;
    }
    auto *own = qobject_cast<QQuickItem *>(scene.find("own"));
    // A trailing item of the row's own replaces the chevron; it is not placed beside it.
    EXPECT_EQ(test::findItem(own, "chevron"), nullptr);
    EXPECT_NE(test::findItem(own, "mine"), nullptr);
}

TEST_F(ListItemQml, OpenRowPushesAFullPageOnDesktopAndPassesItsResultOn)
{
    // A dismissed page reports undefined, which the callback turns into the word "none" so that it
    // shows up in the list as a value that can be compared.
    QmlScene scene(sceneWith(R"(
    ListItem {
        objectName: "row"; width: 300; kind: ListItem.Open; title: "Open"
        page: Component { Item {} }
        onChanged: value => root.got = root.got.concat([value === undefined ? "none" : value])
    }
)"),
        {300, 100});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    tapAt(scene.view(), QPointF(150, 28));
    EXPECT_EQ(calls(scene), QStringList{"fullPage"});
    // Both calls reach the same callback, the one kept from the tap above. The empty QVariant of
    // the second arrives in QML as undefined, so the row must still call onChanged when there is
    // no result.
    QMetaObject::invokeMethod(scene.root(), "finish", Q_ARG(QVariant, QVariant(QStringLiteral("picked"))));
    QMetaObject::invokeMethod(scene.root(), "finish", Q_ARG(QVariant, QVariant()));
    EXPECT_EQ(got(scene), QVariantList({"picked", "none"}));
    // The mobile layout opens it with the container transform instead.
    KitEnvironment::instance().setMobileView(true);
    // The same row is tapped again without reloading the scene, so the layout has to be looked up
    // at the time of the tap and not once when the row is made.
    tapAt(scene.view(), QPointF(150, 28));
    EXPECT_EQ(calls(scene), QStringList({"fullPage", "container"}));
}

TEST_F(ListItemQml, NextRowOpensASideSheet)
{
    // Next uses the same showExtend call as Open does on desktop but with fullPage false, which
    // the recorder logs as "sideSheet".
    QmlScene scene(sceneWith(R"(
    ListItem { width: 300; kind: ListItem.Next; title: "Next"; page: Component { Item {} } }
)"),
        {300, 100});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    tapAt(scene.view(), QPointF(150, 28));
    EXPECT_EQ(calls(scene), QStringList{"sideSheet"});
}

TEST_F(ListItemQml, OptionsRowOpensItsPopupBoxOnThePressAndOnARowTap)
{
    // Declared before the scene, so that it is destroyed after it and stays in place for as long
    // as there are animations to step.
    test::ManualAnimationDriver driver;
    // The popup is a route, so this scene has a real Navigator with the row inside its first page.
    // textBuilder changes only what is displayed: the labels are in capitals while onChanged must
    // report the plain option, such as "direct".
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property var got: []
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            Section {
                width: 300
                ListItem {
                    objectName: "row"; kind: ListItem.Options; title: "Mode"
                    options: ["rule", "global", "direct"]; value: "global"
                    textBuilder: v => v.toUpperCase()
                    onChanged: value => root.got = root.got.concat([value])
                }
            }
        }
    }
}
)",
        {300, 400});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *box = qobject_cast<CommonPopupBoxState *>(test::findItem(scene.root(), "optionsBox"));
    ASSERT_NE(box, nullptr);
    QQuickItem *button = test::findItem(scene.root(), "optionsButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("valueText").toString(), "GLOBAL");
    // Gives the middle of an item in scene coordinates, rounded to the whole pixels that the QTest
    // mouse functions take.
    const auto centre = [](const QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    // Looks the row up through the current route at each call, because a new opening may bring a
    // new menu. Use it only while the box is open.
    const auto menuRow = [box](int index) {
        auto *state = box->route()->content()->property("menuState").value<CommonPopupMenuState *>();
        return test::findMenuRow(state->cardOf(0), index);
    };
    // Pressing opens at once; sliding onto an option and letting go picks it.
    QTest::mousePress(&scene.view(), Qt::LeftButton, {}, centre(button));
    // Checked between press and release: a popup that opened only on the click would fail here.
    ASSERT_TRUE(box->isOpen());
    // Wait until the box is hidden before moving the animations on; the steps after this one look
    // into the menu and need it to be in place.
    ASSERT_TRUE(test::waitFor([box] { return box->hidden(); }, 10000));
    driver.advanceBy(800);
    auto *state = box->route()->content()->property("menuState").value<CommonPopupMenuState *>();
    QStringList labels;
    for (const QVariant &entry : state->rowsOf(0)) {
        labels.append(entry.toMap().value("label").toString());
    }
    EXPECT_EQ(labels, QStringList({"RULE", "GLOBAL", "DIRECT"}));
    // Index 1 is "global", the row's value, so the selection mark is matched against the option
    // and not against its label in capitals.
    EXPECT_TRUE(state->rowsOf(0).at(1).toMap().value("isSelected").toBool());
    // The pointer first lands 4 pixels below the centre and then moves to it, so the menu row sees
    // movement inside its own bounds before the button is let go.
    QTest::mouseMove(&scene.view(), centre(menuRow(2)) + QPoint(0, 4));
    QTest::mouseMove(&scene.view(), centre(menuRow(2)));
    QTest::mouseRelease(&scene.view(), Qt::LeftButton, {}, centre(menuRow(2)));
    driver.advanceBy(400);
    // The navigator lets go of a closed route in a queued call.
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deleteLater when no event loop is running, so the
    // deferred deletions are flushed by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(got(scene), QVariantList({"direct"}));
    // An ASSERT, because the next click is meant for the row and would go to the popup if it were
    // still open.
    ASSERT_FALSE(box->isOpen());
    // A tap elsewhere on the row opens the same popup.
    QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, QPoint(40, centre(button).y()));
    // x = 40 lies near the row's left end, away from the button, and y is the button's own, which
    // keeps the click inside the row.
    EXPECT_TRUE(box->isOpen());
    driver.advanceBy(800);
    // Nothing in the scene writes the row's value after the first pick, so it is still "global"
    // and index 1 is the current option, even though "direct" was reported before.
    QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, centre(menuRow(1)));
    driver.advanceBy(400);
    EXPECT_EQ(got(scene), QVariantList({"direct", "global"})) << "choosing the current one reports it again";
}

TEST_F(ListItemQml, InputRowPassesTheDialogsResultOnUnchanged)
{
    QmlScene scene(sceneWith(R"(
    ListItem {
        objectName: "row"; width: 300; kind: ListItem.Input; title: "Port"; subtitle: "7890"
        dialogTitle: "Port"; value: "7890"; maxLength: 1024
        validator: text => text.length === 0 ? "empty" : null
        onChanged: value => root.got = root.got.concat([value === undefined ? "none" : value])
    }
)"),
        {300, 100});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    tapAt(scene.view(), QPointF(150, 28));
    EXPECT_EQ(calls(scene), QStringList{"dialog"});
    // The recorder keeps the properties meant for the dialog, and the InputDialog object is among
    // them. The test can therefore type into it without any dialog being on screen.
    const QVariantMap props = scene.root()->property("overlays").value<QObject *>()->property("lastProps").toMap();
    auto *dialog = props.value("dialog").value<InputDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Port");
    EXPECT_EQ(dialog->text(), "7890");
    EXPECT_FALSE(dialog->obscureText());
    // At most 1024 characters: 1024 are kept, a 1025th is refused.
    const QString full(1024, QLatin1Char('9'));
    // edit returns the text that the dialog holds afterwards. Exactly 1024 characters pass, and
    // one more leaves the length at 1024, so the limit itself is allowed.
    EXPECT_EQ(dialog->edit(full), full);
    EXPECT_EQ(dialog->edit(full + QLatin1Char('9')).size(), 1024);
    // The empty text is accepted as an edit and is then what the validator objects to, so this has
    // to come just before the check of errorText.
    EXPECT_EQ(dialog->edit(QString()), QString());
    EXPECT_EQ(dialog->errorText(), "empty");
    // Dismissed: none reaches the row's callback.
    QMetaObject::invokeMethod(scene.root(), "finish", Q_ARG(QVariant, QVariant()));
    EXPECT_EQ(got(scene), QVariantList({"none"}));
}

TEST_F(ListItemQml, ObscuredInputRowNeverShowsItsValue)
{
    // The secret is given both as subtitle and as value: the row itself must hide the first, and
    // the dialog the second.
    QmlScene scene(sceneWith(R"(
    ListItem {
        objectName: "row"; width: 300; kind: ListItem.Input; title: "Secret"; subtitle: "hunter2"
        dialogTitle: "Secret"; value: "hunter2"; maxLength: 64; obscure: true
    }
)"),
        {300, 100});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    QQuickItem *subtitle = test::findItem(scene.root(), "tileSubtitle");
    ASSERT_NE(subtitle, nullptr);
    const QString shown = test::findItem(subtitle, "slotText")->property("text").toString();
    // Two checks are needed: the secret must not be there, yet some text must be, so a row that
    // simply dropped its subtitle would fail.
    EXPECT_FALSE(shown.contains("hunter2"));
    EXPECT_FALSE(shown.isEmpty());
    tapAt(scene.view(), QPointF(150, 28));
    const QVariantMap props = scene.root()->property("overlays").value<QObject *>()->property("lastProps").toMap();
    auto *dialog = props.value("dialog").value<InputDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->obscureText());
}

TEST_F(ListItemQml, ToggleRowReportsTheNegationAndKeepsItsOldValue)
{
    // The callback only notes what it is told and never writes value back, which is what lets the
    // test see that the row does not change itself.
    QmlScene scene(sceneWith(R"(
    ListItem {
        objectName: "row"; width: 300; kind: ListItem.Toggle; title: "Flag"; value: false
        onChanged: value => root.got = root.got.concat([value])
    }
)"),
        {300, 100});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    tapAt(scene.view(), QPointF(60, 28));
    // The row reports the opposite of its value, here true for false. x = 60 is on the title side,
    // away from the switch.
    EXPECT_EQ(got(scene), QVariantList({true}));
    QQuickItem *toggle = test::findItem(scene.root(), "toggleSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->property("checked").toBool());
    // The switch itself reports the new value, and shows the old one until
    // the screen builds the row again.
    tapAt(scene.view(), toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)));
    // The second tap reports true again, not false, because the negation is taken from the
    // unchanged value and not from the number of taps.
    EXPECT_EQ(got(scene), QVariantList({true, true}));
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Writing value from outside is what moves the switch, and it does so at once through the
    // binding.
    scene.find("row")->setProperty("value", true);
    EXPECT_TRUE(toggle->property("checked").toBool());
}

// The kit's own overlays, with a navigator above the rows as every screen has.
const QByteArray kitOverlaysScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property var results: []
    property var got: []
    property Item shown: null
    property Item opener: null
    function note(result) { results = results.concat([result === undefined ? "none" : result]) }
    function dialog() { KitOverlays.of(opener).showFloatingDialog(opener, dialogComponent, {text: "hi"}, root.note) }
    function page() { KitOverlays.of(opener).showExtend(opener, pageComponent, true, root.note) }
    function menu() { KitOverlays.of(opener).showPopupMenu(opener, [{label: "a", selected: true, onPressed: () => root.note("a")}]) }
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component {
                Column {
                    Component.onCompleted: root.opener = this
                    width: parent ? parent.width : 0
                    ListItem { objectName: "plain"; width: parent.width; title: "Plain"; tapAction: () => root.note("plain") }
                    ListItem { objectName: "open"; width: parent.width; kind: ListItem.Open; title: "Open"; page: pageComponent; onChanged: value => root.note(value) }
                    ListItem { objectName: "next"; width: parent.width; kind: ListItem.Next; title: "Next"; page: pageComponent }
                    ListItem { objectName: "options"; width: parent.width; kind: ListItem.Options; title: "Options"; options: ["x", "y"]; value: "x"; onChanged: value => root.note(value) }
                    ListItem { objectName: "input"; width: parent.width; kind: ListItem.Input; title: "Input"; dialogTitle: "Input"; value: "v"; onChanged: value => root.note(value) }
                    ListItem { objectName: "toggle"; width: parent.width; kind: ListItem.Toggle; title: "Toggle"; value: false; onChanged: value => root.note(value) }
                }
            }
        }
    }
    Component { id: dialogComponent; Rectangle { property string text; signal done(var result); implicitWidth: 100; implicitHeight: 40; Component.onCompleted: root.shown = this } }
    Component { id: pageComponent; Rectangle { objectName: "kitPage"; Component.onCompleted: root.shown = this } }
}
)";

TEST_F(ListItemQml, TheKitsOverlaysShowDialogsPagesAndMenusOverTheNavigator)
{
    test::ManualAnimationDriver driver;
    QmlScene scene(kitOverlaysScene, {400, 600});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *nav = scene.root()->findChild<Navigator *>(QStringLiteral("nav"));
    ASSERT_NE(nav, nullptr);
    // Reads the list afresh at each call, as wanted by the waits below, which repeat the question
    // until the answer has arrived.
    const auto results = [&] { return scene.root()->property("results").toStringList(); };
    QMetaObject::invokeMethod(scene.root(), "dialog");
    driver.advanceBy(500);
    // The dialog component stores itself in shown when it is complete, so a non-null item proves
    // that it was really created, and its text that the properties were passed on.
    auto *shown = scene.root()->property("shown").value<QQuickItem *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("text").toString(), "hi");
    // Depth counts the initial page as 1, so an open dialog makes it 2.
    EXPECT_EQ(nav->depth(), 2);
    // done is a signal of the dialog; emitting it must close the dialog and hand its argument to
    // the callback given when it was opened.
    QMetaObject::invokeMethod(shown, "done", Q_ARG(QVariant, QVariant(QStringLiteral("typed"))));
    driver.advanceBy(500);
    EXPECT_TRUE(test::waitFor([&] { return results() == QStringList{"typed"}; }));
    EXPECT_EQ(nav->depth(), 1);

    QMetaObject::invokeMethod(scene.root(), "page");
    driver.advanceBy(600);
    // Fetched again because the page is a new object; the pointer from the dialog must not be used
    // after the dialog has closed.
    shown = scene.root()->property("shown").value<QQuickItem *>();
    ASSERT_EQ(nav->depth(), 2);
    QObject *overlays = KitOverlays::instance().of(scene.root());
    // A page has no done signal here. It is closed by passing the page item itself to close, and
    // the result travels to the same kind of callback.
    QMetaObject::invokeMethod(overlays, "close", Q_ARG(QVariant, QVariant::fromValue(shown)),
        Q_ARG(QVariant, QVariant(QStringLiteral("page result"))));
    driver.advanceBy(600);
    EXPECT_TRUE(test::waitFor([&] { return results() == QStringList({"typed", "page result"}); }));

    QMetaObject::invokeMethod(scene.root(), "menu");
    driver.advanceBy(800);
    // Expects 2 and not 3, so the page closed above has to have left the navigator by now.
    EXPECT_EQ(nav->depth(), 2) << "the menu opened over the opener";
}

TEST_F(ListItemQml, EveryRowKindOpensThroughTheKit)
{
    test::ManualAnimationDriver driver;
    QmlScene scene(kitOverlaysScene, {400, 600});
    ASSERT_TRUE(scene.ok());
    (void)scene.grab();
    auto *nav = scene.root()->findChild<Navigator *>(QStringLiteral("nav"));
    const auto results = [&] { return scene.root()->property("results").toStringList(); };
    // Calls the row's activate method instead of sending a mouse event, so the rows' positions do
    // not matter. The ASSERT only leaves the lambda: the test goes on after a row that was not
    // found.
    const auto tapRow = [&](const char *name) {
        auto *row = qobject_cast<QQuickItem *>(test::findItem(scene.root(), QString::fromLatin1(name)));
        ASSERT_NE(row, nullptr) << name;
        QMetaObject::invokeMethod(row, "activate");
        driver.advanceBy(800);
    };
    tapRow("plain");
    EXPECT_EQ(results(), QStringList{"plain"});
    tapRow("toggle");
    // The toggle's boolean turns into the text "true" when the list is read as strings.
    EXPECT_EQ(results(), QStringList({"plain", "true"}));
    for (const char *opening : {"open", "next", "options", "input"}) {
        SCOPED_TRACE(opening);
        tapRow(opening);
        EXPECT_EQ(nav->depth(), 2);
        // Each opened route is popped before the next row is activated; otherwise the depth would
        // add up and the check for 2 would fail from the second kind on.
        nav->pop();
        driver.advanceBy(800);
        EXPECT_TRUE(test::waitFor([&] { return nav->depth() == 1; }));
    }
}
