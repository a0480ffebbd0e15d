// Ids and order keys. A sustained run of ids is bounded by the layout itself:
// 4,096 ids per millisecond, about 244 ns an id, so the goal is to reach that
// bound with one thread and with four sharing the locked generator. Appending
// 1,000 order keys: under 1 ms; a key between close neighbours: under 2 µs.

// --size sets how many keys BM_AppendKeys makes at once (1,000 by default).

#include "base/indexing.h"
#include "base/snowflake.h"
#include "bench_size.h"

#include <benchmark/benchmark.h>

static void BM_SnowflakeId(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::snowflake.id());
    }
}
BENCHMARK(BM_SnowflakeId)->Threads(1)->Threads(4);

// Keys for n entries appended at once (the argument).
static void BM_AppendKeys(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::indexing.generateNKeys(static_cast<int>(state.range(0))));
    }
}
SIZED_BENCHMARK(BM_AppendKeys);

static void BM_KeyBetweenNeighbours(benchmark::State &state)
{
    const QString low = QStringLiteral("a0V");
    const QString high = QStringLiteral("a0W");
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::indexing.generateKeyBetween(low, high));
    }
}
BENCHMARK(BM_KeyBetweenNeighbours);

static void BM_Uuid(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::uuidV4());
    }
}
BENCHMARK(BM_Uuid);

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {1000});
}
