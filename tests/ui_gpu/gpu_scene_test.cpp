#include "qml_scene.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

using tovrin::test::QmlScene;

// The harness's GPU path: a real OpenGL scene graph, grabbed like the
// software one, so shader items can be checked by their pixels.
TEST(GpuScene, RendersThroughOpenGl)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "#ff0000"
    ShaderEffectSource { width: 10; height: 10; sourceItem: inner }
    Rectangle { id: inner; x: 50; width: 20; height: 20; color: "#0000ff" }
}
)");
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(scene.view().rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    const double dpr = image.devicePixelRatio();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(5 * dpr), int(30 * dpr)), QColor(255, 0, 0)));
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(60 * dpr), int(10 * dpr)), QColor(0, 0, 255)));
}
