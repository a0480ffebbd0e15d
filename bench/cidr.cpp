// CIDR subtraction as the VPN's route list costs it: the private blocks plus
// many user exclusions, subtracted from both whole address spaces. Goal on the
// development machine: 1,000 mixed exclusions under 5 ms, so that a route
// change never waits noticeably even on the background thread. The cost follows
// the number of blocks written (up to two per bit of each remaining range), so
// the figure to watch is items per second: at least 2 million blocks a second.

// --size sets the exclusions (11, 100 and 1,000 by default).

#include "base/cidr.h"
#include "bench_size.h"
#include "models/tun.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

QStringList exclusions(int count)
{
    std::mt19937_64 rng(7);
    QStringList out = tovrin::privateRouteCidrs;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            const auto v = static_cast<quint32>(rng());
            out.append(QStringLiteral("%1.%2.%3.%4/%5")
                           .arg(v >> 24)
                           .arg((v >> 16) & 0xff)
                           .arg((v >> 8) & 0xff)
                           .arg(v & 0xff)
                           .arg(16 + rng() % 17));
        } else {
            out.append(QStringLiteral("2001:db8:%1:%2::/%3")
                           .arg(rng() % 0xffff, 0, 16)
                           .arg(rng() % 0xffff, 0, 16)
                           .arg(32 + rng() % 97));
        }
    }
    return out;
}

void BM_SubtractCidrs(benchmark::State &state)
{
    const QStringList exclude = exclusions(static_cast<int>(state.range(0)));
    qsizetype blocks = 0;
    for (auto _ : state) {
        const QStringList routes = tovrin::subtractCidrs({}, exclude);
        blocks = routes.size();
        benchmark::DoNotOptimize(routes);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.SetItemsProcessed(state.iterations() * blocks);
}
SIZED_BENCHMARK(BM_SubtractCidrs, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

void BM_IsCidr(benchmark::State &state)
{
    const QStringList texts = exclusions(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int valid = 0;
        for (const QString &text : texts) {
            valid += tovrin::isCidr(text) ? 1 : 0;
        }
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
SIZED_BENCHMARK(BM_IsCidr, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {11, 100, 1000});
}
