#include "ui/color/seeded_color_scheme.h"
#include "ui/liquid_glass/glass_uniforms.h"
#include "ui/liquid_glass/liquid_glass_pane.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

// An unchanged pane, once per frame: the pane's inputs are stored, the 209
// shader numbers built and compared with the last frame's, and nothing is
// recorded again. Goal: under 2 µs.
static void BM_UnchangedPaneFrame(benchmark::State &state)
{
    const LiquidGlassStyle style
        = LiquidGlassStyle::regular(seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF)));
    LiquidGlassPane pane([] {});
    const QRectF rect(10, 20, 320, 44);
    LiquidGlassPane::Capture capture;
    capture.imagePixels = QSize(800, 600);
    capture.values = {-10, -20, 1, 1, 0.5f, 0.5f, 799.5f, 599.5f, 1, 2.5f, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    capture.style = style;
    pane.paint(rect, LiquidGlassCorners::circular(22), style, capsuleGlow(rect.size(), std::nullopt, 0, true));
    GlassUniforms last = pane.uniformsFor(capture);
    std::int64_t rerecorded = 0;
    for (auto _ : state) {
        pane.paint(rect, LiquidGlassCorners::circular(22), style, capsuleGlow(rect.size(), std::nullopt, 0, true));
        pane.captureFrom(1, capture);
        const GlassUniforms now = pane.uniformsFor(*pane.capture());
        if (now != last) {
            last = now;
            ++rerecorded;
        }
        benchmark::DoNotOptimize(last);
    }
    state.counters["rerecorded"] = double(rerecorded);
}
BENCHMARK(BM_UnchangedPaneFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
