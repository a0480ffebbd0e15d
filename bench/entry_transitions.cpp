#include "ui/animated_entries/entry_transitions.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

using namespace tovrin;

namespace {

QString keyOfEntry(const QString &entry)
{
    return entry;
}

} // namespace

// One update of a list of 1,000 keyed entries (the argument) where 10 changed (5 removed,
// 5 added): the diff, the runs started for the changes, and the merge that
// keeps the leaving ones in place. Goal: under 0.5 ms.
static void BM_SyncKeysTenChanges(benchmark::State &state)
{
    QStringList previous;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        previous.append(QStringLiteral("key-%1").arg(i));
    }
    QStringList next = previous;
    for (int i = 0; i < 5; ++i) {
        next.removeAt(100 + i * 150);
        next.insert(50 + i * 170, QStringLiteral("new-%1").arg(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto transitions = std::make_unique<EntryTransitions<QString>>([](const QString &) {});
        state.ResumeTiming();
        const QStringList shown = transitions->sync(previous, next, keyOfEntry, 300);
        benchmark::DoNotOptimize(shown.size());
        state.PauseTiming();
        transitions.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncKeysTenChanges)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
