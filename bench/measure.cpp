#include "ui/typography/measure.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovrin;

namespace {

// 1,000 distinct list titles of about 30 characters.
QList<MeasuredText> titles()
{
    QList<MeasuredText> out;
    for (int i = 0; i < 1000; ++i) {
        out.append({QStringLiteral("Subscription node %1 in Tokyo 0%2").arg(i).arg(i % 7), AppTextStyle::body});
    }
    return out;
}

} // namespace

// Every title measured once on a fresh Measure: all misses, and the size
// cache empties itself once and the overflow cache once on the way (two
// flushes). Goal: under 50 µs a miss.
static void BM_MeasureColdTitles(benchmark::State &state)
{
    const QList<MeasuredText> texts = titles();
    for (auto _ : state) {
        state.PauseTiming();
        auto measure = std::make_unique<Measure>(1.0);
        state.ResumeTiming();
        for (const MeasuredText &text : texts) {
            benchmark::DoNotOptimize(measure->computeTextSize(text));
            benchmark::DoNotOptimize(measure->computeTextIsOverflow(text, 240));
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size() * 2);
}
BENCHMARK(BM_MeasureColdTitles)->Unit(benchmark::kMillisecond);

// The last 400 titles again, all in the caches. Goal: under 1 µs a hit.
static void BM_MeasureWarmTitles(benchmark::State &state)
{
    const QList<MeasuredText> texts = titles();
    const Measure measure(1.0);
    for (const MeasuredText &text : texts) {
        (void)measure.computeTextSize(text);
    }
    for (auto _ : state) {
        for (qsizetype i = texts.size() - 400; i < texts.size(); ++i) {
            benchmark::DoNotOptimize(measure.computeTextSize(texts[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_MeasureWarmTitles)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
