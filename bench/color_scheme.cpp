// Colour schemes grown from a seed; --size sets how many schemes one
// iteration builds.

#include "bench_size.h"
#include "ui/color/seeded_color_scheme.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

// A seed never seen before: every iteration builds fresh palettes.
static void BM_SeededColorSchemeFreshSeed(benchmark::State &state)
{
    const std::int64_t count = state.range(0);
    std::uint32_t rgb = 0x1F5EFF;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < count; ++i) {
            rgb = (rgb * 1103515245u + 12345u) & 0xFFFFFFu;
            benchmark::DoNotOptimize(seededColorScheme(Brightness::light, QColor::fromRgba(0xFF000000u | rgb)));
        }
    }
}
SIZED_BENCHMARK(BM_SeededColorSchemeFreshSeed, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// Light and dark of one seed: the palettes of the last scheme are reused.
static void BM_SeededColorSchemeBrightnessSwitch(benchmark::State &state)
{
    const std::int64_t count = state.range(0);
    const QColor seed = QColor::fromRgba(0xFF1F5EFF);
    bool dark = false;
    (void)seededColorScheme(Brightness::light, seed);
    for (auto _ : state) {
        for (std::int64_t i = 0; i < count; ++i) {
            dark = !dark;
            benchmark::DoNotOptimize(seededColorScheme(dark ? Brightness::dark : Brightness::light, seed));
        }
    }
}
SIZED_BENCHMARK(BM_SeededColorSchemeBrightnessSwitch, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {1});
}
