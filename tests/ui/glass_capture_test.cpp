#include "ui/color/seeded_color_scheme.h"
#include "ui/liquid_glass/glass_capture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovrin;

namespace {

GlassSample sampleAt(const QRectF &hostRect, const LiquidGlassStyle &style)
{
    GlassSample s;
    s.style = style;
    s.rect = QRectF(QPointF(0, 0), hostRect.size());
    s.transform = QTransform::fromTranslate(hostRect.x(), hostRect.y());
    return s;
}

LiquidGlassStyle blurOf(double blur)
{
    LiquidGlassStyle style;
    style.blur = blur;
    return style;
}

const QRectF wideBounds(0, 0, 4000, 4000);

} // namespace

TEST(GlassPlacement, ResolutionAndBlurFollowTheRatio)
{
    struct Case {
        double blur;
        double ratio;
        QSizeF size;
        double scale;
        double sigma;
        double effectiveBlur;
        double margin;
    };
    const Case cases[] = {
        {2.5, 2, {100, 40}, 1, std::sqrt(6.0), 2.5, 9.5}, {0, 2, {100, 40}, 2, 0, 0, 2},
        {0, 2, {1500, 400}, 1, 0, 0.5, 2}, // the 2048 limit: n = 2
        {12, 2, {100, 40}, 0.25, 0, 0, 0}, // n clamped to 8 (sigma checked below)
    };
    for (const Case &c : cases) {
        GlassSample s = sampleAt(QRectF(QPointF(100, 100), c.size), blurOf(c.blur));
        std::optional<GlassPlacement> cached;
        ASSERT_TRUE(placeGlassSample(s, wideBounds, c.ratio, cached));
        EXPECT_DOUBLE_EQ(s.scale, c.scale) << c.blur << " " << c.size.width();
        if (c.margin > 0) {
            EXPECT_NEAR(s.sigma, c.sigma, 1e-9);
            EXPECT_DOUBLE_EQ(s.effectiveBlur, c.effectiveBlur);
            const QRectF want = QRectF(QPointF(100, 100), c.size).adjusted(-c.margin, -c.margin, c.margin, c.margin);
            const QRectF snapped(
                QPointF(std::floor(want.left() * c.scale) / c.scale, std::floor(want.top() * c.scale) / c.scale),
                QPointF(std::ceil(want.right() * c.scale) / c.scale, std::ceil(want.bottom() * c.scale) / c.scale));
            EXPECT_EQ(s.source, snapped);
            EXPECT_EQ(s.pixelSize, (snapped.size() * c.scale).toSize());
        }
        EXPECT_FALSE(cached.has_value());
    }
    GlassSample big = sampleAt(QRectF(100, 100, 100, 40), blurOf(12));
    std::optional<GlassPlacement> none;
    ASSERT_TRUE(placeGlassSample(big, wideBounds, 2, none));
    EXPECT_NEAR(big.sigma, std::sqrt(3 * 3 - 0.25), 1e-9); // d = 12 × 0.25
    // Want (62, 62)..(238, 178) at a quarter: pixels 15..60 and 15..45.
    EXPECT_EQ(big.pixelSize, QSize(45, 30));
}

// Where the shader blurs, a sample is captured coarser than placed, leaving
// at most 0.7 capture pixels to blur (what the glass shader's four rows
// down reach): the app bar's blur of 2.5 at ratio 1 at a quarter, small
// blurs as placed, large ones at most an eighth. Across, the atlas pass
// leaves the glass shader's linear filter its tent over a slot twice as
// wide (variance 1/24) or as wide (1/6).
TEST(GlassPlacement, TheShaderBlurTakesACoarserCapture)
{
    struct Case {
        double effectiveBlur;
        int reduction;
    };
    const Case cases[] = {{0, 1}, {0.5, 1}, {0.7, 1}, {0.9, 2}, {1.2, 2}, {2.5, 4}, {4, 6}, {12, 8}};
    for (const Case &c : cases)
        EXPECT_EQ(glassCaptureReduction(c.effectiveBlur), c.reduction) << c.effectiveBlur;

    struct Across {
        double effectiveBlur;
        int widen;
        double sigma;
    };
    for (const Across &a : {Across{0.625, 2, std::sqrt(0.390625 - 1.0 / 24)},
             Across{0.625, 1, std::sqrt(0.390625 - 1.0 / 6)}, Across{0.3, 1, 0}, Across{0, 2, 0}})
        EXPECT_NEAR(glassAcrossSigma(a.effectiveBlur, a.widen), a.sigma, 1e-9) << a.effectiveBlur << " " << a.widen;

    GlassSample s = sampleAt(QRectF(10, 20, 800, 56), blurOf(2.5));
    std::optional<GlassPlacement> cached;
    ASSERT_TRUE(placeGlassSample(s, wideBounds, 1, cached));
    const GlassSample placed = s;
    EXPECT_EQ(placed.source, QRectF(QPointF(0, 10), QPointF(820, 86)));
    reduceGlassSample(s, 4);
    // Grown outwards to the grid of 4 logical pixels, a quarter of the pixels.
    EXPECT_EQ(s.source, QRectF(QPointF(0, 8), QPointF(820, 88)));
    EXPECT_EQ(s.pixelSize, QSize(205, 20));
    EXPECT_DOUBLE_EQ(s.scale, 0.25);
    EXPECT_DOUBLE_EQ(s.effectiveBlur, 0.625);
    EXPECT_DOUBLE_EQ(s.sigma, placed.sigma / 4);
    EXPECT_TRUE(s.source.contains(placed.source));

    // Not past the host's bounds, where the capture would be empty: the
    // bottom edge at 62 ends the coarse grid at 60, the right one at 830
    // leaves 820 as it was.
    GlassSample bounded = placed;
    reduceGlassSample(bounded, 4, QRectF(0, 0, 830, 62));
    EXPECT_EQ(bounded.source, QRectF(QPointF(0, 8), QPointF(820, 60)));
    EXPECT_EQ(bounded.pixelSize, QSize(205, 13));
    EXPECT_DOUBLE_EQ(bounded.scale, 0.25);

    GlassSample same = placed;
    reduceGlassSample(same, 1);
    EXPECT_EQ(same.source, placed.source);
    EXPECT_EQ(same.pixelSize, placed.pixelSize);
    EXPECT_DOUBLE_EQ(same.scale, placed.scale);
}

TEST(GlassPlacement, BoundsAndFailures)
{
    std::optional<GlassPlacement> cached = GlassPlacement{};
    GlassSample outside = sampleAt(QRectF(500, 10, 50, 20), blurOf(2.5));
    EXPECT_FALSE(placeGlassSample(outside, QRectF(0, 0, 400, 300), 1, cached));
    EXPECT_FALSE(cached.has_value());
    GlassSample empty = sampleAt(QRectF(10, 10, 0, 20), blurOf(2.5));
    EXPECT_FALSE(placeGlassSample(empty, QRectF(0, 0, 400, 300), 1, cached));
    GlassSample flat = sampleAt(QRectF(10, 10, 50, 20), blurOf(2.5));
    flat.transform = QTransform(0, 0, 0, 0, 10, 10);
    EXPECT_FALSE(placeGlassSample(flat, QRectF(0, 0, 400, 300), 1, cached));

    // Partly outside: captured only within the bounds.
    GlassSample edge = sampleAt(QRectF(380, 10, 50, 20), blurOf(2.5));
    ASSERT_TRUE(placeGlassSample(edge, QRectF(0, 0, 400, 300), 1, cached));
    EXPECT_EQ(edge.source.right(), 400);
    EXPECT_EQ(edge.source.left(), 380 - 9.5 - 0.5); // snapped down to the pixel grid
}

TEST(GlassPlacement, AHoldKeepsItsPlacementWhileItFits)
{
    GlassSample s = sampleAt(QRectF(100, 100, 60, 30), blurOf(1.5));
    s.hold = QRectF(-20, -20, 200, 150);
    std::optional<GlassPlacement> cached;
    ASSERT_TRUE(placeGlassSample(s, wideBounds, 1, cached));
    ASSERT_TRUE(cached.has_value());
    const GlassPlacement first = *cached;

    GlassSample grown = s;
    grown.rect = QRectF(0, 0, 120, 80);
    ASSERT_TRUE(placeGlassSample(grown, wideBounds, 1, cached));
    EXPECT_EQ(grown.source, first.source);
    EXPECT_EQ(grown.scale, first.scale);

    struct Case {
        double blur;
        bool kept;
    };
    for (const Case &c : {Case{1.4, true}, Case{1.5, true}, Case{1.6, false}, Case{1.3, false}}) {
        std::optional<GlassPlacement> again = first;
        GlassSample b = s;
        b.style.blur = c.blur;
        ASSERT_TRUE(placeGlassSample(b, wideBounds, 1, again));
        EXPECT_EQ(*again == first, c.kept) << c.blur;
    }
}

TEST(GlassCapture, QualityFoldsTheFarSample)
{
    const LiquidGlassStyle pill = LiquidGlassStyle::pill(seededColorScheme(Brightness::light, QColor(0xFF1F5EFF)));
    EXPECT_EQ(styleForQuality(pill, LiquidGlassQuality::ultra), pill);
    const LiquidGlassStyle standard = styleForQuality(pill, LiquidGlassQuality::standard);
    EXPECT_DOUBLE_EQ(standard.blur, 15.6);
    EXPECT_EQ(standard.farMix, 0);
    EXPECT_EQ(standard.farBlur, 0);
    LiquidGlassStyle reaching;
    reaching.reach = 4;
    EXPECT_EQ(styleForQuality(reaching, LiquidGlassQuality::standard).blur, reaching.blur);
    EXPECT_EQ(styleForQuality(reaching, LiquidGlassQuality::standard).reach, 0);

    // Ultra: a near and a far sample, far weight 0.72.
    GlassSample nearSample = sampleAt(QRectF(10, 10, 100, 40), pill);
    GlassSample farSample = nearSample;
    farSample.far = true;
    std::optional<GlassPlacement> cached;
    ASSERT_TRUE(placeGlassSample(nearSample, wideBounds, 1, cached));
    ASSERT_TRUE(placeGlassSample(farSample, wideBounds, 1, cached));
    std::vector<GlassSample *> samples{&nearSample, &farSample};
    std::vector<QSize> atlases;
    layoutGlassBands(samples, atlases);
    const GlassCaptureValues ultra = glassPublishValues(nearSample, &farSample, 1);
    EXPECT_FLOAT_EQ(ultra[18], 0.72f);
    EXPECT_FLOAT_EQ(ultra[9], 0);
    EXPECT_FLOAT_EQ(ultra[8], 1);

    GlassSample single = sampleAt(QRectF(10, 10, 100, 40), standard);
    ASSERT_TRUE(placeGlassSample(single, wideBounds, 1, cached));
    const GlassCaptureValues one = glassPublishValues(single, nullptr, 1);
    EXPECT_DOUBLE_EQ(single.style.blur, 15.6);
    EXPECT_FLOAT_EQ(one[9], float(15.6 / 7)); // n = floor(7.8): the blur in atlas pixels
    const float noFar[8] = {0, 0, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(one[std::size_t(10 + i)], noFar[i]);
    EXPECT_EQ(one[18], 0);
}

TEST(GlassCapture, SamplingMapsThePaneOntoItsSlot)
{
    GlassSample s = sampleAt(QRectF(30, 40, 100, 40), blurOf(0));
    s.rect = QRectF(5, 6, 100, 40); // a pane rectangle off its layer's origin
    std::optional<GlassPlacement> cached;
    ASSERT_TRUE(placeGlassSample(s, wideBounds, 2, cached));
    s.slot = QRect(0, 64, s.pixelSize.width(), s.pixelSize.height());
    const auto block = glassSampling(s);
    // The pane's top-left corner lands where its host position lies in the slot.
    const double hostLeft = 30 + 5;
    const double hostTop = 40 + 6;
    EXPECT_NEAR((0 - block[0]) / block[2], (hostLeft - s.source.left()) * s.scale, 1e-4);
    EXPECT_NEAR((0 - block[1]) / block[3], 64 + (hostTop - s.source.top()) * s.scale, 1e-4);
    EXPECT_FLOAT_EQ(block[4], 0.5f);
    EXPECT_FLOAT_EQ(block[5], 64.5f);
    EXPECT_FLOAT_EQ(block[6], float(s.pixelSize.width()) - 0.5f);
    EXPECT_FLOAT_EQ(block[7], 64 + float(s.pixelSize.height()) - 0.5f);
}

TEST(GlassCapture, LevelsFollowOverlapWithinTheSurface)
{
    auto placed = [](QRectF rect, int surface = 0, std::set<int> ancestors = {}) {
        GlassSample s = sampleAt(rect, blurOf(2));
        s.surface = surface;
        s.ancestors = std::move(ancestors);
        std::optional<GlassPlacement> cached;
        EXPECT_TRUE(placeGlassSample(s, wideBounds, 1, cached));
        return s;
    };
    // The footprint reaches 2.5 × 2 = 5 px around a pane.
    std::vector<GlassSample> touching{placed(QRectF(0, 0, 100, 40)), placed(QRectF(105, 0, 100, 40))};
    EXPECT_EQ(assignGlassLevels(touching), 1);
    std::vector<GlassSample> stacked{placed(QRectF(0, 0, 100, 40)), placed(QRectF(50, 20, 100, 40))};
    EXPECT_EQ(assignGlassLevels(stacked), 2);
    EXPECT_EQ(stacked[1].level, 1);
    // Inside an offscreen layer (id 7): raised only by panes in that layer.
    std::vector<GlassSample> layered{placed(QRectF(0, 0, 100, 40)), placed(QRectF(50, 20, 100, 40), 7, {7}),
        placed(QRectF(60, 20, 100, 40), 7, {7})};
    EXPECT_EQ(assignGlassLevels(layered), 2);
    EXPECT_EQ(layered[1].level, 0);
    EXPECT_EQ(layered[2].level, 1);
    std::vector<GlassSample> none;
    EXPECT_EQ(assignGlassLevels(none), 0);
}

TEST(GlassCapture, BandsStackBySigmaInMultiplesOf32)
{
    auto sized = [](int w, int h, double sigma) {
        GlassSample s;
        s.pixelSize = QSize(w, h);
        s.sigma = sigma;
        return s;
    };
    GlassSample one = sized(100, 50, 2);
    std::vector<GlassSample *> single{&one};
    std::vector<QSize> atlases;
    auto bands = layoutGlassBands(single, atlases);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].rect, QRect(0, 0, 128, 64));
    EXPECT_EQ(one.slot, QRect(0, 0, 100, 50));
    EXPECT_EQ(atlases, std::vector<QSize>{QSize(128, 64)});

    GlassSample a = sized(90, 40, 3);
    GlassSample b = sized(120, 40, 3);
    GlassSample sharp = sized(10, 10, 0);
    GlassSample c = sized(60, 30, 3);
    std::vector<GlassSample *> three{&a, &b, &sharp, &c};
    bands = layoutGlassBands(three, atlases);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].rect, QRect(0, 0, 128, 128));
    EXPECT_EQ(a.slot.y(), 0);
    EXPECT_EQ(b.slot.y(), 40);
    EXPECT_EQ(c.slot.y(), 80);
    EXPECT_EQ(bands[1].rect, QRect(0, 128, 32, 32));
    EXPECT_EQ(sharp.slot, QRect(0, 128, 10, 10));

    // No texture over 4,096 px a side: the second band starts another.
    GlassSample tall = sized(200, 3000, 1);
    GlassSample taller = sized(200, 2000, 0);
    std::vector<GlassSample *> big{&tall, &taller};
    bands = layoutGlassBands(big, atlases);
    ASSERT_EQ(atlases.size(), 2u);
    EXPECT_EQ(taller.atlas, 1);
    EXPECT_EQ(taller.slot.y(), 0);
    EXPECT_EQ(atlases[1], QSize(224, 2016));
}

// The far sample shares the near one's capture on the near grid while its
// blur there stays within what the glass shader's taps take and the shared
// capture within the limit; otherwise it keeps its own.
TEST(GlassCapture, TheFarSampleSharesTheNearCaptureWhereItFits)
{
    auto placedPair = [](double blur, double farBlur, QRectF rect) {
        LiquidGlassStyle style = blurOf(blur);
        style.farMix = 0.5;
        style.farBlur = farBlur;
        GlassSample nearSample = sampleAt(rect, style);
        GlassSample farSample = nearSample;
        farSample.far = true;
        std::optional<GlassPlacement> cached;
        EXPECT_TRUE(placeGlassSample(nearSample, wideBounds, 1, cached));
        EXPECT_TRUE(placeGlassSample(farSample, wideBounds, 1, cached));
        reduceGlassSample(nearSample, glassCaptureReduction(nearSample.effectiveBlur), wideBounds);
        return std::pair{nearSample, farSample};
    };
    // Near 2.5 (a quarter), far 5: on the near grid the far blur is 1.25 px.
    auto [nearSample, farSample] = placedPair(2.5, 5, QRectF(100, 100, 200, 40));
    ASSERT_DOUBLE_EQ(nearSample.scale, 0.25);
    const GlassSample placedFar = farSample;
    ASSERT_TRUE(shareGlassCapture(nearSample, farSample, wideBounds));
    EXPECT_DOUBLE_EQ(farSample.scale, 0.25);
    EXPECT_DOUBLE_EQ(farSample.effectiveBlur, placedFar.effectiveBlur * 0.25 / placedFar.scale);
    EXPECT_TRUE(farSample.source.contains(placedFar.source));
    // Both on one grid: their texels in the shared capture are whole.
    const QRectF shared = nearSample.source.united(farSample.source);
    EXPECT_EQ(shared, farSample.source); // the far margin is the wider
    EXPECT_EQ(glassCaptureTexels(farSample, shared), QRect(QPoint(0, 0), farSample.pixelSize));
    const QRect nearTexels = glassCaptureTexels(nearSample, shared);
    EXPECT_EQ(nearTexels.topLeft(), ((nearSample.source.topLeft() - shared.topLeft()) * 0.25).toPoint());
    EXPECT_EQ(nearTexels.size(), nearSample.pixelSize);

    // Far 6 would be 1.5 px there, past the widest pass; a sharp near
    // sample (full resolution) and the pill's far blur, far more: each far
    // sample keeps its own capture.
    auto [nearSix, farSix] = placedPair(2.5, 6, QRectF(100, 100, 200, 40));
    EXPECT_FALSE(shareGlassCapture(nearSix, farSix, wideBounds));
    auto [sharp, wide] = placedPair(0, 15.6, QRectF(100, 100, 200, 40));
    const GlassSample before = wide;
    EXPECT_FALSE(shareGlassCapture(sharp, wide, wideBounds));
    EXPECT_EQ(wide.source, before.source);
    EXPECT_DOUBLE_EQ(wide.scale, before.scale);
    // Over the limit: kept apart too.
    auto [nearBig, farBig] = placedPair(2.5, 5, QRectF(100, 100, 200, 40));
    EXPECT_FALSE(shareGlassCapture(nearBig, farBig, wideBounds, 32));
}

// Samples of one level share atlases, stacked in bands by blur; a level
// captured over lower panes' glass gets atlases of its own; no atlas is
// over the limit, even where one band of one blur is taller.
TEST(GlassCapture, AtlasesGroupALevelsSamplesWithinTheLimit)
{
    auto sized = [](int w, int h, double sigma, int level) {
        GlassSample s;
        s.pixelSize = QSize(w, h);
        s.sigma = sigma;
        s.level = level;
        return s;
    };
    std::vector<GlassSample> samples{
        sized(200, 20, 1.5, 0), sized(100, 30, 0.6, 1), sized(150, 10, 1.5, 0), sized(50, 50, 0.6, 0)};
    samples[0].widen = 4; // slots are as wide as the pass upsamples them
    auto atlases = planGlassAtlases(samples);
    ASSERT_EQ(atlases.size(), 2u);
    EXPECT_EQ(atlases[0].level, 0);
    EXPECT_EQ(atlases[0].samples, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(atlases[0].size, QSize(800, 32 + 64));
    EXPECT_EQ(samples[0].slot, QRect(0, 0, 800, 20));
    EXPECT_EQ(samples[2].slot, QRect(0, 20, 150, 10));
    EXPECT_EQ(samples[3].slot, QRect(0, 32, 50, 50));
    EXPECT_EQ(atlases[1].level, 1);
    EXPECT_EQ(atlases[1].samples, std::vector<std::size_t>{1});
    EXPECT_EQ(atlases[1].size, QSize(128, 32));
    EXPECT_EQ(samples[1].atlas, 1);
    EXPECT_EQ(samples[1].slot, QRect(0, 0, 100, 30));

    // Five samples of one blur, 1,000 rows each: the band goes on in a
    // second atlas, and the next level after it.
    std::vector<GlassSample> tall;
    for (int i = 0; i < 5; ++i)
        tall.push_back(sized(300, 1000, 2, 0));
    tall.push_back(sized(40, 40, 2, 1));
    atlases = planGlassAtlases(tall);
    ASSERT_EQ(atlases.size(), 3u);
    EXPECT_EQ(atlases[0].samples, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(atlases[0].size, QSize(320, 4000));
    EXPECT_EQ(atlases[1].samples, std::vector<std::size_t>{4});
    EXPECT_EQ(atlases[1].size, QSize(320, 1024));
    EXPECT_EQ(tall[4].slot, QRect(0, 0, 300, 1000));
    EXPECT_EQ(tall[4].atlas, 1);
    EXPECT_EQ(atlases[2].level, 1);
    EXPECT_EQ(tall[5].atlas, 2);
    for (const GlassAtlas &atlas : atlases) {
        EXPECT_LE(atlas.size.width(), 4096);
        EXPECT_LE(atlas.size.height(), 4096);
    }
    std::vector<GlassSample> none;
    EXPECT_TRUE(planGlassAtlases(none).empty());
}

// The glass shader blurs a near sample alone, from its capture, where at
// most 0.7 capture pixels of blur are left (every reduction short of the
// cap); far samples and capped reductions go to an atlas.
TEST(GlassCapture, WhichSamplesTheShaderBlursAlone)
{
    struct Case {
        double effectiveBlur; // on the placement's grid
        bool far;
        bool direct;
    };
    const Case cases[] = {{0, false, true}, {0.3, false, true}, {0.7, false, true}, {2.5, false, true},
        {4, false, true}, {5.6, false, true}, {5.7, false, false}, {12, false, false}, {0, true, false},
        {0.5, true, false}, {4, true, false}};
    for (const Case &c : cases) {
        GlassSample s;
        s.far = c.far;
        s.effectiveBlur = c.effectiveBlur;
        reduceGlassSample(s, glassCaptureReduction(c.effectiveBlur));
        EXPECT_EQ(glassSampleDirect(s), c.direct) << c.effectiveBlur << (c.far ? " far" : " near");
    }
}

// Direct samples get no atlas and keep their slot (their texels in their
// capture); the others are laid out as if the direct ones were not there,
// and with none left there is no atlas at all.
TEST(GlassCapture, DirectSamplesTakeNoAtlas)
{
    auto sized = [](int w, int h, double sigma, int level, bool direct) {
        GlassSample s;
        s.pixelSize = QSize(w, h);
        s.sigma = sigma;
        s.level = level;
        s.direct = direct;
        if (direct)
            s.slot = QRect(2, 3, w, h);
        return s;
    };
    std::vector<GlassSample> samples{sized(200, 20, 0.5, 0, true), sized(100, 30, 0.6, 1, false),
        sized(150, 10, 1.5, 0, false), sized(50, 50, 0.6, 2, true)};
    auto atlases = planGlassAtlases(samples);
    ASSERT_EQ(atlases.size(), 2u);
    EXPECT_EQ(atlases[0].level, 0);
    EXPECT_EQ(atlases[0].samples, std::vector<std::size_t>{2});
    EXPECT_EQ(atlases[0].size, QSize(160, 32));
    EXPECT_EQ(samples[2].slot, QRect(0, 0, 150, 10));
    EXPECT_EQ(samples[2].atlas, 0);
    EXPECT_EQ(atlases[1].level, 1);
    EXPECT_EQ(atlases[1].samples, std::vector<std::size_t>{1});
    EXPECT_EQ(samples[1].atlas, 1);
    for (std::size_t i : {0u, 3u}) {
        EXPECT_EQ(samples[i].atlas, -1) << i;
        EXPECT_EQ(samples[i].slot, QRect(QPoint(2, 3), samples[i].pixelSize)) << i;
    }

    std::vector<GlassSample> direct{sized(200, 20, 0.5, 0, true), sized(50, 50, 0.6, 1, true)};
    EXPECT_TRUE(planGlassAtlases(direct).empty());
    EXPECT_EQ(direct[1].atlas, -1);
}

// The atlas pass reads each sample's own texels of its capture: origin and
// span in texels, the capture's size, and the box of texel centres its
// taps keep to.
TEST(GlassCapture, TheBlurStepReadsTheSamplesTexels)
{
    struct Case {
        QRect texels;
        QSize capture;
        GlassBlurStep step;
    };
    const Case cases[] = {
        {QRect(0, 0, 205, 20), QSize(205, 20), {{0, 0}, {205, 20}, {205, 20}, {0.5f, 0.5f, 204.5f, 19.5f}}},
        {QRect(3, 5, 40, 10), QSize(60, 30), {{3, 5}, {40, 10}, {60, 30}, {3.5f, 5.5f, 42.5f, 14.5f}}},
        {QRect(0, 0, 1, 1), QSize(1, 1), {{0, 0}, {1, 1}, {1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glassBlurStep(c.texels, c.capture), c.step) << c.texels.x() << "," << c.texels.y();

    // One pair of texels each way reaches three sigma up to 2/3, two up to 4/3.
    struct Reach {
        double sigma;
        int pairs;
    };
    for (const Reach &r : {Reach{0.625, 1}, Reach{2.0 / 3, 1}, Reach{0.7, 2}, Reach{1.2, 2}})
        EXPECT_EQ(glassBlurPairs(r.sigma), r.pairs) << r.sigma;
}

// A widened slot (the pass upsampled it across) maps the pane onto more
// texels across than down.
TEST(GlassCapture, AWidenedSlotMapsThePaneAcross)
{
    GlassSample s = sampleAt(QRectF(10, 20, 800, 56), blurOf(2.5));
    std::optional<GlassPlacement> cached;
    ASSERT_TRUE(placeGlassSample(s, wideBounds, 1, cached));
    reduceGlassSample(s, 4);
    s.widen = 4;
    EXPECT_EQ(s.slotSize(), QSize(s.pixelSize.width() * 4, s.pixelSize.height()));
    s.slot = QRect(QPoint(0, 64), s.slotSize());
    const auto block = glassSampling(s);
    // Across: one slot texel per logical pixel; down: one per four.
    EXPECT_FLOAT_EQ(block[2], 1.0f);
    EXPECT_FLOAT_EQ(block[3], 4.0f);
    // The pane's corner lands at its host position in the slot.
    EXPECT_NEAR((0 - block[0]) / block[2], (10 - s.source.left()) * 1.0, 1e-4);
    EXPECT_NEAR((0 - block[1]) / block[3], 64 + (20 - s.source.top()) * 0.25, 1e-4);
    EXPECT_FLOAT_EQ(block[6], float(s.pixelSize.width() * 4) - 0.5f);
    EXPECT_FLOAT_EQ(block[7], 64 + float(s.pixelSize.height()) - 0.5f);
}
