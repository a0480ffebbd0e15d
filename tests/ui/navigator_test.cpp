/*
 * Puts a navigator in a real scene through pushes, pops, a swap of the navigator itself, sheets
 * and drags back, and checks routes, results and animation values on the way. Two clocks are at
 * work: animations move only by the manual driver's steps, while frames and queued events come
 * from the real event loop. A pushed page is therefore first awaited until its controller is
 * unmuted, and only then stepped to its end. The fixture collects page results in a list, so its
 * size tells how many pages have completed. Drags are sent to the window as mouse or touch events
 * by a small pointer class.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/motion/curves.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/drag_back_detector.h"
#include "ui/navigator/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

TEST(AnimationController, RunsEachWayAndHoldsWhileMuted)
{
    ManualAnimationDriver driver;
    AnimationController c;
    c.setDuration(200);
    c.setReverseDuration(100);
    c.forward();
    EXPECT_EQ(c.status(), AnimationStatus::forward);
    driver.advanceBy(100);
    // 100 of 200 ms is 0.5; the margin of 0.06 leaves room for one 10 ms frame, which is 0.05
    // here.
    EXPECT_NEAR(c.value(), 0.5, 0.06);
    driver.advanceBy(120);
    EXPECT_EQ(c.value(), 1);
    EXPECT_EQ(c.status(), AnimationStatus::completed);
    c.reverse();
    driver.advanceBy(50);
    // 50 ms of the 100 ms way back. Had the forward duration been used, the value would be 0.75,
    // well outside the margin, which again allows for one frame (0.1).
    EXPECT_NEAR(c.value(), 0.5, 0.11) << "the reverse duration";
    driver.advanceBy(70);
    EXPECT_EQ(c.status(), AnimationStatus::dismissed);

    c.setValue(0.4);
    EXPECT_EQ(c.status(), AnimationStatus::reverse) << "a value between the bounds keeps the direction";
    c.animateTo(1, 100, [](double t) { return t * t; });
    driver.advanceBy(50);
    // Half the time gives t = 0.5 and a curve value of 0.25, so 0.55 is expected. Without the
    // curve it would be 0.7, and the margin keeps the two apart.
    EXPECT_NEAR(c.value(), 0.4 + 0.6 * 0.25, 0.08);
    driver.advanceBy(70);
    EXPECT_EQ(c.status(), AnimationStatus::completed);

    c.setValue(0);
    c.setMuted(true);
    // A muted controller accepts the run and reports its direction, but its value stays put
    // however far the driver steps.
    c.forward();
    driver.advanceBy(100);
    EXPECT_EQ(c.value(), 0);
    EXPECT_EQ(c.status(), AnimationStatus::forward);
    c.setMuted(false);
    driver.advanceBy(100);
    // Had the 100 ms spent muted counted as well, the run would already be at 1.
    EXPECT_NEAR(c.value(), 0.5, 0.06) << "the clock starts at the unmute";

    EXPECT_EQ(motionCurves::fastEaseInToSlowEaseOut(0), 0);
    EXPECT_NEAR(motionCurves::fastEaseInToSlowEaseOut(0.198), 0.541, 1e-3);
    EXPECT_EQ(motionCurves::fastEaseInToSlowEaseOut(1), 1);
}

// A navigator in a Loader (so a test can swap it), a caller that follows
// whichever navigator is loaded, and a page that shows a catalogue text.
const QByteArray navigatorScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property bool mobile: true
    property bool mirrored: false
    property int built: 0
    LayoutMirroring.enabled: root.mirrored
    LayoutMirroring.childrenInherit: true
    ViewScope {
        anchors.fill: parent
        size: Qt.size(root.width, root.height)
        isMobile: root.mobile
        Loader {
            id: loader
            objectName: "loader"
            anchors.fill: parent
            sourceComponent: navA
        }
        Item {
            objectName: "caller"
            parent: loader.item
        }
    }
    Component {
        id: firstPage
        Rectangle {
            objectName: "first"
            color: Theme.colors.surface
            AppText { x: 24; y: 24; text: UiLocalizations.search }
        }
    }
    Component {
        id: navA
        Navigator { objectName: "nav"; initialPage: firstPage }
    }
    Component {
        id: navB
        Navigator { objectName: "nav"; initialPage: firstPage }
    }
    Component {
        id: page
        Rectangle {
            objectName: "page"
            color: Theme.colors.surfaceContainer
            Component.onCompleted: root.built++
            AppText { x: 24; y: 24; text: UiLocalizations.back }
            ListView {
                objectName: "list"
                y: 80
                width: parent.width
                height: parent.height - 80
                model: 40
                delegate: root.kitRows ? kitRow : textRow
            }
            Rectangle {
                objectName: "button"
                property int clicks: 0
                x: 300; y: 20; width: 80; height: 40
                color: Theme.colors.primary
                TapHandler { onTapped: parent.clicks++ }
            }
        }
    }
    property bool kitRows: false
    Component {
        id: textRow
        AppText { width: ListView.view.width; height: 40; text: UiLocalizations.sort + " " + index }
    }
    Component {
        id: kitRow
        ListItem { width: ListView.view.width; title: UiLocalizations.sort + " " + index; tapAction: function() {} }
    }
    function pageComponent() { return page; }
    function swap() { loader.sourceComponent = loader.sourceComponent === navA ? navB : navA; }
}
)";

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The width of 400 matters to the drag tests, which turn pixels into shares of it.
        scene = std::make_unique<QmlScene>(navigatorScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
    }

    // Looked up afresh at each call, because a swap replaces the object; both components give it
    // the same name. It is null when no navigator is in the tree, so code that waits for a swap
    // has to check.
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    [[nodiscard]] QQuickItem *caller() const
    {
        return qobject_cast<QQuickItem *>(scene->root()->findChild<QObject *>(QStringLiteral("caller")));
    }
    [[nodiscard]] PageSpec page() const
    {
        QVariant component;
        // QML ids can't be reached from C++, so the scene hands its component out through a
        // function. The component belongs to the scene and must not be deleted or kept beyond it.
        QMetaObject::invokeMethod(scene->root(), "pageComponent", Q_RETURN_ARG(QVariant, component));
        return PageSpec{qvariant_cast<QQmlComponent *>(component), {}};
    }
    // Counts how many times the pushed page was really constructed, which shows a page built twice
    // even where the depth looks right.
    [[nodiscard]] int built() const { return scene->root()->property("built").toInt(); }

    /// Pushes the page and records its result.
    PageRoute *push()
    {
        // A page that ends without an answer calls back too, with a null value, so the size of the
        // list counts completions and not just answers.
        BaseNavigator::push(caller(), page(), [this](const QVariant &result) { results.append(result); });
        return qobject_cast<PageRoute *>(nav()->currentRoute());
    }
    /// Lets the pushed route arrive.
    void arrive(ManualAnimationDriver &driver)
    {
        // The entry stays muted until a first frame is drawn, and frames come in real time.
        // Stepping the driver before that would leave the value at 0. The 500 ms that follow are
        // more than the 450 ms a mobile entry takes.
        EXPECT_TRUE(test::waitFor([this] { return !nav()->currentRoute()->controller()->muted(); }, 10000));
        driver.advanceBy(500);
    }

    // Made before the scene and gone after it: a page still open when the
    // scene goes completes with null.
    QVariantList results;
    std::unique_ptr<QmlScene> scene;
};

TEST_F(NavigatorTest, MobilePushReturnsThePageResultOnce)
{
    ManualAnimationDriver driver;
    scene->root()->setProperty("mobile", true);
    PageRoute *route = push();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->kind(), PageRoute::Kind::mobile);
    arrive(driver);
    EXPECT_EQ(nav()->depth(), 2);
    EXPECT_FALSE(nav()->backdropOf(route)->isVisible()) << "the page below a settled opaque page is hidden";
    EXPECT_TRUE(nav()->pop(QStringLiteral("chosen")));
    // The result is there as soon as pop() returns, before any step of the exit has been made.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first(), QStringLiteral("chosen"));
    // Runs the exit to its end; a frame and a round of events then let the route leave the
    // history. The last check of the list shows that the finished exit does not deliver the result
    // again.
    driver.advanceBy(500);
    (void)scene->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(built(), 1);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(NavigatorTest, DesktopPageDroppedWithItsNavigatorIsPushedAgainOnce)
{
    ManualAnimationDriver driver;
    scene->root()->setProperty("mobile", false);
    PageRoute *route = push();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->kind(), PageRoute::Kind::desktop);
    arrive(driver);
    // Turns null only when the old navigator is really destroyed, which looking it up by name
    // could not tell, since its successor has the same name.
    const QPointer<Navigator> dropped = nav();
    QMetaObject::invokeMethod(scene->root(), "swap");
    ASSERT_TRUE(test::waitFor(
        [this, &dropped] {
            // A loader's old item goes by a deferred delete, which processEvents() called outside
            // a running event loop doesn't deliver, so these events are asked for by type.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Depth 2 means the first page plus the page pushed again.
            return dropped.isNull() && nav() != nullptr && nav()->depth() == 2;
        },
        10000));
    (void)scene->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(nav()->depth(), 2);
    // One construction for each navigator. It is looked at after a further frame and round of
    // events, so a second push arriving late would show.
    EXPECT_EQ(built(), 2);
    // Losing the navigator is not an answer: the caller's callback stays open and is served by the
    // page pushed again, which gives the 7 below.
    EXPECT_TRUE(results.isEmpty());
    arrive(driver);
    nav()->pop(7);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().toInt(), 7);
}

TEST_F(NavigatorTest, DesktopPageWhoseCallerIsGoneOpensNothing)
{
    ManualAnimationDriver driver;
    scene->root()->setProperty("mobile", false);
    push();
    arrive(driver);
    // With its caller gone there is nothing left to push the page again for, so the swap has to
    // complete it with no answer.
    delete caller();
    QMetaObject::invokeMethod(scene->root(), "swap");
    ASSERT_TRUE(test::waitFor(
        [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return results.size() == 1;
        },
        10000));
    // Accepts both forms of no answer, an invalid QVariant and a valid one holding null, and fails
    // only on a real value.
    EXPECT_FALSE(results.first().isValid() && !results.first().isNull());
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(built(), 1);
}

TEST_F(NavigatorTest, EntryStartsAfterTheFirstFrame)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    AnimationController *controller = route->controller();
    EXPECT_TRUE(controller->muted());
    EXPECT_EQ(controller->value(), 0);
    EXPECT_EQ(controller->status(), AnimationStatus::forward);
    // The page has its full width already while the entry stands at 0.
    EXPECT_EQ(route->page()->width(), 400);
    ASSERT_TRUE(test::waitFor([&] { return !controller->muted(); }, 10000));
    EXPECT_EQ(controller->value(), 0) << "the first frame was drawn at 0";
    driver.advanceBy(440);
    EXPECT_LT(controller->value(), 1);
    // 440 of 450 ms is about 0.978, and one frame is about 0.022. The 20 ms after it make 460,
    // past the end.
    EXPECT_NEAR(controller->value(), 440.0 / 450, 0.03);
    driver.advanceBy(20);
    EXPECT_EQ(controller->value(), 1);
    EXPECT_EQ(controller->status(), AnimationStatus::completed);
}

TEST_F(NavigatorTest, TickerModeOffKeepsTheEntryMuted)
{
    ManualAnimationDriver driver;
    nav()->setTickerMode(false);
    PageRoute *route = push();
    // By the second frame an entry would normally be unmuted, so what still holds it here is the
    // ticker mode; the 500 ms would otherwise have finished it.
    ASSERT_TRUE(test::waitForFrames(scene->view(), 2));
    driver.advanceBy(500);
    EXPECT_TRUE(route->controller()->muted());
    EXPECT_EQ(route->controller()->value(), 0);
}

// A sheet route as the sheet entry points will make them: it drives the
// cover of the route below it.
class TestSheetRoute : public Route {
public:
    void didChangePrevious(Route *previous) override
    {
        Route::didChangePrevious(previous);
        cover.coverPrevious(this, previous);
    }
    void dispose() override
    {
        // The cover of the route below follows this sheet's animation, so it is let go before the
        // base class disposes of the route.
        cover.uncover(this);
        Route::dispose();
    }
    // Keeps the route below in view, where its cover can be seen.
    bool opaque() const override { return false; }

protected:
    AnimationController *createAnimationController() override
    {
        // Owned by the route through its QObject parent.
        auto *controller = new AnimationController(this);
        controller->setDuration(300);
        return controller;
    }
    void buildContent(QQuickItem *) override { }

private:
    SheetCoverRouteMixin cover;
};

TEST_F(NavigatorTest, SheetCoverFollowsTheSheetOnTop)
{
    ManualAnimationDriver driver;
    auto *first = scene->root()->findChild<QQuickItem *>(QStringLiteral("first"));
    ASSERT_NE(first, nullptr);
    AnimationValue *pageCover = sheetCoverOf(first);
    // An item outside any route gets the shared value that stays dismissed, not null, so callers
    // can read it without a check.
    EXPECT_EQ(sheetCoverOf(scene->root()), AnimationValue::alwaysDismissed());
    EXPECT_EQ(pageCover->value(), 0);

    auto *sheet = new TestSheetRoute;
    nav()->push(sheet);
    // Unlike a pushed page, the sheet is not awaited first: it moves by the steps at once, and 150
    // of its 300 ms bring it near the middle.
    driver.advanceBy(150);
    EXPECT_GT(pageCover->value(), 0.3);
    EXPECT_EQ(pageCover->value(), sheet->animation()->value());
    nav()->pop();
    driver.advanceBy(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(pageCover->value(), 0);
    // A value of 0 alone would not prove the release, as a dismissed sheet's own animation reads 0
    // too. The parent shows that the cover no longer points at the sheet that left.
    EXPECT_EQ(static_cast<ProxyAnimation *>(pageCover)->parentAnimation(), AnimationValue::alwaysDismissed());

    // Stacked: the upper sheet drives the lower one's cover, not the page's.
    auto *lower = new TestSheetRoute;
    nav()->push(lower);
    driver.advanceBy(400);
    auto *upper = new TestSheetRoute;
    nav()->push(upper);
    driver.advanceBy(100);
    EXPECT_EQ(coverOfRoute(lower)->parentAnimation(), upper->animation());
    // The upper sheet is only a third of the way in (100 of 300 ms), while the page keeps the 1 of
    // the settled lower sheet. Following the upper one would have made it drop.
    EXPECT_EQ(pageCover->value(), 1);
    // The lower sheet leaves while the upper stays: the page follows the upper.
    nav()->removeRoute(lower);
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<ProxyAnimation *>(pageCover)->parentAnimation(), upper->animation());
    // The upper sheet has run 100 ms; 300 more take it, and the page cover that now follows it, to
    // the end.
    driver.advanceBy(300);
    EXPECT_EQ(pageCover->value(), 1);
}

// A sheet left open when its window goes, with a task awaiting its answer
// (the sign-in sheet at exit): the task ends with no answer, and its frame
// goes with everything it held.
QCoro::Task<void> awaitSheet(RouteResult popped, std::shared_ptr<int> held, std::optional<QVariant> *answer)
{
    // `held` is taken by value and so lives in the coroutine's frame while the task waits here.
    // `answer` is only pointed to and must outlive the task.
    const QVariant value = co_await popped.wait();
    (void)held;
    // Fills the optional even when the value is null, which tells a task that ended with no answer
    // from one that was never resumed.
    answer->emplace(value);
}

TEST_F(NavigatorTest, ASheetLeftOpenWhenTheWindowGoesEndsItsAwaitingTask)
{
    ManualAnimationDriver driver;
    auto *sheet = new TestSheetRoute;
    nav()->push(sheet);
    driver.advanceBy(400);
    auto held = std::make_shared<int>(0);
    // The shared pointer is moved into the task below, which makes the coroutine's frame its only
    // owner. Once this weak pointer expires, the frame is gone; a strong copy kept here would hide
    // that.
    const std::weak_ptr<int> frame = held;
    std::optional<QVariant> answer;
    (void)awaitSheet(sheet->popped(), std::move(held), &answer);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());

    // Destroys the window with the sheet still open, ahead of the fixture's own clean-up.
    scene.reset();
    ASSERT_TRUE(test::waitFor([&frame] { return frame.expired(); }, 10000)) << "the awaiting task never ended";
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNull());
}

// Pointer input through the window, with event times of its own.
class DragPointer {
public:
    DragPointer(QQuickView &view, bool touch)
        : view_(view)
        , touch_(touch)
    {
    }
    void press(QPointF at)
    {
        at_ = at;
        if (touch_) {
            QTest::touchEvent(&view_, device()).press(0, at.toPoint(), &view_);
        } else {
            mouse(QEvent::MouseButtonPress, at);
        }
    }
    /// Moves in steps of at most 10 px, one every `stepMs`.
    void moveTo(QPointF to, int stepMs = 16)
    {
        const QPointF delta = to - at_;
        // The longer axis sets the count: 160 px make 16 steps, 4 px make one, and no distance at
        // all still sends one event.
        const int steps
            = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(delta.x()), std::abs(delta.y())) / 10)));
        const QPointF start = at_;
        for (int i = 1; i <= steps; ++i) {
            // Nothing waits here: the time is only written into the mouse events, so their speed
            // is the same on a slow machine. 10 px every 5 ms reads as 2000 px/s.
            time_ += stepMs;
            // Reckoned from the start rather than from the last step, so rounding doesn't add up
            // and the last step lands on the target.
            at_ = start + delta * (double(i) / steps);
            if (touch_) {
                QTest::touchEvent(&view_, device()).move(0, at_.toPoint(), &view_);
                // Qt Quick holds touch moves back until the next frame and
                // merges them: a frame per move, as a finger gives.
                EXPECT_TRUE(test::waitForFrames(view_, 1));
            } else {
                mouse(QEvent::MouseMove, at_);
            }
        }
    }
    /// Releases after `restMs`.
    void release(int restMs = 100)
    {
        time_ += restMs;
        if (touch_) {
            // Touch events are not given `time_`, so a finger rests in real time, for 60 ms
            // whatever `restMs` says.
            QTest::qWait(60);
            QTest::touchEvent(&view_, device()).release(0, at_.toPoint(), &view_);
        } else {
            mouse(QEvent::MouseButtonRelease, at_);
        }
    }

private:
    static QPointingDevice *device()
    {
        // Made once and shared by every pointer, so press, moves and release come from the same
        // device.
        static QPointingDevice *touchscreen = QTest::createTouchDevice();
        return touchscreen;
    }
    void mouse(QEvent::Type type, QPointF at)
    {
        // Follows Qt's convention: a move names no button as its cause but lists the left one as
        // held, and a release names the button but no longer lists it.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, view_.mapToGlobal(at), button, buttons, Qt::NoModifier);
        event.setTimestamp(time_);
        QCoreApplication::sendEvent(&view_, &event);
    }

    QQuickView &view_;
    bool touch_;
    QPointF at_;
    quint64 time_ = 1000;
};

struct DragCase {
    const char *name;
    bool touch;
    bool mirrored;
    double to; // the share of the width dragged towards the end
    double backTo; // then back to this share (a fling back), or -1
    int stepMs;
    int backStepMs;
    bool pops;
};

class DragBackTest : public NavigatorTest, public ::testing::WithParamInterface<DragCase> { };

TEST_P(DragBackTest, ReleaseDecides)
{
    const DragCase &c = GetParam();
    ManualAnimationDriver driver;
    scene->root()->setProperty("mirrored", c.mirrored);
    PageRoute *route = push();
    arrive(driver);
    // A pop can take the route and its controller away before the test ends, so the pointer has to
    // notice that.
    const QPointer<AnimationController> controller = route->controller();
    ASSERT_TRUE(route->canDragBack());
    bool strictlyInside = true;
    QObject::connect(controller, &AnimationValue::valueChanged, controller, [&] {
        // Looks only at values set by the pointer, not by the settling run. While the finger holds
        // the page, the value must not touch 0 or 1, as either would report the animation as ended
        // in the middle of a drag.
        if (route->dragBack() && !controller->isRunning()) {
            strictlyInside = strictlyInside && controller->value() > 0 && controller->value() < 1;
        }
    });
    // Mirrored layouts drag to the left from the right-hand side: a share of 0.6 goes from 360 to
    // 120, where the plain case goes from 40 to 280.
    const double dir = c.mirrored ? -1 : 1;
    const double startX = c.mirrored ? 360 : 40;
    DragPointer pointer(scene->view(), c.touch);
    // A finger starts on the page where nothing else takes it (the list's
    // own touches are the test below); a mouse starts over the list.
    const double y = c.touch ? 70 : 400;
    pointer.press({startX, y});
    pointer.moveTo({startX + dir * 400 * c.to, y}, c.stepMs);
    EXPECT_TRUE(route->dragBack());
    EXPECT_TRUE(nav()->userGestureInProgress());
    // The slop's own travel is not part of the drag.
    EXPECT_NEAR(controller->value(), 1 - c.to, 0.06);
    if (c.backTo >= 0) {
        pointer.moveTo({startX + dir * 400 * c.backTo, y}, c.backStepMs);
    }
    // Flings are let go at once so that speed decides; the others rest first so that position
    // does. "flingOn" covers only 0.2 of the width and still pops, and "flingBack" ends at 0.55,
    // past the middle, yet stays because it was moving back.
    pointer.release(c.backTo >= 0 || c.stepMs < 16 ? 0 : 100);
    EXPECT_TRUE(strictlyInside);
    // The choice is made at the release itself, before the driver has stepped the settle.
    EXPECT_EQ(nav()->isPresent(route), !c.pops);
    // The settle is still going after 340 ms and over after 360, in all cases alike, however much
    // of the way was left.
    driver.advanceBy(340);
    EXPECT_TRUE(nav()->userGestureInProgress()) << "the settle keeps the gesture";
    driver.advanceBy(20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(nav()->userGestureInProgress());
    if (c.pops) {
        ASSERT_EQ(results.size(), 1);
    } else {
        ASSERT_FALSE(controller.isNull());
        EXPECT_EQ(controller->value(), 1);
        EXPECT_TRUE(results.isEmpty());
    }
}

// For slow drags the middle of the width is the border: 0.6 pops and 0.4 does not, by mouse or
// touch.
INSTANTIATE_TEST_SUITE_P(Table, DragBackTest,
    ::testing::Values(DragCase{"mouse60", false, false, 0.6, -1, 16, 0, true},
        DragCase{"mouse40", false, false, 0.4, -1, 16, 0, false},
        DragCase{"touch60", true, false, 0.6, -1, 16, 0, true}, DragCase{"touch40", true, false, 0.4, -1, 16, 0, false},
        DragCase{"flingOn", false, false, 0.2, -1, 5, 0, true},
        DragCase{"flingBack", false, false, 0.8, 0.55, 16, 5, false},
        DragCase{"mirrored60", false, true, 0.6, -1, 16, 0, true},
        DragCase{"mirrored40", true, true, 0.4, -1, 16, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NavigatorTest, DragBackIsRefused)
{
    ManualAnimationDriver driver;
    EXPECT_FALSE(qobject_cast<PageRoute *>(nav()->currentRoute())->canDragBack()) << "first route";
    PageRoute *route = push();
    EXPECT_FALSE(route->canDragBack()) << "during the entry";
    arrive(driver);
    EXPECT_TRUE(route->canDragBack());
    // A guard that answers false blocks leaving. The number returned is needed to take this one
    // guard off again.
    const int guard = route->addPopGuard(PopGuard{[] { return false; }, {}});
    EXPECT_FALSE(route->canDragBack()) << "guarded";
    route->removePopGuard(guard);
    // Stands in for a gesture from elsewhere. Start and stop must come in pairs, or the route
    // would go on refusing.
    nav()->didStartUserGesture();
    EXPECT_FALSE(route->canDragBack()) << "another gesture";
    nav()->didStopUserGesture();
    PageRoute *above = push();
    arrive(driver);
    nav()->pop();
    // Only part of the exit, so the page above is still on its way out; the 400 ms further down
    // finish it and the route accepts drags again.
    driver.advanceBy(100);
    EXPECT_FALSE(route->canDragBack()) << "a pop above runs";
    (void)above;
    driver.advanceBy(400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(route->canDragBack());

    // A refused press moves nothing.
    route->addPopGuard(PopGuard{[] { return false; }, {}});
    // The guard just added stays on. The 260 px dragged would be 0.65 of the width, enough to pop
    // if the press had been taken.
    DragPointer pointer(scene->view(), false);
    pointer.press({40, 400});
    pointer.moveTo({300, 400});
    pointer.release();
    EXPECT_FALSE(route->dragBack());
    EXPECT_EQ(route->controller()->value(), 1);
}

TEST_F(NavigatorTest, CancelDecidesByTheValueAndPageResultCompletes)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    arrive(driver);
    route->setPageResult([] { return QVariant(QStringLiteral("current")); });
    DragPointer pointer(scene->view(), false);
    pointer.press({40, 400});
    pointer.moveTo({300, 400}, 4);
    auto *detector = route->layer()->findChild<DragBackDetector *>();
    ASSERT_NE(detector, nullptr);
    ASSERT_TRUE(detector->dragging());
    // Losing the grab is how a cancel reaches the detector: no release comes, so the value has to
    // decide. About 0.65 of the width has been dragged, past the middle.
    detector->ungrabMouse();
    EXPECT_FALSE(detector->dragging());
    EXPECT_FALSE(nav()->isPresent(route)) << "a cancel past the middle pops, however fast";
    ASSERT_EQ(results.size(), 1);
    // A drag carries no result of its own, so the page's result function supplies it. The second
    // half shows that a value given to pop() wins over that function.
    EXPECT_EQ(results.first(), QStringLiteral("current"));

    PageRoute *second = push();
    arrive(driver);
    second->setPageResult([] { return QVariant(QStringLiteral("current")); });
    nav()->pop(QStringLiteral("explicit"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.last(), QStringLiteral("explicit"));
}

// A finger that starts over a list and moves sideways takes the page back
// as soon as it has moved past the touch slop, as it does on the page
// itself: the list below delays nothing.
class TouchDragBackTest : public NavigatorTest, public ::testing::WithParamInterface<bool> { };

TEST_P(TouchDragBackTest, OverAListStartsPastTheSlop)
{
    ManualAnimationDriver driver;
    scene->root()->setProperty("kitRows", GetParam());
    PageRoute *route = push();
    arrive(driver);
    // The list begins at 80, so 70 touches the page above it and 400 touches a row.
    for (const double y : {70.0, 400.0}) {
        SCOPED_TRACE(y);
        DragPointer pointer(scene->view(), true);
        const double startX = 40;
        pointer.press({startX, y});
        // Stays at -1 if no drag ever starts, which fails the lower bound below.
        double startedAt = -1;
        // Going 4 px at a time, the start is noticed up to 4 px late; the upper bound allows just
        // that much.
        for (double x = startX + 4; x <= startX + 120 && startedAt < 0; x += 4) {
            pointer.moveTo({x, y});
            if (route->dragBack()) {
                startedAt = x - startX;
            }
        }
        std::printf(
            "touch drag-back at y %.0f (%s rows) starts after %.0f px\n", y, GetParam() ? "kit" : "text", startedAt);
        EXPECT_GT(startedAt, DragBackDetector::touchSlop);
        EXPECT_LE(startedAt, DragBackDetector::touchSlop + 4);
        // Back to the start before letting go, so the page stays and the next height can use the
        // same route.
        pointer.moveTo({startX, y});
        pointer.release(0);
        driver.advanceBy(400);
        QCoreApplication::processEvents();
        ASSERT_TRUE(nav()->isPresent(route));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TouchDragBackTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return std::string(info.param ? "Kit" : "Text"); });

TEST_F(NavigatorTest, TouchTapsStillClickAndVerticalListsScroll)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    arrive(driver);
    QPointingDevice *device = QTest::createTouchDevice();
    auto *button = route->page()->findChild<QObject *>(QStringLiteral("button"));
    ASSERT_NE(button, nullptr);
    // The middle of the button, which spans 300 to 380 across and 20 to 60 down.
    QTest::touchEvent(&scene->view(), device).press(0, QPoint(340, 40), &scene->view());
    QTest::touchEvent(&scene->view(), device).release(0, QPoint(340, 40), &scene->view());
    QCoreApplication::processEvents();
    EXPECT_EQ(button->property("clicks").toInt(), 1);

    auto *list = route->page()->findChild<QQuickItem *>(QStringLiteral("list"));
    ASSERT_NE(list, nullptr);
    QPoint at(200, 600);
    QTest::touchEvent(&scene->view(), device).press(0, at, &scene->view());
    for (int i = 0; i < 20; ++i) {
        // Up by 300 px in all, with 7 px of sideways drift, as a real thumb is never quite
        // straight. The drift must not start a drag back.
        at += QPoint(i % 3 == 0 ? 1 : 0, -15);
        QTest::touchEvent(&scene->view(), device).move(0, at, &scene->view());
        // Gives Qt Quick time to handle the moves it holds back until a frame.
        QTest::qWait(5);
    }
    QTest::touchEvent(&scene->view(), device).release(0, at, &scene->view());
    EXPECT_GT(list->property("contentY").toDouble(), 100);
    EXPECT_FALSE(route->dragBack());
    EXPECT_EQ(route->controller()->value(), 1);
}

TEST_F(NavigatorTest, RootAdapterFollowsTheRootNavigator)
{
    ManualAnimationDriver driver;
    RootNavigatorAccess adapter;
    EXPECT_FALSE(adapter.canPop()) << "no root yet";
    // Must do nothing when there is no root navigator, rather than fail.
    adapter.popToFirst();
    nav()->setIsRoot(true);
    EXPECT_EQ(Navigator::root(), nav());
    EXPECT_FALSE(adapter.canPop()) << "only the first page";
    push();
    arrive(driver);
    push();
    arrive(driver);
    EXPECT_TRUE(adapter.canPop());
    adapter.popToFirst();
    // Both pages leave the history at once and complete, with no step of the driver between.
    EXPECT_EQ(nav()->depth(), 1);
    EXPECT_EQ(results.size(), 2);
    EXPECT_FALSE(adapter.canPop());
    // The root goes with its navigator.
    QMetaObject::invokeMethod(scene->root(), "swap");
    // The navigator swapped in was never made the root, so once the old one is deleted there is
    // none, and the adapter is back to its first state.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Navigator::root(), nullptr);
    EXPECT_FALSE(adapter.canPop());
}

TEST_F(NavigatorTest, EachPageIsOneAccessiblePane)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    arrive(driver);
    for (Route *r : nav()->history()) {
        auto *page = qobject_cast<PageRoute *>(r)->page();
        ASSERT_NE(page, nullptr);
        // The pane is the page's nearest accessible ancestor inside the route.
        QQuickItem *node = page->parentItem();
        QAccessibleInterface *pane = nullptr;
        // The search stops at the route's own layer, so a pane further out, shared by several
        // pages, would not count.
        for (; node != nullptr && node != r->layer(); node = node->parentItem()) {
            QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(node);
            if (candidate != nullptr && candidate->role() == QAccessible::Pane) {
                pane = candidate;
                break;
            }
        }
        EXPECT_NE(pane, nullptr) << (r == route ? "the pushed page" : "the first page");
    }
}

TEST_F(NavigatorTest, ScreenshotsMidDragBack)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    arrive(driver);
    DragPointer pointer(scene->view(), false);
    pointer.press({40, 400});
    // 160 px is 0.4 of the width. The button stays down while the pictures are taken, so each look
    // shows the page at the same place.
    pointer.moveTo({200, 400});
    ASSERT_TRUE(route->dragBack());
    test::forEachShotLook([&](const QString &look) {
        QCoreApplication::processEvents();
        test::saveScreenshot(QStringLiteral("navigator/drag-back-") + look + QStringLiteral(".mobile"), scene->grab());
    });
    pointer.release();
}

} // namespace
