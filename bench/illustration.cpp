// --size sets the illustration's side in points (160 by default).

#include "bench_size.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/null_status/empty_illustration.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tovrin;

// One frame of the morph entrance mid-way.
static void BM_IllustrationMorphFrame(benchmark::State &state)
{
    // Canvas, scheme, art and palette are made once here; the loop times clearing the canvas,
    // opening the painter and painting.
    const auto side = static_cast<int>(state.range(0));
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    const ColorScheme scheme = seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF));
    const IllustrationArt art = artOf(NullStatusIllustration::rules);
    const IllustrationPalette palette = IllustrationPalette::of(NullStatusIllustration::rules, scheme);
    double t = 0.3;
    for (auto _ : state) {
        // Moves the morph along so that successive frames differ: the first is painted at 0.31,
        // then t climbs by 0.01 until it has passed 0.5 and drops back to 0.3.
        t = t > 0.5 ? 0.3 : t + 0.01;
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paintIllustration(painter, QSizeF(side, side), art, palette, IllustrationEntrance::morph, t);
    }
}
SIZED_BENCHMARK(BM_IllustrationMorphFrame, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, since the platform is chosen there; it replaces
    // any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runWithSizes(argc, argv, {160});
}
