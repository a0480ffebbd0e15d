/*
 * Checks the loading ring and the entrance effects, from painted pixels up to running animations.
 * The ring's geometry and colours are tested by painting straight into an image, with no window.
 * The QML tests then check when things move: entrances read the shared Motion setting, which has
 * to be set before a scene is built, and a ring may turn only while it can be seen. That last rule
 * is checked by counting frames and turns, first in real time and then on a clock driven by hand.
 */
#include "manual_animation_driver.h"
#include "qml_scene.h"

#include "ui/env/motion.h"
#include "ui/loading/common_circle_loading.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tovrin;

TEST(CometRing, Geometry)
{
    struct Case {
        double side, stroke, radius;
    };
    // The stroke is a twelfth of the side, but no less than 1.5: side 24 gives 2, while side 12
    // would give 1 and gets 1.5. At side 1.8 that stroke leaves no room for a ring, and the radius
    // is 0.
    const Case cases[] = {{24, 2, 9}, {40, 40.0 / 12, 15}, {12, 1.5, 4.25}, {1.8, 1.5, 0}};
    for (const Case &c : cases) {
        const CometRingGeometry g = cometRingGeometry(c.side);
        EXPECT_NEAR(g.stroke, c.stroke, 1e-9) << c.side;
        EXPECT_NEAR(g.radius, c.radius, 1e-9) << c.side;
    }
    QImage tiny(2, 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before its alpha values can mean
    // anything.
    tiny.fill(Qt::transparent);
    QPainter painter(&tiny);
    paintCometRing(painter, QSizeF(1.8, 1.8), 0, Qt::red);
    painter.end();
    // With radius 0 nothing may be painted, not even a dot from the round of the pen.
    EXPECT_EQ(qAlpha(tiny.pixel(0, 0)) + qAlpha(tiny.pixel(1, 1)), 0);
}

TEST(CometRing, TrackAndHead)
{
    const int side = 120;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCometRing(painter, QSizeF(side, side), 0, QColor(0, 0, 255));
    painter.end();
    const CometRingGeometry g = cometRingGeometry(side);
    // Samples the ring's centre line at a fraction of a full turn. Zero points right, and since y
    // grows downwards the angle runs clockwise: 0.25 is the lowest point.
    const auto at = [&](double turn) {
        const double a = turn * 2 * std::numbers::pi;
        return image.pixelColor(int(side / 2.0 + g.radius * std::cos(a)), int(side / 2.0 + g.radius * std::sin(a)));
    };
    EXPECT_NEAR(at(0.86).alphaF(), 0.12, 0.03); // only the track
    EXPECT_GT(at(0.72).alphaF(), 0.95); // the head in full colour
    // Halfway along the tail, which ends at 0.72. Alpha 0.3 painted over the track's 0.12 gives
    // 0.12 + 0.3 × 0.88 = 0.384.
    EXPECT_NEAR(at(0.36).alphaF(), 0.12 + 0.3 * 0.88, 0.08);
    EXPECT_EQ(at(0.72).blue(), 255);
}

TEST(EntranceQml, DelayedItemRunsOverItsInterval)
{
    // Motion is one object for the whole process, so the test sets what it relies on instead of
    // trusting what an earlier test left.
    Motion::instance().setReducedMotion(false);
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    EnterItem { objectName: "none"; Rectangle { width: 10; height: 10 } }
    EnterItem { objectName: "late"; delay: 60; Rectangle { width: 10; height: 10 } }
    RouteScope {
        arriving: true
        EnterItem { objectName: "arriving"; delay: 60; Rectangle { width: 10; height: 10 } }
        FadeScaleEnterBox { objectName: "boxArriving" }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    QObject *late = scene.find("late");
    // The delay is part of the run: 60 of waiting and 300 of movement make 360, and the movement
    // starts at 60 / 360, a sixth of the way.
    EXPECT_EQ(late->property("runDuration").toInt(), 360);
    EXPECT_NEAR(late->property("intervalStart").toDouble(), 1.0 / 6, 1e-9);
    EXPECT_EQ(scene.find("none")->property("intervalStart").toDouble(), 0.0);
    // Read soon after loading, to show that the item really starts short of its end state and does
    // not jump there.
    EXPECT_LT(late->property("progress").toDouble(), 1.0);
    EXPECT_TRUE(test::waitFor([&] { return late->property("progress").toDouble() == 1.0; }));
    // A page still arriving: the end state at once.
    EXPECT_TRUE(scene.find("arriving")->property("skipped").toBool());
    EXPECT_EQ(scene.find("arriving")->property("progress").toDouble(), 1.0);
}

TEST(EntranceQml, ReducedMotionShowsTheEndStateAtOnce)
{
    Motion::instance().setReducedMotion(true);
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    EnterItem { objectName: "item"; delay: 100; Rectangle { width: 10; height: 10 } }
    FadeScaleEnterBox { objectName: "box"; Rectangle { width: 10; height: 10 } }
}
)");
    ASSERT_TRUE(scene.ok());
    EXPECT_EQ(scene.find("item")->property("progress").toDouble(), 1.0);
    EXPECT_EQ(scene.find("box")->property("progress").toDouble(), 1.0);
    // Put back for the tests that run after this one in the same process.
    Motion::instance().setReducedMotion(false);
}

TEST(CommonCircleLoadingQml, TurnsOnlyWhileShown)
{
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    Item {
        objectName: "holder"
        visible: false
        CommonCircleLoading { objectName: "ring" }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *ring = qobject_cast<CommonCircleLoading *>(scene.find("ring"));
    auto *holder = qobject_cast<QQuickItem *>(scene.find("holder"));
    ASSERT_NE(ring, nullptr);
    // Under a hidden parent it stands still, and the window has nothing to draw.
    EXPECT_FALSE(ring->isSpinning());
    const double still = ring->turns();
    // Lets the window draw its first frames before counting begins, so those are not taken for
    // frames the ring caused.
    ASSERT_TRUE(test::waitForFrames(scene.view()));
    int frames = 0;
    QObject::connect(&scene.view(), &QQuickWindow::frameSwapped, ring, [&frames] { ++frames; });
    // The condition never holds, so this simply runs the event loop for 150 ms, long enough for a
    // turning ring to give itself away.
    test::waitFor([] { return false; }, 150);
    EXPECT_EQ(ring->turns(), still);
    EXPECT_EQ(frames, 0);

    holder->setVisible(true);
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_TRUE(test::waitFor([&] { return ring->turns() != still; }));

    holder->setVisible(false);
    EXPECT_FALSE(ring->isSpinning());
    // Taken out of the window, it stops too.
    holder->setVisible(true);
    // Clears only the visual parent. The QObject parent still owns the ring, so it may be read
    // afterwards.
    ring->setParentItem(nullptr);
    EXPECT_FALSE(ring->isSpinning());
}

// A window hidden to the tray keeps its items: a ring in it must stand still,
// or Qt's animation clock and the window's render loop stay awake. Thirty
// seconds of the animation clock, driven by hand, draw not one frame.
TEST(CommonCircleLoadingQml, AHiddenWindowDrawsNoFrameOverHalfAMinute)
{
    // Declared before the scene so that the animations start on this clock, and so that it
    // outlives them when the test ends.
    test::ManualAnimationDriver driver;
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    CommonCircleLoading { objectName: "ring" }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *ring = qobject_cast<CommonCircleLoading *>(scene.find("ring"));
    ASSERT_NE(ring, nullptr);
    scene.view().show();
    ASSERT_TRUE(test::waitForFrames(scene.view()));
    EXPECT_TRUE(ring->isSpinning());

    scene.view().hide();
    EXPECT_FALSE(ring->isSpinning());
    int frames = 0;
    int steps = 0;
    QObject::connect(&scene.view(), &QQuickWindow::frameSwapped, ring, [&frames] { ++frames; });
    // Counts changes of the angle as well as frames: a ring that went on turning in a hidden
    // window might draw nothing and would still keep the clock awake.
    QObject::connect(ring, &CommonCircleLoading::turnsChanged, ring, [&steps] { ++steps; });
    for (int second = 0; second < 30; ++second) {
        driver.advanceBy(1000);
        // Delivers whatever each second of animation time queued, so a requested frame would be
        // drawn and counted.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(frames, 0);

    // Shown again, it turns on from where it stood.
    scene.view().show();
    EXPECT_TRUE(ring->isSpinning());
    // A quarter of a second on the same clock is enough to move the ring, which shows that the
    // zero above came from hiding and not from a clock that drives nothing.
    driver.advanceBy(250);
    EXPECT_GT(steps, 0);
}
