/*
 * Checks the glass from plain arithmetic up to drawn scenes: styles, blur and outline geometry,
 * packed uniforms, the loading of the shader program, and panes that take their backdrop from a
 * host. The scenes read pixels from the software backend, which shows a capture unblurred, so flat
 * colours tell where a pane's picture came from. A pane with a current capture draws it, one
 * stamped without a capture draws nothing, and one without a current stamp frosts. The capture
 * generation, suspension count and program state are process-wide, so tests read, advance or reset
 * them.
 */
#include "qml_scene.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/motion.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/glass_uniforms.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_host.h"
#include "ui/liquid_glass/liquid_glass_pane.h"
#include "ui/liquid_glass/liquid_glass_style.h"
#include "ui/shape/superellipse.h"

#include "support/log_capture.h"

#include <QCoreApplication>
#include <QPainter>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace tovrin;
using tovrin::test::QmlScene;

namespace {

// The seed is fixed, so tests that build the scheme separately get equal colours and can compare
// styles as values.
ColorScheme glassScheme(Brightness b)
{
    return seededColorScheme(b, QColor::fromRgba(0xFF1F5EFF));
}

// Works on its own copy, so the scheme's colour passed in keeps its alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A style whose frost over a capture adds nothing: the software backend then
// shows the capture as it is, and frost alone is 0.2 black.
LiquidGlassStyle clearGlass()
{
    LiquidGlassStyle clear;
    // Takes the rim's light out, so the pixels sampled come from the capture or the frost alone.
    clear.rimLight = 0;
    return clear;
}

// Two frames: the first runs the host's pass, the second draws what it handed over.
QImage grabCaptured(QmlScene &scene, const std::vector<LiquidGlass *> &panes)
{
    (void)scene.grab();
    // Without this the second grab could reuse what the panes drew in the first, before the
    // capture reached them.
    for (LiquidGlass *pane : panes)
        pane->update();
    return scene.grab();
}

} // namespace

// scale() fades a style towards no effect, and the fields have different neutral values. Amounts
// such as blur and displacement go to 0, saturation and brightness go to 1, while farBlur, bezel
// and rimWidth stay as they are.
TEST(LiquidGlassStyle, ScaleClampsAndMovesEachFieldItsWay)
{
    const LiquidGlassStyle pill = LiquidGlassStyle::pill(glassScheme(Brightness::light));
    // Factors above 1 act as 1, and those below 0 as 0.
    EXPECT_EQ(pill.scale(1.5), pill.scale(1));
    EXPECT_EQ(pill.scale(1), pill);
    const LiquidGlassStyle none = pill.scale(-1);
    EXPECT_EQ(none, pill.scale(0));
    EXPECT_EQ(none.tint.alpha(), 0);
    // The alpha is masked off on both sides: the tint keeps its colour while its opacity goes to
    // 0.
    EXPECT_EQ(none.tint.rgb() & 0xFFFFFF, pill.tint.rgb() & 0xFFFFFF);
    EXPECT_EQ(none.blur, 0);
    EXPECT_EQ(none.saturation, 1);
    EXPECT_EQ(none.brightness, 1);
    EXPECT_EQ(none.farBlur, pill.farBlur);
    EXPECT_EQ(none.bezel, pill.bezel);
    EXPECT_EQ(none.rimWidth, pill.rimWidth);
    EXPECT_EQ(none.farMix, 0);
    EXPECT_EQ(none.displacement, 0);

    const LiquidGlassStyle half = pill.scale(0.5);
    // An absent second edge shade stays absent, unlike in lerp().
    EXPECT_FALSE(half.edgeShadeB.has_value());
    // Halfway to the neutral 1: 1 + 1.1 * 0.5 = 1.55.
    EXPECT_DOUBLE_EQ(half.saturation, 1 + (2.1 - 1) * 0.5);
    EXPECT_DOUBLE_EQ(half.edgeShadeA, 0.175);
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(glassScheme(Brightness::light));
    EXPECT_DOUBLE_EQ(*regular.scale(0.5).edgeShadeB, 0.375);
}

TEST(LiquidGlassStyle, LerpAlwaysCarriesTheSecondEdgeShade)
{
    const ColorScheme light = glassScheme(Brightness::light);
    const LiquidGlassStyle a = LiquidGlassStyle::pill(light);
    const LiquidGlassStyle b = LiquidGlassStyle::menu(light);
    // Neither preset sets edgeShadeB, yet the blend has one, equal to its edgeShadeA. The blurs
    // are 0 for the pill and 12 for the menu, so halfway gives 6, and t = 2 further down runs on
    // to 24.
    const LiquidGlassStyle mid = LiquidGlassStyle::lerp(a, b, 0.5);
    ASSERT_TRUE(mid.edgeShadeB.has_value());
    EXPECT_DOUBLE_EQ(*mid.edgeShadeB, mid.edgeShadeA);
    EXPECT_DOUBLE_EQ(mid.blur, 6);
    EXPECT_DOUBLE_EQ(mid.farBlur, 7.8);

    const LiquidGlassStyle start = LiquidGlassStyle::lerp(a, b, 0);
    // Even at t = 0 the result differs from a, by the second shade alone.
    EXPECT_NE(start, a);
    LiquidGlassStyle expected = a;
    expected.edgeShadeB = a.edgeShadeA;
    EXPECT_EQ(start, expected);
    // t is not clamped.
    EXPECT_DOUBLE_EQ(LiquidGlassStyle::lerp(a, b, 2).blur, 24);
    EXPECT_EQ(LiquidGlassStyle::lerp(a, b, 0.3).copyWith(12).blur, 12);
}

TEST(LiquidGlassStyle, PresetsAndTheirHelpers)
{
    const ColorScheme light = glassScheme(Brightness::light);
    const ColorScheme dark = glassScheme(Brightness::dark);

    const LiquidGlassStyle alert = LiquidGlassStyle::alert(dark);
    EXPECT_EQ(alert.blur, 16);
    EXPECT_EQ(alert.lightShift, -0.53);
    EXPECT_EQ(alert.saturation, 1.75);
    EXPECT_EQ(alert.brightness, 1.8);
    // In the dark scheme the alert is the menu's glass with a blur of 16 instead of 12.
    EXPECT_EQ(alert.copyWith(12), LiquidGlassStyle::menu(dark));

    const LiquidGlassStyle regular = LiquidGlassStyle::regular(light);
    EXPECT_EQ(regular.tint, QColor(0xFD, 0xFD, 0xFD, 138));
    EXPECT_EQ(regular.edgeShadeB, 0.75);
    // Light takes a fixed near-white, dark a colour from the scheme.
    EXPECT_EQ(LiquidGlassStyle::regular(dark).tint, withAlpha(dark.surfaceContainerHighest(), 0.62));
    EXPECT_EQ(LiquidGlassStyle::tinted(dark, QColor(255, 0, 0)).tint.rgb() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(LiquidGlassStyle::tinted(dark, QColor(255, 0, 0)).tint.alpha(), 209);
    EXPECT_EQ(LiquidGlassStyle::pill(light).tint, QColor(0xF4, 0xF4, 0xF4, 147));
    EXPECT_FALSE(LiquidGlassStyle::menu(light).edgeShadeB.has_value());

    // A role the scheme leaves unset stands for surface.
    ColorScheme bare;
    // The surface is the one role given a colour here, so the menu's tint has to come from it.
    bare.brightness = Brightness::dark;
    bare = bare.with(ColorRole::surface, QColor(10, 20, 30));
    EXPECT_EQ(LiquidGlassStyle::menu(bare).tint.rgb() & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(LiquidGlassStyle::menu(bare).tint.alpha(), 161);

    const auto shadows = glassMenuShadows(dark, 2);
    ASSERT_EQ(shadows.size(), 2u);
    // The tolerance covers rounding of the alpha to 8 bits, which is off by at most 1/510, about
    // 0.002. The second shadow has half the alpha of the first.
    EXPECT_NEAR(shadows[0].color.alphaF(), 0.27, 0.003);
    EXPECT_NEAR(shadows[1].color.alphaF(), 0.135, 0.003);
    EXPECT_EQ(shadows[0].offset, QPointF(0, 4));
    EXPECT_EQ(shadows[1].blurRadius, 42);
    EXPECT_NEAR(glassMenuShadows(light)[0].color.alphaF(), 0.09, 0.003);
    // The fill contrasts with the scheme: white on dark, black on light.
    EXPECT_EQ(glassFillOf(dark).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(glassFillOf(light).rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(glassFillOf(light).alphaF(), 0.13, 0.003);
    EXPECT_EQ(liquidGlassQualityText(LiquidGlassQuality::ultra), "LiquidGlassQuality.ultra");

    // Equal styles built apart must hash alike, or they would miss each other in a hash table. The
    // second check, that another blur changes the hash, holds for these values and not by any rule
    // of hashing.
    EXPECT_EQ(qHash(LiquidGlassStyle::regular(light)), qHash(regular));
    EXPECT_NE(qHash(regular), qHash(regular.copyWith(3)));
    // Absent and present are different values, even though glassLook() puts edgeShadeA in the
    // place of an absent one.
    LiquidGlassStyle absent = regular;
    absent.edgeShadeB.reset();
    EXPECT_NE(absent, regular);
}

TEST(LiquidGlassStyle, WithoutPanesNestsAndSurvivesAThrow)
{
    // The count is process-wide, so it is compared with its value on entry.
    const int before = liquidGlassPanesSuspended();
    const int result = withoutPanes([&] {
        EXPECT_EQ(liquidGlassPanesSuspended(), before + 1);
        // The inner call adds one more while the outer still runs, so its result is the entry
        // value plus 2.
        return withoutPanes([&] { return liquidGlassPanesSuspended(); });
    });
    EXPECT_EQ(result, before + 2);
    EXPECT_EQ(liquidGlassPanesSuspended(), before);
    // The lambda needs its int return type spelled out, since a body that just throws would be
    // deduced as void. The count has to drop while the exception unwinds.
    EXPECT_THROW(withoutPanes([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(liquidGlassPanesSuspended(), before);
}

// The exact separable kernel, edges clamped: what the blur must come close to.
QImage glassExactBlur(QImage image, double sigma)
{
    // Beyond three sigma a Gaussian weight is about 1 % of the middle one, so the tail is cut
    // there.
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel;
    double sum = 0;
    // The weights aren't normalised here; each is divided by the sum where it is used, which keeps
    // a flat area at its level.
    for (int i = -radius; i <= radius; ++i) {
        kernel.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel.back();
    }
    // One direction at a time, horizontal then vertical, gives the two-dimensional blur because
    // the Gaussian is separable. It reads the input and writes to a copy, since pixels already
    // blurred must not feed their neighbours. All four bytes are treated alike, so the channel
    // order doesn't matter, but the colours have to be premultiplied.
    const auto blurred = [&](const QImage &in, bool horizontal) {
        QImage out = in;
        for (int y = 0; y < in.height(); ++y) {
            for (int x = 0; x < in.width(); ++x) {
                double acc[4] = {0, 0, 0, 0};
                for (int j = -radius; j <= radius; ++j) {
                    const int sx = horizontal ? std::clamp(x + j, 0, in.width() - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + j, 0, in.height() - 1);
                    const uchar *p = in.constScanLine(sy) + sx * 4;
                    for (int c = 0; c < 4; ++c)
                        acc[c] += kernel[std::size_t(j + radius)] / sum * p[c];
                }
                for (int c = 0; c < 4; ++c)
                    out.scanLine(y)[x * 4 + c] = uchar(std::lround(acc[c]));
            }
        }
        return out;
    };
    return blurred(blurred(image, true), false);
}

// Small blurs take the kernel itself, large ones three boxes a direction:
// a shadow's edge stays within a few levels of the exact Gaussian.
TEST(LiquidGlassGeometry, BlurComesCloseToTheExactGaussian)
{
    for (const double sigma : {1.5, 6.0, 24.7}) {
        // A shadow's picture leaves room for its blur around the shape.
        const int margin = int(std::ceil(3 * sigma));
        QImage image(80 + 2 * margin, 50 + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter gets its own scope so that it has finished before the image is blurred.
            QPainter painter(&image);
            painter.fillRect(QRect(margin, margin, 80, 50), QColor(20, 40, 200, 220));
        }
        // Taken first, as glassGaussianBlur() changes the image in place.
        const QImage expected = glassExactBlur(image, sigma);
        glassGaussianBlur(image, sigma);
        int worst = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Goes byte by byte, four to a pixel, so the result is the largest error in any
            // channel.
            for (int x = 0; x < image.width() * 4; ++x) {
                worst = std::max(worst, std::abs(int(image.constScanLine(y)[x]) - int(expected.constScanLine(y)[x])));
            }
        }
        // Three boxes stay within 3 % of the shape's 220.
        EXPECT_LE(worst, sigma < 2 ? 1 : 7) << "sigma " << sigma;
    }
}

TEST(LiquidGlassGeometry, ClampsGlowsAndShadows)
{
    // Half the shorter side is the limit: 34 becomes 40 / 2 = 20. A negative radius passes through
    // unchanged.
    const auto corners = clampGlassCorners(LiquidGlassCorners::circular(34), QSizeF(100, 40));
    EXPECT_EQ(corners, LiquidGlassCorners::circular(20));
    EXPECT_EQ(clampGlassCorners(LiquidGlassCorners::circular(-3), QSizeF(100, 40)), LiquidGlassCorners::circular(-3));

    // 10 * 0.57735 + 0.5 = 6.2735, but a blur of 0 gives 0 and not the 0.5.
    EXPECT_NEAR((BoxShadow{Qt::black, {}, 10, 0}.sigma()), 6.2735, 1e-9);
    EXPECT_EQ((BoxShadow{Qt::black, {}, 0, 0}.sigma()), 0);

    struct Case {
        double press;
        bool fading;
        double radiusTimes;
        double strength;
    };
    // Strength is 0.16 times the press. The radius is a multiple of 60 / sqrt(2): 1 while not
    // fading, and on fading these cases fit 4 - 3 * press, so 0.5 gives 2.5 and 0 gives 4.
    const Case cases[] = {{0.5, true, 2.5, 0.08}, {0.5, false, 1, 0.08}, {1, false, 1, 0.16}, {0, true, 4, 0}};
    const QSizeF size(200, 60);
    for (const Case &c : cases) {
        const LiquidGlassGlow glow = capsuleGlow(size, std::nullopt, c.press, c.fading);
        EXPECT_NEAR(glow.radius, c.radiusTimes * 60 / std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(glow.strength, c.strength, 1e-12);
        EXPECT_EQ(glow.origin, QPointF(100, 30));
    }
    // A given origin replaces the pane's centre.
    EXPECT_EQ(capsuleGlow(size, QPointF(3, 4), 1, false).origin, QPointF(3, 4));

    // 0.998 * 255 = 254.49 becomes 254, and values outside 0..1 end at 0 or 255.
    EXPECT_EQ(LiquidGlassFade::alphaOf(0.001), 0);
    EXPECT_EQ(LiquidGlassFade::alphaOf(0.998), 254);
    EXPECT_EQ(LiquidGlassFade::alphaOf(2), 255);
    EXPECT_EQ(LiquidGlassFade::alphaOf(-1), 0);
}

// The row bands the software backend draws a sample in: inside the outline,
// on the device-pixel grid, stacked without gaps, a run of equal rows merged.
TEST(LiquidGlassGeometry, OutlineRows)
{
    struct Case {
        QRectF rect;
        double radius;
        double dpr;
    };
    // The cases cover a plain scale, a doubled one, a fractional one where 41 * 1.5 = 61.5 leaves
    // half a device row at the bottom, and a square-cornered shape that must come out as a single
    // band.
    const Case cases[] = {
        {{20, 20, 160, 60}, 30, 1},
        {{20, 20, 160, 60}, 30, 2},
        {{0, 0, 100, 41}, 12, 1.5},
        {{5, 5, 50, 50}, 0, 1},
    };
    for (const Case &c : cases) {
        const QPainterPath outline = superellipse::path(c.rect, AppRadius::all(c.radius));
        const std::vector<QRectF> rows = glassOutlineRows(outline, c.rect, c.dpr);
        ASSERT_FALSE(rows.empty()) << c.dpr;
        EXPECT_DOUBLE_EQ(rows.front().top(), c.rect.top());
        EXPECT_DOUBLE_EQ(rows.back().bottom(), c.rect.bottom());
        double widest = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QRectF &row = rows[i];
            EXPECT_TRUE(c.rect.contains(row)) << c.dpr << " " << i;
            if (i > 0) {
                // Each band starts where the last one ended, and neighbours with the same sides
                // must have been merged.
                EXPECT_DOUBLE_EQ(row.top(), rows[i - 1].bottom()) << c.dpr << " " << i;
                EXPECT_FALSE(row.left() == rows[i - 1].left() && row.right() == rows[i - 1].right()) << i;
            }
            // Left edges are whole device pixels counted from the rectangle's left.
            const double pixels = (row.left() - c.rect.left()) * c.dpr;
            EXPECT_NEAR(pixels, std::round(pixels), 1e-9) << c.dpr << " " << i;
            EXPECT_TRUE(outline.contains(row.center())) << c.dpr << " " << i;
            widest = std::max(widest, row.width());
        }
        // Pixel by pixel the bands cover what the outline covers, but for a
        // few pixels along the edge.
        const QRect grid(0, 0, int(std::ceil(c.rect.right() * c.dpr)), int(std::ceil(c.rect.bottom() * c.dpr)));
        int differ = 0;
        int inside = 0;
        for (int y = grid.top(); y <= grid.bottom(); ++y) {
            const double cy = (y + 0.5) / c.dpr;
            // The bands lie in order and don't overlap, so the first hit is the one for this row.
            // Top and left belong to a band, bottom and right don't.
            const auto band = std::find_if(
                rows.begin(), rows.end(), [cy](const QRectF &r) { return cy >= r.top() && cy < r.bottom(); });
            for (int x = grid.left(); x <= grid.right(); ++x) {
                const QPointF centre((x + 0.5) / c.dpr, cy);
                // A centre on the far edge is the outline's but no band's.
                if (centre.x() >= c.rect.right() || centre.y() >= c.rect.bottom())
                    continue;
                const bool banded = band != rows.end() && centre.x() >= band->left() && centre.x() < band->right();
                const bool covered = outline.contains(centre);
                inside += covered ? 1 : 0;
                differ += banded != covered ? 1 : 0;
            }
        }
        // Fewer than one pixel in 500 may differ, though a small shape is allowed a single one.
        EXPECT_LT(differ, std::max(2, inside / 500)) << c.dpr << " " << differ << " of " << inside;
        EXPECT_DOUBLE_EQ(widest, c.rect.width()) << c.dpr;
        // Without a radius the whole rectangle is one band; with one, the top band must be clearly
        // narrower than the rectangle.
        if (c.radius == 0)
            EXPECT_EQ(rows, std::vector<QRectF>{c.rect});
        else
            EXPECT_LT(rows.front().width(), c.rect.width() - 2 * c.radius / 3) << c.dpr;
    }
    // No outline, or a rectangle without height, gives no bands.
    EXPECT_TRUE(glassOutlineRows({}, QRectF(0, 0, 10, 10), 1).empty());
    const QPainterPath square = superellipse::path(QRectF(0, 0, 10, 10), AppRadius{});
    EXPECT_TRUE(glassOutlineRows(square, QRectF(0, 0, 10, 0), 1).empty());
}

TEST(LiquidGlassUniforms, OpticsMatrix)
{
    // The matrix is stored row by row, four rows of five, so an entry is at row * 5 + col and the
    // diagonal sits at 0, 6, 12 and 18.
    const ColorMatrix identity = glassOptics(1, 1);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col)
            EXPECT_FLOAT_EQ(identity[std::size_t(row * 5 + col)], row == col ? 1.0f : 0.0f) << row << col;
    }
    // With saturation 0 the colour rows are the same luminance weights, which add up to 1 and so
    // keep greys as they are.
    const ColorMatrix grey = glassOptics(0, 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FLOAT_EQ(grey[std::size_t(row * 5)], 0.2126f);
        EXPECT_FLOAT_EQ(grey[std::size_t(row * 5 + 1)], 0.7152f);
        EXPECT_FLOAT_EQ(grey[std::size_t(row * 5 + 2)], 0.0722f);
    }
    const ColorMatrix bright = glassOptics(1, 2);
    EXPECT_FLOAT_EQ(bright[0], 2);
    EXPECT_FLOAT_EQ(bright[6], 2);
    EXPECT_FLOAT_EQ(bright[12], 2);
    // Brightness leaves alpha alone.
    EXPECT_FLOAT_EQ(bright[18], 1);
}

TEST(LiquidGlassUniforms, ListOfARegularLightPane)
{
    const LiquidGlassStyle style = LiquidGlassStyle::regular(glassScheme(Brightness::light));
    const QRectF rect(10, 20, 120, 44);
    // 1000 is clamped to 44 / 2 = 22, the radius read back from the list below.
    const auto radii = clampGlassCorners(LiquidGlassCorners::circular(1000), rect.size());
    GlassCaptureValues values{};
    // Numbered 1 to 19, so a value in the wrong slot shows.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i + 1);
    // The look holds what depends on the pane alone and fills the uniforms from index 25 on;
    // before it come the target size, the pane's negated origin, two ones and the 19 capture
    // values. Hence the - 25 further down, where the look is read directly.
    const GlassLook look = glassLook({rect.size(), radii, style, {}, std::nullopt});
    const GlassUniforms u = glassUniforms(QSize(640, 480), rect, values, look);
    EXPECT_EQ(u[0], 640);
    EXPECT_EQ(u[1], 480);
    EXPECT_EQ(u[2], -10);
    EXPECT_EQ(u[3], -20);
    EXPECT_EQ(u[4], 1);
    EXPECT_EQ(u[5], 1);
    for (std::size_t i = 0; i < 19; ++i)
        EXPECT_EQ(u[6 + i], float(i + 1));
    EXPECT_EQ(u[25], 120);
    EXPECT_EQ(u[26], 44);
    EXPECT_EQ(u[27], 20);
    EXPECT_FLOAT_EQ(u[28], 2.5f);
    EXPECT_EQ(u[29], 22);
    EXPECT_FLOAT_EQ(u[82], 2.08f);
    EXPECT_FLOAT_EQ(u[84], 0xFD / 255.0f);
    EXPECT_FLOAT_EQ(u[85], 0xFD / 255.0f);
    EXPECT_FLOAT_EQ(u[86], 0xFD / 255.0f);
    EXPECT_FLOAT_EQ(u[87], 138 / 255.0f);
    EXPECT_FLOAT_EQ(u[94], 0.4f);
    EXPECT_EQ(u[95], 1);
    EXPECT_FLOAT_EQ(u[103], 0.75f);
    // Neither of the look's last two inputs is given, so the rest of the list must be zero.
    for (std::size_t i = 104; i < 209; ++i)
        EXPECT_EQ(u[i], 0) << i;
    const auto curves = liquidGlassCornerCurves(rect.size(), radii);
    for (std::size_t i = 0; i < 48; ++i)
        EXPECT_EQ(u[33 + i], curves[i]);

    // A rim fills the last block; without one it stays zero.
    const LiquidGlassRim rim{0.1, 0.2, 0.3, 1};
    const GlassLook lit = glassLook({rect.size(), radii, style, {}, rim});
    // The radius is the clamped 22, and the 40 floats fill 169 to 208, the end of the list.
    const auto shine = rim.uniforms(rect.size(), 22);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(lit[169 - 25 + i], shine[i]);
    // Without edgeShadeB, edgeShadeA stands in.
    LiquidGlassStyle plain = style;
    plain.edgeShadeB.reset();
    EXPECT_FLOAT_EQ(glassLook({rect.size(), radii, plain, {}, std::nullopt})[103 - 25], 0.25f);
}

// The program state outlives a test, so a test that installs its own loader has to have it cleared
// afterwards. The loader holds the fixture's this pointer, so the reset in TearDown() must come
// before the fixture is gone.
class GlassProgramTest : public ::testing::Test {
protected:
    void TearDown() override { GlassProgram::resetForTest(); }

    void startWith(bool rhi, GlassProgram::LoadResult result)
    {
        // The reset comes first because the first renderer noted is the one that counts, and an
        // earlier test may have noted one.
        GlassProgram::resetForTest([this, result] {
            ++loads;
            return result;
        });
        GlassProgram::noteRenderer(rhi);
    }

    int loads = 0;
    std::vector<int> calls;
    // Just their addresses are used, to tell the waiters apart.
    int ownerA = 0;
    int ownerB = 0;
    int ownerC = 0;
};

TEST_F(GlassProgramTest, OneLoadCallsEveryWaiterOnceInOrder)
{
    auto program = std::make_shared<GlassProgram::Program>();
    startWith(true, {program, {}});
    // While the program isn't there, request() returns null and keeps the callback. The first
    // owner asks twice but waits once, at its first place; the third is forgotten before the load
    // runs. So the calls are 1 and 2.
    EXPECT_EQ(GlassProgram::request(&ownerA, [this] { calls.push_back(1); }), nullptr);
    EXPECT_EQ(GlassProgram::request(&ownerB, [this] { calls.push_back(2); }), nullptr);
    EXPECT_EQ(GlassProgram::request(&ownerA, [this] { calls.push_back(1); }), nullptr);
    EXPECT_EQ(GlassProgram::request(&ownerC, [this] { calls.push_back(3); }), nullptr);
    GlassProgram::forget(&ownerC);
    EXPECT_EQ(loads, 0); // completes through the event loop
    // Runs the queued load and, after it, the waiting callbacks.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    // Now the program is returned directly, and the callback, which would add a 9, is not run.
    EXPECT_EQ(GlassProgram::request(&ownerA, [this] { calls.push_back(9); }), program);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(GlassProgramTest, WithoutTheRhiNothingIsLoaded)
{
    // The loader would succeed, so a load count of 0 shows that it wasn't asked.
    startWith(false, {std::make_shared<GlassProgram::Program>(), {}});
    GlassProgram::noteRenderer(true); // the first answer stays
    EXPECT_EQ(GlassProgram::request(&ownerA, [this] { calls.push_back(1); }), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GlassProgramTest, AFailedLoadIsFinal)
{
    // A null program with a message is a failed load. Waiters aren't called, and a later request
    // doesn't try again.
    startWith(true, {nullptr, QStringLiteral("broken")});
    EXPECT_EQ(GlassProgram::request(&ownerA, [this] { calls.push_back(1); }), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(GlassProgram::failed());
    EXPECT_EQ(GlassProgram::request(&ownerA, [this] { calls.push_back(1); }), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GlassProgramTest, TheCompiledStagesAreAmongTheResources)
{
    // Skips the queue and the fixture's loader: this reads the real resources and reports an error
    // as text in the second member.
    const auto result = GlassProgram::loadFromResources();
    ASSERT_NE(result.first, nullptr) << result.second.toStdString();
    EXPECT_TRUE(result.second.isEmpty());
}

namespace {

// A backdrop of two halves, its capture (covered by the backdrop), and a
// glass pane over the middle.
const char *captureScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 200; height: 100
    ShaderEffectSource { objectName: "capture"; width: 200; height: 100; sourceItem: backdrop; live: true }
    Item {
        id: backdrop
        width: 200; height: 100
        Rectangle { width: 100; height: 100; color: "#00ff00" }
        Rectangle { x: 100; width: 100; height: 100; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 60 }
}
)";

// Builds by hand what a host would hand over, so a pane's drawing can be tested without one. The
// image is the scene's capture item, 200 by 100 like the backdrop.
LiquidGlassPane::Capture wholeWindowCapture(QQuickItem *image, const LiquidGlassStyle &style)
{
    LiquidGlassPane::Capture capture;
    capture.image = image;
    capture.imagePixels = QSize(200, 100);
    // The first pair places the near sample relative to the pane, which stands at (20, 20), so -20
    // lines the capture up with the backdrop; the next pair is its scale. Then come bounds half a
    // pixel inside the image. From index 10 the far sample's offset and scale follow, and index 18
    // is its weight, 0 here.
    capture.values = {-20, -20, 1, 1, 0.5f, 0.5f, 199.5f, 99.5f, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    capture.style = style;
    return capture;
}

} // namespace

TEST(LiquidGlassScene, FrostWithoutAHost)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    Rectangle { anchors.fill: parent; color: "black" }
    LiquidGlass { objectName: "glass"; x: 0; y: 30; width: 200; height: 60 }
    LiquidGlass { objectName: "empty"; x: 100; y: 0; width: 0; height: 20 }
}
)",
        QSize(200, 120));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    ASSERT_NE(glass, nullptr);
    // Frost adds 0.2 to the tint's alpha: 138 / 255 + 0.2 = 0.741, and 253 * 0.741 is about 188
    // over black.
    glass->setStyle(LiquidGlassStyle::regular(glassScheme(Brightness::light)));
    const int recorded = LiquidGlassPane::frostRecordings();
    QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    // 0xFD at 138/255 + 0.2 over black.
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(100 * dpr), int(60 * dpr)), QColor(188, 188, 188)))
        << image.pixelColor(int(100 * dpr), int(60 * dpr)).name().toStdString();
    // The zero-width pane draws nothing where it stands.
    EXPECT_EQ(image.pixelColor(int(100 * dpr), int(10 * dpr)), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(int(99 * dpr), int(10 * dpr)), QColor(Qt::black));
    // Grows by one although the scene has two panes: the empty one records nothing.
    EXPECT_EQ(LiquidGlassPane::frostRecordings(), recorded + 1);

    // Unchanged inputs keep the picture; a changed style records it again.
    glass->update();
    image = scene.grab();
    EXPECT_EQ(LiquidGlassPane::frostRecordings(), recorded + 1);
    glass->setStyle(LiquidGlassStyle::regular(glassScheme(Brightness::light)).copyWith(3));
    image = scene.grab();
    EXPECT_EQ(LiquidGlassPane::frostRecordings(), recorded + 2);

    // Suspended panes leave the backdrop.
    glass->update();
    // The grab has to happen inside the call, as the suspension ends when it returns.
    image = withoutPanes([&] { return scene.grab(); });
    EXPECT_EQ(image.pixelColor(int(100 * dpr), int(60 * dpr)), QColor(Qt::black));
    glass->update();
    image = scene.grab();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(100 * dpr), int(60 * dpr)), QColor(188, 188, 188)))
        << image.pixelColor(int(100 * dpr), int(60 * dpr)).name().toStdString();
    // The picture recorded before the suspension is used again.
    EXPECT_EQ(LiquidGlassPane::frostRecordings(), recorded + 2);
}

TEST(LiquidGlassScene, CaptureFallbackAndTheStampWithoutCapture)
{
    QmlScene scene(captureScene, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(capture, nullptr);
    LiquidGlassStyle clear;
    clear.rimLight = 0;
    glass->setStyle(clear);
    (void)scene.grab();

    // The software backend draws the capture unblurred, frost (the clear
    // tint, kept at its own alpha) over it.
    const int generation = advanceLiquidGlassCaptureGeneration();
    // The stamp must be the current generation for the capture to count; later the counter moves
    // on without a new stamp, and the pane frosts.
    glass->pane().captureFrom(generation, wholeWindowCapture(capture, clear));
    glass->update();
    QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(60 * dpr), int(50 * dpr)), QColor(0, 255, 0)));
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(140 * dpr), int(50 * dpr)), QColor(0, 0, 255)));

    // Stamped without a capture: nothing of the glass at all.
    glass->setStyle(LiquidGlassStyle::regular(glassScheme(Brightness::light)));
    // This marks the pane as handled in this generation but without a picture, which is different
    // from having no host.
    glass->pane().stampWithoutCapture(advanceLiquidGlassCaptureGeneration());
    glass->update();
    image = scene.grab();
    EXPECT_EQ(image.pixelColor(int(60 * dpr), int(50 * dpr)), QColor(0, 255, 0));

    // A new generation without the host: frost again.
    advanceLiquidGlassCaptureGeneration();
    glass->update();
    image = scene.grab();
    // Frost over green: about 253 * 0.741 = 188 in red and blue, and 188 + 255 * 0.259 = 254 in
    // green.
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(60 * dpr), int(50 * dpr)), QColor(188, 254, 188)));
    EXPECT_FALSE(glass->pane().capture().has_value());
}

// The far sample of the capture fallback lies over the near one at the far
// weight, each from its own part of the capture (the software backend has no
// colour matrix, so the colours are the capture's own).
TEST(LiquidGlassScene, CaptureFallbackLaysTheFarSampleOverTheNear)
{
    QmlScene scene(captureScene, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
    ASSERT_NE(glass, nullptr);
    LiquidGlassStyle clear;
    clear.rimLight = 0;
    clear.saturation = 0; // left out here
    glass->setStyle(clear);
    (void)scene.grab();

    struct Case {
        float farWeight;
        QColor overGreen;
        QColor overBlue;
    };
    // The far block reads the right half only (x from 100, half scale).
    const Case cases[] = {
        {0, QColor(0, 255, 0), QColor(0, 0, 255)},
        {0.5f, QColor(0, 128, 127), QColor(0, 0, 255)},
        {1, QColor(0, 0, 255), QColor(0, 0, 255)},
    };
    for (const Case &c : cases) {
        LiquidGlassPane::Capture taken = wholeWindowCapture(capture, clear);
        // With offset -200 and scale 2, a point x of the pane reads (x + 200) / 2 of the capture.
        // The pane is 160 wide, so that is 100 to 180, all blue. At weight 0.5 green and blue meet
        // at (0, 128, 127).
        taken.values[10] = -200;
        taken.values[11] = -20;
        taken.values[12] = 2;
        taken.values[13] = 1;
        taken.values[18] = c.farWeight;
        glass->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), taken);
        glass->update();
        const QImage image = scene.grab();
        const double dpr = image.devicePixelRatio();
        // Both points lie inside the pane, one over each half.
        const QColor green = image.pixelColor(int(60 * dpr), int(50 * dpr));
        const QColor blue = image.pixelColor(int(140 * dpr), int(50 * dpr));
        EXPECT_TRUE(tovrin::test::near(green, c.overGreen, 3)) << c.farWeight << " " << green.name().toStdString();
        EXPECT_TRUE(tovrin::test::near(blue, c.overBlue, 3)) << c.farWeight << " " << blue.name().toStdString();
        // Outside the pane the backdrop is untouched.
        EXPECT_EQ(image.pixelColor(int(10 * dpr), int(50 * dpr)), QColor(0, 255, 0));
    }
}

// The software backend clips only to rectangles; the capture fallback still
// keeps to the pane's capsule: its corners show the backdrop, its inside the
// sample (here the blue half, shifted left by 80).
TEST(LiquidGlassScene, CaptureFallbackKeepsToTheOutline)
{
    QmlScene scene(captureScene, QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *capture = qobject_cast<QQuickItem *>(scene.find("capture"));
    ASSERT_NE(glass, nullptr);
    LiquidGlassStyle clear;
    clear.rimLight = 0;
    glass->setStyle(clear);
    (void)scene.grab();
    LiquidGlassPane::Capture taken = wholeWindowCapture(capture, clear);
    // The pane's x now reads x + 100, which is blue from its left end on, so blue marks glass and
    // green marks the backdrop left of the middle.
    taken.values[0] = -100;
    glass->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), taken);
    glass->update();
    const QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();

    struct Case {
        QPointF at;
        QColor expected;
    };
    const Case cases[] = {
        {{22, 22}, QColor(0, 255, 0)}, // top-left corner, outside the capsule
        {{22, 77}, QColor(0, 255, 0)}, // bottom-left corner
        {{28, 50}, QColor(0, 0, 255)}, // the left end's middle, inside
        {{40, 50}, QColor(0, 0, 255)}, // the centre line
        {{60, 21}, QColor(0, 0, 255)}, // just inside the straight top edge
        {{60, 19}, QColor(0, 255, 0)}, // just above the pane
    };
    for (const Case &c : cases) {
        const QColor pixel = image.pixelColor(int(c.at.x() * dpr), int(c.at.y() * dpr));
        EXPECT_TRUE(tovrin::test::near(pixel, c.expected, 3))
            << c.at.x() << "," << c.at.y() << " " << pixel.name().toStdString();
    }
}

TEST(LiquidGlassScene, ShadowsLieOutsideThePane)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Rectangle {
    color: "white"
    LiquidGlass { objectName: "glass"; x: 50; y: 30; width: 100; height: 40 }
}
)",
        QSize(200, 120));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    LiquidGlassStyle clear;
    clear.rimLight = 0;
    // Without tint the frost is 0.2 black, and white behind it gives 255 * 0.8 = 204.
    clear.tint = QColor(0, 0, 0, 0);
    glass->setStyle(clear);
    // The pane ends at y = 70 and the shadow, moved down by 8, at 78 before its blur, so y = 74
    // lies in it; y = 110 is well past its reach.
    glass->setShadows({BoxShadow{QColor(0, 0, 0, 200), QPointF(0, 8), 4, 0}});
    const QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    // Below the pane: dark; inside it: only the frost's 0.2 black, no shadow.
    EXPECT_LT(image.pixelColor(int(100 * dpr), int(74 * dpr)).red(), 160);
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(100 * dpr), int(50 * dpr)), QColor(204, 204, 204)));
    EXPECT_EQ(image.pixelColor(int(100 * dpr), int(110 * dpr)), QColor(Qt::white));
}

TEST(LiquidGlassView, PressGlowAndScope)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    LiquidGlass { objectName: "held"; width: 100; height: 40; pressed: true }
    LiquidGlassScope {
        objectName: "scope"; mode: 2
        Item { objectName: "inside"; property bool glass: LiquidGlassScope.enabled; property int quality: LiquidGlassScope.quality }
    }
    Item { objectName: "outside"; property bool glass: LiquidGlassScope.enabled; property int quality: LiquidGlassScope.quality }
}
)");
    ASSERT_TRUE(scene.ok());
    auto *held = qobject_cast<LiquidGlass *>(scene.find("held"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->press(), 1); // a first build shows its end state
    EXPECT_NEAR(held->glow().strength, 0.16, 1e-12);
    // A glow set by hand replaces the computed one until it is cleared.
    held->setGlow(LiquidGlassGlow{QPointF(1, 2), 3, 0.5, 0});
    EXPECT_EQ(held->glow().radius, 3);
    held->setGlow(std::nullopt);

    // Reduced motion makes the press jump to its end. The setting belongs to a shared instance, so
    // it is turned off again, both for the animated press that follows and for later tests.
    Motion::instance().setReducedMotion(true);
    held->setPressed(false);
    EXPECT_EQ(held->press(), 0);
    Motion::instance().setReducedMotion(false);
    held->setPressed(true);
    // The animation has just begun, so the value is still short of 1.
    EXPECT_LT(held->press(), 1);
    EXPECT_TRUE(tovrin::test::waitFor([&] { return held->press() == 1; }));

    QObject *inside = scene.find("inside");
    QObject *outside = scene.find("outside");
    // Mode 2 is ultra; the item outside the scope has no glass.
    EXPECT_TRUE(inside->property("glass").toBool());
    EXPECT_EQ(inside->property("quality").toInt(), int(LiquidGlassQuality::ultra));
    EXPECT_FALSE(outside->property("glass").toBool());
    auto *scope = qobject_cast<LiquidGlassScope *>(scene.find("scope"));
    // The attached properties have to follow the scope while it lives, both to another quality and
    // to none.
    scope->setGlassMode(LiquidGlassMode::standard);
    EXPECT_EQ(inside->property("quality").toInt(), int(LiquidGlassQuality::standard));
    EXPECT_TRUE(LiquidGlassScope::of(qobject_cast<QQuickItem *>(inside)));
    scope->setGlassMode(LiquidGlassMode::none);
    EXPECT_FALSE(inside->property("glass").toBool());
    EXPECT_FALSE(LiquidGlassScope::of(qobject_cast<QQuickItem *>(inside)));
    // Without a scope the quality reads as ultra, though glass is off there.
    EXPECT_EQ(LiquidGlassScope::qualityOf(qobject_cast<QQuickItem *>(outside)), LiquidGlassQuality::ultra);
}

TEST(LiquidGlassHostScene, APaneUnderAHostShowsTheCaptureFallback)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    objectName: "host"
    Item {
        width: 200; height: 100
        Rectangle { width: 100; height: 100; color: "#00ff00" }
        Rectangle { x: 100; width: 100; height: 100; color: "#0000ff" }
    }
    LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 60 }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
    ASSERT_NE(glass, nullptr);
    ASSERT_NE(host, nullptr);
    LiquidGlassStyle clear;
    clear.rimLight = 0;
    glass->setStyle(clear);
    EXPECT_EQ(host->gather(), std::vector<LiquidGlass *>{glass});
    (void)scene.grab();
    // The first grab ran the host's pass; the pane has to draw again to show the capture.
    glass->update();
    QImage image = scene.grab();
    const double dpr = image.devicePixelRatio();
    // The software backend draws the capture unblurred; the clear frost over it adds nothing.
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(60 * dpr), int(50 * dpr)), QColor(0, 255, 0)))
        << image.pixelColor(int(60 * dpr), int(50 * dpr)).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(140 * dpr), int(50 * dpr)), QColor(0, 0, 255)));
    ASSERT_TRUE(glass->pane().capture().has_value());
    // The current stamp is what keeps the pane from frosting.
    EXPECT_EQ(glass->pane().stamp(), liquidGlassCaptureGeneration());

    // A disabled host lets go: frost (0.2 black) from the next frame on.
    host->setActive(false);
    // One grab is enough here: no update() is called, so the pane has to repaint by itself. Green
    // turns to 255 * 0.8 = 204.
    image = scene.grab();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(60 * dpr), int(50 * dpr)), QColor(0, 204, 0)))
        << image.pixelColor(int(60 * dpr), int(50 * dpr)).name().toStdString();
}

TEST(LiquidGlassHostScene, APaneThatLeavesForAnInactiveHostFrosts)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    Rectangle { anchors.fill: parent; color: "#00ff00" }
    LiquidGlassHost {
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#00ff00" }
        LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 60 }
    }
    LiquidGlassHost {
        active: false
        width: 200; height: 100
        Item { objectName: "elsewhere"; width: 200; height: 100 }
    }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *elsewhere = qobject_cast<QQuickItem *>(scene.find("elsewhere"));
    ASSERT_NE(glass, nullptr);
    glass->setStyle(clearGlass());
    QImage image = grabCaptured(scene, {glass});
    const double dpr = image.devicePixelRatio();
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(100 * dpr), int(50 * dpr)), QColor(0, 255, 0)));
    ASSERT_TRUE(glass->pane().capture().has_value());

    // Both hosts start at the origin, so the pane stays at the same place on screen with green
    // behind it, and the change from 255 to 204 comes from the frost.
    glass->setParentItem(elsewhere);
    image = scene.grab();
    EXPECT_FALSE(glass->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(image.pixelColor(int(100 * dpr), int(50 * dpr)), QColor(0, 204, 0)))
        << image.pixelColor(int(100 * dpr), int(50 * dpr)).name().toStdString();
}

// A pane belongs to the nearest active host above it: an inactive host
// between them hands its panes to the one above (its content behind them),
// from the next frame on and without a frame of frost; with no active host
// above, the pane frosts.
TEST(LiquidGlassHostScene, APaneBelongsToTheNearestActiveHost)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    objectName: "outer"
    Rectangle { width: 200; height: 100; color: "#00ff00" }
    LiquidGlassHost {
        objectName: "inner"
        active: false
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#ff0000" }
        LiquidGlass { objectName: "glass"; x: 20; y: 20; width: 160; height: 60 }
    }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *outer = qobject_cast<LiquidGlassHost *>(scene.find("outer"));
    auto *inner = qobject_cast<LiquidGlassHost *>(scene.find("inner"));
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    ASSERT_TRUE(outer && inner && glass);
    glass->setStyle(clearGlass());
    QImage image = grabCaptured(scene, {glass});
    const double dpr = image.devicePixelRatio();
    // Captures the image by reference, so it reads whichever grab came last.
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(outer->gather(), std::vector<LiquidGlass *>{glass});
    ASSERT_TRUE(glass->pane().capture().has_value());
    // The outer host's green shows although the inactive one's red lies directly behind the pane.
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(0, 255, 0))) << at(100, 50).name().toStdString();

    inner->setActive(true);
    image = grabCaptured(scene, {glass});
    // The outer host must give the pane up once the inner one takes it.
    EXPECT_TRUE(outer->gather().empty());
    ASSERT_TRUE(glass->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(255, 0, 0))) << at(100, 50).name().toStdString();

    inner->setActive(false);
    // One grab this time: the outer host has to deliver its capture in the very next frame.
    image = scene.grab();
    ASSERT_TRUE(glass->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(0, 255, 0))) << at(100, 50).name().toStdString();

    outer->setActive(false);
    image = scene.grab();
    EXPECT_FALSE(glass->pane().capture().has_value());
    // Frost lies over what is really behind the pane, the red of the inner host, and darkens it to
    // 204.
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(204, 0, 0))) << at(100, 50).name().toStdString();
}

// Each pane captures the backdrop declared nearest to it (on itself or an
// ancestor below the host), else the host's content. The backdrops lie one
// over the other, each filling the host; the software backend shows a
// pane's capture as it is. A pane inside its own backdrop is stamped and
// draws nothing (the blue on top shows through, not frost), logged once.
TEST(LiquidGlassHostScene, EachPaneCapturesTheBackdropDeclaredNearestToIt)
{
    // Declared before the scene so that messages from loading it are caught too.
    tovrin::test::LogCapture log;
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    objectName: "host"
    width: 200; height: 100
    Rectangle { objectName: "content"; width: 200; height: 100; color: "#00ff00" }
    Rectangle { id: red; objectName: "red"; width: 200; height: 100; color: "#ff0000" }
    Rectangle { id: blue; objectName: "blue"; width: 200; height: 100; color: "#0000ff" }
    LiquidGlass { objectName: "byDefault"; x: 0; y: 20; width: 40; height: 60 }
    LiquidGlass { objectName: "onThePane"; x: 40; y: 20; width: 40; height: 60; LiquidGlassHost.backdrop: red }
    Item {
        LiquidGlassHost.backdrop: blue
        LiquidGlass { objectName: "onAnAncestor"; x: 80; y: 20; width: 40; height: 60 }
        LiquidGlass { objectName: "nearerWins"; x: 120; y: 20; width: 40; height: 60; LiquidGlassHost.backdrop: red }
    }
    Item {
        id: box
        LiquidGlass { objectName: "insideIt"; x: 160; y: 20; width: 40; height: 60; LiquidGlassHost.backdrop: box }
        LiquidGlass { objectName: "alsoInsideIt"; x: 160; y: 0; width: 40; height: 10; LiquidGlassHost.backdrop: box }
    }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
    ASSERT_NE(host, nullptr);
    // A null backdrop marks a pane that is stamped but gets no capture.
    struct Case {
        const char *pane;
        const char *backdrop;
        QColor shown;
    };
    const Case cases[] = {
        {"byDefault", "content", QColor(0, 255, 0)},
        {"onThePane", "red", QColor(255, 0, 0)},
        {"onAnAncestor", "blue", QColor(0, 0, 255)},
        {"nearerWins", "red", QColor(255, 0, 0)},
        {"insideIt", nullptr, QColor(0, 0, 255)},
    };
    // Kept in the order of the cases, as the loop below pairs them by index.
    std::vector<LiquidGlass *> panes;
    for (const Case &c : cases) {
        auto *pane = qobject_cast<LiquidGlass *>(scene.find(c.pane));
        ASSERT_NE(pane, nullptr) << c.pane;
        pane->setStyle(clearGlass());
        panes.push_back(pane);
    }
    // A second pane inside its own backdrop, there to show that the message isn't repeated for it.
    auto *alsoInside = qobject_cast<LiquidGlass *>(scene.find("alsoInsideIt"));
    ASSERT_NE(alsoInside, nullptr);
    const QImage image = grabCaptured(scene, panes);
    const double dpr = image.devicePixelRatio();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        LiquidGlass *pane = panes[i];
        if (c.backdrop) {
            EXPECT_EQ(host->backdropOf(pane), scene.find(c.backdrop)) << c.pane;
        }
        EXPECT_EQ(pane->pane().stamp(), liquidGlassCaptureGeneration()) << c.pane;
        // The colour alone can't tell an empty pane from one showing the blue backdrop, so the
        // capture is checked as well.
        EXPECT_EQ(pane->pane().capture().has_value(), c.backdrop != nullptr) << c.pane;
        // The middle of a 40 by 60 pane.
        const QPointF centre = pane->mapToScene(QPointF(20, 30));
        const QColor shown = image.pixelColor(int(centre.x() * dpr), int(centre.y() * dpr));
        EXPECT_TRUE(tovrin::test::near(shown, c.shown)) << c.pane << ": " << shown.name().toStdString();
    }
    EXPECT_FALSE(alsoInside->pane().capture().has_value());
    EXPECT_EQ(log.lines().filter("inside its own backdrop").size(), 1) << log.lines().join('\n').toStdString();
}

// Two panes, each inside the other's backdrop: a capture of either would
// render the other, whose capture renders the first. The earlier pane in
// paint order gives up its capture and frosts; the later one captures it
// with its frost. Over green, that frost is 0.2 black: (0, 204, 0).
TEST(LiquidGlassHostScene, PanesInsideEachOthersBackdropsBreakTheCycleAtTheEarlier)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
LiquidGlassHost {
    width: 200; height: 100
    Rectangle { width: 200; height: 100; color: "#808080" }
    Item {
        id: left
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#00ff00" }
        LiquidGlass { objectName: "earlier"; x: 60; y: 30; width: 80; height: 40; LiquidGlassHost.backdrop: right }
    }
    Item {
        id: right
        width: 200; height: 100
        Rectangle { width: 200; height: 100; color: "#0000ff" }
        LiquidGlass { objectName: "later"; x: 20; y: 10; width: 160; height: 80; LiquidGlassHost.backdrop: left }
    }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *earlier = qobject_cast<LiquidGlass *>(scene.find("earlier"));
    auto *later = qobject_cast<LiquidGlass *>(scene.find("later"));
    ASSERT_TRUE(earlier && later);
    earlier->setStyle(clearGlass());
    later->setStyle(clearGlass());
    QImage image = grabCaptured(scene, {earlier, later});
    const double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_FALSE(earlier->pane().capture().has_value());
    // No current stamp, so the pane frosts instead of drawing nothing.
    EXPECT_NE(earlier->pane().stamp(), liquidGlassCaptureGeneration());
    ASSERT_TRUE(later->pane().capture().has_value());
    // The later pane shows the left item: (100, 50) lies within the earlier pane's 60..140 and has
    // its frost, while (40, 50) lies beside it and is plain green.
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(0, 204, 0))) << at(100, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(40, 50), QColor(0, 255, 0))) << at(40, 50).name().toStdString();
    // Stays so frame after frame.
    image = grabCaptured(scene, {earlier, later});
    // A second round guards against the two panes taking turns at giving up their captures.
    EXPECT_FALSE(earlier->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(100, 50), QColor(0, 204, 0))) << at(100, 50).name().toStdString();
}

// A pane in a popup lies in the window's overlay, outside every host: the
// window's outermost active host takes it after its own panes, with the
// host's content behind it. It leaves with a reparent (here under an
// inactive host with no active one above, which frosts it) and comes back
// with another; a host turned inactive lets it frost.
TEST(LiquidGlassHostScene, APaneInAPopupTakesTheWindowsHost)
{
    QmlScene scene(R"(
import QtQuick
import QtQuick.Templates as T
import Tovrin.Ui
Item {
    LiquidGlassHost {
        objectName: "host"
        width: 200; height: 100
        Item {
            width: 200; height: 100
            Rectangle { width: 100; height: 100; color: "#00ff00" }
            Rectangle { x: 100; width: 100; height: 100; color: "#0000ff" }
        }
        LiquidGlass { objectName: "own"; x: 0; y: 0; width: 40; height: 10 }
    }
    LiquidGlassHost {
        active: false
        Item { objectName: "elsewhere" }
    }
    T.Popup {
        objectName: "popup"
        visible: true
        x: 20; y: 20; width: 160; height: 60
        padding: 0
        LiquidGlass { objectName: "glass"; width: 160; height: 60 }
    }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    auto *host = qobject_cast<LiquidGlassHost *>(scene.find("host"));
    auto *own = qobject_cast<LiquidGlass *>(scene.find("own"));
    auto *glass = qobject_cast<LiquidGlass *>(scene.find("glass"));
    auto *elsewhere = qobject_cast<QQuickItem *>(scene.find("elsewhere"));
    ASSERT_TRUE(host && own && glass && elsewhere);
    glass->setStyle(clearGlass());
    QImage image = grabCaptured(scene, {glass});
    const double dpr = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(&scene.view()), host);
    EXPECT_EQ(host->gather(), (std::vector<LiquidGlass *>{own, glass}));
    // With no backdrop declared, the popup's pane gets the host's content, the same as a pane
    // inside the host.
    EXPECT_EQ(host->backdropOf(glass), host->content());
    ASSERT_TRUE(glass->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(60, 50), QColor(0, 255, 0))) << at(60, 50).name().toStdString();
    EXPECT_TRUE(tovrin::test::near(at(140, 50), QColor(0, 0, 255))) << at(140, 50).name().toStdString();

    // Remembered so that the pane can go back into the popup afterwards.
    QQuickItem *popupItem = glass->parentItem();
    glass->setParentItem(elsewhere);
    image = scene.grab();
    EXPECT_EQ(host->gather(), std::vector<LiquidGlass *>{own});
    EXPECT_FALSE(glass->pane().capture().has_value());

    glass->setParentItem(popupItem);
    image = grabCaptured(scene, {glass});
    ASSERT_TRUE(glass->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(60, 50), QColor(0, 255, 0))) << at(60, 50).name().toStdString();

    host->setActive(false);
    // The other host in the window is inactive too, so none is left.
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(&scene.view()), nullptr);
    image = scene.grab();
    EXPECT_FALSE(glass->pane().capture().has_value());
    EXPECT_TRUE(tovrin::test::near(at(60, 50), QColor(0, 204, 0))) << at(60, 50).name().toStdString();
}

// The host that takes a window's panes outside every host: active, with no
// host above it, and the first in paint order (z before order).
TEST(LiquidGlassHostScene, TheWindowsOverlayHostIsTheFirstOutermostActiveOne)
{
    QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
Item {
    LiquidGlassHost {
        objectName: "first"
        LiquidGlassHost { objectName: "nested" }
    }
    Item {
        LiquidGlassHost { objectName: "below"; z: -1 }
    }
    LiquidGlassHost { objectName: "last" }
}
)",
        QSize(200, 100));
    ASSERT_TRUE(scene.ok());
    // Looks the host up on each call, so no pointer to a deleted one is kept.
    auto host = [&](const char *name) { return qobject_cast<LiquidGlassHost *>(scene.find(name)); };
    for (const char *name : {"first", "nested", "below", "last"})
        ASSERT_NE(host(name), nullptr) << name;
    QQuickWindow *window = &scene.view();
    // The item holding "below" paints after "first": z counts among siblings only.
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(window), host("first"));
    // The nested host is active and would paint first, but it has a host above it, and that rules
    // it out even when the upper one is inactive.
    host("first")->setActive(false);
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(window), host("below"));
    // Moves the holding item, not the host, behind its siblings, so "below" now paints before
    // "first".
    host("below")->parentItem()->setZ(-1);
    host("first")->setActive(true);
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(window), host("below"));
    host("below")->setActive(false);
    host("first")->setActive(false);
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(window), host("last"));
    host("last")->setActive(false);
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(window), nullptr);
    // A destroyed host must drop out of the search, which then runs over the remaining ones.
    delete host("last");
    host("first")->setActive(true);
    EXPECT_EQ(LiquidGlassHost::overlayHostOf(window), host("first"));
}
