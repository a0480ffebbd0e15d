#include "qml_scene.h"

#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/glass_uniforms.h"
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

/// The glass program for one test: the real one, or a load that fails so
/// panes take the capture fallback; the next test starts afresh either way.
struct GlassProgramForTest {
    explicit GlassProgramForTest(bool failing)
    {
        if (failing) {
            GlassProgram::resetForTest([] { return GlassProgram::LoadResult{nullptr, QStringLiteral("left out")}; });
        } else {
            GlassProgram::resetForTest();
        }
    }
    ~GlassProgramForTest() { GlassProgram::resetForTest(); }
    GlassProgramForTest(const GlassProgramForTest &) = delete;
    GlassProgramForTest &operator=(const GlassProgramForTest &) = delete;
};

/// The whole 200 x 100 capture as it lies behind a pane at (10, 10), with no
/// far sample, seen through `style`.
LiquidGlassPane::Capture paneCapture(QQuickItem *image, const LiquidGlassStyle &style)
{
    LiquidGlassPane::Capture capture;
    capture.image = image;
    capture.imagePixels = QSize(200, 100);
    capture.values = {-10, -10, 1, 1, 0.5f, 0.5f, 199.5f, 99.5f, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    capture.style = style;
    return capture;
}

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
        LiquidGlassPane::Capture c = paneCapture(capture, grey);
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

// Without the glass program the capture shows through the colour-matrix
// material: greyed by saturation 0, the far sample over the near one at
// its weight, and clipped to the capsule's outline.
TEST(LiquidGlassGpu, CaptureFallbackThroughTheColourMatrix)
{
    const GlassProgramForTest program(true);
    QmlScene scene(glassGpuScene, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
    ASSERT_NE(glass, nullptr);
    LiquidGlassStyle grey;
    grey.saturation = 0;
    grey.rimLight = 0;
    glass->setStyle(grey);
    (void)scene.grab();
    ASSERT_TRUE(tovrin::test::waitFor([] { return GlassProgram::failed(); }));

    auto stamp = [&](float farWeight) {
        LiquidGlassPane::Capture c = paneCapture(capture, grey);
        // Near: the backdrop as it lies; far: the right half at half scale.
        c.values[10] = -200;
        c.values[11] = -10;
        c.values[12] = 2;
        c.values[18] = farWeight;
        glass->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), c);
        glass->update();
        return scene.grab();
    };
    QImage image = stamp(0);
    double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_TRUE(tovrin::test::near(at(60, 30), QColor(182, 182, 182), 4)) << at(60, 30).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(140, 50), QColor(18, 18, 18), 4)) << at(140, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(60, 70), QColor(54, 54, 54), 4)) << at(60, 70).name().toStdString();
    // The capsule's corner is outside the outline: the backdrop shows.
    EXPECT_TRUE(tovrin::test::near(at(12, 12), QColor(0, 255, 0))) << at(12, 12).name().toStdString();

    image = stamp(0.5f);
    dpr = image.devicePixelRatio();
    EXPECT_TRUE(tovrin::test::near(at(60, 30), QColor(100, 100, 100), 4)) << at(60, 30).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(140, 50), QColor(18, 18, 18), 4)) << at(140, 50).name().toStdString();
}

// A pane inside a layer draws with blending off (`source`): at half opacity
// it replaces what lies below instead of mixing with it. A change of the
// blend alone, with the same numbers and capture, reaches the screen. Both
// the glass shader and the colour-matrix fallback honour it.
TEST(LiquidGlassGpu, SourceBlendReplacesWhatLiesBelow)
{
    const char *fadedScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 200; height: 100
    ShaderEffectSource { objectName: "capture"; width: 200; height: 100; sourceItem: backdrop; live: true }
    Item {
        id: backdrop
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#00ff00" }
    }
    Item { opacity: 0.5; LiquidGlass { objectName: "glass"; x: 10; y: 10; width: 180; height: 80 } }
}
)";
    for (const bool fallback : {false, true}) {
        const GlassProgramForTest program(fallback);
        QmlScene scene(fadedScene, QSize(200, 100));
        ASSERT_TRUE(scene.ok());
        auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
        auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
        ASSERT_NE(glass, nullptr);
        LiquidGlassStyle grey;
        grey.saturation = 0;
        grey.rimLight = 0;
        grey.lightShift = 0;
        glass->setStyle(grey);
        auto stamp = [&](LiquidGlassPane::Blend blend) {
            LiquidGlassPane::Capture c = paneCapture(capture, grey);
            c.blend = blend;
            glass->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), c);
            glass->update();
            return scene.grab();
        };
        (void)stamp(LiquidGlassPane::Blend::sourceOver);
        ASSERT_TRUE(tovrin::test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
        ASSERT_EQ(GlassProgram::failed(), fallback);

        QImage image = stamp(LiquidGlassPane::Blend::sourceOver);
        const double dpr = image.devicePixelRatio();
        auto at = [&](const QImage &i) { return i.pixelColor(int(100 * dpr), int(50 * dpr)); };
        // Half of green's luma over half of green.
        EXPECT_TRUE(tovrin::test::near(at(image), QColor(91, 218, 91), 4))
            << fallback << " " << at(image).name().toStdString();
        image = stamp(LiquidGlassPane::Blend::source);
        EXPECT_TRUE(tovrin::test::near(at(image), QColor(91, 91, 91), 4))
            << fallback << " " << at(image).name().toStdString();
        image = stamp(LiquidGlassPane::Blend::sourceOver);
        EXPECT_TRUE(tovrin::test::near(at(image), QColor(91, 218, 91), 4))
            << fallback << " " << at(image).name().toStdString();
    }
}

// Frames of an unchanged pane rebuild its numbers, find them equal and
// leave the material (and the frost over a fallback) alone: the renderer
// re-records nothing. A change of what the material reads dirties it once.
TEST(LiquidGlassGpu, AnUnchangedPaneKeepsItsMaterial)
{
    for (const bool fallback : {false, true}) {
        const GlassProgramForTest program(fallback);
        QmlScene scene(glassGpuScene, QSize(200, 100));
        ASSERT_TRUE(scene.ok());
        auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
        auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
        ASSERT_NE(glass, nullptr);
        LiquidGlassStyle grey;
        grey.saturation = 0;
        grey.rimLight = 0;
        glass->setStyle(grey);
        auto stamp = [&](float saturation) {
            LiquidGlassPane::Capture c = paneCapture(capture, grey);
            c.style.saturation = saturation;
            glass->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), c);
            glass->update();
            return scene.grab();
        };
        (void)stamp(0);
        ASSERT_TRUE(tovrin::test::waitFor([] { return GlassProgram::loaded() || GlassProgram::failed(); }));
        ASSERT_EQ(GlassProgram::failed(), fallback);
        const QImage first = stamp(0);
        const int materials = LiquidGlassPane::materialUpdates();
        const int frosts = LiquidGlassPane::frostRecordings();
        QImage image;
        for (int frame = 0; frame < 3; ++frame)
            image = stamp(0);
        EXPECT_EQ(LiquidGlassPane::materialUpdates(), materials) << fallback;
        EXPECT_EQ(LiquidGlassPane::frostRecordings(), frosts) << fallback;
        EXPECT_EQ(image, first) << fallback;

        image = stamp(1);
        EXPECT_EQ(LiquidGlassPane::materialUpdates(), materials + 1) << fallback;
        EXPECT_EQ(LiquidGlassPane::frostRecordings(), frosts) << fallback;
        const double dpr = image.devicePixelRatio();
        // Saturation 1 gives the backdrop's own green back.
        EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(60 * dpr), int(30 * dpr)), QColor(0, 255, 0), 4))
            << fallback << " " << image.pixelColor(int(60 * dpr), int(30 * dpr)).name().toStdString();
    }
}
