#include "ui/icons/glyph_painter.h"
#include "ui/icons/glyphs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tovrin;

// 500 icons on a 25 x 20 grid, the i-th at fillOf(i).
template <typename Fill> void paintIconGrid(benchmark::State &state, Fill fillOf)
{
    QImage canvas(24 * 25, 24 * 20, QImage::Format_ARGB32_Premultiplied);
    const Glyph &glyph = glyphs::information();
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        for (int i = 0; i < 500; ++i) {
            painter.save();
            painter.translate((i % 25) * 24, (i / 25) * 24);
            GlyphPainter(&glyph, fillOf(i), Qt::black).paint(painter, QSizeF(24, 24));
            painter.restore();
        }
    }
    state.SetItemsProcessed(state.iterations() * 500);
}

// Fill 0.75 is the second half of the morph: every icon goes through a layer.
static void BM_GlyphIconsAtFillThreeQuarters(benchmark::State &state)
{
    paintIconGrid(state, [](int) { return 0.75; });
}
BENCHMARK(BM_GlyphIconsAtFillThreeQuarters)->Unit(benchmark::kMicrosecond);

// The same icons each at a fill of its own in the second half, as when each
// morphs on its own: nothing that changes with the fill is shared.
static void BM_GlyphIconsAtFillsOfTheirOwn(benchmark::State &state)
{
    paintIconGrid(state, [](int i) { return 0.5 + 0.5 * (i + 0.5) / 500.0; });
}
BENCHMARK(BM_GlyphIconsAtFillsOfTheirOwn)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
