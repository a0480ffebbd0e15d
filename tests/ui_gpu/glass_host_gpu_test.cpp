#include "glass_gpu.h"

#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_host.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace tovrin;
using tovrin::test::grabThroughGlassProgram;
using tovrin::test::plainOpticsGlass;
using tovrin::test::QmlScene;

namespace {

// A 4-px checkerboard behind a pane, inside a host narrower than the window;
// a second pane lies outside the host's bounds.
const char *hostScene = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    LiquidGlassHost {
        objectName: "host"
        width: 200; height: 100
        Item {
            objectName: "body"
            width: 200; height: 100
            Grid {
                columns: 50
                Repeater {
                    model: 50 * 25
                    Rectangle {
                        width: 4; height: 4
                        color: (index % 50 + Math.floor(index / 50)) % 2 ? "white" : "black"
                    }
                }
            }
            Rectangle { objectName: "mover"; x: 0; y: 0; width: 40; height: 100; color: "#ff0000" }
        }
        LiquidGlass { objectName: "glass"; x: 50; y: 20; width: 120; height: 60 }
        LiquidGlass { objectName: "outside"; x: 220; y: 20; width: 60; height: 60 }
    }
}
)";

double variance(const QImage &image, const QRect &area)
{
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = qGray(image.pixel(x, y));
            sum += v;
            squares += v * v;
            ++count;
        }
    }
    const double mean = sum / count;
    return squares / count - mean * mean;
}

// Green's share of a pixel where green meets blue.
double greenShare(const QColor &c)
{
    return c.greenF() / std::max(double(c.greenF() + c.blueF()), 1e-6);
}

// The share of a Gaussian of sigma `blur` lying beyond `distance`: what a
// blurred edge keeps of the colour behind it at that distance.
double normalTail(double distance, double blur)
{
    return 0.5 * std::erfc(distance / (blur * std::sqrt(2.0)));
}

// A point of a blurred green/blue edge: green's share as expected, and
// nothing but green and blue mixed.
void expectRampPoint(const QColor &c, double expected, double tolerance, const std::string &where)
{
    EXPECT_NEAR(greenShare(c), expected, tolerance) << where << ": " << c.name().toStdString();
    EXPECT_NEAR(c.greenF() + c.blueF(), 1.0, 0.08) << where;
}

// A pane showing its far sample alone (far weight 1) over a backdrop green
// left of x = 32 and blue right of it. A null image without the program.
QImage farSampleAlone(double blur, double farBlur)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 100
    Item {
        width: 200; height: 100
        Rectangle { width: 32; height: 100; color: "#00ff00" }
        Rectangle { x: 32; width: 168; height: 100; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 60 }
}
)",
        QSize(200, 100));
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    EXPECT_TRUE(scene.ok() && glass);
    if (!glass)
        return {};
    LiquidGlassStyle far = plainOpticsGlass(blur);
    far.farMix = 1;
    far.farBlur = farBlur;
    glass->setStyle(far);
    return grabThroughGlassProgram(scene, {glass});
}

} // namespace

TEST(GlassHostGpu, CapturesBlurFollowAndLetGo)
{
    QmlScene scene(hostScene, QSize(300, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *outside = qobject_cast<LiquidGlass *>(scene.find("outside"));
    auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
    auto *mover = qobject_cast<QQuickItem *>(scene.find("mover"));
    ASSERT_TRUE(glass && outside && host && mover);
    glass->setStyle(plainOpticsGlass());
    outside->setStyle(plainOpticsGlass());
    QImage image = grabThroughGlassProgram(scene, {glass});
    ASSERT_FALSE(image.isNull());
    const double dpr = image.devicePixelRatio();
    auto px = [dpr](double v) { return int(v * dpr); };
    const QRect inside(px(80), px(35), px(60), px(30));
    const double source = variance(image, inside.translated(0, px(-30)).intersected(QRect(0, 0, px(200), px(19))));
    const double glassy = variance(image, inside);
    EXPECT_GT(source, 10000);
    EXPECT_LT(glassy, source / 20) << glassy << " vs " << source;

    // The pane outside the host's bounds draws nothing: the window shows.
    EXPECT_EQ(image.pixelColor(px(250), px(50)), QColor(Qt::white));

    // Moving the backdrop shows in the next frame.
    const QColor before = image.pixelColor(px(100), px(50));
    mover->setX(80);
    image = scene.grab();
    const QColor after = image.pixelColor(px(100), px(50));
    EXPECT_GT(after.red(), 200) << after.name().toStdString();
    EXPECT_LT(after.green(), 120) << after.name().toStdString();
    EXPECT_NE(before, after);

    // A disabled host: frost (0.2 black over the backdrop) in the next frame.
    host->setActive(false);
    image = scene.grab();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(px(100), px(50)), QColor(204, 0, 0), 3))
        << image.pixelColor(px(100), px(50)).name().toStdString();
}

// A style with a far sample, shown alone at the far weight 1, must show the
// far sample where the backdrop lies: green left of x = 32, blue right of it.
// - At ultra the far sample gets a second, coarser and wider capture of its
//   own. (Read through the near capture, which starts 2 px outside the pane,
//   x = 24 would show the backdrop near x = 37: blue.)
// - Blurred little more than the near one, it shares the near capture, on
//   the near grid (a quarter here), and has a slot of its own in the atlas.
//   (Read at the near sample's texels, 8 px further right in the shared
//   capture, x = 24 would show the edge itself: half green.)
TEST(GlassHostGpu, TheFarSampleReadsItsOwnTexels)
{
    struct Case {
        const char *what;
        double blur;
        double farBlur;
        int greenAbove;
        int blueBelow;
    };
    for (const Case c :
        {Case{"a capture of its own", 0, 6, 180, 75}, Case{"sharing the near capture", 2.5, 5, 200, 50}}) {
        SCOPED_TRACE(c.what);
        const QImage image = farSampleAlone(c.blur, c.farBlur);
        ASSERT_FALSE(image.isNull());
        const double dpr = image.devicePixelRatio();
        auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        EXPECT_GT(at(24, 50).green(), c.greenAbove) << at(24, 50).name().toStdString();
        EXPECT_LT(at(24, 50).blue(), c.blueBelow) << at(24, 50).name().toStdString();
        EXPECT_TRUE(tovrin::test::near(at(170, 50), QColor(0, 0, 255), 12)) << at(170, 50).name().toStdString();
    }
}

// The capture's blur is a Gaussian of the style's blur, clamped at the
// texture's edges. Green meets blue at x = 96, on the capture's texel grid
// (the capture starts at the host's left edge), so the ramp is symmetric:
// the share of green at 96 + k·blur follows the normal distribution. A
// uniform backdrop stays uniform at the edges of a pane whose capture is
// cut off by the host's bounds: nothing from outside the texture bleeds in.
TEST(GlassHostGpu, TheBlurIsAGaussianClampedAtTheEdges)
{
    const char *edge = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 100
    Item {
        width: 200; height: 100
        Rectangle { width: 96; height: 100; color: "#00ff00" }
        Rectangle { x: 96; width: 104; height: 100; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 60 }
}
)";
    const char *uniform = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 100
    Rectangle { width: 200; height: 100; color: "#808080" }
    LiquidGlass { objectName: "glass"; width: 200; height: 100 }
}
)";
    constexpr double blur = 8;
    auto render = [&](const char *qml) {
        QmlScene scene(qml, QSize(200, 100));
        EXPECT_TRUE(scene.ok());
        auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
        if (!glass)
            return QImage();
        glass->setStyle(plainOpticsGlass(blur));
        return grabThroughGlassProgram(scene, {glass});
    };

    QImage image = render(edge);
    ASSERT_FALSE(image.isNull());
    double dpr = image.devicePixelRatio();
    auto at = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    // The share of green at 96 + k·blur (pixel centres at x + 0.5).
    struct Point {
        double k;
        double green;
    };
    const Point points[] = {{-2, 0.977}, {-1, 0.841}, {-0.5, 0.691}, {0, 0.5}, {0.5, 0.309}, {1, 0.159}, {2, 0.023}};
    for (const Point &p : points) {
        expectRampPoint(at(96 + p.k * blur - 0.5 + 1e-6, 50), p.green, 0.08, "k = " + std::to_string(p.k));
    }
    // Further out the ramp has settled on either colour.
    EXPECT_TRUE(tovrin::test::near(at(30, 50), QColor(0, 255, 0), 6)) << at(30, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(170, 50), QColor(0, 0, 255), 6)) << at(170, 50).name().toStdString();

    // The uniform backdrop: the same grey at the pane's edges as in its middle.
    image = render(uniform);
    ASSERT_FALSE(image.isNull());
    dpr = image.devicePixelRatio();
    for (const QPointF p : {QPointF(100, 50), QPointF(1, 50), QPointF(198, 50), QPointF(100, 1), QPointF(100, 98)})
        EXPECT_TRUE(tovrin::test::near(at(p.x(), p.y()), QColor(128, 128, 128), 4))
            << p.x() << "," << p.y() << ": " << at(p.x(), p.y()).name().toStdString();
}

// Panes of different blurs in one host, over the same green/blue edge at
// x = 96 (on every capture grid): each ramp across follows the normal
// distribution of its own blur. Near samples (at most 0.7 capture pixels of
// blur left) are blurred both ways by the glass shader from their captures,
// so no atlas is made; far samples (shown alone at the far weight 1) share
// one atlas, each in its own band and blurred across by its own Gaussian
// (the smallest through the wider blur pass).
TEST(GlassHostGpu, BlursOfOneAtlasEachRampLikeTheirOwn)
{
    const char *edge = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    objectName: "host"
    width: 200; height: 240
    Item {
        width: 200; height: 240
        Rectangle { width: 96; height: 240; color: "#00ff00" }
        Rectangle { x: 96; width: 104; height: 240; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass0"; x: 20; y: 20; width: 160; height: 50 }
    LiquidGlass { objectName: "glass1"; x: 20; y: 100; width: 160; height: 50 }
    LiquidGlass { objectName: "glass2"; x: 20; y: 180; width: 160; height: 50 }
}
)";
    const double blurs[] = {8, 4, 1.1};
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far ? "far samples, in an atlas" : "near samples, direct");
        QmlScene scene(edge, QSize(200, 240));
        ASSERT_TRUE(scene.ok());
        auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
        ASSERT_NE(host, nullptr);
        std::vector<LiquidGlass *> panes;
        for (int i = 0; i < 3; ++i) {
            auto *pane = qobject_cast<LiquidGlass *>(scene.find("glass" + QString::number(i)));
            ASSERT_NE(pane, nullptr) << i;
            LiquidGlassStyle style = plainOpticsGlass(far ? 0 : blurs[i]);
            if (far) {
                style.farMix = 1;
                style.farBlur = blurs[i];
            }
            pane->setStyle(style);
            panes.push_back(pane);
        }
        const QImage image = grabThroughGlassProgram(scene, panes);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(host->atlasSizes().size(), far ? 1u : 0u);
        const double dpr = image.devicePixelRatio();
        for (int i = 0; i < 3; ++i) {
            const double blur = blurs[i];
            const double y = 45 + 80 * i;
            for (const double k : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0}) {
                // The share of green at a pixel's centre.
                const int x = int(std::floor(96 + k * blur));
                const double centre = x + 0.5;
                const double expected = normalTail(centre - 96, blur);
                expectRampPoint(image.pixelColor(int(x * dpr), int(y * dpr)), expected, 0.08,
                    "blur " + std::to_string(blur) + ", x = " + std::to_string(x));
            }
        }
    }
}

// Down, the glass shader takes the Gaussian over the coarse rows while it
// composites: green above y = 96, blue below (on the capture's rows), and
// the share of green at 96 + k·blur follows the normal distribution, as
// across.
TEST(GlassHostGpu, TheBlurDownIsAGaussianToo)
{
    const char *edge = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 200
    Item {
        width: 200; height: 200
        Rectangle { width: 200; height: 96; color: "#00ff00" }
        Rectangle { y: 96; width: 200; height: 104; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 160 }
}
)";
    for (const double blur : {8.0, 4.0}) {
        QmlScene scene(edge, QSize(200, 200));
        ASSERT_TRUE(scene.ok());
        auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
        ASSERT_NE(glass, nullptr);
        glass->setStyle(plainOpticsGlass(blur));
        const QImage image = grabThroughGlassProgram(scene, {glass});
        ASSERT_FALSE(image.isNull());
        const double dpr = image.devicePixelRatio();
        for (const double k : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0}) {
            const int y = int(std::floor(96 + k * blur));
            const double expected = normalTail(y + 0.5 - 96, blur);
            expectRampPoint(image.pixelColor(int(100 * dpr), int(y * dpr)), expected, 0.08,
                "blur " + std::to_string(blur) + ", y = " + std::to_string(y));
        }
    }
}

// A blur past what the coarsest capture leaves to the shader (50 px: an
// eighth of an eighth of the resolution, 0.78 capture pixels left) sends the
// near sample to an atlas too, and with a far sample the pane draws through
// the far variant that reads both from atlases. Green meets blue at x = 384,
// between two capture texels (64 px apart from the host's left edge), so
// each ramp is symmetric: the pane shows the far weight's mix of the two
// samples' normal distributions.
TEST(GlassHostGpu, ABlurPastTheCoarsestCaptureStillFollowsItsGaussian)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    objectName: "host"
    width: 800; height: 400
    Item {
        width: 800; height: 400
        Rectangle { width: 384; height: 400; color: "#00ff00" }
        Rectangle { x: 384; width: 416; height: 400; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 760; height: 360 }
}
)",
        QSize(800, 400));
    ASSERT_TRUE(scene.ok());
    auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    ASSERT_TRUE(host && glass);
    struct Case {
        double farMix;
        double farBlur;
    };
    constexpr double blur = 50;
    for (const Case c : {Case{0, 0}, Case{0.5, 60}}) {
        SCOPED_TRACE(c.farMix > 0 ? "with a far sample" : "near sample alone");
        LiquidGlassStyle style = plainOpticsGlass(blur);
        style.farMix = c.farMix;
        style.farBlur = c.farBlur;
        glass->setStyle(style);
        (void)scene.grab();
        const QImage image = grabThroughGlassProgram(scene, {glass});
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(host->atlasSizes().empty());
        const double dpr = image.devicePixelRatio();
        for (const double k : {-3.0, -1.0, 0.0, 1.0, 3.0}) {
            const int x = int(std::floor(384 + k * blur));
            const double d = x + 0.5 - 384;
            const double expected
                = (1 - c.farMix) * normalTail(d, blur) + (c.farMix > 0 ? c.farMix * normalTail(d, c.farBlur) : 0);
            expectRampPoint(image.pixelColor(int(x * dpr), int(200 * dpr)), expected, 0.05, "x = " + std::to_string(x));
        }
    }
}

// Panes whose samples stack past 4,096 texture rows: the last starts a
// second atlas and still shows what lies behind it. The samples in the
// atlas are far ones (shown alone at the far weight 1): the near ones,
// sharp, are read straight from their captures.
TEST(GlassHostGpu, APanePastOneAtlasStillDraws)
{
    const char *columns = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    objectName: "host"
    width: 200; height: 920
    Row {
        Repeater {
            model: ["#ff0000", "#00ff00", "#0000ff", "#ffff00", "#ff00ff"]
            Rectangle { width: 40; height: 920; color: modelData }
        }
    }
    Repeater {
        model: 5
        LiquidGlass { objectName: "glass" + index; x: 2 + 40 * index; y: 10; width: 36; height: 900 }
    }
}
)";
    QmlScene scene(columns, QSize(200, 920));
    ASSERT_TRUE(scene.ok());
    auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
    ASSERT_NE(host, nullptr);
    // Sharp glass: each sample keeps its full resolution and a band of its
    // own; the far sample shares the near one's capture.
    LiquidGlassStyle sharp = plainOpticsGlass(0);
    sharp.farMix = 1;
    sharp.farBlur = 0;
    std::vector<LiquidGlass *> panes;
    for (int i = 0; i < 5; ++i) {
        auto *pane = qobject_cast<LiquidGlass *>(tovrin::test::findItem(scene.root(), "glass" + QString::number(i)));
        ASSERT_NE(pane, nullptr) << i;
        pane->setStyle(sharp);
        panes.push_back(pane);
    }
    const QImage image = grabThroughGlassProgram(scene, panes);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(host->atlasSizes().size(), 2u);
    for (const QSize &size : host->atlasSizes()) {
        EXPECT_LE(size.width(), 4096);
        EXPECT_LE(size.height(), 4096);
    }
    const double dpr = image.devicePixelRatio();
    const QColor colours[]
        = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0), QColor(255, 0, 255)};
    for (int i = 0; i < 5; ++i) {
        for (const int y : {30, 460, 890}) {
            const QColor c = image.pixelColor(int((20 + 40 * i) * dpr), int(y * dpr));
            EXPECT_TRUE(tovrin::test::near(c, colours[i], 6)) << i << " at " << y << ": " << c.name().toStdString();
        }
    }
}

// Two hosts in one window: each host's pass stamps its panes with the
// frame's generation, so the first host's pane keeps its glass when the
// second host's pass runs after it; disabling one host frosts its own pane
// only.
TEST(GlassHostGpu, TwoHostsInOneWindowBothShowGlass)
{
    const char *twoHosts = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 200; height: 100
    LiquidGlassHost {
        objectName: "left"
        width: 100; height: 100
        Rectangle { width: 100; height: 100; color: "#00ff00" }
        LiquidGlass { objectName: "leftGlass"; x: 20; y: 20; width: 60; height: 60 }
    }
    LiquidGlassHost {
        x: 100; width: 100; height: 100
        Rectangle { width: 100; height: 100; color: "#0000ff" }
        LiquidGlass { objectName: "rightGlass"; x: 20; y: 20; width: 60; height: 60 }
    }
}
)";
    QmlScene scene(twoHosts, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *left = qobject_cast<LiquidGlassHost *>(scene.find("left"));
    auto *leftGlass = qobject_cast<LiquidGlass *>(scene.find("leftGlass"));
    auto *rightGlass = qobject_cast<LiquidGlass *>(scene.find("rightGlass"));
    ASSERT_TRUE(left && leftGlass && rightGlass);
    leftGlass->setStyle(plainOpticsGlass());
    rightGlass->setStyle(plainOpticsGlass());
    QImage image = grabThroughGlassProgram(scene, {leftGlass, rightGlass});
    ASSERT_FALSE(image.isNull());
    const double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    // Glass over a uniform backdrop shows it as it is; frost would darken it.
    EXPECT_TRUE(tovrin::test::near(at(50, 50), QColor(0, 255, 0), 4)) << at(50, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(150, 50), QColor(0, 0, 255), 4)) << at(150, 50).name().toStdString();

    left->setActive(false);
    image = scene.grab();
    EXPECT_TRUE(tovrin::test::near(at(50, 50), QColor(0, 204, 0), 3)) << at(50, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(150, 50), QColor(0, 0, 255), 4)) << at(150, 50).name().toStdString();
}

// A lower pane inside an upper pane's backdrop renders its glass into the
// upper pane's capture, brought up to date first in the same frame, through
// any number of levels. The lowest pane sits on red and captures the host's
// content, blue; the middle one sits on yellow and captures the red layer
// with the lowest pane; the top one captures the yellow layer with the
// middle pane. When the host's content turns green, the top pane shows it
// in the next frame.
TEST(GlassHostGpu, LowerPanesShowTheirGlassInTheCapturesOfUpperOnes)
{
    const char *nested = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 100
    Rectangle { objectName: "under"; width: 200; height: 100; color: "#0000ff" }
    Item {
        id: red
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#ff0000" }
        LiquidGlass { objectName: "lowest"; x: 80; y: 35; width: 40; height: 30 }
    }
    Item {
        id: yellow
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#ffff00" }
        LiquidGlass { objectName: "middle"; x: 40; y: 20; width: 120; height: 60; LiquidGlassHost.backdrop: red }
    }
    LiquidGlass { objectName: "top"; x: 10; y: 10; width: 180; height: 80; LiquidGlassHost.backdrop: yellow }
}
)";
    QmlScene scene(nested, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *under = qobject_cast<QQuickItem *>(scene.find("under"));
    ASSERT_NE(under, nullptr);
    std::vector<LiquidGlass *> panes;
    for (const char *name : {"lowest", "middle", "top"}) {
        auto *pane = qobject_cast<LiquidGlass *>(scene.find(name));
        ASSERT_NE(pane, nullptr) << name;
        pane->setStyle(plainOpticsGlass(0));
        panes.push_back(pane);
    }
    QImage image = grabThroughGlassProgram(scene, panes);
    ASSERT_FALSE(image.isNull());
    const double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    for (LiquidGlass *pane : panes)
        ASSERT_TRUE(pane->pane().capture().has_value()) << pane->objectName().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(0, 0, 255), 4)) << at(100, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(60, 50), QColor(255, 0, 0), 4)) << at(60, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(25, 50), QColor(255, 255, 0), 4)) << at(25, 50).name().toStdString();

    for (const QColor colour : {QColor(0, 255, 0), QColor(255, 255, 255), QColor(0, 0, 0)}) {
        under->setProperty("color", colour);
        image = scene.grab();
        EXPECT_TRUE(tovrin::test::near(at(100, 50), colour, 4)) << at(100, 50).name().toStdString();
        EXPECT_TRUE(tovrin::test::near(at(60, 50), QColor(255, 0, 0), 4)) << at(60, 50).name().toStdString();
    }
}

// The same across hosts: a pane of a nested host lies inside the backdrop of
// a pane of the outer host, so the outer pane's capture renders the inner
// pane's glass, brought up to date first in the same frame. The inner pane
// captures the outer host's content, blue, which the outer pane's backdrop
// (red, with the nested host) does not hold.
TEST(GlassHostGpu, APaneOfANestedHostShowsInTheCaptureOfAnOuterPane)
{
    const char *nested = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 100
    Rectangle { id: under; objectName: "under"; width: 200; height: 100; color: "#0000ff" }
    Item {
        id: red
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#ff0000" }
        LiquidGlassHost {
            width: 200; height: 100
            Item { width: 200; height: 100 }
            LiquidGlass { objectName: "lower"; x: 80; y: 35; width: 40; height: 30; LiquidGlassHost.backdrop: under }
        }
    }
    LiquidGlass { objectName: "upper"; x: 10; y: 10; width: 180; height: 80; LiquidGlassHost.backdrop: red }
}
)";
    QmlScene scene(nested, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *under = qobject_cast<QQuickItem *>(scene.find("under"));
    auto *lower = qobject_cast<LiquidGlass *>(scene.find("lower"));
    auto *upper = qobject_cast<LiquidGlass *>(scene.find("upper"));
    ASSERT_TRUE(under && lower && upper);
    lower->setStyle(plainOpticsGlass(0));
    upper->setStyle(plainOpticsGlass(0));
    QImage image = grabThroughGlassProgram(scene, {lower, upper});
    ASSERT_FALSE(image.isNull());
    const double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    ASSERT_TRUE(lower->pane().capture().has_value());
    ASSERT_TRUE(upper->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(0, 0, 255), 4)) << at(100, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(30, 50), QColor(255, 0, 0), 4)) << at(30, 50).name().toStdString();

    for (const QColor colour : {QColor(0, 255, 0), QColor(255, 255, 255), QColor(0, 0, 0)}) {
        under->setProperty("color", colour);
        image = scene.grab();
        EXPECT_TRUE(tovrin::test::near(at(100, 50), colour, 4)) << at(100, 50).name().toStdString();
        EXPECT_TRUE(tovrin::test::near(at(30, 50), QColor(255, 0, 0), 4)) << at(30, 50).name().toStdString();
    }
}
