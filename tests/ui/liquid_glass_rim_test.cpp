/*
 * Checks the light along a glass outline, first as numbers and then as pixels. A clamped radius
 * leads to angle and light pairs, these to gradient stops and to packed floats, and the painting
 * tests sample a transparent image where the light must or must not fall. The corner test covers
 * the curve numbers, twelve to a corner.
 */
#include "ui/liquid_glass/liquid_glass_rim.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <numbers>

using namespace tovrin;

TEST(LiquidGlassRim, RoundOfLimitsTheRadius)
{
    // The limit is half the shorter side, 50 / 2 = 25; a negative radius becomes 0.
    EXPECT_EQ(LiquidGlassRim::roundOf(QSizeF(200, 50), 40), 25.0);
    EXPECT_EQ(LiquidGlassRim::roundOf(QSizeF(200, 50), -3), 0.0);
    EXPECT_EQ(LiquidGlassRim::roundOf(QSizeF(200, 50), 10), 10.0);
}

TEST(LiquidGlassRim, TurnsAndSweepStops)
{
    // Angles run from the top middle to the side. The straight run ends 75 along and 25 up, and
    // atan(75 / 25) = 1.2490 is the third one.
    const auto turns = LiquidGlassRim::turns(QSizeF(200, 50), 25);
    const double halfPi = std::numbers::pi / 2;
    const double angles[] = {0, 1.1861, 1.2490, 1.3838, halfPi, halfPi, halfPi, halfPi};
    const double lits[] = {1.0, 0.68, 0.48, 0.38, 0.17, 0.07, 0.03, 0.0};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(turns[i].first, angles[i], 1e-4) << i;
        EXPECT_DOUBLE_EQ(turns[i].second, lits[i]) << i;
    }
    const auto stops = LiquidGlassRim::sweepStops(QSizeF(200, 50), 25);
    // Eight stops for the first quarter and seven more for each of the other three, as neighbours
    // share one: 8 + 3 * 7 = 29. The first quarter takes the turns backwards, from the side to the
    // top middle.
    ASSERT_EQ(stops.size(), 29u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(stops[i].first, 0.0, 1e-12) << i;
    }
    EXPECT_EQ(stops[0].second, 0.0);
    EXPECT_EQ(stops[3].second, 0.17);
    EXPECT_NEAR(stops[7].first, 0.25, 1e-12); // the top middle at full light
    EXPECT_EQ(stops[7].second, 1.0);
    EXPECT_NEAR(stops[28].first, 1.0, 1e-12);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        EXPECT_GE(stops[i].first, stops[i - 1].first - 1e-12) << i;
    }
}

TEST(LiquidGlassRim, LineStopsCapQ)
{
    const auto stops = LiquidGlassRim::lineStops(QSizeF(50, 50), 25);
    // The radius is half the side, yet the inner stops stay apart at 0.4 and 0.6.
    const double want[] = {0, 0.1, 0.4, 0.6, 0.9, 1};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(stops[i], want[i], 1e-12);
    }
}

TEST(LiquidGlassRim, UniformsAndScale)
{
    const LiquidGlassRim rim{0.2, 0.3, 0.4, 0.0};
    const auto u = rim.uniforms(QSizeF(200, 50), 25);
    // Floats 8 to 15 are the turn lights times the rim's last field, zero here; with 0.5 the
    // second is 0.68 * 0.5 = 0.34.
    for (std::size_t i = 8; i < 16; ++i) {
        EXPECT_EQ(u[i], 0.0f) << i;
    }
    EXPECT_NEAR(u[1], 1.1861f, 1e-4);
    const float bounds[] = {1.f / 3, 2.f / 3, 1, 5.f / 3, 7.f / 3, 3, 11.f / 3, 13.f / 3, 5, 5, 5, 5};
    const float bandLits[] = {1.0f, 0.7f, 0.47f, 0.18f, 0.12f, 0.085f, 0.065f, 0.045f, 0.035f, 0, 0, 0};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(u[16 + i], bounds[i], 1e-5) << i;
        EXPECT_NEAR(u[28 + i], bandLits[i], 1e-6) << i;
    }
    const LiquidGlassRim shiny{0.2, 0.3, 0.4, 0.5};
    EXPECT_NEAR(shiny.uniforms(QSizeF(200, 50), 25)[9], 0.34f, 1e-6);

    // The factor is held to 0..1, so 1.5 changes nothing and -1 clears the rim.
    EXPECT_EQ(shiny.scale(1.5), shiny);
    EXPECT_EQ(shiny.scale(-1), (LiquidGlassRim{0, 0, 0, 0}));
    EXPECT_EQ(shiny.scale(0.5), (LiquidGlassRim{0.1, 0.15, 0.2, 0.25}));
}

TEST(LiquidGlassRim, PaintLineSkipsEmptyAndDrawsOutside)
{
    const LiquidGlassRim rim{1, 1, 1, 0};
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A rectangle without width must leave the image untouched, even though it has a height.
    rim.paintLine(painter, QRectF(10, 10, 0, 40), 8);
    EXPECT_EQ(image, [] {
        QImage blank(60, 60, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }());
    rim.paintLine(painter, QRectF(10, 10, 40, 40), 8);
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(30, 9)), 60); // just outside the top edge
    EXPECT_EQ(qAlpha(image.pixel(30, 12)), 0); // inside stays clear
}

TEST(LiquidGlassRim, ShineIsBrightestAtTheTopMiddle)
{
    const LiquidGlassRim rim{0, 0, 0, 1.0};
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    rim.paintShine(painter, QRectF(0, 0, 200, 60), 20);
    painter.end();
    const int topMiddle = qAlpha(image.pixel(100, 0));
    const int sideMiddle = qAlpha(image.pixel(0, 30));
    EXPECT_GT(topMiddle, 200);
    EXPECT_LT(sideMiddle, 40);
    // Four pixels further in, the light must have dropped by more than 100 levels, so it hugs the
    // edge.
    EXPECT_GT(topMiddle, qAlpha(image.pixel(100, 4)) + 100);
    EXPECT_GT(qAlpha(image.pixel(100, 59)), 200); // the bottom middle too
}

TEST(LiquidGlassCorners, CornerCurves)
{
    // A radius this small counts as square: zeros, not tiny curve numbers.
    const auto zeros = liquidGlassCornerCurves(QSizeF(100, 60), LiquidGlassCorners::circular(0.001));
    for (float v : zeros) {
        EXPECT_EQ(v, 0.0f);
    }
    LiquidGlassCorners corners = LiquidGlassCorners::circular(25);
    corners.bottomLeft = QSizeF(0, 0);
    const auto curves = liquidGlassCornerCurves(QSizeF(200, 50), corners);
    // Top-left: along the top edge (half-size 100), then the side (25).
    EXPECT_NEAR(curves[0], 11.109036f, 1e-4);
    EXPECT_NEAR(curves[1], 78.0153f, 1e-3);
    EXPECT_NEAR(curves[2], 99.4119f, 1e-3);
    EXPECT_NEAR(curves[3], 23.5932f, 1e-3);
    EXPECT_NEAR(curves[4], 2.0f, 1e-5);
    EXPECT_NEAR(curves[7], 25.0f, 1e-3);
    EXPECT_NEAR(curves[8], 76.0929f, 1e-3);
    EXPECT_NEAR(curves[9], 75.8972f, 1e-3);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(curves[12 + i], curves[i]); // same radius, same numbers
        EXPECT_EQ(curves[36 + i], 0.0f); // bottom-left is square
    }
}
