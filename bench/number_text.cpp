// Numbers turned into text; --size sets how many one iteration converts.

#include "base/number_text.h"
#include "bench_size.h"

#include <benchmark/benchmark.h>

static void BM_DoubleToText(benchmark::State &state)
{
    const std::int64_t count = state.range(0);
    // Carried over from one iteration to the next, so successive conversions get different
    // numbers: 0.1, 1.47, 2.84 and so on.
    double value = 0.1;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < count; ++i) {
            benchmark::DoNotOptimize(tovrin::doubleToText(value));
            value += 1.37;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
SIZED_BENCHMARK(BM_DoubleToText);

int main(int argc, char **argv)
{
    // Without --size, each iteration converts one number.
    return bench::runWithSizes(argc, argv, {1});
}
