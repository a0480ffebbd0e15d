/*
 * Drives CommonScaffold pages inside a navigator with key presses, mouse clicks and calls into the
 * QML scene, and checks their search, leading button, actions, insets, sheets and sort mode. Each
 * test starts with open(), which builds the scene and sets its layout, then acts and lets settle()
 * play the animations before it reads the result. The pages' callbacks write to the root's
 * `searched` and `ran` properties, where the tests read them back. What a test pushes or opens as
 * a sheet sits in the layer of the navigator's current route, so lookups start there when a
 * covered page could match too.
 */
#include "laid_out_frames.h"
#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "support/screenshot.h"
#include "ui/env/focus_moved_by_key.h"
#include "ui/navigator/navigator.h"
#include "ui/scaffold/common_scaffold_state.h"
#include "ui/sheet/sheet_entry.h"
#include "ui/theme/theme_controller.h"
#include "ui/view/view_scope.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// Pages of every kind the frame shows, each a component the test opens.
const QByteArray scaffoldScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property alias scope: scope
    property var searched: []
    property string ran: ""
    property int actionCount: 2
    property bool loading: false
    property bool withMenu: false
    function act(name) { return {glyph: Glyphs.copy, tooltip: name, onPressed: () => { root.ran = root.ran + name + ";" }} }
    function actionsOf(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(act("Action " + (i + 1)))
        return list
    }
    readonly property var pages: ({searchPage: searchPage, plainPage: plainPage, sortPage: sortPage,
                                   sheetPage: sheetPage, formPage: formPage})
    function push(context, name) { BaseNavigator.push(context, pages[name]) }
    function sheet(context, name) { Sheets.showSheet(context, pages[name]) }
    function formSheet(context, name) { Sheets.showFormSheet(context, pages[name]) }
    ViewScope {
        id: scope
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        Navigator {
            objectName: "nav"
            isRoot: true
            anchors.fill: parent
            initialPage: searchPage
        }
    }
    Component {
        id: searchPage
        CommonScaffold {
            objectName: "searchPage"
            title: UiLocalizations.search
            isLoading: root.loading
            searchState: ({onSearch: text => { root.searched = root.searched.concat([text]) }})
            actions: root.actionsOf(root.actionCount)
            menuItems: root.withMenu ? [{label: UiLocalizations.reset, onPressed: () => { root.ran += "reset;" }}] : []
            body: Component {
                ListView {
                    objectName: "rows"
                    topMargin: BuildContextExtension.contentTopPadding
                    property real topPadding: BuildContextExtension.contentTopPadding
                    property real bottomInset: BottomInsetScope.value
                    model: 40
                    delegate: Rectangle {
                        objectName: "row" + index
                        width: ListView.view.width
                        height: 48
                        activeFocusOnTab: true
                        color: activeFocus ? Theme.colors.primaryContainer : "transparent"
                        AppText { x: 20; anchors.verticalCenter: parent.verticalCenter; text: UiLocalizations.sort + " " + (index + 1) }
                    }
                }
            }
        }
    }
    Component {
        id: plainPage
        CommonScaffold {
            objectName: "plainPage"
            title: UiLocalizations.more
            body: Component { Item { objectName: "plainBody" } }
        }
    }
    Component {
        id: sortPage
        CommonScaffold {
            objectName: "sortPage"
            title: UiLocalizations.sort
            sortable: true
            actions: [root.act("Action 1")]
            body: Component {
                Column {
                    y: BuildContextExtension.contentTopPadding
                    width: parent.width
                    Repeater {
                        model: 4
                        ListTile { width: parent.width; title: UiLocalizations.sort + " " + (index + 1) }
                    }
                }
            }
        }
    }
    Component {
        id: sheetPage
        CommonScaffold {
            objectName: "sheetPage"
            title: UiLocalizations.search
            searchState: ({onSearch: text => { root.searched = root.searched.concat([text]) }})
            body: Component {
                Column {
                    objectName: "sheetBody"
                    property real bottomInset: BottomInsetScope.value
                    topPadding: BuildContextExtension.contentTopPadding
                    width: parent.width
                    Repeater {
                        model: 3
                        ListTile { width: parent.width; title: UiLocalizations.more + " " + (index + 1) }
                    }
                    Item { width: 1; height: 64 }
                }
            }
        }
    }
    Component {
        id: formPage
        CommonScaffold {
            objectName: "formPage"
            title: UiLocalizations.reset
            confirmation: ({glyph: Glyphs.check, tooltip: UiLocalizations.submit, onPressed: () => { root.ran += "submit;" }})
            body: Component {
                Column {
                    topPadding: BuildContextExtension.contentTopPadding
                    width: parent.width
                    ListTile { width: parent.width; title: UiLocalizations.reset }
                    ListTile { width: parent.width; title: UiLocalizations.submit }
                }
            }
        }
    }
}
)";

// Key by key, as typing does (keyClicks serves widgets only).
void typeInto(QQuickWindow &window, const QString &text)
{
    // The keys go to the window, which passes them to the item with focus, so a field must be
    // focused first. toLatin1() gives 0 for a character outside Latin-1; keep the text to plain
    // letters such as "wifi".
    for (const QChar c : text) {
        QTest::keyClick(&window, c.toLatin1());
    }
}

// Holds one scene per test and the helpers that act on it. The helpers reach pages by objectName,
// so the names in the QML above and in the tests must stay in step.
class ScaffoldQml : public ::testing::Test {
protected:
    // Builds the scene and puts it in the wanted layout. An ASSERT in a helper returns from the
    // helper only, not from the test that called it.
    void open(QSize size = {480, 640}, bool mobile = false, int osMajorVersion = 0)
    {
        scene = std::make_unique<QmlScene>(scaffoldScene, size);
        ASSERT_TRUE(scene->ok());
        // The root's `scope` alias gives access to the ViewScope. Its values are set after the
        // scene is created, so the pages are built with the defaults first and settle() then lets
        // the layout follow.
        auto *scope = qvariant_cast<ViewScope *>(scene->root()->property("scope"));
        scope->setIsMobile(mobile);
        scope->setOsMajorVersion(osMajorVersion);
        scene->view().show();
        settle();
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    // Searches the whole scene, covered pages included. When two open pages share names, use
    // itemIn() with the current route's layer instead.
    [[nodiscard]] QQuickItem *item(const QString &name) const { return test::findItem(scene->root(), name); }
    [[nodiscard]] QQuickItem *itemIn(QQuickItem *under, const QString &name) const
    {
        return test::findItem(under, name);
    }
    // Null when the named item is not a CommonScaffoldState; a null item passes through the cast
    // as null.
    [[nodiscard]] CommonScaffoldState *page(const QString &name) const
    {
        return qobject_cast<CommonScaffoldState *>(item(name));
    }
    // Calls one of the root's functions push, sheet or formSheet, then settles. `name` is a key of
    // the root's `pages` map, and `context` is the item the page is opened from.
    void call(const char *method, const char *name, QQuickItem *context)
    {
        // QML functions with untyped parameters take each argument as a QVariant, so both the item
        // and the name are wrapped.
        QMetaObject::invokeMethod(scene->root(), method, Q_ARG(QVariant, QVariant::fromValue(context)),
            Q_ARG(QVariant, QVariant(QString::fromLatin1(name))));
        settle();
    }
    /// Runs animations and frames until the navigator rests.
    void settle(int ms = 800)
    {
        // The animations advance with the hand-driven driver; the two window frames awaited after
        // it let the final state be drawn before a test grabs it.
        test::playLaidOut(driver, scene->root(), ms, 16);
        (void)test::waitForFrames(scene->view(), 2);
    }
    // Sends the shortcut through the window, as a user would, where handleSearchShortcut() asks
    // one page directly.
    void ctrlF() { QTest::keyClick(&scene->view(), Qt::Key_F, Qt::ControlModifier); }
    // Empty both when nothing has focus and when the focused item has no name.
    [[nodiscard]] QString focusedName() const
    {
        QQuickItem *focused = scene->view().activeFocusItem();
        return focused != nullptr ? focused->objectName() : QString();
    }
    // Saves one picture per look: "page-sorting" becomes "scaffold/page-sorting-" followed by the
    // look's name. The short settle comes first in each round so that the change of look is drawn
    // before the grab.
    void shoot(const QString &name)
    {
        test::forEachShotLook([&](const QString &look) {
            settle(100);
            test::saveScreenshot(QStringLiteral("scaffold/%1-%2").arg(name, look), scene->grab());
        });
    }

    // Declared before the scene, so it is destroyed after it and outlives the items it animates.
    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
};

TEST_F(ScaffoldQml, ShortcutEntersSearchOnTheFrontPageOnly)
{
    open();
    CommonScaffoldState *first = page(QStringLiteral("searchPage"));
    ASSERT_NE(first, nullptr);
    ctrlF();
    settle(100);
    EXPECT_TRUE(first->isSearching());
    EXPECT_EQ(focusedName(), "scaffoldSearchField");
    // Search is closed again so that the checks below can only fail through the second shortcut,
    // not through a search left open from the first.
    first->handleExitSearching();
    settle(100);
    ASSERT_FALSE(first->isSearching());

    call("push", "plainPage", first);
    ASSERT_NE(page(QStringLiteral("plainPage")), nullptr);
    EXPECT_FALSE(first->isFrontmost());
    // The covered page is asked directly, which shows that it declines by itself; the key sent
    // through the window afterwards shows that no other path opens its search either.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(first->handleSearchShortcut(press));
    ctrlF();
    settle(100);
    EXPECT_FALSE(first->isSearching());
}

TEST_F(ScaffoldQml, OtherKeysAndAPageWithoutSearchAreNotHandled)
{
    open();
    CommonScaffoldState *first = page(QStringLiteral("searchPage"));
    // The modifiers must match exactly: F alone, Ctrl+Shift+F and Ctrl+G each differ from the
    // shortcut in one respect. The events are handed straight to the page, so focus plays no part
    // in the result.
    const QKeyEvent plainF(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
    const QKeyEvent shiftCtrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    const QKeyEvent ctrlG(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(first->handleSearchShortcut(plainF));
    EXPECT_FALSE(first->handleSearchShortcut(shiftCtrlF));
    EXPECT_FALSE(first->handleSearchShortcut(ctrlG));
    EXPECT_FALSE(first->isSearching());
    call("push", "plainPage", first);
    // The exact shortcut this time, on the page in front; it is declined because plainPage has no
    // searchState.
    const QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(page(QStringLiteral("plainPage"))->handleSearchShortcut(ctrl));
}

TEST_F(ScaffoldQml, TypingReportsEachChangeAndClearingAnEmptyFieldLeavesSearch)
{
    open();
    CommonScaffoldState *first = page(QStringLiteral("searchPage"));
    ctrlF();
    settle(100);
    typeInto(scene->view(), QStringLiteral("abc"));
    settle(50);
    // onSearch appends to `searched` on each call, so the list shows one report per key and none
    // for merely opening the search.
    EXPECT_EQ(scene->root()->property("searched").toStringList(), (QStringList{"a", "ab", "abc"}));
    EXPECT_EQ(first->searchText(), "abc");
    // The clear action: the text goes first, then search itself.
    first->clearSearch();
    settle(50);
    EXPECT_TRUE(first->isSearching());
    EXPECT_EQ(first->searchText(), "");
    // Clearing is reported as well, as an empty string, so the page's owner can drop its filter.
    EXPECT_EQ(scene->root()->property("searched").toStringList().last(), "");
    // The text is already empty, so this second call closes the search.
    first->clearSearch();
    settle(100);
    EXPECT_FALSE(first->isSearching());
}

TEST_F(ScaffoldQml, BackClosesSearchBeforeThePage)
{
    open();
    call("push", "searchPage", item(QStringLiteral("searchPage")));
    ASSERT_EQ(nav()->depth(), 2);
    // Both open pages are named searchPage. Looking under the current route's layer picks the
    // pushed one and not the covered one.
    auto *pushed = qobject_cast<CommonScaffoldState *>(itemIn(nav()->currentRoute()->layer(), "searchPage"));
    ASSERT_NE(pushed, nullptr);
    ctrlF();
    settle(200);
    ASSERT_TRUE(pushed->isSearching());
    // The first back is used up by the open search, so the depth stays 2; the second finds no
    // search and pops the page, which brings the depth to 1.
    nav()->maybePop();
    settle(200);
    EXPECT_FALSE(pushed->isSearching());
    EXPECT_EQ(nav()->depth(), 2);
    nav()->maybePop();
    settle();
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(ScaffoldQml, TheFieldKeepsTheFirst256CharactersOfAPaste)
{
    open();
    CommonScaffoldState *first = page(QStringLiteral("searchPage"));
    ctrlF();
    settle(100);
    // 44 characters more than the limit of 256. The paste goes through the clipboard and Ctrl+V,
    // so it reaches the field in one change and not key by key.
    QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('x')));
    QTest::keyClick(&scene->view(), Qt::Key_V, Qt::ControlModifier);
    settle(50);
    EXPECT_EQ(first->searchText().size(), 256);
    // The field's own text is checked besides the page's, so the two cannot drift apart with the
    // field showing 300 characters while the page reports 256.
    auto *field = item(QStringLiteral("scaffoldSearchField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString().size(), 256);
}

TEST_F(ScaffoldQml, APushedOpaqueRootPageKeepsClearOfTheWindowControls)
{
    // The desktop layout with major version 11, the one test here that sets a version; the
    // expected offset of 78 belongs to this combination.
    open({480, 640}, false, 11);
    QQuickItem *firstSlot = itemIn(item(QStringLiteral("searchPage")), "scaffoldLeadingSlot");
    ASSERT_NE(firstSlot, nullptr);
    // The first page has no leading button, so its slot stays at the edge under the same settings
    // that move the pushed page's slot to 78.
    EXPECT_EQ(firstSlot->x(), 0);
    call("push", "plainPage", item(QStringLiteral("searchPage")));
    QQuickItem *pushed = itemIn(nav()->currentRoute()->layer(), "plainPage");
    ASSERT_NE(pushed, nullptr);
    QQuickItem *slot = itemIn(pushed, "scaffoldLeadingSlot");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->x(), 78);
    EXPECT_GT(slot->width(), 0) << "the pushed page shows its back button";
}

// The leading button is made only while the page has one: not on the first
// page, from the moment search opens (its back), on a pushed page (back) and
// in a sheet whose actions lead (close).
TEST_F(ScaffoldQml, TheLeadingButtonExistsOnlyWhileThePageHasOne)
{
    open();
    CommonScaffoldState *first = page(QStringLiteral("searchPage"));
    ASSERT_NE(first, nullptr);
    // The tooltip of the leading button, or "none" while there is none.
    const auto leadingOf = [&](QQuickItem *under) {
        // A missing item means that the button was not made at all. A button that is merely hidden
        // would still be found and would return its tooltip.
        QQuickItem *leading = itemIn(under, "scaffoldLeading");
        if (leading == nullptr) {
            return QStringLiteral("none");
        }
        // `entry` is a JavaScript object, so its tooltip is read through QJSValue.
        return leading->property("entry").value<QJSValue>().property(QStringLiteral("tooltip")).toString();
    };
    EXPECT_EQ(leadingOf(first), "none");
    // The slot itself remains without a button but takes no width.
    EXPECT_EQ(itemIn(first, "scaffoldLeadingSlot")->width(), 0);
    ctrlF();
    settle(100);
    EXPECT_EQ(leadingOf(first), "Back") << "searching";
    first->handleExitSearching();
    settle(100);
    EXPECT_EQ(leadingOf(first), "none");

    call("push", "plainPage", first);
    EXPECT_EQ(leadingOf(itemIn(nav()->currentRoute()->layer(), "plainPage")), "Back");
    nav()->pop();
    settle();

    // The first page is in front again after the pop, so it can serve as the context once more.
    // The same sortPage that shows Back when pushed would show Close in a sheet.
    call("sheet", "sortPage", first);
    EXPECT_EQ(leadingOf(itemIn(nav()->currentRoute()->layer(), "sortPage")), "Close");
}

TEST_F(ScaffoldQml, TheBodySeesTheBarInItsInsets)
{
    open({400, 800}, true);
    // A page in the mobile layout has the compact bar: 48 + 12.
    QQuickItem *rows = item(QStringLiteral("rows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->property("topPadding").toDouble(), 60);
    // The old scene goes first. Assigning in open() alone would build the second scene while the
    // first one still exists, since the old value is released only after the new one is made.
    scene.reset();
    open();
    // Looked up again because the earlier pointer belonged to the scene that was just destroyed.
    rows = item(QStringLiteral("rows"));
    // The desktop bar is 72 high, so with the same 12 added the body starts at 84.
    EXPECT_EQ(rows->property("topPadding").toDouble(), 84);
    // A page has its search in the bar and nothing docked at the foot, unlike the compact sheet,
    // whose body gets a bottom inset of 64.
    EXPECT_EQ(rows->property("bottomInset").toDouble(), 0);
}

TEST_F(ScaffoldQml, ACompactSheetDocksItsSearchAndTheShortcutSelectsItsText)
{
    open({400, 800}, true);
    call("sheet", "sheetPage", item(QStringLiteral("searchPage")));
    settle();
    QQuickItem *layer = nav()->currentRoute()->layer();
    auto *sheet = qobject_cast<CommonScaffoldState *>(itemIn(layer, "sheetPage"));
    ASSERT_NE(sheet, nullptr);
    QQuickItem *body = itemIn(layer, "sheetBody");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->property("topPadding").toDouble(), 80);
    EXPECT_EQ(body->property("bottomInset").toDouble(), 64);
    QQuickItem *docked = itemIn(layer, "scaffoldDockedSearch");
    ASSERT_NE(docked, nullptr);
    // sheetPage has no actions of its own, so a first action here could only be the search button,
    // which the docked field replaces.
    EXPECT_EQ(itemIn(layer, "scaffoldAction0"), nullptr) << "no search action in the bar";
    docked->forceActiveFocus();
    typeInto(scene->view(), QStringLiteral("wifi"));
    settle(50);
    EXPECT_EQ(sheet->searchText(), "wifi");
    EXPECT_EQ(scene->root()->property("searched").toStringList().last(), "wifi");
    // Focus moves to the covered page on purpose: the shortcut must still go to the sheet in
    // front, and focus must come back to its docked field.
    item(QStringLiteral("searchPage"))->forceActiveFocus();
    ctrlF();
    settle(100);
    EXPECT_FALSE(page(QStringLiteral("searchPage"))->isSearching()) << "the covered page";
    EXPECT_EQ(focusedName(), "scaffoldDockedSearch");
    // The old text is selected, so the next key typed replaces "wifi" and does not add to it.
    EXPECT_EQ(docked->property("selectedText").toString(), "wifi");
}

// Both search fields show the hint while empty; the docked one stands on
// the dock's shadows.
TEST_F(ScaffoldQml, TheSearchFieldsShowTheirHintWhileEmpty)
{
    open({400, 800}, true);
    QQuickItem *first = item(QStringLiteral("searchPage"));
    ctrlF();
    settle(100);
    QQuickItem *barHint = itemIn(first, "scaffoldSearchHint");
    ASSERT_NE(barHint, nullptr);
    EXPECT_TRUE(barHint->isVisible());
    EXPECT_EQ(barHint->property("text").toString(), "Search");
    typeInto(scene->view(), QStringLiteral("a"));
    settle(50);
    EXPECT_FALSE(barHint->isVisible());
    // The bar's search is closed before the sheet opens, so that only the docked field is in use
    // below.
    page(QStringLiteral("searchPage"))->handleExitSearching();
    settle(100);
    call("sheet", "sheetPage", first);
    settle();
    QQuickItem *layer = nav()->currentRoute()->layer();
    QQuickItem *docked = itemIn(layer, "scaffoldDockedSearch");
    ASSERT_NE(docked, nullptr);
    QQuickItem *dockHint = itemIn(docked, "searchHint");
    ASSERT_NE(dockHint, nullptr);
    EXPECT_TRUE(dockHint->isVisible());
    EXPECT_EQ(dockHint->property("text").toString(), "Search");
    QQuickItem *dockShadow = itemIn(layer, "scaffoldDockShadow");
    ASSERT_NE(dockShadow, nullptr);
    // This scene does not turn glass on, so the dock uses its plain shadow; the glass scene
    // expects the same property to be true.
    EXPECT_FALSE(dockShadow->property("glass").toBool());
    // The shadow item has the pill's own size; what reaches past it is drawn outside its bounds.
    EXPECT_EQ(dockShadow->size(), docked->size());
}

// The docked search stands on its shadows: they reach past the pill on
// every side, and below it past the end of a page shorter than its sheet
// (the dock ends 16 below the pill; the 8 px drop reaches further).
TEST_F(ScaffoldQml, TheDockedSearchsShadowReachesPastThePillOnEverySide)
{
    open({400, 800}, true);
    call("sheet", "sheetPage", item(QStringLiteral("searchPage")));
    settle();
    QQuickItem *layer = nav()->currentRoute()->layer();
    QQuickItem *docked = itemIn(layer, "scaffoldDockedSearch");
    ASSERT_NE(docked, nullptr);
    const QImage image = scene->grab();
    const double dpr = image.devicePixelRatio();
    // The reference is taken 60 above the pill, out of the shadow's reach. Points are in scene
    // units and the image in device pixels, hence the factor `dpr`.
    const QRectF pill(docked->mapToScene(QPointF(0, 0)), docked->size());
    // How much darker than the bare surface a point is, summed over its channels.
    const QColor bare = image.pixelColor(QPointF(pill.center().x(), pill.top() - 60).toPoint() * dpr);
    // Positive means darker. With a bare surface of (250, 250, 250) and a point of (245, 245, 245)
    // the result is 5 + 5 + 5 = 15.
    const auto shade = [&](QPointF at) {
        const QColor c = image.pixelColor((at * dpr).toPoint());
        return (bare.red() - c.red()) + (bare.green() - c.green()) + (bare.blue() - c.blue());
    };
    // The order matters, as the comparison below uses the first two entries by index. The side
    // points lie 6 under the pill's middle because the shadow drops downwards. The point 24 below
    // the pill is 8 past the dock's end, where a shadow clipped to the page would be missing.
    const struct {
        const char *side;
        QPointF at;
    } sides[] = {
        {"above", {pill.center().x(), pill.top() - 2}},
        {"below", {pill.center().x(), pill.bottom() + 4}},
        {"below the page", {pill.center().x(), pill.bottom() + 24}},
        {"left", {pill.left() - 3, pill.center().y() + 6}},
        {"right", {pill.right() + 3, pill.center().y() + 6}},
    };
    for (const auto &side : sides) {
        EXPECT_GT(shade(side.at), 0) << side.side << " at " << side.at.x() << "," << side.at.y() << " bare "
                                     << bare.name().toStdString();
    }
    // The point below is 4 from the pill and the one above only 2, so an even shadow would be
    // lighter below; the drop has to outweigh that.
    EXPECT_GT(shade(sides[1].at), shade(sides[0].at)) << "the drop makes the band below the darkest";
    QQuickItem *frame = docked->parentItem();
    // Walks up to the nearest ancestor that has a bottomOverflow property, which is the item whose
    // clip bounds the shadow.
    while (frame != nullptr && !frame->property("bottomOverflow").isValid()) {
        frame = frame->parentItem();
    }
    ASSERT_NE(frame, nullptr);
    // The clip must reach 56 below the pill: 8 for the drop and 48 for the blur. If the frame ends
    // with the dock, 16 below the pill, bottomOverflow has to supply the other 40.
    EXPECT_GE(frame->mapToScene(QPointF(0, frame->height() + frame->property("bottomOverflow").toDouble())).y(),
        pill.bottom() + 8 + 48)
        << "the clip leaves room for the drop and its blur";
}

TEST_F(ScaffoldQml, TabOntoARowUnderTheBarScrollsItClear)
{
    open();
    // The instance is shared by the whole process, so the detach() at the end pairs with this call
    // and leaves the next test without it.
    FocusMovedByKey::instance().attach();
    QQuickItem *rows = item(QStringLiteral("rows"));
    ASSERT_NE(rows, nullptr);
    // Row 7 (48 high) starts 40 below the page's top, under the 72 bar.
    rows->setProperty("contentY", 48 * 7 - 40);
    settle(50);
    // contentY is 296 now and row 8 starts at 384, so it shows at 88, clear of the bar. Focusing
    // it therefore needs no scroll, and the list's position stays as set.
    QQuickItem *row8 = item(QStringLiteral("row8"));
    ASSERT_NE(row8, nullptr);
    row8->forceActiveFocus();
    settle(50);
    // Moves focus back to row 7, which shows at 40 under the 72 bar. The list has to scroll by 32,
    // to a contentY of 264, for the row to start right at the bar's lower edge.
    QTest::keyClick(&scene->view(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle(100);
    QQuickItem *row7 = item(QStringLiteral("row7"));
    ASSERT_TRUE(row7->hasActiveFocus());
    EXPECT_NEAR(row7->mapToScene(QPointF()).y(), 72, 0.5);
    FocusMovedByKey::instance().detach();
}

TEST_F(ScaffoldQml, ActionsFadeUnderASheetAndTheLoadingBarFollowsTheFlag)
{
    open({400, 800}, true);
    QQuickItem *first = item(QStringLiteral("searchPage"));
    QQuickItem *loadingBar = itemIn(first, "scaffoldLoadingBar");
    ASSERT_NE(loadingBar, nullptr);
    EXPECT_FALSE(loadingBar->isVisible());
    scene->root()->setProperty("loading", true);
    settle(50);
    EXPECT_TRUE(loadingBar->isVisible());
    QQuickItem *row = itemIn(first, "scaffoldActions");
    EXPECT_EQ(row->opacity(), 1);
    // The sheet is opened over the page, so `first` and `row` stay valid and the same row can be
    // checked before, during and after.
    call("sheet", "plainPage", first);
    settle();
    EXPECT_LT(row->opacity(), 0.05);
    nav()->pop();
    settle();
    EXPECT_NEAR(row->opacity(), 1, 1e-6);
}

TEST_F(ScaffoldQml, TheBarFoldsActionsIntoTheOverflowMenu)
{
    open();
    QQuickItem *first = item(QStringLiteral("searchPage"));
    // Search with two actions: all three in the bar.
    EXPECT_NE(itemIn(first, "scaffoldAction2"), nullptr);
    EXPECT_EQ(itemIn(first, "scaffoldMore"), nullptr);
    // Search and three actions make four, one more than the bar holds. Two stay in the bar, the
    // overflow button takes the third place, and the other two go to barMenu.
    scene->root()->setProperty("actionCount", 3);
    settle(50);
    EXPECT_EQ(itemIn(first, "scaffoldAction2"), nullptr);
    ASSERT_NE(itemIn(first, "scaffoldMore"), nullptr);
    auto *state = qobject_cast<CommonScaffoldState *>(first);
    EXPECT_EQ(state->property("barMenu").toList().size(), 2);
    shoot(QStringLiteral("page-actions"));
    QQuickItem *more = itemIn(first, "scaffoldMore");
    // The point is inside the button, in its own coordinates; mapToScene() turns it into the
    // window position that the click needs.
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, more->mapToScene(QPointF(22, 22)).toPoint());
    settle();
    // The menu is a route of the same navigator, so opening it shows as a greater depth.
    EXPECT_GT(nav()->depth(), 1) << "the menu opened";
    shoot(QStringLiteral("page-overflow-open"));
}

TEST_F(ScaffoldQml, SearchingAndSortModeShots)
{
    open();
    ctrlF();
    settle(100);
    typeInto(scene->view(), QStringLiteral("tok"));
    shoot(QStringLiteral("page-searching"));
    page(QStringLiteral("searchPage"))->handleExitSearching();
    // The exit from search above is not settled on its own; call() settles after the push, which
    // plays both.
    call("push", "sortPage", item(QStringLiteral("searchPage")));
    auto *sort = qobject_cast<CommonScaffoldState *>(itemIn(nav()->currentRoute()->layer(), "sortPage"));
    ASSERT_NE(sort, nullptr);
    sort->toggleSort();
    settle(400);
    QQuickItem *leading = itemIn(sort, "scaffoldLeadingPress");
    ASSERT_NE(leading, nullptr);
    // The button still exists while sorting and is only faded out, so this checks its opacity and
    // not whether it can be found.
    EXPECT_EQ(leading->opacity(), 0) << "the back button hides while sorting";
    shoot(QStringLiteral("page-sorting"));
    // As with search, the first back ends the mode and is not meant to leave the page.
    nav()->maybePop();
    settle(300);
    EXPECT_FALSE(sort->isSorting()) << "back leaves sort mode first";
}

// The sort toggle leads the actions unselected; in sort mode it stands alone,
// selected: filled with primary, its glyph on primary, as the shot shows.
TEST_F(ScaffoldQml, TheSortToggleIsFilledWithPrimaryWhileSorting)
{
    open();
    call("push", "sortPage", item(QStringLiteral("searchPage")));
    auto *sort = qobject_cast<CommonScaffoldState *>(itemIn(nav()->currentRoute()->layer(), "sortPage"));
    ASSERT_NE(sort, nullptr);
    const ThemeColors &colors = *ThemeController::instance().colors();
    // Reads the colour of one part of the toggle. A missing part gives an invalid QColor, whose
    // alpha is 255, so it fails the check for a transparent fill as well.
    const auto colorOf = [&](const char *part) {
        QQuickItem *toggle = itemIn(sort, "scaffoldAction0");
        QQuickItem *found = toggle != nullptr ? itemIn(toggle, part) : nullptr;
        return found != nullptr ? found->property("color").value<QColor>() : QColor();
    };
    EXPECT_EQ(colorOf("actionFill").alpha(), 0) << "not selected before sort mode";
    EXPECT_EQ(colorOf("actionGlyph"), colors.onSurface());
    sort->toggleSort();
    settle(400);
    EXPECT_EQ(colorOf("actionFill"), colors.primary());
    EXPECT_EQ(colorOf("actionGlyph"), colors.onPrimary());
    EXPECT_EQ(itemIn(sort, "scaffoldAction1"), nullptr) << "the toggle stands alone";
    // Drawn: the fill's pixels inside the button, clear of the glyph.
    QQuickItem *toggle = itemIn(sort, "scaffoldAction0");
    const QImage image = scene->grab();
    // Half way across and 12% down: in a button 44 high that is about 5 below its top edge, inside
    // the fill but above the glyph in the middle.
    const QPointF inside = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() * 0.12));
    const double dpr = image.devicePixelRatio();
    const QColor shown = image.pixelColor(int(inside.x() * dpr), int(inside.y() * dpr));
    // Drawn pixels are compared with a tolerance of 6 per channel, wider than the default of 2,
    // where the properties above must match exactly.
    EXPECT_TRUE(test::near(shown, colors.primary(), 6)) << shown.name().toStdString();
}

TEST_F(ScaffoldQml, AFormSheetPutsItsConfirmationInAFootRow)
{
    // Wide enough for the desktop layout, where the confirmation stands in a row at the foot and
    // the bar shows neither a close button nor a leading one.
    open({900, 640});
    call("formSheet", "formPage", item(QStringLiteral("searchPage")));
    settle();
    QQuickItem *layer = nav()->currentRoute()->layer();
    ASSERT_NE(itemIn(layer, "scaffoldFootRow"), nullptr);
    EXPECT_EQ(itemIn(layer, "scaffoldClose"), nullptr);
    EXPECT_FALSE(itemIn(layer, "scaffoldLeadingPress")->isVisible());
    QQuickItem *confirm = itemIn(layer, "scaffoldFootConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->property("text").toString(), "Submit");
    shoot(QStringLiteral("form-sheet-foot"));
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, confirm->mapToScene(QPointF(10, 10)).toPoint());
    settle(50);
    // Exactly one "submit;" shows that the foot button runs the page's confirmation, and runs it
    // once for one click.
    EXPECT_EQ(scene->root()->property("ran").toString(), "submit;");
}

// Checks nothing about the sheet itself; it only saves the pictures, one for each look.
TEST_F(ScaffoldQml, ACompactSheetWithDockedSearchShot)
{
    open({400, 800}, true);
    call("sheet", "sheetPage", item(QStringLiteral("searchPage")));
    settle();
    shoot(QStringLiteral("sheet-docked-search"));
}

} // namespace
