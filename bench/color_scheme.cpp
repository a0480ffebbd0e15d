#include "ui/color/seeded_color_scheme.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

// A seed never seen before: every iteration builds fresh palettes.
static void BM_SeededColorSchemeFreshSeed(benchmark::State &state)
{
    std::uint32_t rgb = 0x1F5EFF;
    for (auto _ : state) {
        rgb = (rgb * 1103515245u + 12345u) & 0xFFFFFFu;
        benchmark::DoNotOptimize(seededColorScheme(Brightness::light, QColor::fromRgba(0xFF000000u | rgb)));
    }
}
BENCHMARK(BM_SeededColorSchemeFreshSeed)->Unit(benchmark::kMicrosecond);

// Light and dark of one seed: the palettes of the last scheme are reused.
static void BM_SeededColorSchemeBrightnessSwitch(benchmark::State &state)
{
    const QColor seed = QColor::fromRgba(0xFF1F5EFF);
    bool dark = false;
    (void)seededColorScheme(Brightness::light, seed);
    for (auto _ : state) {
        dark = !dark;
        benchmark::DoNotOptimize(seededColorScheme(dark ? Brightness::dark : Brightness::light, seed));
    }
}
BENCHMARK(BM_SeededColorSchemeBrightnessSwitch)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
