// --size sets the pane's width in points (320 by default).

#include "bench_size.h"
#include "ui/liquid_glass/liquid_glass_rim.h"
#include "ui/shape/superellipse.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

// What a pane rebuilds each frame: its outline, the shader's corner numbers
// and the rim's shine numbers.
static void BM_PaneGeometry(benchmark::State &state)
{
    const LiquidGlassRim rim{0.2, 0.3, 0.4, 0.6};
    const auto base = static_cast<double>(state.range(0));
    double width = base;
    for (auto _ : state) {
        width = width > base + 10 ? base : width + 0.5; // a pane that resizes
        const QRectF rect(0, 0, width, 180);
        benchmark::DoNotOptimize(superellipse::path(rect, AppRadius::all(24)));
        benchmark::DoNotOptimize(liquidGlassCornerCurves(rect.size(), LiquidGlassCorners::circular(24)));
        benchmark::DoNotOptimize(rim.uniforms(rect.size(), 24));
    }
}
SIZED_BENCHMARK(BM_PaneGeometry, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {320});
}
