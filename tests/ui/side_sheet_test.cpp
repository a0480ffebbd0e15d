/*
 * Opens a modal side sheet in a QML window and checks its width, slide, barrier, drag to close and
 * effect on the page below. Each fixture test calls open() first, since it builds the scene and
 * pushes the route that the other helpers read. Animations move on when a test advances the driver
 * by hand, while drag() stamps its mouse events from a separate counter, so a whole gesture passes
 * without any animation time.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/sheet/side_sheet_route.h"
#include "ui/sheet/snap_sheet_route.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

const QByteArray sideSheetScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    property alias panelContent: panelContent
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component { Rectangle { objectName: "first"; color: "white" } }
    }
    Component {
        id: panelContent
        Rectangle { objectName: "panelContent"; color: "transparent" }
    }
}
)";

/// The cubic (x1, y1, x2, y2) at t, solved by bisection on its x.
double sideSheetTestCubic(double x1, double y1, double x2, double y2, double t)
{
    // One coordinate of a Bezier curve at parameter s. Its ends are fixed at 0 and 1, so the term
    // for the first end drops out.
    const auto at = [](double a, double b, double s) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    double lo = 0;
    double hi = 1;
    // Sixty halvings shrink the interval to 2^-60, far below the tolerances used here. The search
    // needs x to grow with s, which holds for x1 and x2 within 0 to 1.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (at(x1, x2, mid) < t ? lo : hi) = mid;
    }
    return at(y1, y2, (lo + hi) / 2);
}

class SideSheetTest : public ::testing::Test {
protected:
    void open(QSize size, QColor barrier = QColor(0, 0, 0, 0x52))
    {
        // On a second call the assignment destroys the former scene, so items taken from it are
        // dead, and route is set anew below.
        scene = std::make_unique<QmlScene>(sideSheetScene, size);
        ASSERT_TRUE(scene->ok());
        route = new ModalSideSheetRoute(
            PageSpec{qvariant_cast<QQmlComponent *>(scene->root()->property("panelContent")), {}}, barrier,
            QStringLiteral("Close"));
        nav()->push(route);
    }
    [[nodiscard]] Navigator *nav() const { return scene->root()->findChild<Navigator *>(QStringLiteral("nav")); }
    // The mapping takes in the slide: a panel still off screen in a 1200 wide window has its left
    // edge at 1200.
    [[nodiscard]] QRectF panelRect() const
    {
        QQuickItem *panel = route->panel();
        return panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    }
    void drag(QPointF from, double dx, int steps, int stepMs)
    {
        QTest::mousePress(&scene->view(), Qt::LeftButton, {}, from.toPoint());
        QPointF at = from;
        for (int i = 0; i < steps; ++i) {
            at.rx() += dx / steps;
            QMouseEvent move(
                QEvent::MouseMove, at, at, scene->view().mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            move.setTimestamp(time += stepMs);
            QCoreApplication::sendEvent(&scene->view(), &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, scene->view().mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        // Stamped 500 ms after the last move, so the pointer has come to rest and the distance,
        // not a fling, decides how the drag ends.
        release.setTimestamp(time += 500);
        QCoreApplication::sendEvent(&scene->view(), &release);
    }

    // Declared before the scene and so destroyed after it: the driver outlasts the animations it
    // moves.
    ManualAnimationDriver driver;
    std::unique_ptr<QmlScene> scene;
    ModalSideSheetRoute *route = nullptr;
    quint64 time = 100000;
};

TEST(SideSheetWidth, FortyPercentOfTheViewBetween360And560)
{
    // 40 % of 1200 is 480. For 800 it is 320, raised to 360; for 1600 it is 640, cut to 560. A 300
    // wide view still gives 360, as this function does not cap the width at the view.
    const std::pair<double, double> cases[] = {{800, 360}, {1200, 480}, {1600, 560}, {2000, 560}, {300, 360}};
    for (const auto &[view, panel] : cases) {
        EXPECT_EQ(sideSheetWidthFor(view), panel) << view;
    }
}

TEST_F(SideSheetTest, APanelIsNeverWiderThanTheWindow)
{
    const std::pair<int, double> cases[] = {{800, 360}, {1200, 480}, {1600, 560}, {300, 300}};
    for (const auto &[window, panel] : cases) {
        SCOPED_TRACE(window);
        open({window, 400});
        driver.advanceBy(400);
        EXPECT_EQ(panelRect(), QRectF(window - panel, 0, panel, 400));
        EXPECT_EQ(route->content()->width(), panel);
        EXPECT_EQ(route->barrierSemanticsClip(), QMarginsF(0, 0, panel, 0));
    }
}

TEST_F(SideSheetTest, SlidesInOnTheDecelerateCurveAndOutIn200Ms)
{
    open({1200, 600});
    EXPECT_EQ(panelRect().left(), 1200);
    // The controller's clock starts at its first frame.
    driver.advanceBy(10);
    EXPECT_EQ(route->animation()->value(), 0);
    driver.advanceBy(150);
    EXPECT_NEAR(route->animation()->value(), 0.5, 1e-9);
    // Halfway in time the curve has reached about 0.89, so the left edge stands near 773, well
    // past the middle of its way.
    EXPECT_NEAR(panelRect().left(), 1200 - 480 * sideSheetTestCubic(0, 0, 0, 1, 0.5), 0.01);
    // The scrim eases in.
    EXPECT_NEAR(route->barrier()->color().alphaF(), 0x52 / 255.0 * sideSheetTestCubic(0.25, 0.1, 0.25, 1, 0.5), 0.005);
    driver.advanceBy(150);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
    EXPECT_EQ(panelRect().left(), 720);

    nav()->pop();
    driver.advanceBy(10);
    // The exit takes 200 ms from the frame that sets the clock: at 190 ms a little is left, and
    // the next 10 ms finish it.
    driver.advanceBy(190);
    EXPECT_GT(route->animation()->value(), 0);
    driver.advanceBy(10);
    EXPECT_EQ(route->animation()->status(), AnimationStatus::dismissed);
}

TEST_F(SideSheetTest, TheScrimIsNotPaintedUnderTheOpaquePanel)
{
    // The default barrier is black with alpha 0x52, or 82, so the white page shows as 255 - 82 =
    // 173 in each channel.
    open({1200, 600});
    driver.advanceBy(10);
    driver.advanceBy(150);
    EXPECT_NEAR(route->barrier()->hiddenRight(), 1200 - panelRect().left(), 0.01);
    driver.advanceBy(250);
    EXPECT_EQ(route->barrier()->hiddenRight(), 480);
    // Beside the panel the page is tinted as before.
    EXPECT_TRUE(test::near(scene->grab().pixelColor(300, 300), QColor(173, 173, 173)));
}

TEST_F(SideSheetTest, ATransparentBarrierStillDismissesOnTap)
{
    open({1200, 600}, Qt::transparent);
    driver.advanceBy(400);
    EXPECT_TRUE(route->barrier()->plain());
    EXPECT_TRUE(test::near(scene->grab().pixelColor(300, 300), Qt::white));
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(300, 300));
    // Checked without moving time on: the route stops being present at the tap, before its exit
    // has run.
    EXPECT_FALSE(nav()->isPresent(route));
    // A tap on the panel is the panel's.
    open({1200, 600});
    driver.advanceBy(400);
    QTest::mouseClick(&scene->view(), Qt::LeftButton, {}, QPoint(900, 300));
    EXPECT_TRUE(nav()->isPresent(route));
}

TEST_F(SideSheetTest, ADragBackFollowsTheFingerAndPopsPastTheMiddle)
{
    open({1200, 600});
    driver.advanceBy(400);
    // 40 % of the panel, slowly: it follows linearly (the first step only
    // starts the drag), then settles open.
    drag({800, 300}, 192, 24, 40);
    // No frame has passed since the release, so the drag is still in force and the panel stands
    // where the pointer left it.
    EXPECT_TRUE(route->dragBack());
    // Each move is 192 / 24 = 8 px and the first one is not followed, which puts the edge at 904.
    EXPECT_NEAR(panelRect().left(), 720 + 192 - 8, 0.5);
    EXPECT_TRUE(nav()->isPresent(route));
    driver.advanceBy(400);
    EXPECT_FALSE(route->dragBack());
    EXPECT_EQ(panelRect().left(), 720);

    // 60 %: the sheet pops.
    drag({800, 300}, 288, 36, 40);
    EXPECT_FALSE(nav()->isPresent(route));
    driver.advanceBy(400);
    EXPECT_EQ(nav()->depth(), 1);
}

TEST_F(SideSheetTest, ThePageBelowFollowsTheSheetAsItsCover)
{
    open({1200, 600});
    QQuickItem *first = test::findItem(scene->root(), QStringLiteral("first"));
    ASSERT_NE(first, nullptr);
    AnimationValue *cover = sheetCoverOf(first);
    driver.advanceBy(160);
    EXPECT_GT(cover->value(), 0);
    EXPECT_LT(cover->value(), 1);
    // The cover takes the route's raw value, not the curved one that places the panel.
    EXPECT_EQ(cover->value(), route->animation()->value());
    driver.advanceBy(200);
    EXPECT_EQ(cover->value(), 1);
    nav()->pop();
    driver.advanceBy(300);
    EXPECT_EQ(cover->value(), 0);
}

} // namespace
