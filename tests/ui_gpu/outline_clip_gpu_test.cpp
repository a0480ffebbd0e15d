#include "qml_scene.h"

#include <gtest/gtest.h>

using tovrin::test::QmlScene;

// On the GPU the clip follows the outline: the content is cut off at the
// rounded top corners and reaches the square bottom ones.
TEST(OutlineClipGpu, ClipsTheContentToTheRoundedTopCorners)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "#ffffff"
    OutlineClip {
        x: 20; y: 10; width: 160; height: 100
        topRadius: 28
        Rectangle { x: -20; y: -10; width: 200; height: 120; color: "#0000ff" }
    }
}
)");
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    const auto at = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    const QColor white(255, 255, 255);
    const QColor blue(0, 0, 255);
    // Outside the outline, corners included.
    EXPECT_TRUE(tovrin::test::near(at(21, 11), white));
    EXPECT_TRUE(tovrin::test::near(at(178, 11), white));
    EXPECT_TRUE(tovrin::test::near(at(10, 50), white));
    // Inside: the top edge's middle, the rounding's inner side, the square
    // bottom corners.
    EXPECT_TRUE(tovrin::test::near(at(100, 11), blue));
    EXPECT_TRUE(tovrin::test::near(at(20 + 14, 10 + 14), blue));
    EXPECT_TRUE(tovrin::test::near(at(21, 108), blue));
    EXPECT_TRUE(tovrin::test::near(at(178, 108), blue));
}
