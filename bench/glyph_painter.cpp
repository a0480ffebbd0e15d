// --size sets how many icons one frame paints (500 by default), 25 to a row.

#include "ui/icons/glyph_painter.h"
#include "bench_size.h"
#include "ui/icons/glyphs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tovrin;

// The icons on a grid 25 wide, the i-th at fillOf(i, count).
template <typename Fill> void paintIconGrid(benchmark::State &state, Fill fillOf)
{
    const int count = static_cast<int>(state.range(0));
    QImage canvas(24 * 25, 24 * ((count + 24) / 25), QImage::Format_ARGB32_Premultiplied);
    const Glyph &glyph = glyphs::information();
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        for (int i = 0; i < count; ++i) {
            painter.save();
            painter.translate((i % 25) * 24, (i / 25) * 24);
            GlyphPainter(&glyph, fillOf(i, count), Qt::black).paint(painter, QSizeF(24, 24));
            painter.restore();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Fill 0.75 is the second half of the morph: every icon goes through a layer.
static void BM_GlyphIconsAtFillThreeQuarters(benchmark::State &state)
{
    paintIconGrid(state, [](int, int) { return 0.75; });
}
SIZED_BENCHMARK(BM_GlyphIconsAtFillThreeQuarters, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// The same icons each at a fill of its own in the second half, as when each
// morphs on its own: nothing that changes with the fill is shared.
static void BM_GlyphIconsAtFillsOfTheirOwn(benchmark::State &state)
{
    paintIconGrid(state, [](int i, int count) { return 0.5 + 0.5 * (i + 0.5) / count; });
}
SIZED_BENCHMARK(BM_GlyphIconsAtFillsOfTheirOwn, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runWithSizes(argc, argv, {500});
}
