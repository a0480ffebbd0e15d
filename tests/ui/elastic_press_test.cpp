/*
 * Drives the elastic press, its spring physics and the dock shadows through their observable
 * state, with time moved by hand instead of by the clock. Most of the press tests follow one path:
 * a synthetic pointer event goes into the window, the animation driver is advanced, and then lift,
 * pull and transform are read back. The driver has to exist before the pointer event so that the
 * springs run on its time. Pure functions such as the rubber band, the simulation and the shadow
 * lists are checked directly, without a scene.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/elastic/dock_shadow.h"
#include "ui/elastic/elastic_press.h"
#include "ui/theme/theme_controller.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovrin;
using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// Two presses side by side: a 100 px button over a MouseArea and a 40 px
// one; and a dialog-like press whose surface is an inner box.
const QByteArray pressScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    ElasticPress {
        objectName: "large"
        x: 20; y: 20; width: 100; height: 100
        MouseArea { objectName: "area"; width: 100; height: 100 }
    }
    ElasticPress {
        objectName: "small"
        x: 200; y: 20; width: 40; height: 40
        MouseArea { width: 40; height: 40 }
    }
    ElasticPress {
        objectName: "surface"
        x: 20; y: 200; width: 200; height: 200
        pullFromSurface: true
        surfaceRect: Qt.rect(50, 50, 100, 100)
        growth: 4
        pullLimit: 3
        MouseArea { width: 200; height: 200 }
    }
}
)";

// Holds one window with the three presses. Tests create their driver in the test body, so it is
// built after the scene and destroyed before it.
class ElasticPressTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests use the scene without
    // checking it again.
    void SetUp() override
    {
        scene = std::make_unique<QmlScene>(pressScene, QSize(400, 450));
        ASSERT_TRUE(scene->ok());
    }
    [[nodiscard]] ElasticPress *press(const char *name) const
    {
        // Null if no object has that name or if it is not an ElasticPress; a misspelt name
        // therefore shows up as a crash in the calling test.
        return qobject_cast<ElasticPress *>(scene->find(QString::fromLatin1(name)));
    }
    // Delivers one event synchronously: the handlers have run when this returns, so tracking() can
    // be checked on the next line without spinning the event loop.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports a move with no changed button, and a release with the button already missing
        // from the held set. A move that held nothing would look like a hover and not a drag.
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, at, scene->view().mapToGlobal(at), changed, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&scene->view(), &event);
    }

    std::unique_ptr<QmlScene> scene;
};

TEST(ElasticPressMath, RubberBandNeverReachesItsLimit)
{
    // The curve is limit * (1 - 1 / (x * 0.55 / limit + 1)), with the sign of x kept. For x = 10
    // and limit 10 the inner term is 1.55, which gives about 3.55; for x = 1000 and limit 21.875
    // it gives about 21.04.
    const struct {
        double x;
        double limit;
        double expected;
    } cases[] = {
        {0, 10, 0},
        {10, 10, 10 * (1 - 1 / 1.55)},
        {-10, 10, -10 * (1 - 1 / 1.55)},
        {1000, 21.875, 21.875 * (1 - 1 / (1000 * 0.55 / 21.875 + 1))},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(ElasticPress::rubberBand(c.x, c.limit), c.expected) << c.x;
        EXPECT_LT(std::abs(ElasticPress::rubberBand(c.x, c.limit)), c.limit);
    }
    EXPECT_DOUBLE_EQ(ElasticPress::pressSpring.stiffness, 311);
    // Critical damping for a mass of 1, the value at which the pull follows the pointer as fast as
    // it can without overshooting. Changing the stiffness alone breaks this.
    EXPECT_DOUBLE_EQ(ElasticPress::trackSpring.damping, 2 * std::sqrt(ElasticPress::trackSpring.stiffness));
}

TEST(SpringSimulationTest, StartsWithItsVelocityAndRestsWithinTolerance)
{
    // One spring for each form of the solution, since each damping case has its own formula. In
    // the last one, 40 is above the critical 2 * sqrt(100) = 20.
    const SpringDescription springs[] = {
        ElasticPress::pressSpring, // underdamped
        ElasticPress::trackSpring, // critical
        SpringDescription{1, 100, 40}, // overdamped
    };
    for (const SpringDescription &spring : springs) {
        // Runs from 0 to 1 with a starting velocity of 3, so both the position and the velocity at
        // time zero differ from those at rest.
        const SpringSimulation sim(spring, 0, 1, 3);
        EXPECT_NEAR(sim.x(0), 0, 1e-12);
        EXPECT_NEAR(sim.dx(0), 3, 1e-9);
        EXPECT_FALSE(sim.isDone(0));
        EXPECT_TRUE(sim.isDone(5));
        EXPECT_NEAR(sim.x(5), 1, 1e-3);
        // The velocity is the position's slope.
        EXPECT_NEAR((sim.x(0.0501) - sim.x(0.0499)) / 0.0002, sim.dx(0.05), 1e-3);
    }
}

// A release after 10 ms comes long before the spring has risen visibly. The lift must still go on
// to at least settleLift before it falls, or a quick tap would show nothing.
TEST_F(ElasticPressTest, OneFrameTapStillLiftsToItsPeak)
{
    ManualAnimationDriver driver;
    ElasticPress *large = press("large");
    double peak = 0;
    // The peak lies in the middle of the long advance below, so it is collected from the change
    // signal; reading lift() afterwards would only see the end.
    QObject::connect(large, &ElasticPress::motionChanged, large, [&] { peak = std::max(peak, large->lift()); });
    mouse(QEvent::MouseButtonPress, {70, 70});
    EXPECT_TRUE(large->tracking());
    driver.advanceBy(10);
    mouse(QEvent::MouseButtonRelease, {70, 70});
    EXPECT_FALSE(large->tracking());
    driver.advanceBy(2000);
    EXPECT_GE(peak, ElasticPress::settleLift);
    // Exact zero, not merely near it: the run must snap to its target when it ends, otherwise the
    // transform would stay slightly off identity.
    EXPECT_EQ(large->lift(), 0);
    EXPECT_TRUE(large->pressTransform()->isIdentity());
}

TEST_F(ElasticPressTest, FullLiftScalesByGrowthUpToAQuarter)
{
    ManualAnimationDriver driver;
    const struct {
        const char *name;
        QPointF at;
        // A growth of 16 on 100 px gives 116 / 100 = 1.16. On 40 px it would give 56 / 40 = 1.4,
        // which the cap cuts to 1.25.
        double scale;
    } cases[] = {{"large", {70, 70}, 1.16}, {"small", {220, 40}, 1.25}};
    for (const auto &c : cases) {
        ElasticPress *p = press(c.name);
        mouse(QEvent::MouseButtonPress, c.at);
        driver.advanceBy(2000);
        EXPECT_EQ(p->lift(), 1) << c.name;
        EXPECT_NEAR(p->pressTransform()->scaleX(), c.scale, 1e-9) << c.name;
        EXPECT_NEAR(p->pressTransform()->scaleY(), c.scale, 1e-9) << c.name;
        mouse(QEvent::MouseButtonRelease, c.at);
        // Lets the press settle before the next row, so that no motion carries over.
        driver.advanceBy(2000);
    }
}

TEST_F(ElasticPressTest, FarDragPullsLessThanItsLimit)
{
    ManualAnimationDriver driver;
    ElasticPress *large = press("large");
    mouse(QEvent::MouseButtonPress, {70, 70});
    mouse(QEvent::MouseMove, {370, 70});
    // Calls drag() directly, in global coordinates, to get 1000 px away from the press point at
    // (50, 50) in the item. The 300 px of the move above would only pull about 19.3, short of the
    // 21 expected below.
    large->drag(large->mapToGlobal(QPointF(1050, 50)));
    driver.advanceBy(2000);
    EXPECT_GT(large->pull().x(), 21);
    EXPECT_LT(large->pull().x(), 21.875);
    // The pointer never left its row, and the axes are independent, so nothing may leak into y.
    EXPECT_EQ(large->pull().y(), 0);
    mouse(QEvent::MouseButtonRelease, {370, 70});
    driver.advanceBy(2000);
    EXPECT_EQ(large->pull(), QPointF(0, 0));
}

TEST_F(ElasticPressTest, DisabledIgnoresPressesButStillPulls)
{
    ManualAnimationDriver driver;
    ElasticPress *large = press("large");
    large->setPressEnabled(false);
    mouse(QEvent::MouseButtonPress, {70, 70});
    EXPECT_FALSE(large->tracking());
    // Enters through the method instead of the pointer, as an owner that handles its own input
    // would. The lift stays at 0, but the drag that follows still pulls, here by 30 px to the
    // right.
    large->press(large->mapToGlobal(QPointF(50, 50)));
    driver.advanceBy(500);
    EXPECT_EQ(large->lift(), 0);
    large->drag(large->mapToGlobal(QPointF(80, 50)));
    driver.advanceBy(500);
    EXPECT_GT(large->pull().x(), 0);
    mouse(QEvent::MouseButtonRelease, {70, 70});
}

TEST_F(ElasticPressTest, SecondaryButtonAndSecondFingerAreIgnored)
{
    ManualAnimationDriver driver;
    ElasticPress *large = press("large");
    mouse(QEvent::MouseButtonPress, {70, 70}, Qt::RightButton);
    EXPECT_FALSE(large->tracking());
    driver.advanceBy(300);
    EXPECT_EQ(large->lift(), 0);
    // Ends the right-button press before the touches begin, so that the window holds no mouse
    // button while they are tested.
    mouse(QEvent::MouseButtonRelease, {70, 70}, Qt::RightButton);

    QPointingDevice *touch = QTest::createTouchDevice();
    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // each of these lines is one complete touch event.
    QTest::touchEvent(&scene->view(), touch).press(0, QPoint(70, 70), &scene->view());
    EXPECT_TRUE(large->tracking());
    // A touch event has to list every finger that is still down; stationary(0) keeps the first one
    // in it while the second lands.
    QTest::touchEvent(&scene->view(), touch).stationary(0).press(1, QPoint(100, 100), &scene->view());
    driver.advanceBy(100);
    // The second finger moving pulls nothing; the first one does.
    QTest::touchEvent(&scene->view(), touch).stationary(0).move(1, QPoint(110, 100), &scene->view());
    // Qt Quick holds touch moves back until the next frame.
    ASSERT_TRUE(test::waitForFrames(scene->view(), 1));
    driver.advanceBy(500);
    EXPECT_EQ(large->pull(), QPointF(0, 0));
    QTest::touchEvent(&scene->view(), touch).stationary(0).release(1, QPoint(110, 100), &scene->view());
    EXPECT_TRUE(large->tracking()) << "the second finger's release ends nothing";
    QTest::touchEvent(&scene->view(), touch).move(0, QPoint(90, 70), &scene->view());
    ASSERT_TRUE(test::waitForFrames(scene->view(), 1));
    driver.advanceBy(500);
    EXPECT_GT(large->pull().x(), 0);
    QTest::touchEvent(&scene->view(), touch).release(0, QPoint(90, 70), &scene->view());
    EXPECT_FALSE(large->tracking());
}

TEST_F(ElasticPressTest, PullFromTheSurfaceCountsOnlyWhatLiesOutside)
{
    ManualAnimationDriver driver;
    ElasticPress *dialog = press("surface");
    // The surface is (70, 250) to (170, 350) in the window.
    mouse(QEvent::MouseButtonPress, {100, 280});
    // Moves 50 px both ways from the press point but stays on the surface, so the distance
    // travelled must not count.
    mouse(QEvent::MouseMove, {150, 330});
    driver.advanceBy(1000);
    EXPECT_EQ(dialog->pull(), QPointF(0, 0)) << "inside the surface";
    mouse(QEvent::MouseMove, {180, 330});
    driver.advanceBy(1000);
    // The pointer is at x = 180, 10 px past the right edge at 170, while y = 330 is still within
    // the surface. Only those 10 px enter the band: about 1.94 of the limit 3.
    EXPECT_NEAR(dialog->pull().x(), ElasticPress::rubberBand(10, 3), 1e-3);
    EXPECT_EQ(dialog->pull().y(), 0);
    // The swell is measured on the surface: 4 px over its 100.
    EXPECT_NEAR(dialog->pressTransform()->scaleY(), 1.04, 1e-3);
    mouse(QEvent::MouseButtonRelease, {180, 330});
}

// Counts the layout passes of the pressed content.
class PolishCounter : public QQuickItem {
public:
    int polishes = 0;
    void relayout() { polish(); }

protected:
    // Qt Quick calls this before rendering a frame, and only for items with a polish pending, so
    // the count grows only when something asks for a layout.
    void updatePolish() override { ++polishes; }
};

TEST_F(ElasticPressTest, PressOnlyPaints)
{
    ManualAnimationDriver driver;
    ElasticPress *large = press("large");
    auto *counter = new PolishCounter;
    // Puts the counter among the pressed content, where a layout caused by the press would reach
    // it.
    counter->setParentItem(large->holder());
    counter->setSize(QSizeF(100, 100));
    counter->relayout();
    // Uses up the polish requested above, so that the count taken below is a settled baseline.
    ASSERT_TRUE(test::waitForFrames(scene->view(), 1));
    auto *area = qobject_cast<QQuickItem *>(scene->find(QStringLiteral("area")));
    const QRectF geometry(area->position(), area->size());
    const QSizeF implicit(large->implicitWidth(), large->implicitHeight());
    const int polishes = counter->polishes;
    mouse(QEvent::MouseButtonPress, {70, 70});
    // Moves the pointer one pixel per step and grabs after each advance, which renders the frame
    // and would run any layout pass the press had asked for.
    for (int frame = 0; frame < 30; ++frame) {
        driver.advanceBy(10);
        (void)scene->grab();
        mouse(QEvent::MouseMove, {70.0 + frame, 70});
    }
    mouse(QEvent::MouseButtonRelease, {100, 70});
    driver.advanceBy(1000);
    (void)scene->grab();
    EXPECT_EQ(QRectF(area->position(), area->size()), geometry);
    EXPECT_EQ(QSizeF(large->implicitWidth(), large->implicitHeight()), implicit);
    EXPECT_EQ(large->size(), QSizeF(100, 100));
    EXPECT_EQ(counter->polishes, polishes);
    // setParentItem() sets only the visual parent, not the owner, so the test frees the counter
    // itself.
    delete counter;
}

// A layout measures a press as soon as it is made, before any frame: its
// implicit size is its content's from the start and follows it.
TEST(ElasticPressSize, ImplicitSizeIsTheContentsBeforeAnyFrame)
{
    QmlScene sized(R"(
import QtQuick
import Tovrin.Ui
Item {
    ElasticPress {
        objectName: "sized"
        Rectangle { objectName: "box"; width: 120; height: 36 }
    }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(sized.ok());
    auto *press = qobject_cast<ElasticPress *>(sized.find(QStringLiteral("sized")));
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(QSizeF(press->implicitWidth(), press->implicitHeight()), QSizeF(120, 36));
    auto *box = qobject_cast<QQuickItem *>(sized.find(QStringLiteral("box")));
    // No frame is awaited before the next check: the implicit width has to follow its content at
    // once.
    box->setWidth(80);
    EXPECT_EQ(press->implicitWidth(), 80);
}

// The button with the press: a tap swells it toward 16 more and still
// reaches the button; the pull follows the pointer from where it went down.
TEST(ElasticButtonTest, SwellsPullsFromThePressAndPassesTheTap)
{
    ManualAnimationDriver driver;
    QmlScene buttons(R"(
import QtQuick
import Tovrin.Ui
Item {
    id: root
    property int taps: 0
    ElasticButton {
        objectName: "button"
        x: 40; y: 40
        FilledButton { label: "Go"; pressAction: () => root.taps++ }
    }
}
)",
        QSize(300, 200));
    ASSERT_TRUE(buttons.ok());
    auto *press = qobject_cast<ElasticPress *>(buttons.find(QStringLiteral("button")));
    ASSERT_NE(press, nullptr);
    EXPECT_TRUE(press->pressEnabled());
    EXPECT_FALSE(press->pullFromSurface());
    EXPECT_EQ(press->growth(), 16);
    // The centre below is derived from the implicit size; with a width of zero the press would
    // land on the button's edge.
    ASSERT_GT(press->implicitWidth(), 0);
    const QPointF centre = press->mapToScene(QPointF(press->implicitWidth() / 2, press->implicitHeight() / 2));
    const auto send = [&buttons](QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, buttons.view().mapToGlobal(at), changed, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&buttons.view(), &event);
    };
    send(QEvent::MouseButtonPress, centre);
    // A small move that must pull the button and yet leave the gesture a tap, as the count after
    // the release shows.
    send(QEvent::MouseMove, centre + QPointF(6, 0));
    driver.advanceBy(200);
    EXPECT_GT(press->lift(), 0);
    EXPECT_GT(press->pull().x(), 0) << "pulled toward the pointer";
    send(QEvent::MouseButtonRelease, centre + QPointF(6, 0));
    // Checked before time advances again: the action belongs to the release and does not wait for
    // the swell to settle.
    EXPECT_EQ(buttons.root()->property("taps").toInt(), 1);
    driver.advanceBy(2000);
    EXPECT_EQ(press->lift(), 0);
}

TEST(DockShadows, DarkIsThreeTimesLight)
{
    const QColor seed(0x3b, 0x6e, 0xd8);
    const auto light = dockShadows(seededColorScheme(Brightness::light, seed));
    const auto dark = dockShadows(seededColorScheme(Brightness::dark, seed));
    // The sizes are asserted first because the loop indexes both lists together.
    ASSERT_EQ(light.size(), 2U);
    ASSERT_EQ(dark.size(), 2U);
    for (std::size_t i = 0; i < light.size(); ++i) {
        // For the first shadow, a light alpha of about 0.08 means about 0.24 in the dark. The
        // tolerance leaves room for the rounding of stored colour channels.
        EXPECT_NEAR(dark[i].color.alphaF(), 3 * light[i].color.alphaF(), 0.01);
        EXPECT_EQ(dark[i].offset, light[i].offset);
    }
    EXPECT_NEAR(light[0].color.alphaF(), 0.08, 0.005);
    EXPECT_EQ(light[0].blurRadius, 24);
    const auto glass = dockGlassShadows(seededColorScheme(Brightness::light, seed));
    ASSERT_EQ(glass.size(), 1U);
    EXPECT_EQ(glass[0].offset, QPointF(0, 6.5));
}

// The docked bar's shadows fall below the pill and never inside it (glass
// over it stays clear); on glass they are the one faint shadow.
TEST(DockShadowItem, DrawsTheDockShadowsOutsideThePillOnly)
{
    tovrin::test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    width: 200; height: 200
    color: "#ffffff"
    DockShadow { objectName: "shadow"; x: 20; y: 20; width: 160; height: 40 }
}
)",
        QSize(200, 200));
    ASSERT_TRUE(scene.ok());
    auto *shadow = qobject_cast<DockShadow *>(scene.find(QStringLiteral("shadow")));
    ASSERT_NE(shadow, nullptr);
    const ColorScheme &scheme = ThemeController::instance().theme().colorScheme;
    EXPECT_EQ(shadow->shadows(), dockShadows(scheme));
    const QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    // The grab is in device pixels while the scene is laid out in logical ones; at a ratio of 2,
    // (100, 68) reads pixel (200, 136).
    const auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    // The pill covers y from 20 to 60, so 68 is 8 px below its edge, 40 is its middle and 190 is
    // 130 px below it. On the white ground any shadow lowers the red channel.
    EXPECT_LT(at(100, 68).red(), 250) << "below the pill";
    EXPECT_EQ(at(100, 40), QColor(Qt::white)) << "inside the pill";
    EXPECT_EQ(at(100, 190), QColor(Qt::white)) << "beyond the shadows' reach";
    // The list is read again without a new frame, so switching to glass must change it
    // immediately.
    shadow->setGlass(true);
    EXPECT_EQ(shadow->shadows(), dockGlassShadows(scheme));
}

} // namespace
