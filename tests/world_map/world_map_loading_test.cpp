/*
 * Runs small handwritten assets through the provider, from a file on disk to the built map data,
 * and checks both ways a load can end: failed, with no data and one log line, or ready, with
 * outlines and labels. Each test has its own temporary directory and each case its own file name,
 * because a provider is looked up by path and a repeated path would give back one already used.
 * Results are read once loadAsset returns, as it processes events until the load has settled.
 */
#include "support/log_capture.h"
#include "tovrin/views/world_map/world_map_data.h"
#include "tovrin/views/world_map/world_map_provider.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Loads a small asset through a provider of its own file (providers are kept
// per path for the run) and waits for the load to settle.
WorldMapProvider &loadAsset(const QTemporaryDir &dir, const QString &name, const QByteArray *bytes)
{
    const QString path = dir.filePath(name);
    if (bytes) {
        // The file closes at the end of this block, which flushes the bytes to disk before the
        // provider reads them.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
    }
    WorldMapProvider &provider = WorldMapProvider::of(path);
    provider.load();
    QDeadlineTimer deadline(10000);
    // Processing events lets the load report its end to this thread. After ten seconds the loop
    // gives up and the provider comes back still loading, which the callers' status checks turn
    // into a failure.
    while (provider.status() == WorldMapProvider::Status::loading && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return provider;
}

TEST(WorldMapLoading, BrokenAssetsLeaveTheMapEmptyAndLogOneLine)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        std::optional<QByteArray> bytes; // none: the file is missing
    } cases[] = {
        {"missing", std::nullopt},
        {"bad-json", R"({"JP":{"r":[[1,2,3,4)"},
        {"not-an-object", R"([1,2])"},
        {"short-ring", R"({"JP":{"r":[[1]],"l":[1,2]}})"},
        {"empty-ring", R"({"JP":{"r":[[]]}})"},
        {"ring-of-text", R"({"JP":{"r":[["a","b"]]}})"},
        {"rings-not-a-list", R"({"JP":{"r":"x"}})"},
        {"label-of-text", R"({"JP":{"r":[[1,2,3,4]],"l":"x"}})"},
    };
    for (const auto &c : cases) {
        // Made anew before each load, so the count below covers this case's lines alone.
        test::LogCapture log;
        WorldMapProvider &provider = loadAsset(dir, QString::fromLatin1(c.name), c.bytes ? &*c.bytes : nullptr);
        EXPECT_EQ(provider.status(), WorldMapProvider::Status::failed) << c.name;
        EXPECT_EQ(provider.data(), nullptr) << c.name;
        const QStringList lines = log.lines();
        // Fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(lines.size(), 1) << c.name;
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[APP] World map "))) << lines.first().toStdString();
    }
}

TEST(WorldMapLoading, AnOddRingDrawsOnlyItsPairs)
{
    QTemporaryDir dir;
    // The odd last number would be the unit point (0, 0), far to the west.
    const QByteArray asset = R"({"AA":{"r":[[0,0,10,0,10,10,5]],"l":[5,5]}})";
    WorldMapProvider &provider = loadAsset(dir, QStringLiteral("odd"), &asset);
    ASSERT_EQ(provider.status(), WorldMapProvider::Status::ready);
    const auto &paths = provider.data()->paths();
    ASSERT_EQ(paths.size(), 1U);
    const QRectF bounds = paths.front().path.boundingRect();
    const QPointF a = projectLonLat(0, 0);
    const QPointF c = projectLonLat(10, 10);
    // The three whole pairs span longitudes 0 to 10, so x runs from 0.5 to 190 / 360, about 0.528.
    // As y grows downward, the top edge belongs to latitude 10 and the bottom one to the equator.
    EXPECT_NEAR(bounds.left(), a.x(), 1e-6);
    EXPECT_NEAR(bounds.right(), c.x(), 1e-6);
    EXPECT_NEAR(bounds.top(), c.y(), 1e-6);
    EXPECT_NEAR(bounds.bottom(), a.y(), 1e-6);
    // With the odd-even rule a ring lying inside another cuts a hole, whichever way either is
    // wound.
    EXPECT_EQ(paths.front().path.fillRule(), Qt::OddEvenFill);
    // The bounds a frame skips the country by are its points' own.
    EXPECT_EQ(paths.front().bounds, paths.front().path.controlPointRect());
}

TEST(WorldMapLoading, FixedMarkersOnlyWhereTheAssetHasNone)
{
    QTemporaryDir dir;
    // JP and SG bring their own labels, _KAS has an outline but no label, and HK and MO are
    // absent.
    const QByteArray asset = R"({"JP":{"r":[[130,31,142,40,140,44]],"l":[138,36]},)"
                             R"("SG":{"r":[[103.6,1.2,104,1.2,104,1.45]],"l":[103.9,1.3]},)"
                             R"("_KAS":{"r":[[77,35,78,35,77.5,35.5]]}})";
    WorldMapProvider &provider = loadAsset(dir, QStringLiteral("labels"), &asset);
    ASSERT_EQ(provider.status(), WorldMapProvider::Status::ready);
    const WorldMapData &data = *provider.data();
    const struct {
        const char *code;
        std::optional<QPointF> expected;
    } cases[] = {
        {"JP", projectLonLat(138, 36)},
        {"HK", projectLonLat(114.17, 22.32)}, // absent: added
        {"MO", projectLonLat(113.54, 22.19)},
        {"SG", projectLonLat(103.9, 1.3)}, // present: its own stays
        {"_KAS", std::nullopt},
        {"US", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QPointF> label = data.labelOf(QString::fromLatin1(c.code));
        // Fatal on a mismatch, so that the expected point is there whenever a label is.
        ASSERT_EQ(label.has_value(), c.expected.has_value()) << c.code;
        if (label) {
            EXPECT_NEAR(label->x(), c.expected->x(), 1e-6) << c.code;
            EXPECT_NEAR(label->y(), c.expected->y(), 1e-6) << c.code;
        }
    }
    // Three outlines for three entries: the markers added for HK and MO are labels only and add no
    // path.
    ASSERT_EQ(data.paths().size(), 3U);
    EXPECT_EQ(data.paths()[0].code, QStringLiteral("JP")); // the asset's order
    EXPECT_EQ(data.paths()[2].code, QStringLiteral("_KAS"));
}

} // namespace
} // namespace tovrin
