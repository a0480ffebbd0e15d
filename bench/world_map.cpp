// The world map on its committed asset: (a) the background decode and
// projection, (b) building the paths on the UI thread, (c) one antialiased
// frame in a 1280 by 800 image at the default view and zoomed onto Japan.

#include "tovrin/views/world_map/world_map_data.h"
#include "tovrin/views/world_map/world_map_painter.h"
#include "tovrin/views/world_map/world_map_provider.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

QByteArray asset()
{
    QFile file(QString::fromLatin1(worldMapAsset));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("the world map asset is not in the resources");
    }
    return file.readAll();
}

void paintFrame(benchmark::State &state, const char *code)
{
    auto data = std::make_shared<const WorldMapData>(WorldMapData::build(parseWorldMap(asset())));
    // The light theme's colours; the highlight is translucent, as the view's is.
    WorldMapPainter painter{data, MapViewport::defaultView(), QString::fromLatin1(code), QColor(0xFFE3E3E3),
        QColor(0xFFF4F4F4), QColor::fromRgba(0x383B6ED8)};
    if (const auto label = data->labelOf(painter.highlightCode)) {
        painter.viewport = {*label, MapViewport::countryZoom};
    }
    QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(QColor(0xFFD0D0D0));
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, true);
        painter.paint(p, QSizeF(1280, 800));
    }
}

} // namespace

static void BM_WorldMapParse(benchmark::State &state)
{
    const QByteArray bytes = asset();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseWorldMap(bytes));
    }
}
BENCHMARK(BM_WorldMapParse)->Unit(benchmark::kMillisecond);

static void BM_WorldMapBuildPaths(benchmark::State &state)
{
    const ParsedWorldMap parsed = parseWorldMap(asset());
    for (auto _ : state) {
        benchmark::DoNotOptimize(WorldMapData::build(parsed));
    }
}
BENCHMARK(BM_WorldMapBuildPaths)->Unit(benchmark::kMillisecond);

static void BM_WorldMapFrameDefaultView(benchmark::State &state)
{
    paintFrame(state, "");
}
BENCHMARK(BM_WorldMapFrameDefaultView)->Unit(benchmark::kMillisecond);

static void BM_WorldMapFrameJapanZoomed(benchmark::State &state)
{
    paintFrame(state, "JP");
}
BENCHMARK(BM_WorldMapFrameJapanZoomed)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
