#include "base/number_text.h"

#include <benchmark/benchmark.h>

static void BM_DoubleToText(benchmark::State &state)
{
    double value = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::doubleToText(value));
        value += 1.37;
    }
}
BENCHMARK(BM_DoubleToText);

BENCHMARK_MAIN();
