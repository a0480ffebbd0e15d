#include "qml_scene.h"

#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/liquid_glass.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// Green above-left, blue to the right, red below-left: the glass must keep
// both axes the right way round.
const char *glassGpuScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 200; height: 100
    ShaderEffectSource { objectName: "capture"; width: 200; height: 100; sourceItem: backdrop; live: true }
    Item {
        id: backdrop
        width: 200; height: 100
        Rectangle { width: 100; height: 50; color: "#00ff00" }
        Rectangle { y: 50; width: 100; height: 50; color: "#ff0000" }
        Rectangle { x: 100; width: 100; height: 100; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 10; y: 10; width: 180; height: 80 }
}
)";

} // namespace

// The shader path: a clear tint and saturation 0 without rim, glow or edge
// leave the Rec. 709 luma of what lies behind the middle of the pane.
TEST(LiquidGlassGpu, ShaderDrawsTheCaptureThroughTheStyle)
{
    QmlScene scene(glassGpuScene, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
    ASSERT_NE(glass, nullptr);
    LiquidGlassStyle grey;
    grey.saturation = 0;
    grey.rimLight = 0;
    grey.lightShift = 0;
    glass->setStyle(grey);
    (void)scene.grab();

    auto stamp = [&] {
        LiquidGlassPane::Capture c;
        c.image = capture;
        c.imagePixels = QSize(200, 100);
        c.values = {-10, -10, 1, 1, 0.5f, 0.5f, 199.5f, 99.5f, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
        c.style = grey;
        glass->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), c);
        glass->update();
    };
    // The program arrives through the event loop and asks for a repaint.
    stamp();
    (void)scene.grab();
    ASSERT_TRUE(tovrin::test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
    stamp();
    const QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_FALSE(GlassProgram::failed());
    EXPECT_TRUE(tovrin::test::near(at(60, 30), QColor(182, 182, 182), 4)) << at(60, 30).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(140, 50), QColor(18, 18, 18), 4)) << at(140, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(60, 70), QColor(54, 54, 54), 4)) << at(60, 70).name().toStdString();
    // Outside the pane the backdrop shows as it is.
    EXPECT_TRUE(tovrin::test::near(at(3, 3), QColor(0, 255, 0)));

    // Without a stamp in this generation the pane falls back to frost.
    advanceLiquidGlassCaptureGeneration();
    glass->update();
    const QImage frosted = scene.grab();
    EXPECT_TRUE(tovrin::test::near(frosted.pixelColor(int(60 * dpr), int(30 * dpr)), QColor(0, 204, 0)))
        << frosted.pixelColor(int(60 * dpr), int(30 * dpr)).name().toStdString();
}
