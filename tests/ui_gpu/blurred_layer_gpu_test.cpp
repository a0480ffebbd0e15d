#include "qml_scene.h"

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using tovrin::test::QmlScene;

namespace {

// A black square blurred on white. The layer stands at (40, 40) and the
// square at (40, 40) inside it.
constexpr int blurSceneLayer = 40;
constexpr int blurSceneSquare = 40;
constexpr int blurSceneSide = 40;

// The square's coverage blurred by the full Gaussian the layer always
// approximates: every texel up to three sigma away each way (twelve at
// least: what six linear tap pairs at full resolution sample exactly),
// weighted exp(-d² / 2σ²) and normalised.
std::vector<double> blurredCoverage(double sigma, int size)
{
    const int reach = std::max(12, int(std::ceil(3 * sigma)));
    std::vector<double> weights;
    double total = 0;
    for (int d = -reach; d <= reach; ++d) {
        weights.push_back(std::exp(-0.5 * d * d / (sigma * sigma)));
        total += weights.back();
    }
    const int from = blurSceneLayer + blurSceneSquare;
    std::vector<double> line(std::size_t(size), 0.0);
    for (int x = 0; x < size; ++x) {
        for (int d = -reach; d <= reach; ++d) {
            const int at = x + d;
            if (at >= from && at < from + blurSceneSide) {
                line[std::size_t(x)] += weights[std::size_t(d + reach)] / total;
            }
        }
    }
    return line;
}

// The most a grey level of the grab strays from the black square blurred
// by the full Gaussian over the white ground.
int worstAgainstFullGaussian(const QImage &image, double sigma)
{
    const std::vector<double> line = blurredCoverage(sigma, image.width());
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double coverage = line[std::size_t(x)] * line[std::size_t(y)];
            const int expected = int(std::lround(255 * (1 - coverage)));
            worst = std::max(worst, std::abs(qRed(image.pixel(x, y)) - expected));
        }
    }
    return worst;
}

const QByteArray blurScene = R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    BlurredLayer {
        objectName: "layer"
        x: 40; y: 40; width: 120; height: 120
        Rectangle { x: 40; y: 40; width: 40; height: 40; color: "black" }
    }
}
)";

// Whatever taps a sigma takes (fewer pairs for a smaller one, none below
// the least sigma), and at whatever resolution its passes run (half from
// the half sigma on, a quarter from the quarter sigma on, full below), the
// layer draws within 2 % of the full Gaussian.
TEST(BlurredLayerGpu, EverySigmaStaysWithinTwoPercentOfTheFullGaussian)
{
    QmlScene scene(blurScene, {200, 200});
    ASSERT_TRUE(scene.ok());
    auto *layer = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("layer")));
    ASSERT_NE(layer, nullptr);
    const double half = layer->property("halfSigma").toDouble();
    const double quarter = layer->property("quarterSigma").toDouble();
    ASSERT_LT(half, quarter);
    struct Case {
        double sigma;
        bool blurring;
        int coarseness;
    };
    for (const Case c : {Case{0.29, false, 1}, Case{0.34, true, 1}, Case{0.9, true, 1}, Case{1.5, true, 1},
             Case{half - 0.01, true, 1}, Case{half, true, 2}, Case{2.4, true, 2}, Case{3.0, true, 2},
             Case{quarter - 0.01, true, 2}, Case{quarter, true, 4}, Case{6.0, true, 4}, Case{8.0, true, 4}}) {
        layer->setProperty("sigma", c.sigma);
        const QImage image = scene.grab();
        ASSERT_EQ(image.devicePixelRatio(), 1.0);
        EXPECT_EQ(layer->property("blurring").toBool(), c.blurring) << c.sigma;
        EXPECT_EQ(layer->property("coarseness").toInt(), c.coarseness) << c.sigma;
        EXPECT_LE(worstAgainstFullGaussian(image, c.sigma), 5) << c.sigma;
    }
}

// Once sigma is back at 0 the content is drawn directly again, pixel for
// pixel as it was before any blur, whatever resolution the blur last ran at.
TEST(BlurredLayerGpu, BackAtZeroTheContentIsDrawnAsItWas)
{
    QmlScene scene(blurScene, {200, 200});
    ASSERT_TRUE(scene.ok());
    auto *layer = qobject_cast<QQuickItem *>(scene.find(QStringLiteral("layer")));
    ASSERT_NE(layer, nullptr);
    const QImage plain = scene.grab();
    for (const double sigma : {8.0, 4.0, 1.0}) {
        layer->setProperty("sigma", sigma);
        ASSERT_NE(scene.grab(), plain) << sigma;
        layer->setProperty("sigma", 0.0);
        EXPECT_FALSE(layer->property("blurring").toBool());
        EXPECT_EQ(layer->property("coarseness").toInt(), 1);
        EXPECT_EQ(scene.grab(), plain) << "after a blur of sigma " << sigma;
    }
}

} // namespace
