/*
 * Drives popup boxes in a real QML window with synthetic mouse and touch input, checking when a
 * popup opens, which row a slide or tap chooses and when the button gives way to its picture. The
 * fixture loads the scene, finds items by object name and offers press, move and release helpers
 * in scene coordinates. Two clocks are at work: press delays and animations move when a test
 * advances the driver, while rendered frames and queued calls need the event loop. A popup is a
 * route on the navigator, so tests read its depth and current route, and close one popup before
 * opening the next.
 */
#include "manual_animation_driver.h"
#include "menu_rows.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/drag_back_route.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/popup/common_popup_box.h"
#include "ui/popup/common_popup_menu.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_menu_card.h"
#include "ui/popup/popup_morph.h"
#include "ui/theme/theme_controller.h"

#include <QPointer>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// A box on its own, a list of rows with boxes, and a page (pushed by the
// test) with a box near its start edge.
const QByteArray popupBoxScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property string log: ""
    property bool targetEnabled: true
    function ran(name) { log = log + name + ";" }
    function menuItems() {
        return [
            {label: UiLocalizations.search, onPressed: () => root.ran("search")},
            {label: UiLocalizations.sort, isSelected: true, onPressed: () => root.ran("sort")},
            {label: UiLocalizations.reset, onPressed: () => root.ran("reset")}
        ]
    }
    Component {
        id: menuContent
        CommonPopupMenu { items: root.menuItems() }
    }
    Component {
        id: pushedPage
        Rectangle {
            objectName: "pushedPage"
            color: Theme.colors.surface
            CommonPopupBox {
                id: pageBox
                objectName: "pageBox"
                x: 16; y: 100; width: 160; height: 44
                content: menuContent
                target: Component {
                    OptionsValueButton { valueText: UiLocalizations.sort; onClicked: pageBox.open() }
                }
            }
        }
    }
    function pushPage(context) { BaseNavigator.push(context, pushedPage) }
    Navigator {
        id: nav
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            Rectangle {
                color: Theme.colors.surface
                CommonPopupBox {
                    id: plainBox
                    objectName: "plainBox"
                    x: 200; y: 100; width: 160; height: 44
                    content: menuContent
                    target: Component {
                        OptionsValueButton {
                            objectName: "plainButton"
                            valueText: UiLocalizations.sort
                            enabled: root.targetEnabled
                            onClicked: plainBox.open()
                        }
                    }
                }
                ListView {
                    objectName: "list"
                    x: 0; y: 300; width: 400; height: 300
                    model: 40
                    delegate: Item {
                        id: listRow
                        required property int index
                        width: 400; height: 50
                        CommonPopupBox {
                            id: rowBox
                            objectName: "listBox" + listRow.index
                            x: 200; y: 3; width: 160; height: 44
                            content: menuContent
                            target: Component {
                                OptionsValueButton { valueText: UiLocalizations.reset; onClicked: rowBox.open() }
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

// Every test gets a fresh driver and scene, with one frame already grabbed, so item geometry can
// be mapped to window positions straight away.
class PopupBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(popupBoxScene, QSize(400, 800));
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // the scene's root without checking it again.
        ASSERT_TRUE(scene->ok());
        (void)scene->grab();
    }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] CommonPopupBoxState *box(const QString &name) const
    {
        // The cast gives null for an item of another type, which is why tests assert on the result
        // before using it.
        return qobject_cast<CommonPopupBoxState *>(test::findItem(scene->root(), name));
    }
    [[nodiscard]] CommonPopupBoxState *plain() const { return box(QStringLiteral("plainBox")); }
    // Row 1 of the list. While the list is unscrolled, the box's centre is at y = 300 + 50 + 3 +
    // 22 = 375, well inside the 300 px high view.
    [[nodiscard]] CommonPopupBoxState *listed() const { return box(QStringLiteral("listBox1")); }
    [[nodiscard]] QQuickItem *list() const { return test::findItem(scene->root(), QStringLiteral("list")); }
    [[nodiscard]] static QPoint centreOf(const QQuickItem *item)
    {
        // Maps through the scene so that the item's current position counts, then rounds to whole
        // pixels. The plain box, at (200, 100) and 160 x 44, gives (280, 122).
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    [[nodiscard]] QString log() const { return scene->root()->property("log").toString(); }
    [[nodiscard]] CommonPopupMenuState *menuOf(const CommonPopupBoxState *b) const
    {
        // Goes through the route, so the box must be open and its content built before this is
        // called.
        return b->route()->content()->property("menuState").value<CommonPopupMenuState *>();
    }
    [[nodiscard]] QQuickItem *entry(const CommonPopupBoxState *b, int index) const
    {
        // Looks in card 0, the menu's root level. The row's place is read at the time of the call,
        // so let the popup settle first or the point will be stale.
        return test::findMenuRow(menuOf(b)->cardOf(0), index);
    }

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // A pointer comes to a place before it presses there.
        QTest::mouseMove(&scene->view(), at);
        QTest::mousePress(&scene->view(), button, {}, at);
    }
    void move(QPoint at) { QTest::mouseMove(&scene->view(), at); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(&scene->view(), button, {}, at);
    }

    // Touch: each step is queued and its moves held to the next frame.
    static QPointingDevice *touchscreen()
    {
        // Created on first use and then shared by all tests in the process, since the variable is
        // static.
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }
    // Runs one touch step to its end: `make` adds the points, the commit sends them, the event
    // loop delivers them and one frame is waited for. A test can then read the outcome of a move
    // right after making it.
    void touch(const std::function<void(QTest::QTouchEventSequence &)> &make)
    {
        QTest::QTouchEventSequence sequence = QTest::touchEvent(&scene->view(), touchscreen());
        make(sequence);
        // Committed by hand because the sequence would otherwise send its points when it is
        // destroyed, which is after the wait below.
        sequence.commit();
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::waitForFrames(scene->view(), 1));
    }
    void touchPress(QPoint at)
    {
        touch([&](QTest::QTouchEventSequence &s) { s.press(0, at, &scene->view()); });
    }
    void touchMove(QPoint at)
    {
        touch([&](QTest::QTouchEventSequence &s) { s.move(0, at, &scene->view()); });
    }
    void touchRelease(QPoint at)
    {
        touch([&](QTest::QTouchEventSequence &s) { s.release(0, at, &scene->view()); });
    }

    /// Lets the popup open and its picture be taken.
    void settle(CommonPopupBoxState *b)
    {
        ASSERT_TRUE(b->isOpen());
        // The button is hidden without the driver being advanced, so this waits on the event loop.
        // Advancing the clock comes second, to carry the opening animation to its end. A failed
        // assertion returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(test::waitFor([b] { return b->hidden(); }, 10000));
        driver.advanceBy(800);
    }
    void closeAll()
    {
        // Pops for as long as the top route is a popup, so the pages beneath are left alone and
        // the call is harmless with nothing open.
        while (nav()->currentRoute() != nullptr && qobject_cast<CommonPopupRoute *>(nav()->currentRoute())) {
            nav()->pop();
        }
        driver.advanceBy(400);
        // The navigator lets go of a closed route in a queued call.
        QCoreApplication::processEvents();
        // Deferred deletions are asked for by type, since processEvents() called outside a running
        // event loop leaves them waiting. Without this a closed route could live on into the next
        // part of the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before the scene so that it is built first and destroyed last: the scene's
    // animations have their driver for as long as they exist.
    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
};

TEST_F(PopupBoxTest, OutsideAListItOpensOnThePress)
{
    CommonPopupBoxState *b = plain();
    ASSERT_NE(b, nullptr);
    // With no list around it, the box has no scroll to tell apart from a press, so there is no
    // delay. The checks that follow the press pass without the clock being advanced.
    EXPECT_EQ(b->recognizer().delayMs(), 0);
    press(centreOf(b));
    EXPECT_TRUE(b->isOpen());
    // The page and the popup on top of it.
    EXPECT_EQ(nav()->depth(), 2);
    // The anchor is the box's own rectangle in scene coordinates, as set in the QML above.
    EXPECT_EQ(b->route()->anchor(), QRectF(200, 100, 160, 44));
    EXPECT_EQ(b->route()->placement(), PopupPlacement::overAnchorEnd);
    release(centreOf(b));
    EXPECT_TRUE(b->route()->isCurrent()) << "a release in place leaves it open";
}

TEST_F(PopupBoxTest, InsideAListItOpensAfterTheDelayOrOnAShorterTapsRelease)
{
    CommonPopupBoxState *b = listed();
    ASSERT_NE(b, nullptr);
    press(centreOf(b));
    // The two advances bracket the delay from both sides: closed at 90 ms, open at 90 + 20 = 110
    // ms.
    driver.advanceBy(90);
    EXPECT_FALSE(b->isOpen());
    driver.advanceBy(20);
    EXPECT_TRUE(b->isOpen()) << "after 100 ms";
    release(centreOf(b));
    EXPECT_TRUE(b->route()->isCurrent());
    // The first popup has to be gone before the second half, or the checks for a closed box there
    // would be reading the old route.
    closeAll();
    ASSERT_FALSE(b->isOpen());

    press(centreOf(b));
    // 30 ms is well short of the delay, so here it must be the release that opens the popup, not
    // the timer.
    driver.advanceBy(30);
    EXPECT_FALSE(b->isOpen());
    release(centreOf(b));
    EXPECT_TRUE(b->isOpen()) << "a tap shorter than the delay opens on its release";
}

TEST_F(PopupBoxTest, MovingPastTheSlopWithinTheDelayScrollsTheListAndOpensNothing)
{
    CommonPopupBoxState *b = listed();
    const QPoint start = centreOf(b);
    const double before = list()->property("contentY").toDouble();
    press(start);
    // The pointer goes up in 5 px steps to 60 px, which raises contentY. The driver stands still
    // meanwhile, so the whole drag falls within the delay.
    for (int dy = 5; dy <= 60; dy += 5) {
        move(start - QPoint(0, dy));
    }
    release(start - QPoint(0, 60));
    // Goes far past the 100 ms delay to show that the scroll cancelled the pending press; checking
    // at once would pass even if the popup were still to come.
    driver.advanceBy(300);
    EXPECT_FALSE(b->isOpen());
    EXPECT_GT(list()->property("contentY").toDouble(), before) << "the list scrolled";
    EXPECT_EQ(nav()->depth(), 1);
}

// The popup opens on the press, and moved() tells whether the pointer has since gone far enough to
// count as a slide. A finger needs 18 px, and exactly 18 is enough; a mouse has already moved at 2
// px.
TEST_F(PopupBoxTest, TheMovedFlagNeedsTheSlopOfTheDevice)
{
    struct Case {
        const char *name;
        bool finger;
        int distance;
        bool moved;
    };
    const Case cases[] = {
        {"a mouse at 2", false, 2, true},
        {"a finger at 17", true, 17, false},
        {"a finger at 18", true, 18, true},
    };
    for (const Case &c : cases) {
        CommonPopupBoxState *b = plain();
        // Starts 40 px left of the centre, at (240, 122), so even the longest slide ends at (258,
        // 122), still over the button.
        const QPoint start = centreOf(b) - QPoint(40, 0);
        const QPoint to = start + QPoint(c.distance, 0);
        if (c.finger) {
            touchPress(start);
            touchMove(to);
        } else {
            press(start);
            move(to);
        }
        ASSERT_TRUE(b->isOpen()) << c.name;
        EXPECT_EQ(b->moved(), c.moved) << c.name;
        if (c.finger) {
            touchRelease(to);
        } else {
            release(to);
        }
        // The next case needs a press that opens a new popup, with a moved flag of its own.
        closeAll();
    }
}

TEST_F(PopupBoxTest, PressSlideAndReleaseChoosesAndTheActionRunsOnceAfterTheMorph)
{
    CommonPopupBoxState *b = plain();
    press(centreOf(b));
    settle(b);
    // Taken after settling, because the row has its final place only once the opening animation is
    // over.
    const QPoint target = centreOf(entry(b, 2));
    // A short move first, then the jump to the row, so the press is seen to slide rather than
    // appear somewhere else.
    move(centreOf(b) + QPoint(0, 10));
    move(target);
    EXPECT_EQ(menuOf(b)->heldIndex(), 2);
    release(target);
    // The choice pops the route at once, but the box still holds it until the navigator lets go,
    // so it can be read here.
    EXPECT_FALSE(b->route()->isCurrent());
    EXPECT_EQ(log(), QString()) << "not before the morph back";
    EXPECT_TRUE(b->hidden());
    // The action is tied to the end of the closing morph: nothing has run at 280 ms, and it has
    // run at 280 + 40 = 320 ms.
    driver.advanceBy(280);
    EXPECT_EQ(log(), QString());
    driver.advanceBy(40);
    EXPECT_EQ(log(), QStringLiteral("reset;"));
    EXPECT_FALSE(b->hidden()) << "the button shows again once dismissed";
    driver.advanceBy(300);
    // The navigator lets go of a closed route in a queued call.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still a single entry after the route has been let go, so neither the rest of the closing nor
    // the deletion runs the action again.
    EXPECT_EQ(log(), QStringLiteral("reset;"));
    EXPECT_FALSE(b->isOpen());
}

TEST_F(PopupBoxTest, AReleaseInPlaceKeepsItOpenAndALaterTapChooses)
{
    CommonPopupBoxState *b = plain();
    press(centreOf(b));
    // Released before the popup has settled, so the press ends while the opening is still under
    // way.
    release(centreOf(b));
    settle(b);
    EXPECT_TRUE(b->route()->isCurrent());
    // A separate click, not the opening press carried on. Advancing 400 ms then takes the clock
    // past the morph, after which the action runs.
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, centreOf(entry(b, 0)));
    driver.advanceBy(400);
    EXPECT_EQ(log(), QStringLiteral("search;"));
}

TEST_F(PopupBoxTest, SecondaryPressesSecondPressesAndDisabledTargetsOpenNothing)
{
    CommonPopupBoxState *b = plain();
    press(centreOf(b), Qt::RightButton);
    release(centreOf(b), Qt::RightButton);
    EXPECT_FALSE(b->isOpen());

    press(centreOf(b));
    release(centreOf(b));
    ASSERT_TRUE(b->isOpen());
    // A guarded pointer becomes null if its route is deleted, so the comparison below would fail
    // had the popup been swapped for a new one.
    const QPointer<CommonPopupRoute> first = b->route();
    // Tries both ways in, the direct call and a press over the button, while the first popup is
    // still open.
    b->open();
    press(centreOf(b));
    EXPECT_EQ(nav()->depth(), 2) << "one popup";
    EXPECT_EQ(b->route(), first);
    release(centreOf(b));
    closeAll();

    // The button's `enabled` is bound to this property, and the box takes its own answer from the
    // button. The earlier popup is closed by now, so a closed box below means that this press
    // opened nothing.
    scene->root()->setProperty("targetEnabled", false);
    EXPECT_FALSE(b->targetEnabled());
    press(centreOf(b));
    release(centreOf(b));
    EXPECT_FALSE(b->isOpen());
}

TEST_F(PopupBoxTest, TheButtonShowsForTheFirstFrameThenThePictureStandsIn)
{
    CommonPopupBoxState *b = plain();
    press(centreOf(b));
    ASSERT_TRUE(b->isOpen());
    // The grab renders the first frame after the press. It also supplies the device pixel ratio
    // for the picture's size below.
    const QImage first = scene->grab();
    EXPECT_FALSE(b->hidden());
    EXPECT_FALSE(b->route()->morph()->drawsAnything()) << "no popup in the first frame";
    ASSERT_TRUE(test::waitFor([b] { return b->hidden(); }, 10000));
    const std::optional<QImage> &picture = b->route()->options().sourceImage->image();
    ASSERT_TRUE(picture.has_value());
    // The picture is taken in device pixels: at a ratio of 2 the 160 x 44 button gives 320 x 88.
    EXPECT_EQ(picture->size(), QSize(160, 44) * first.devicePixelRatio());
    EXPECT_TRUE(b->route()->morph()->drawsAnything());
    driver.advanceBy(100);
    EXPECT_TRUE(b->hidden());
    release(centreOf(b));
    // A release in place leaves the popup open, so it is closed directly. 320 ms is enough for the
    // morph back.
    nav()->pop();
    driver.advanceBy(320);
    EXPECT_FALSE(b->hidden()) << "shown again once dismissed";
}

TEST_F(PopupBoxTest, AFingerSlidingFromTheButtonIntoThePopupNeverMovesThePage)
{
    // The plain box is passed as the context, an item inside the navigator from which the push
    // finds its way.
    QMetaObject::invokeMethod(scene->root(), "pushPage", Q_ARG(QVariant, QVariant::fromValue<QObject *>(plain())));
    driver.advanceBy(1000);
    // The push settles through queued steps of the event loop as well as the
    // animation clock: on a busy machine they can come after that second.
    const auto pushedPage
        = [this] { return static_cast<DragBackRouteMixin *>(qobject_cast<PageRoute *>(nav()->currentRoute())); };
    // Polls the event loop and advances the clock by a frame's worth each time, so both sources of
    // progress keep moving until the page accepts a drag-back. Without that state, the absence of
    // a drag later on would prove nothing.
    const bool settled = test::waitFor(
        [&] {
            driver.advanceBy(16);
            return pushedPage() != nullptr && pushedPage()->canDragBack();
        },
        10000);
    // Null when the current route is no PageRoute, hence the check before it is used.
    DragBackRouteMixin *page = pushedPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settled) << "current " << nav()->currentRoute()->isCurrent() << ", opening "
                         << static_cast<int>(nav()->currentRoute()->animation()->status()) << ", covered "
                         << static_cast<int>(nav()->currentRoute()->secondaryAnimation()->status()) << ", gesture "
                         << nav()->userGestureInProgress();
    CommonPopupBoxState *b = box(QStringLiteral("pageBox"));
    ASSERT_NE(b, nullptr);
    QPoint at = centreOf(b);
    touchPress(at);
    ASSERT_TRUE(b->isOpen());
    // Towards the end edge, the way a drag-back goes, and down onto a row.
    for (int i = 0; i < 5; ++i) {
        at += QPoint(15, 10);
        touchMove(at);
        driver.advanceBy(120);
        EXPECT_FALSE(page->dragBack()) << i;
    }
    touchRelease(at);
    EXPECT_FALSE(page->dragBack());
    driver.advanceBy(400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log().isEmpty()) << "the slide chose the row under the finger";
    // The first page and the pushed one: the popup has closed, and the slide has not taken the
    // page with it.
    EXPECT_EQ(nav()->depth(), 2) << "the page stays";
}

TEST_F(PopupBoxTest, Screenshots)
{
    test::forEachShotLook([&](const QString &suffix) {
        CommonPopupBoxState *b = plain();
        press(centreOf(b));
        release(centreOf(b));
        // The picture must be standing in before the clock moves, or the first shot would show the
        // plain button instead of the opening.
        ASSERT_TRUE(test::waitFor([b] { return b->hidden(); }, 10000));
        // 120 ms in, the morph is caught halfway; the later 800 ms brings it to rest for the
        // second shot.
        driver.advanceBy(120);
        test::saveScreenshot(QStringLiteral("popup/box-opening-") + suffix, scene->grab());
        driver.advanceBy(800);
        test::saveScreenshot(QStringLiteral("popup/box-open-") + suffix, scene->grab());
        closeAll();
    });
}

} // namespace
