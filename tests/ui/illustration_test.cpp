/*
 * Checks the empty-state illustration in layers: poses computed for a given progress, palette
 * roles, outline geometry, the QML item's progress, and painted pixels. Pose and painting tests
 * pass the progress in directly, with 1.0 as the settled picture, so they need no clock; the QML
 * test runs a live scene and waits for its animation. Two settings outlive a single call, the
 * reduced-motion flag on the Motion instance and the seed of the entrance generator, so the tests
 * that depend on them set them first.
 */
#include "qml_scene.h"

#include "ui/color/seeded_color_scheme.h"
#include "ui/env/motion.h"
#include "ui/null_status/empty_illustration.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

using namespace tovrin;

namespace {

// Shared by the rest-pose test and the frame comparison; a kind left out here is skipped by both.
const IllustrationEntrance kinds[]
    = {IllustrationEntrance::spin, IllustrationEntrance::morph, IllustrationEntrance::orbit};

// Rest is the neutral pose: full opacity, fill and scale, a finished morph, and no rotation or
// rise. Holding every kind to the same values means the choice of entrance cannot change the
// settled picture.
void expectRest(const IllustrationPose &p)
{
    for (const ShapePose &s : {p.halo, p.backdrop}) {
        EXPECT_NEAR(s.opacity, 1, 1e-9);
        EXPECT_NEAR(s.morph, 1, 1e-9);
        EXPECT_NEAR(s.scale, 1, 1e-9);
        EXPECT_NEAR(s.rotation, 0, 1e-9);
    }
    EXPECT_NEAR(p.glyph.opacity, 1, 1e-9);
    EXPECT_NEAR(p.glyph.fill, 1, 1e-9);
    EXPECT_NEAR(p.glyph.rise, 0, 1e-9);
    EXPECT_NEAR(p.glyph.scale, 1, 1e-9);
}

} // namespace

TEST(IllustrationPoses, EveryKindRestsAlikeAtTheEnd)
{
    for (IllustrationEntrance kind : kinds) {
        expectRest(poseAt(kind, 1.0));
        for (int i = 0; i < 3; ++i) {
            const AccentPose a = accentAt(kind, i, 1.0);
            EXPECT_NEAR(a.distance, 1, 1e-9);
            EXPECT_NEAR(a.angle, 0, 1e-9);
            EXPECT_NEAR(a.scale, 1, 1e-9);
            EXPECT_NEAR(a.rotation, 0, 1e-9);
        }
    }
}

TEST(IllustrationPoses, EntranceMoments)
{
    // The orbit glyph must be exactly zero, not merely tiny, up to 0.149. The later check at 0.3
    // shows that it does start growing.
    for (double t : {0.0, 0.05, 0.1, 0.149}) {
        EXPECT_EQ(poseAt(IllustrationEntrance::orbit, t).glyph.scale, 0.0) << t;
    }
    EXPECT_GT(poseAt(IllustrationEntrance::orbit, 0.3).glyph.scale, 0.0);
    // Spin overshoots: the glyph is larger than its final size at 0.7, yet must be back at 1 by
    // the end.
    EXPECT_GT(poseAt(IllustrationEntrance::spin, 0.7).glyph.scale, 1.0);

    const IllustrationPose morph = poseAt(IllustrationEntrance::morph, 0.0);
    // The morph entrance starts with both shapes at half size, turned a quarter turn, and with the
    // morph not yet begun.
    for (const ShapePose &s : {morph.halo, morph.backdrop}) {
        EXPECT_EQ(s.morph, 0.0);
        EXPECT_NEAR(s.scale, 0.5, 1e-9);
        EXPECT_NEAR(s.rotation, std::numbers::pi / 2, 1e-9);
    }
    // Accents pop in from the ring back to the blob.
    EXPECT_GT(accentAt(IllustrationEntrance::morph, 2, 0.6).scale, accentAt(IllustrationEntrance::morph, 0, 0.6).scale);
    // The expected angle is -(1 - 0.3) * pi, or -126 degrees, so at 0.3 seven tenths of a half
    // turn are still to go before the rest angle of 0.
    EXPECT_NEAR(accentAt(IllustrationEntrance::orbit, 0, 0.3).angle, -0.7 * std::numbers::pi, 1e-9);
}

TEST(IllustrationPalette, ErrorUsesTheErrorRoles)
{
    const ColorScheme s = seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF));
    const IllustrationPalette error = IllustrationPalette::of(NullStatusIllustration::error, s);
    EXPECT_EQ(error.haloColor, s.error());
    EXPECT_EQ(error.dotColor, s.error());
    EXPECT_EQ(error.shapeColor, s.errorContainer());
    EXPECT_EQ(error.blobColor, s.errorContainer());
    EXPECT_EQ(error.glyphColor, s.onErrorContainer());
    const IllustrationPalette normal = IllustrationPalette::of(NullStatusIllustration::wifi, s);
    EXPECT_EQ(normal.shapeColor, s.primaryContainer());
    EXPECT_EQ(normal.dotColor, s.tertiary());
    EXPECT_EQ(normal.blobColor, s.tertiaryContainer());

    // With only primary and secondary set, the colours must fall back: the shape takes primary in
    // place of the absent primaryContainer, and the blob takes secondary because no tertiary role
    // is set.
    ColorScheme bare;
    bare = bare.with(ColorRole::primary, QColor(1, 1, 1)).with(ColorRole::secondary, QColor(2, 2, 2));
    const IllustrationPalette fallback = IllustrationPalette::of(NullStatusIllustration::data, bare);
    EXPECT_EQ(fallback.shapeColor, QColor(1, 1, 1));
    EXPECT_EQ(fallback.blobColor, QColor(2, 2, 2));
}

TEST(RoundedShapes, OutlinesFillTheUnitSquareAndMorphFromTheCircle)
{
    // The loop relies on flower being the last enumerator and on values without gaps; a shape
    // added after it would not be tested.
    for (int i = 0; i <= static_cast<int>(RoundedShape::flower); ++i) {
        const auto shape = static_cast<RoundedShape>(i);
        const QRectF bounds = roundedShapes::unitPath(shape).boundingRect();
        // Only the longer side has to span the unit square, so a shape may be narrower in the
        // other direction.
        EXPECT_NEAR(std::max(bounds.width(), bounds.height()), 1.0, 1e-6) << i;
        EXPECT_GE(bounds.left(), -1e-6);
        EXPECT_LE(bounds.right(), 1 + 1e-6);
        EXPECT_TRUE(roundedShapes::unitPath(shape).contains(QPointF(0.5, 0.5))) << i;
        // Path equality compares elements, so both ends of the morph must have the same element
        // structure as the plain outlines, not just look like them.
        EXPECT_EQ(roundedShapes::morphFromCircle(shape, 0), roundedShapes::unitPath(RoundedShape::circle));
        EXPECT_EQ(roundedShapes::morphFromCircle(shape, 1), roundedShapes::unitPath(shape));
    }
}

TEST(RoundedShapes, RenderThreadsBuildTheirOutlinesAtOnceWithoutSharing)
{
    // Each window paints on its own render thread: no outline object may be
    // shared between threads (a painted QPainterPath writes caches inside
    // itself, and a lazily filled shared map would be written at once), and
    // every thread must draw the same outlines.
    constexpr int shapes = static_cast<int>(RoundedShape::flower) + 1;
    constexpr int threadCount = 6;
    std::vector<std::vector<QPainterPath>> drawn(threadCount);
    std::vector<const QPainterPath *> circles(threadCount);
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index is captured by value because the loop changes it while threads run; the rest
        // is captured by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            ++ready;
            // Holds each thread until all six have started, so that their first outline builds
            // overlap. Otherwise an early thread could finish before the next one began.
            while (ready.load() < threadCount) { }
            // Each thread writes only to its own slot in vectors sized beforehand, so no lock is
            // needed.
            circles[static_cast<std::size_t>(t)] = &roundedShapes::unitPath(RoundedShape::circle);
            for (int i = 0; i < shapes; ++i) {
                const auto shape = static_cast<RoundedShape>(i);
                drawn[static_cast<std::size_t>(t)].push_back(roundedShapes::unitPath(shape));
                drawn[static_cast<std::size_t>(t)].push_back(roundedShapes::morphFromCircle(shape, 0.5));
            }
            // Stay until every thread has drawn, so no thread's caches are
            // freed (and their addresses reused) before the others look.
            ++done;
            while (done.load() < threadCount) { }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Built in the order the threads used, unit path and then half morph for each shape, so the
    // lists compare index by index.
    std::vector<QPainterPath> expected;
    for (int i = 0; i < shapes; ++i) {
        expected.push_back(roundedShapes::unitPath(static_cast<RoundedShape>(i)));
        expected.push_back(roundedShapes::morphFromCircle(static_cast<RoundedShape>(i), 0.5));
    }
    for (const std::vector<QPainterPath> &paths : drawn) {
        EXPECT_TRUE(paths == expected);
    }
    const std::set<const QPainterPath *> distinct(circles.begin(), circles.end());
    // A set drops duplicates, so it keeps six addresses only if no two threads were handed the
    // same object.
    EXPECT_EQ(distinct.size(), circles.size());
    EXPECT_FALSE(distinct.contains(&roundedShapes::unitPath(RoundedShape::circle)));
}

TEST(EmptyIllustrationQml, RestsAtOnceUnderReducedMotionAndPlaysOtherwise)
{
    Motion::instance().setReducedMotion(true);
    {
        test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
EmptyIllustration { illustration: 18; size: 120 }
)");
        ASSERT_TRUE(scene.ok());
        EXPECT_EQ(scene.root()->property("progress").toDouble(), 1.0);
        const QImage image = scene.grab();
        // The backdrop in errorContainer at the centre's edge, the glyph on it.
        EXPECT_FALSE(image.isNull());
    }
    // The flag changes after the first scene is destroyed and before the second is created, so the
    // new item starts with motion allowed.
    Motion::instance().setReducedMotion(false);
    test::QmlScene scene(R"(
import QtQuick
import Tovrin.Ui
EmptyIllustration { size: 120 }
)");
    ASSERT_TRUE(scene.ok());
    QObject *root = scene.root();
    EXPECT_LT(root->property("progress").toDouble(), 1.0);
    EXPECT_TRUE(test::waitFor([&] { return root->property("progress").toDouble() == 1.0; }, 3000));
}

TEST(EmptyIllustration, EntranceKindsComeFromOneSeededGenerator)
{
    seedIllustrationEntrances(7);
    std::vector<IllustrationEntrance> first;
    for (int i = 0; i < 12; ++i) {
        first.push_back(nextIllustrationEntrance());
    }
    seedIllustrationEntrances(7);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(nextIllustrationEntrance(), first[static_cast<std::size_t>(i)]);
    }
    // The seed is fixed, so these counts are the same on every run. Morph is not required to turn
    // up in the twelve draws.
    EXPECT_GT(std::count(first.begin(), first.end(), IllustrationEntrance::spin), 0);
    EXPECT_GT(std::count(first.begin(), first.end(), IllustrationEntrance::orbit), 0);
}

TEST(EmptyIllustration, FramesPaintAsPlainFillsWouldOnAnyBackground)
{
    // A painter that clips fills its paths plainly; one clipped to the whole
    // canvas must paint the same frame as one that is not clipped.
    const ColorScheme s = seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF));
    // Captured by reference: the format loop below changes it before calling frame.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    const auto frame = [&](NullStatusIllustration illustration, IllustrationEntrance kind, double t, QColor background,
                           bool clipped) {
        QImage image(160, 160, format);
        image.fill(background);
        QPainter painter(&image);
        if (clipped) {
            painter.setClipRect(image.rect());
        }
        // The fractional offset puts edges between pixels, so partly covered pixels have to match
        // too.
        painter.translate(0.5, 0.25);
        paintIllustration(
            painter, QSizeF(150, 150), artOf(illustration), IllustrationPalette::of(illustration, s), kind, t);
        // Ends painting before the image is returned, as the painter must not still be active on
        // it then.
        painter.end();
        return image;
    };
    for (QImage::Format f :
        {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32}) {
        format = f;
        for (const QColor &background : {QColor(Qt::transparent), QColor(200, 210, 220), QColor(20, 40, 200, 90)}) {
            for (IllustrationEntrance kind : kinds) {
                for (double t : {0.1, 0.37, 0.62, 1.0}) {
                    for (auto illustration : {NullStatusIllustration::rules, NullStatusIllustration::error}) {
                        EXPECT_TRUE(frame(illustration, kind, t, background, false)
                            == frame(illustration, kind, t, background, true))
                            << "format " << int(f) << " t " << t << " background "
                            << background.name(QColor::HexArgb).toStdString();
                    }
                }
            }
        }
    }
}

TEST(EmptyIllustration, RestPaintsBackdropAndGlyph)
{
    const ColorScheme s = seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF));
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const IllustrationPalette palette = IllustrationPalette::of(NullStatusIllustration::error, s);
    paintIllustration(
        painter, QSizeF(160, 160), artOf(NullStatusIllustration::error), palette, IllustrationEntrance::spin, 1.0);
    painter.end();
    // Between the glyph's ring and the backdrop's edge: the backdrop colour.
    EXPECT_TRUE(test::near(image.pixelColor(80, 80 - 48), palette.shapeColor, 3));
    // The glyph's circle outline (radius 8.8 of 24 on a 64 px square).
    const QColor ring = image.pixelColor(80 - int(8.8 * 64 / 24), 80);
    EXPECT_TRUE(test::near(ring, palette.glyphColor, 40)) << ring.name().toStdString();
}
