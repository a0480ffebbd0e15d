/*
 * Checks how a list row grows into a full page and shrinks back, first through the plain functions
 * in containerValues and then through a real navigator with a list of rows. In the scene tests a
 * tap opens an OpenContainerRoute, a manual clock steps its animation, and the row's visuals move
 * between the row and the route's transition. The value a page closes with travels back to the row
 * and is collected in closedWith on the scene root. A route's clock only starts once its
 * controller is unmuted, so tests go through open() before they count milliseconds.
 */
#include "manual_animation_driver.h"
#include "navigator_scenes.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/env/kit_environment.h"
#include "ui/motion/curves.h"
#include "ui/navigator/navigator.h"
#include "ui/open_container/container_values.h"
#include "ui/open_container/open_container.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

using Status = AnimationStatus;

// A transition counts as interrupted when both the older and the newer status are running ones,
// that is forward and reverse in either order. Starting from rest, as in completed to reverse, is
// an ordinary close.
TEST(ContainerValues, InterruptedOnlyBetweenTwoRunningStatuses)
{
    struct Case {
        std::optional<Status> older;
        std::optional<Status> newer;
        bool interrupted;
    };
    const Case cases[] = {
        {std::nullopt, Status::forward, false},
        {Status::forward, Status::completed, false},
        {Status::completed, Status::reverse, false},
        {Status::forward, Status::reverse, true},
        {Status::reverse, Status::forward, true},
        {Status::dismissed, Status::forward, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(containerValues::transitionWasInterrupted(c.older, c.newer), c.interrupted);
    }
    // The second argument says whether the transition was interrupted. Only an uninterrupted
    // reverse uses the closing curve.
    EXPECT_TRUE(containerValues::closing(Status::reverse, false));
    EXPECT_FALSE(containerValues::closing(Status::reverse, true)) << "a turn mid-opening keeps the opening's curve";
    EXPECT_FALSE(containerValues::closing(Status::forward, false));
}

TEST(ContainerValues, ProgressAndFadeOpeningAndClosing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        bool settled;
        bool closing;
        double progress;
        double fade;
    };
    // While opening, the fade runs from 0.2 to 0.4, so 0.3 gives (0.3 - 0.2) / 0.2 = 0.5. Closing
    // counts from the other end: v = 0.7 is 0.3 into the close, with progress 1 - curve(0.3) and
    // the fade halfway down again. The last row is settled, which forces the fade to 1 although v
    // = 0.1 would otherwise give 0.
    const Case cases[] = {
        {0, false, false, 0, 0},
        {0.2, false, false, motionCurves::fastOutSlowIn(0.2), 0},
        {0.3, false, false, motionCurves::fastOutSlowIn(0.3), 0.5},
        {0.4, false, false, motionCurves::fastOutSlowIn(0.4), 1},
        {0.7, false, true, 1 - motionCurves::fastOutSlowIn(0.3), 0.5},
        {0.6, false, true, 1 - motionCurves::fastOutSlowIn(0.4), 0},
        {0.9, false, true, 1 - motionCurves::fastOutSlowIn(0.1), 1},
        {1, false, true, 1, 1},
        {0.1, true, false, motionCurves::fastOutSlowIn(0.1), 1},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(containerValues::progress(c.v, c.closing), c.progress, 1e-12) << c.v;
        EXPECT_NEAR(containerValues::fade(c.v, c.settled, c.closing), c.fade, 1e-12) << c.v;
    }
    // A value that isn't a number must leave the page fully shown, not hidden or half faded.
    EXPECT_EQ(containerValues::fade(nan, false, false), 1);
    EXPECT_TRUE(containerValues::settled(Status::completed, false));
    // The second flag makes even a running reverse count as settled.
    EXPECT_TRUE(containerValues::settled(Status::reverse, true));
    EXPECT_FALSE(containerValues::settled(Status::forward, false));
}

// Sections of the kit's open rows in a list, in a root navigator; each
// row's page has a button and closes with a value.
const QByteArray containerScene = test::phoneNavigatorScene(R"(
Rectangle {
    color: Theme.colors.surface
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: 4
        delegate: Section {
            id: section
            required property int index
            width: ListView.view.width
            title: UiLocalizations.sort + " " + index
            Repeater {
                model: 6
                ListItem {
                    required property int index
                    objectName: "row" + section.index + "_" + index
                    kind: ListItem.Open
                    title: UiLocalizations.search + " " + index
                    page: pageComponent
                    onChanged: value => root.closedWith = root.closedWith.concat([value])
                }
            }
        }
    }
}
)",
    R"(
    property var closedWith: []
    property int pageButtonClicks: 0
    property int pagesBuilt: 0
    // What an open page registers as its result for a back without a value.
    property var pageResultValue: undefined
    Component {
        id: pageComponent
        Rectangle {
            objectName: "page"
            property var closeContainer
            color: Theme.colors.surface
            Component.onCompleted: {
                root.pagesBuilt++
                if (root.pageResultValue !== undefined)
                    BaseNavigator.pageResult(this, () => root.pageResultValue)
            }
            AppText { x: 24; y: 24; text: UiLocalizations.back }
            Rectangle {
                objectName: "pageButton"
                x: 100; y: 200; width: 200; height: 80
                color: Theme.colors.primary
                MouseArea { anchors.fill: parent; onClicked: root.pageButtonClicks++ }
            }
        }
    }
)");

// Gives every test a fresh scene with the list in a root navigator, plus helpers to find rows, tap
// them and reach the route. Rows are named by section and index, so row(1, 2) is the third row of
// the second section.
class OpenContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mobile view is a process-wide setting. It is set before the scene is built, so the first
        // layout already uses it, and TearDown resets it for other tests.
        KitEnvironment::instance().setMobileView(true);
        scene = std::make_unique<QmlScene>(containerScene, QSize(400, 600));
        ASSERT_TRUE(scene->ok());
        (void)scene->grab();
    }
    void TearDown() override { KitEnvironment::instance().setMobileView(false); }

    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return test::findItem(scene->root(), name); }
    [[nodiscard]] QQuickItem *row(int section = 0, int i = 1) const
    {
        return item(QStringLiteral("row%1_%2").arg(section).arg(i));
    }
    // Null as long as the current route is not a container route, for example before a row is
    // opened.
    [[nodiscard]] OpenContainerRoute *route() const
    {
        return qobject_cast<OpenContainerRoute *>(nav()->currentRoute());
    }
    [[nodiscard]] QVariantList closedWith() const { return scene->root()->property("closedWith").toList(); }

    // Takes a point in scene coordinates, so callers map an item's position with mapToScene first.
    void click(QPointF at) { QTest::mouseClick(&scene->view(), Qt::LeftButton, Qt::NoModifier, at.toPoint()); }
    /// Opens the row's page with a tap, and lets the route's clock start.
    OpenContainerRoute *open(ManualAnimationDriver &driver, QQuickItem *r)
    {
        click(r->mapToScene(QPointF(r->width() / 2, r->height() / 2)));
        OpenContainerRoute *opened = route();
        EXPECT_NE(opened, nullptr);
        if (opened != nullptr) {
            // The controller starts muted. This wait happens in real time and does not use up any
            // of the manual clock.
            EXPECT_TRUE(test::waitFor([opened] { return !opened->controller()->muted(); }, 10000));
        }
        // The clock starts at the first frame after that.
        driver.advanceBy(10);
        return opened;
    }
    /// Where the row's visuals are: in the route or in the row.
    [[nodiscard]] static bool inRoute(QQuickItem *r, OpenContainerRoute *route)
    {
        // A row without content counts as not being in the route.
        QQuickItem *content = r->property("containerContent").value<QQuickItem *>();
        return content != nullptr && route->containerTransition()->isAncestorOf(content);
    }

    std::unique_ptr<QmlScene> scene;
};

// Follows the whole opening in steps of 10 ms and compares every frame with values worked out from
// the row's rectangle before the tap.
TEST_F(OpenContainerTest, OpeningGrowsOutOfTheRowWhileTheListHoldsItsPlace)
{
    ManualAnimationDriver driver;
    QQuickItem *r = row();
    QQuickItem *below = row(0, 2);
    const double belowY = below->mapToScene(QPointF()).y();
    // Measured in the navigator's coordinates, the same ones closedRect and currentRect use.
    const QRectF rowRect = r->mapRectToItem(nav(), r->boundingRect());
    // Kept from before the tap, so later checks can tell that this very item moves into the route
    // and no copy is made.
    QQuickItem *content = r->property("containerContent").value<QQuickItem *>();
    OpenContainerRoute *opened = open(driver, r);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->closedRect(), rowRect);
    QQuickItem *page = item(QStringLiteral("page"));
    ASSERT_NE(page, nullptr);
    ContainerTransition *transition = opened->containerTransition();
    const QRectF box(QPointF(), nav()->size());
    for (int ms = 0; ms <= 300; ms += 10) {
        SCOPED_TRACE(ms);
        const double v = opened->animation()->value();
        EXPECT_EQ(below->mapToScene(QPointF()).y(), belowY) << "the placeholder holds the slot";
        EXPECT_EQ(r->property("containerContent").value<QQuickItem *>(), content);
        const bool away = inRoute(r, opened);
        // The two flags must differ: equal values would mean that the visuals are in both places
        // or in neither.
        EXPECT_NE(away, r->isAncestorOf(content)) << "the row is in exactly one place";
        // The opening lasts 300 ms, so the fade's range of 0.2 to 0.4 is 60 to 120 ms. Before it
        // the page is hidden and after it fully shown.
        if (ms < 60) {
            EXPECT_EQ(transition->fade(), 0);
        }
        if (ms >= 120 && opened->animation()->status() != AnimationStatus::completed) {
            EXPECT_EQ(transition->fade(), 1);
        }
        if (opened->animation()->status() != AnimationStatus::completed) {
            const double p = containerValues::progress(v, false);
            // Each edge is interpolated from the row to the whole navigator by the eased progress.
            // With a row at y 100 and height 50 in a navigator 600 high, a progress of 0.5 gives y
            // 50 and height 325.
            const QRectF expected(rowRect.x() + (box.x() - rowRect.x()) * p, rowRect.y() + (box.y() - rowRect.y()) * p,
                rowRect.width() + (box.width() - rowRect.width()) * p,
                rowRect.height() + (box.height() - rowRect.height()) * p);
            EXPECT_NEAR(transition->currentRect().y(), expected.y(), 1e-6);
            EXPECT_NEAR(transition->currentRect().height(), expected.height(), 1e-6);
        }
        driver.advanceBy(10);
    }
    EXPECT_EQ(opened->animation()->status(), AnimationStatus::completed);
    EXPECT_EQ(transition->currentRect(), box);
    // Neither growing nor settling may build the page a second time.
    EXPECT_EQ(scene->root()->property("pagesBuilt").toInt(), 1);
}

TEST_F(OpenContainerTest, APressBeforeThePageShowsReachesNothing)
{
    ManualAnimationDriver driver;
    OpenContainerRoute *opened = open(driver, row());
    // 30 ms of 300 is a value of about 0.1, before the page starts to fade in.
    driver.advanceBy(30);
    ASSERT_LT(opened->animation()->value(), 0.2);
    // This is the centre of the page's button once the page fills the window, yet the click must
    // not get through.
    click({200, 240});
    EXPECT_EQ(scene->root()->property("pageButtonClicks").toInt(), 0);
    // Now 150 ms in, at about 0.5: the page is fully shown but its rectangle is still growing. The
    // button's position is therefore mapped from where it is now.
    driver.advanceBy(120);
    ASSERT_GT(opened->animation()->value(), 0.4);
    ASSERT_LT(opened->animation()->value(), 0.6);
    QQuickItem *button = item(QStringLiteral("pageButton"));
    click(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
    EXPECT_EQ(scene->root()->property("pageButtonClicks").toInt(), 1);
}

// Runs through the ways a page can close in one scene, and checks the value handed back and the
// rectangle the page shrinks into.
TEST_F(OpenContainerTest, ClosingHandsTheValueAndShrinksIntoTheRowsNewPlace)
{
    struct Case {
        const char *what;
        QVariant closeWith; // invalid: back without a value
        QVariant pageResult; // invalid: the page registers none
        double scrollBy;
        QVariant expected;
    };
    const Case cases[] = {
        {"closeContainer", QStringLiteral("x"), QVariant(), 0, QStringLiteral("x")},
        {"back", QVariant(), QVariant(), 0, QVariant()},
        {"back with the page's result", QVariant(), QStringLiteral("kept"), 0, QStringLiteral("kept")},
        {"scrolled", QStringLiteral("y"), QVariant(), 120, QStringLiteral("y")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the scene, so what the previous one collected is cleared first.
        scene->root()->setProperty("closedWith", QVariantList());
        // Must be set before the row is opened, because the page reads it once, when it is
        // completed, to decide whether to register a result. An invalid value arrives in QML as
        // undefined, and then none is registered.
        scene->root()->setProperty("pageResultValue", c.pageResult);
        ManualAnimationDriver driver;
        QQuickItem *r = row(1, 2);
        QQuickItem *content = r->property("containerContent").value<QQuickItem *>();
        OpenContainerRoute *opened = open(driver, r);
        driver.advanceBy(320);
        QQuickItem *list = item(QStringLiteral("list"));
        // Moves the row while its page covers the list. In the last case it ends up 120 away from
        // where it was tapped.
        list->setProperty("contentY", list->property("contentY").toDouble() + c.scrollBy);
        // Measured after the scroll: the close has to aim at the row's present place, not at the
        // one it opened from.
        const QRectF target = r->mapRectToItem(nav(), r->boundingRect());
        QQuickItem *page = item(QStringLiteral("page"));
        if (c.closeWith.isValid()) {
            // The page receives closeContainer as a JavaScript function, and its argument becomes
            // the result. The other branch goes back without a value, which leaves it to the
            // page's registered result, if there is one.
            QJSValue close = page->property("closeContainer").value<QJSValue>();
            ASSERT_TRUE(close.isCallable());
            close.call({QJSValue(c.closeWith.toString())});
        } else {
            nav()->maybePop();
        }
        // The value is there as soon as the close is asked for, before the animation moves. Going
        // back without a value still reports exactly one entry, an invalid one.
        EXPECT_EQ(closedWith(), QVariantList{c.expected});
        (void)scene->grab();
        driver.advanceBy(10);
        // The row has been measured again by the first step of the close.
        EXPECT_EQ(opened->closedRect(), target);
        while (opened->animation()->status() != AnimationStatus::dismissed) {
            EXPECT_NE(inRoute(r, opened), r->isAncestorOf(content)) << "one place every frame";
            driver.advanceBy(10);
        }
        EXPECT_TRUE(r->isAncestorOf(content)) << "back in its row";
        EXPECT_TRUE(content->isVisible());
        QCoreApplication::processEvents();
        // The next case looks for the same row, so the list goes back to the top.
        list->setProperty("contentY", 0);
    }
}

// A pop during the opening turns the animation round without changing its curve. Switching to 1 -
// curve(1 - v) at the same v would make the rectangle jump.
TEST_F(OpenContainerTest, ClosingMidOpeningKeepsTheOpeningCurve)
{
    ManualAnimationDriver driver;
    OpenContainerRoute *opened = open(driver, row());
    // A third of the way in, so the fade is (0.333 - 0.2) / 0.2, or about 0.67, at the moment of
    // the turn.
    driver.advanceBy(100);
    const double v = opened->animation()->value();
    nav()->pop();
    EXPECT_TRUE(opened->transitionWasInterrupted());
    EXPECT_FALSE(opened->closing());
    EXPECT_NEAR(opened->progress(), motionCurves::fastOutSlowIn(v), 1e-9);
    EXPECT_EQ(opened->fade(), containerValues::fade(v, false, false));
}

// With its row destroyed, the route has nothing to measure or to give the visuals back to. It must
// still close, using the rectangle it measured last.
TEST_F(OpenContainerTest, ARemovedRowLeavesTheLastRectangle)
{
    ManualAnimationDriver driver;
    OpenContainerRoute *opened = open(driver, row());
    driver.advanceBy(320);
    const QRectF last = opened->closedRect();
    // The guarded pointer turns null when the row is deleted, which proves that the list really
    // let go of it.
    QPointer<QQuickItem> removed = row();
    // The list lets go of its rows while the page is open.
    item(QStringLiteral("list"))->setProperty("model", 0);
    // Items released with deleteLater are only deleted when their deferred delete event is
    // delivered, so it is sent here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
    nav()->pop(QStringLiteral("gone"));
    // The row that would have collected the value is gone, so it is read from the route.
    EXPECT_EQ(opened->popped().value(), QStringLiteral("gone"));
    (void)scene->grab();
    driver.advanceBy(10);
    EXPECT_EQ(opened->closedRect(), last) << "the measurement is skipped";
    EXPECT_GT(opened->containerTransition()->currentRect().width(), 0);
    driver.advanceBy(320);
    QCoreApplication::processEvents();
    // Only the first page is left: the close ran to its end without a row.
    EXPECT_EQ(nav()->depth(), 1);
}

// Going back by dragging doesn't shrink the page. The row gets its visuals back when the drag
// starts, and the transition keeps the full rectangle from then on.
TEST_F(OpenContainerTest, ADragBackReturnsTheRowAtOnceAndSlidesThePage)
{
    ManualAnimationDriver driver;
    QQuickItem *r = row();
    QQuickItem *content = r->property("containerContent").value<QQuickItem *>();
    OpenContainerRoute *opened = open(driver, r);
    driver.advanceBy(320);
    ASSERT_TRUE(opened->canDragBack());
    opened->startDragBack();
    EXPECT_TRUE(r->isAncestorOf(content)) << "the same item, back at the drag's start";
    // Being settled keeps the fade at 1 while the drag changes the animation's value.
    EXPECT_TRUE(opened->settled());
    opened->updateDragBack(0.3);
    EXPECT_EQ(opened->containerTransition()->currentRect(), QRectF(QPointF(), nav()->size())) << "no shrinking";
    // This drag ends in a pop, as the depth of 1 below shows.
    opened->endDragBack(5);
    driver.advanceBy(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_TRUE(r->isAncestorOf(content));
}

TEST_F(OpenContainerTest, ScreenshotsHalfwayOpenAndClosed)
{
    test::forEachShotLook([&](const QString &look) {
        ManualAnimationDriver driver;
        OpenContainerRoute *opened = open(driver, row(0, 3));
        // Half of the 300 ms opening.
        driver.advanceBy(150);
        test::saveScreenshot(QStringLiteral("open_container/opening-") + look, scene->grab());
        driver.advanceBy(200);
        nav()->pop();
        (void)scene->grab();
        driver.advanceBy(150);
        test::saveScreenshot(QStringLiteral("open_container/closing-") + look, scene->grab());
        // 150 + 200 ms is more than the close needs, so the next look starts from the plain list
        // again.
        driver.advanceBy(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(opened->animation()->status(), AnimationStatus::dismissed);
    });
}

} // namespace
