/*
 * Checks when a row's context menu opens, where its card lands and what closes it, for right
 * clicks, long presses and menu keys. A menu is a route on the scene's Navigator, so a depth of 1
 * means the page alone and 2 the page with one menu. Most tests open a menu, let settledCard
 * finish the animation and read the card, and call close before opening another. Long presses run
 * in real time with a shortened interval, whereas the menu's animation moves when the driver is
 * advanced.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/context_menu_region.h"
#include "ui/popup/popup_menus.h"
#include "ui/popup/popup_morph.h"
#include "ui/theme/theme_controller.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// Three sortable rows with a context menu (at the top, the middle and the
// bottom of the page) and one row without entries.
const QByteArray contextRegionScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property string log: ""
    property bool sorting: false
    property bool tallRow: false
    property var entries: [
        {label: UiLocalizations.search, onPressed: () => root.ran("edit")},
        {label: UiLocalizations.reset, destructive: true, onPressed: () => root.ran("delete")}
    ]
    function ran(name) { log = log + name + ";" }
    component ContextRegionRow: SortableItem {
        id: slot
        property string name
        property var entries: root.entries
        width: 400; height: 48
        ContextMenuRegion {
            id: region
            objectName: slot.name
            width: 400; height: slot.height
            entries: slot.entries
            Rectangle {
                objectName: slot.name + "Row"
                width: 400; height: slot.height
                activeFocusOnTab: true
                color: activeFocus ? Theme.colors.surfaceContainerHigh : Theme.colors.surfaceContainer
            }
        }
    }
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            Rectangle {
                color: Theme.colors.surface
                SortModeScope {
                    anchors.fill: parent
                    isSorting: root.sorting
                    ContextRegionRow { name: "top"; index: 0; y: 20 }
                    ContextRegionRow { name: "middle"; index: 1; y: 400 }
                    ContextRegionRow { name: "bottom"; index: 2; y: 740 }
                    ContextRegionRow { name: "empty"; index: 3; y: 600; entries: [] }
                    ContextRegionRow { name: "tall"; index: 4; x: 0; y: 80; height: 650; visible: root.tallRow }
                }
            }
        }
    }
}
)";

// Regions and rows are found by the names the scene gives them: the region has the slot's name,
// and the focusable rectangle inside it that name with "Row" added.
class ContextMenuRegionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedHold_ = QGuiApplication::styleHints()->mousePressAndHoldInterval();
        // The interval belongs to the application's style hints, so it is saved first and restored
        // in TearDown. At 60 a long press takes little time, and waits of 200 and 250 are well
        // past it.
        QGuiApplication::styleHints()->setMousePressAndHoldInterval(60);
        scene = std::make_unique<QmlScene>(contextRegionScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
        (void)scene->grab();
    }
    void TearDown() override
    {
        // The scene goes first, so no item is left to see the interval change back.
        scene.reset();
        QGuiApplication::styleHints()->setMousePressAndHoldInterval(savedHold_);
    }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] ContextMenuRegionState *region(const char *name) const
    {
        return qobject_cast<ContextMenuRegionState *>(test::findItem(scene->root(), QString::fromLatin1(name)));
    }
    [[nodiscard]] QQuickItem *row(const char *name) const
    {
        return test::findItem(scene->root(), QString::fromLatin1(name) + QStringLiteral("Row"));
    }
    // In scene coordinates and rounded to whole pixels, as the QTest input calls take a QPoint.
    [[nodiscard]] static QPoint centreOf(const QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    /// The settled menu's card, in the navigator's coordinates.
    [[nodiscard]] QRectF settledCard(const ContextMenuRegionState *r)
    {
        driver.advanceBy(800);
        const PopupMorph *morph = r->route()->morph();
        return {morph->position(), morph->size()};
    }
    // Pops the front route if it is a popup and does nothing to the page itself, so it can be
    // called when the menu has already gone. It then verifies that the first page alone is left,
    // which the next opening relies on.
    void close()
    {
        if (qobject_cast<CommonPopupRoute *>(nav()->currentRoute()) != nullptr) {
            nav()->pop();
        }
        driver.advanceBy(400);
        // The navigator lets go of a closed route in a queued call.
        QCoreApplication::processEvents();
        // Qt does not deliver deferred deletes from processEvents in a case like this, so they are
        // sent explicitly and the closed route's objects are really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(nav()->depth(), 1) << "closed";
        EXPECT_TRUE(nav()->currentRoute() == nullptr || nav()->currentRoute()->isFirst());
    }
    void rightClick(QPoint at)
    {
        // A pointer comes to a place before it clicks there.
        QTest::mouseMove(&scene->view(), at);
        QTest::mouseClick(&scene->view(), Qt::RightButton, {}, at);
    }
    // Sends a press and its release directly to the window, so the result can be checked on
    // return. With autoRepeat set, both are marked as repeats, which imitates a key held down.
    void key(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(&scene->view(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(&scene->view(), &release);
    }
    // Created on first use and then shared by the tests of this process.
    static QPointingDevice *touchscreen()
    {
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }
    // The touch is sent when the temporary sequence object is destroyed at the end of the
    // statement; the events it leaves queued are handled next. The finger stays down until
    // fingerUp.
    void fingerDown(QPoint at)
    {
        QTest::touchEvent(&scene->view(), touchscreen()).press(0, at, &scene->view());
        QCoreApplication::processEvents();
    }
    void fingerUp(QPoint at)
    {
        QTest::touchEvent(&scene->view(), touchscreen()).release(0, at, &scene->view());
        QCoreApplication::processEvents();
    }

    // Declared before the scene, so it is constructed first and destroyed after it.
    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;

private:
    int savedHold_ = 0;
};

TEST_F(ContextMenuRegionTest, ARightClickPlacesTheMenuAtThePointerAndFlipsAboveNearTheBottom)
{
    ContextMenuRegionState *middle = region("middle");
    ASSERT_NE(middle, nullptr);
    rightClick({100, 420});
    ASSERT_TRUE(middle->isOpen());
    EXPECT_EQ(middle->route()->placement(), PopupPlacement::belowPoint);
    // The card's corner lies exactly at the pointer, not at the row, whose top is 400.
    EXPECT_EQ(settledCard(middle).topLeft(), QPointF(100, 420));
    close();
    EXPECT_FALSE(middle->isOpen());

    ContextMenuRegionState *bottom = region("bottom");
    // The window is 800 high, so 40 are left under the pointer. The card does not fit there, and
    // its bottom edge takes the pointer's place while the left edge stays.
    rightClick({100, 760});
    ASSERT_TRUE(bottom->isOpen());
    const QRectF card = settledCard(bottom);
    EXPECT_EQ(card.left(), 100);
    EXPECT_EQ(card.bottom(), 760) << "flipped above the pointer";
    close();
}

TEST_F(ContextMenuRegionTest, AFingersLongPressKeepsTheRowClearAndAMousesOpensNothing)
{
    struct Case {
        const char *name;
        QPoint at;
        double expectTop; // NaN: the card's bottom is checked instead
        double expectBottom;
    };
    // The middle row starts at 400, so a card above it ends at 392. The top row spans 20 to 68 and
    // leaves too little space above, so the card starts at 76. In each case one of the two
    // expected values is NaN.
    const Case cases[] = {
        {"above the row with 8 clear", {100, 424}, qQNaN(), 400 - 8},
        {"no room above: below the row", {100, 44}, 68 + 8, qQNaN()},
    };
    for (const Case &c : cases) {
        ContextMenuRegionState *r = c.at.y() < 100 ? region("top") : region("middle");
        fingerDown(c.at);
        // The menu opens while the finger is still down. The release that follows must not close
        // it, since settledCard reads the route afterwards.
        ASSERT_TRUE(test::waitFor([r] { return r->isOpen(); })) << c.name;
        fingerUp(c.at);
        const QRectF card = settledCard(r);
        EXPECT_EQ(card.left(), r->route()->anchor().left()) << c.name << ": at the finger";
        if (!qIsNaN(c.expectTop)) {
            EXPECT_EQ(card.top(), c.expectTop) << c.name;
        } else {
            EXPECT_EQ(card.bottom(), c.expectBottom) << c.name;
        }
        close();
    }

    // A row with no room above or below it: the menu opens at the finger.
    scene->root()->setProperty("tallRow", true);
    ContextMenuRegionState *tall = region("tall");
    fingerDown({100, 200});
    ASSERT_TRUE(test::waitFor([tall] { return tall->isOpen(); }));
    fingerUp({100, 200});
    EXPECT_EQ(settledCard(tall).topLeft(), tall->route()->anchor().topLeft()) << "at the finger";
    close();
    // The tall row covers the middle one, so it has to be hidden before the mouse presses there.
    scene->root()->setProperty("tallRow", false);

    ContextMenuRegionState *middle = region("middle");
    QTest::mouseMove(&scene->view(), {100, 424});
    QTest::mousePress(&scene->view(), Qt::LeftButton, {}, {100, 424});
    // More than four times the long-press interval, so a menu that was going to open would have
    // done so.
    QTest::qWait(250);
    QTest::mouseRelease(&scene->view(), Qt::LeftButton, {}, {100, 424});
    EXPECT_FALSE(middle->isOpen()) << "a mouse's long press";
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(ContextMenuRegionTest, MenuKeysOpenUnderTheFocusedRowOnce)
{
    ContextMenuRegionState *middle = region("middle");
    // Focus goes to the rectangle inside the region. Qt Quick passes a key that an item does not
    // accept on to its parents, which is how it gets to the region.
    row("middle")->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row("middle")->hasActiveFocus());
    EXPECT_FALSE(middle->hasActiveFocus()) << "the region never takes focus";

    key(Qt::Key_F10);
    EXPECT_FALSE(middle->isOpen()) << "F10 alone";
    key(Qt::Key_Menu, {}, true);
    EXPECT_FALSE(middle->isOpen()) << "a repeat opens nothing";

    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(middle->isOpen());
    // The row ends at 400 + 48 = 448 and the card starts right there, without the 8 kept clear
    // after a long press.
    EXPECT_EQ(settledCard(middle).top(), 448) << "under the row";
    close();

    row("middle")->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Menu);
    ASSERT_TRUE(middle->isOpen()) << "the menu key needs no Shift";
    // Two repeats follow the first press, as from a held key. The depth must stay at the page plus
    // one menu.
    key(Qt::Key_Menu, {}, true);
    key(Qt::Key_Menu, {}, true);
    EXPECT_EQ(nav()->depth(), 2) << "holding it opens one menu";
    close();

    row("bottom")->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(region("bottom")->isOpen());
    // The bottom row starts at 740 and ends at 788, 12 from the window's edge, so the card ends at
    // the row's top.
    EXPECT_EQ(settledCard(region("bottom")).bottom(), 740) << "above the row when it does not fit under";
    close();
}

TEST_F(ContextMenuRegionTest, ARegionWithoutEntriesReactsToNothing)
{
    ContextMenuRegionState *empty = region("empty");
    ASSERT_NE(empty, nullptr);
    // An empty list of entries turns the region off; the input below tries each way of opening in
    // turn.
    EXPECT_FALSE(empty->menuEnabled());
    rightClick(centreOf(empty));
    row("empty")->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Menu);
    key(Qt::Key_F10, Qt::ShiftModifier);
    fingerDown(centreOf(empty));
    // Longer than the long-press interval of 60, so the finger's press counts as a long one.
    QTest::qWait(200);
    fingerUp(centreOf(empty));
    EXPECT_FALSE(empty->isOpen());
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(ContextMenuRegionTest, EnteringSortModeClosesTheOpenMenu)
{
    ContextMenuRegionState *middle = region("middle");
    rightClick({100, 420});
    ASSERT_TRUE(middle->isOpen());
    driver.advanceBy(800);
    // A QPointer, because the route may be deleted once it has closed; it then reads as null,
    // which the wait below accepts as closed.
    const QPointer<CommonPopupRoute> route = middle->route();
    scene->root()->setProperty("sorting", true);
    EXPECT_FALSE(middle->menuEnabled());
    // The region reports itself closed at once, while the route itself may take a little longer to
    // become inactive.
    EXPECT_FALSE(middle->isOpen());
    ASSERT_TRUE(test::waitFor([route] { return !route || !route->isActive(); }));
    driver.advanceBy(400);
    EXPECT_EQ(nav()->depth(), 1);
    rightClick({100, 420});
    EXPECT_FALSE(middle->isOpen()) << "off while sorting";
}

TEST_F(ContextMenuRegionTest, ClosingLeavesARouteOpenedAboveTheMenu)
{
    ContextMenuRegionState *middle = region("middle");
    rightClick({100, 420});
    ASSERT_TRUE(middle->isOpen());
    driver.advanceBy(800);
    const QPointer<CommonPopupRoute> menu = middle->route();
    // Opens a second popup, from another row, in front of the region's menu, so the menu is no
    // longer the navigator's current route.
    ASSERT_TRUE(PopupMenus::showOver(row("top"), middle->entries()));
    driver.advanceBy(800);
    const QPointer<Route> above = nav()->currentRoute();
    ASSERT_NE(above.data(), menu.data());
    // Taking the entries away disables the region, which would close its menu if that were in
    // front. Popping the navigator now would remove the wrong route.
    middle->setEntries(QJSValue(QJSValue::NullValue));
    // The two frames and the 400 after them give a late pop time to happen, so the checks below
    // would notice it.
    ASSERT_TRUE(test::waitForFrames(scene->view(), 2));
    driver.advanceBy(400);
    EXPECT_TRUE(above && above->isActive()) << "not popped by the region";
    EXPECT_TRUE(menu && menu->isActive()) << "the menu is no longer in front: it stays";
    // The page, the menu and the popup above it.
    EXPECT_EQ(nav()->depth(), 3);
}

TEST_F(ContextMenuRegionTest, Screenshots)
{
    // The callback runs once for each look, and close at its end leaves the page alone for the
    // next. The look becomes the end of the picture's name.
    test::forEachShotLook([&](const QString &look) {
        rightClick({120, 424});
        ASSERT_TRUE(region("middle")->isOpen());
        driver.advanceBy(800);
        test::saveScreenshot(QStringLiteral("popup/context-menu-") + look, scene->grab());
        close();
    });
}

} // namespace
