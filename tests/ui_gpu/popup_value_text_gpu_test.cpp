#include "manual_animation_driver.h"
#include "qml_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

using tovrin::test::ManualAnimationDriver;
using tovrin::test::QmlScene;

namespace {

// The rightmost column that carries any ink of the text (a dark text on
// white), in device pixels.
int rightmostInk(const QImage &image)
{
    int darkest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            darkest = std::max(darkest, 255 - qGray(image.pixel(x, y)));
        }
    }
    const int threshold = std::max(1, darkest / 50);
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (255 - qGray(image.pixel(x, y)) > threshold) {
                return x;
            }
        }
    }
    return -1;
}

// Midway through a change the new text is still blurred, so its ink
// reaches past the glyphs' own edge, which the sharp text at rest does not.
// The value stands at the end, so that edge stays put while the width grows.
TEST(PopupValueTextGpu, NewTextIsSpreadMidway)
{
    ManualAnimationDriver driver;
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    PopupValueText {
        objectName: "value"
        anchors.right: parent.right
        anchors.rightMargin: 40
        y: 20
        text: "On"
        color: "black"
    }
}
)",
        {320, 80});
    ASSERT_TRUE(scene.ok());
    auto *value = scene.root()->findChild<QQuickItem *>(QStringLiteral("value"));
    ASSERT_NE(value, nullptr);
    value->setProperty("text", QStringLiteral("Every day"));
    driver.advanceBy(150);
    const int midway = rightmostInk(scene.grab());
    driver.advanceBy(300);
    const int atRest = rightmostInk(scene.grab());
    ASSERT_GT(atRest, 0);
    EXPECT_GT(midway, atRest + 2);
}

} // namespace
