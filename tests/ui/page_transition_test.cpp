/*
 * Checks the sideways transition between pages, from its bare curves to real pushes, pops and a
 * back drag in a navigator 400 wide. A push moves the page below a quarter of the width to the
 * left while the new page comes in from a quarter to the right, and a pop plays this backwards.
 * Fades pass the view from one page to the other along the way, and the tests compare them with
 * the curves at the controller's current value. Each test creates its ManualAnimationDriver before
 * pushing and lets a push finish before it relies on a settled page below.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"
#include "shot_looks.h"

#include "l10n/app_localizations.h"
#include "support/screenshot.h"
#include "support/text_fit.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/shared_x_page_transition.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QQmlComponent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovrin;
using namespace tovrin::SharedXPage;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// The function hands the page component to the C++ side, which cannot reach it by its QML id. The
// page is a long list, so there is text all the way down for the text checks and screenshots.
const QByteArray transitionScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    ViewScope {
        anchors.fill: parent
        isMobile: true
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component { Rectangle { objectName: "first"; color: "white" } }
        }
    }
    Component {
        id: page
        Item {
            ListView {
                anchors.fill: parent
                model: 40
                delegate: ListTile { width: ListView.view.width; title: UiLocalizations.sort + " " + (index + 1) }
            }
        }
    }
    function pageComponent() { return page; }
}
)";

// Pins the points where the pages change over. takeOver jumps from 0 to a third at 0.2 and is full
// at 0.55. handBack falls from 1 to a third just before 0.2 and then drops to 0.
TEST(SharedXPage, CurvesAndHandOver)
{
    EXPECT_EQ(takeOver(0.19), 0);
    EXPECT_NEAR(takeOver(0.2), 1.0 / 3, 0.02);
    EXPECT_EQ(takeOver(0.55), 1);
    EXPECT_NEAR(handBack(0.199), 1.0 / 3, 0.01);
    EXPECT_EQ(handBack(0.2), 0);
    EXPECT_EQ(handBack(0), 1);
    EXPECT_EQ(fadeOut(0.3), 0);
    EXPECT_EQ(fadeOut(0), 1);
    EXPECT_EQ(fadeIn(0.15), 0);
    EXPECT_EQ(fadeIn(0.55), 1);
    // The slide is quick at first: 40 % of the way is covered in the first sixth of the time.
    EXPECT_NEAR(slideCurve(0.166666), 0.4, 1e-3);
    EXPECT_EQ(slideCurve(1), 1);
}

// The effective status keeps the direction a run began with. A forward that turns to reverse
// midway still counts as forward, so the page goes back along the path it came by. Coming from
// completed or dismissed, the new status is used as it is.
TEST(SharedXPage, DualTransitionRule)
{
    using S = AnimationStatus;
    struct Case {
        std::optional<S> last;
        S current;
        S effective;
    };
    const Case cases[] = {
        {std::nullopt, S::forward, S::forward},
        {S::dismissed, S::forward, S::forward},
        {S::forward, S::reverse, S::forward},
        {S::reverse, S::forward, S::reverse},
        {S::completed, S::reverse, S::reverse},
        {S::forward, S::completed, S::completed},
        {S::reverse, S::dismissed, S::dismissed},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(effectiveStatus(c.last, c.current), c.effective)
            << enumToString(c.current).toStdString() << " after "
            << (c.last ? enumToString(*c.last).toStdString() : "none");
    }
    // Each value follows the controller only in its own direction. Otherwise forwardValue rests at
    // 1 and reverseValue at 0, so at most one of the two is moving. Reverse is turned round: 0.3
    // left on the controller means 0.7 of the way out.
    EXPECT_EQ(forwardValue(S::forward, 0.3), 0.3);
    EXPECT_EQ(forwardValue(S::reverse, 0.3), 1);
    EXPECT_EQ(reverseValue(S::reverse, 0.3), 0.7);
    EXPECT_EQ(reverseValue(S::forward, 0.3), 0);
    EXPECT_EQ(reverseValue(S::completed, 1), 0);
}

// Holds a navigator with one plain first page, and helpers to push pages and read where they stand
// and how much of them shows.
class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(transitionScene, QSize(400, 800));
        ASSERT_TRUE(scene->ok());
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    // Pushes a list page and returns its route once the controller is no longer muted, so that the
    // manual clock can move it. The push always starts from the first page's item, also when other
    // pages lie above it. The page's result is ignored.
    PageRoute *push()
    {
        QVariant component;
        QMetaObject::invokeMethod(scene->root(), "pageComponent", Q_RETURN_ARG(QVariant, component));
        auto *first = scene->root()->findChild<QQuickItem *>(QStringLiteral("first"));
        BaseNavigator::push(first, PageSpec{qvariant_cast<QQmlComponent *>(component), {}}, [](const QVariant &) {});
        auto *route = qobject_cast<PageRoute *>(nav()->currentRoute());
        EXPECT_TRUE(test::waitFor([route] { return !route->controller()->muted(); }, 10000));
        return route;
    }
    // The page's left edge in the window, with the slide included: negative means pushed out to
    // the left.
    [[nodiscard]] static double pageX(PageRoute *route) { return route->page()->mapToScene(QPointF(0, 0)).x(); }
    /// How much of a page below shows: its returning and covered fades are
    /// nested, and at most one of them is below 1 at a time.
    [[nodiscard]] static double shownShare(PageRoute *route)
    {
        return std::min(route->transition()->returnFade()->fade(), route->transition()->coverFade()->fade());
    }
    /// No item below the navigator draws through an off-screen buffer.
    [[nodiscard]] bool noOffscreenBuffer() const
    {
        // Walks the whole item tree with a list instead of recursion. Both ways into a buffer are
        // looked for: a shader effect source, matched by class name because the class is private
        // to Qt, and an enabled layer on an ordinary item.
        QList<QQuickItem *> items{nav()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            if (item->inherits("QQuickShaderEffectSource")) {
                return false;
            }
            auto *layer = item->property("layer").value<QObject *>();
            if (layer != nullptr && layer->property("enabled").toBool()) {
                return false;
            }
            items.append(item->childItems());
        }
        return true;
    }

    std::unique_ptr<QmlScene> scene;
};

TEST_F(TransitionTest, PushOverASettledPageHandsOver)
{
    ManualAnimationDriver driver;
    PageRoute *below = push();
    // A push takes 450 ms, so 500 leaves the page below at rest. Only then does previousSettled
    // hold for the next push.
    driver.advanceBy(500);
    PageRoute *above = push();
    EXPECT_TRUE(above->transition()->previousSettled());
    for (int step = 1; step <= 10; ++step) {
        // Ten steps of 45 ms, a tenth of the transition each.
        driver.advanceBy(45);
        const double t = above->controller()->value();
        SCOPED_TRACE(step);
        EXPECT_NEAR(t, step / 10.0, 0.03);
        // A quarter of the width is 100. At a sixth of the time slideCurve gives 0.4, so this page
        // stands at -40 and the one above at 60.
        EXPECT_NEAR(pageX(below), -0.25 * 400 * slideCurve(t), 0.5);
        // Between 0.2 and 0.3 both pages are painted, the lower one fading out under the upper
        // one.
        EXPECT_EQ(below->transition()->coverFade()->painted(), t < 0.3) << "veiled whole from 30 %";
        EXPECT_EQ(above->transition()->enterFade()->painted(), t >= 0.2) << "shown from 20 %";
        if (t >= 0.2 && t < 0.25) {
            EXPECT_NEAR(above->transition()->enterFade()->fade(), 1.0 / 3, 0.05);
        }
        if (t >= 0.55) {
            EXPECT_EQ(above->transition()->enterFade()->fade(), 1);
        }
        EXPECT_NEAR(pageX(above), 0.25 * 400 * (1 - slideCurve(t)), 0.5);
        EXPECT_EQ(above->transition()->enterBackdrop()->color().alpha(), 0) << "the settled page below fades itself";
        EXPECT_TRUE(noOffscreenBuffer());
    }
}

TEST_F(TransitionTest, PopSlidesBackAndUnveilsThePageBelow)
{
    ManualAnimationDriver driver;
    PageRoute *below = push();
    driver.advanceBy(500);
    PageRoute *above = push();
    driver.advanceBy(500);
    nav()->pop();
    // Stops at nine steps, about 405 of 450 ms, while the pop is still running and both routes can
    // be read.
    for (int step = 1; step <= 9; ++step) {
        driver.advanceBy(45);
        // The controller runs from 1 down to 0 during a pop, so this turns it into the share of
        // the pop already done.
        const double t = 1 - above->controller()->value();
        SCOPED_TRACE(step);
        EXPECT_NEAR(pageX(above), 0.25 * 400 * slideCurve(t), 0.5);
        EXPECT_EQ(above->transition()->leaveFade()->painted(), t < 0.2);
        if (t > 0.1 && t < 0.2) {
            // The leaving page fades in a straight line: at 0.15 half of it is left, and just
            // before 0.2 a third. From there on it isn't painted at all.
            EXPECT_NEAR(above->transition()->leaveFade()->fade(), 1 - t / 0.3, 0.01);
        }
        // The page below appears between 0.15 and 0.55, so it is already showing when the leaving
        // page drops out.
        EXPECT_NEAR(below->transition()->returnFade()->fade(), fadeIn(t), 1e-9);
        EXPECT_EQ(below->transition()->returnFade()->painted(), t > 0.15);
        EXPECT_NEAR(pageX(below), -0.25 * 400 * (1 - slideCurve(t)), 0.5);
        EXPECT_TRUE(noOffscreenBuffer());
    }
}

TEST_F(TransitionTest, OverAnotherKindOfRouteTheEnteringPageBringsItsBackdrop)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    // Below lies the navigator's initial page, which doesn't count as a settled page of this kind
    // and won't fade itself. The entering page has to cover it with a backdrop of its own.
    EXPECT_FALSE(route->transition()->previousSettled());
    for (int step = 1; step <= 9; ++step) {
        driver.advanceBy(45);
        const double t = route->controller()->value();
        const int alpha = route->transition()->enterBackdrop()->color().alpha();
        // The backdrop is complete at 0.3, the point at which a page below would have faded out by
        // itself.
        if (t >= 0.3) {
            EXPECT_EQ(alpha, route->transition()->background()->color().alpha()) << step;
        } else {
            EXPECT_LT(alpha, 255) << step;
        }
    }
}

// Once a push has finished, nothing of the transition may remain: every fade is at 1 without veil
// or fill, both backdrops are clear, and only the page's own background is opaque.
TEST_F(TransitionTest, AtRestThePageIsOnItsFillAlone)
{
    ManualAnimationDriver driver;
    PageRoute *route = push();
    driver.advanceBy(500);
    SharedXPageTransition *transition = route->transition();
    EXPECT_EQ(transition->background()->color().alpha(), 255);
    for (PageFade *fade :
        {transition->enterFade(), transition->leaveFade(), transition->returnFade(), transition->coverFade()}) {
        EXPECT_EQ(fade->fade(), 1);
        EXPECT_EQ(fade->veilAlpha(), 0);
        EXPECT_FALSE(fade->fillDrawn());
    }
    EXPECT_EQ(transition->enterBackdrop()->color().alpha(), 0);
    EXPECT_EQ(transition->leaveBackdrop()->color().alpha(), 0);
    EXPECT_EQ(pageX(route), 0);
}

TEST_F(TransitionTest, DragBackMovesThePageBelowLinearly)
{
    ManualAnimationDriver driver;
    PageRoute *below = push();
    driver.advanceBy(500);
    PageRoute *above = push();
    driver.advanceBy(500);
    // Builds the events by hand to control their timestamps. As Qt expects, a move names no button
    // but reports the left one as held, while a release names the left button and reports none as
    // held.
    const auto mouse = [&](QEvent::Type type, double x, quint64 time) {
        const QPointF at(x, 400);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, scene->view().mapToGlobal(at), button, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(&scene->view(), &event);
    };
    quint64 time = 1000;
    mouse(QEvent::MouseButtonPress, 40, time);
    for (double x = 50; x <= 300; x += 10) {
        mouse(QEvent::MouseMove, x, time += 16);
        const double s = above->controller()->value();
        // The first moves may not count as a drag yet, so the checks begin once the route has
        // taken the gesture.
        if (!above->dragBack()) {
            continue;
        }
        // Here both fade and slide follow the finger in a straight line, without slideCurve: at s
        // = 0.7 the page below shows by 0.3 and stands at -70.
        EXPECT_NEAR(shownShare(below), 1 - s, 1e-9) << x;
        EXPECT_NEAR(pageX(below), -0.25 * 400 * s, 0.5) << x;
        EXPECT_EQ(above->transition()->background()->color().alpha(), 0) << "the dragged page stands on nothing";
    }
    // Also makes sure that the checks in the loop really ran.
    ASSERT_TRUE(above->dragBack());
    mouse(QEvent::MouseButtonRelease, 300, time += 100);
    for (int i = 0; i < 30; ++i) {
        driver.advanceBy(10);
        const double s = above->controller()->value();
        // The gesture still counts as in progress while the page settles after the release, so the
        // straight line must hold until then.
        if (nav()->userGestureInProgress()) {
            EXPECT_NEAR(shownShare(below), 1 - s, 1e-9) << "linear until the settle ends";
        }
    }
    driver.advanceBy(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(nav()->userGestureInProgress());
    EXPECT_EQ(nav()->currentRoute(), below);
}

TEST_F(TransitionTest, TheTextFitCheckMeasuresSlidingPagesWhereTheyComeToRest)
{
    ManualAnimationDriver driver;
    push();
    driver.advanceBy(500);
    PageRoute *above = push();
    // A quarter in: both pages stand partly outside the window.
    driver.advanceBy(112);
    ASSERT_NE(pageX(above), 0);
    EXPECT_EQ(test::textFitFaults(scene->view().contentItem()), QStringList());
    // A page laid out too wide is still one, wherever the slide has it.
    auto *wide = new QQuickItem(above->page());
    wide->setParentItem(above->page());
    wide->setObjectName(QStringLiteral("tooWide"));
    // From 300 to 500 on a page 400 wide. The report must give these resting numbers although the
    // page is shifted at the moment, and the same ones again after the slide.
    wide->setPosition({300, 10});
    wide->setSize({200, 20});
    EXPECT_EQ(test::textFitFaults(scene->view().contentItem()),
        QStringList{QStringLiteral("out of the window (300 .. 500 of 400): tooWide")});
    driver.advanceBy(400);
    EXPECT_EQ(test::textFitFaults(scene->view().contentItem()),
        QStringList{QStringLiteral("out of the window (300 .. 500 of 400): tooWide")});
}

TEST_F(TransitionTest, ScreenshotsAtAQuarter)
{
    ManualAnimationDriver driver;
    test::forEachShotLook([&](const QString &look) {
        const QString suffix = look + QStringLiteral(".mobile");
        PageRoute *below = push();
        driver.advanceBy(500);
        push();
        // 112 of 450 ms is about a quarter of the transition.
        driver.advanceBy(112);
        test::saveScreenshot(QStringLiteral("navigator/push-quarter-") + suffix, scene->grab());
        driver.advanceBy(400);
        nav()->pop();
        driver.advanceBy(112);
        test::saveScreenshot(QStringLiteral("navigator/pop-quarter-") + suffix, scene->grab());
        driver.advanceBy(400);
        QCoreApplication::processEvents();
        // Takes away the lower page too, so the next look starts from the first page alone.
        nav()->pop();
        driver.advanceBy(500);
        QCoreApplication::processEvents();
        (void)below;
    });
}

} // namespace
