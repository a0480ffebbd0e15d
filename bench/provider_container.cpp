// --size sets the listeners, chain length or diamond width (1,000 and
// 10,000 by default).

#include "state/provider_container.h"
#include "bench_size.h"

#include <benchmark/benchmark.h>

#include <deque>

using namespace tovrin;

namespace {

// Times how a write to one int source spreads through a provider container: to many direct
// listeners, along a chain of derived providers, and through a wide layer summed by one provider.
// The update benchmarks build their graph and subscribe untimed, then write a rising number
// through the notifier, so no write repeats the one before. The chain build has no writes and
// times a first read instead.
class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    void set(int value) { setState(value); }
};

const NotifierProvider<Counter> sourceProvider(QStringLiteral("sourceProvider"));

} // namespace

// One update told to n listeners of one provider (the argument).
static void BM_UpdateWithListeners(benchmark::State &state)
{
    ProviderContainer container;
    // Declared after the container, so the subscriptions are destroyed before it.
    std::vector<ProviderSubscription> subscriptions;
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        subscriptions.push_back(container.listen(sourceProvider, [&sum](const int &value) { sum += value; }));
    }
    // Looked up once out here, so the loop times the write and not the lookup.
    auto &notifier = container.notifier(sourceProvider);
    int value = 0;
    for (auto _ : state) {
        notifier.set(++value);
    }
    benchmark::DoNotOptimize(sum);
}
SIZED_BENCHMARK(BM_UpdateWithListeners, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// One update through a chain of n derived providers (the argument), listened
// to at the end.
static void BM_UpdateThroughChain(benchmark::State &state)
{
    const int length = static_cast<int>(state.range(0));
    // Each link's lambda keeps a reference to the link before it. A deque leaves those references
    // valid as it grows at the end; a vector would move its elements and leave them dangling.
    std::deque<Provider<int>> chain;
    chain.emplace_back(QStringLiteral("link0"), [](Ref &ref) { return ref.watch(sourceProvider) + 1; });
    for (int i = 1; i < length; ++i) {
        const auto &previous = chain.back();
        chain.emplace_back(QStringLiteral("link%1").arg(i), [&previous](Ref &ref) { return ref.watch(previous) + 1; });
    }
    ProviderContainer container;
    int last = 0;
    auto subscription = container.listen(chain.back(), [&last](const int &value) { last = value; });
    auto &notifier = container.notifier(sourceProvider);
    int value = 0;
    for (auto _ : state) {
        notifier.set(++value);
    }
    // Every link adds 1, so the end holds the source plus the length: with 1,000 links and a last
    // write of 5, link0 gives 6 and link999 gives 1005.
    if (last != value + length) {
        state.SkipWithError("the chain did not settle");
    }
}
SIZED_BENCHMARK(BM_UpdateThroughChain, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// Building a chain of n (the argument) from scratch (first read of its end).
static void BM_BuildChain(benchmark::State &state)
{
    std::deque<Provider<int>> chain;
    chain.emplace_back(QStringLiteral("link0"), [](Ref &ref) { return ref.watch(sourceProvider) + 1; });
    for (std::int64_t i = 1; i < state.range(0); ++i) {
        const auto &previous = chain.back();
        chain.emplace_back(QStringLiteral("link%1").arg(i), [&previous](Ref &ref) { return ref.watch(previous) + 1; });
    }
    for (auto _ : state) {
        // A new container per iteration holds no values from the last one, so the read has to
        // compute every link. Its destruction is timed too; the provider objects are made once,
        // outside the loop.
        ProviderContainer container;
        benchmark::DoNotOptimize(container.read(chain.back()));
    }
}
SIZED_BENCHMARK(BM_BuildChain, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// A wide diamond: n providers (the argument) watch the source, one provider
// sums them.
static void BM_UpdateThroughWideDiamond(benchmark::State &state)
{
    std::deque<Provider<int>> middle;
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        middle.emplace_back(QStringLiteral("middle%1").arg(i), [i](Ref &ref) { return ref.watch(sourceProvider) + i; });
    }
    const Provider<std::int64_t> total(QStringLiteral("total"), [&middle](Ref &ref) {
        // 64 bits because the sum is n * value + n(n - 1) / 2: with 10,000 providers it passes the
        // range of a 32-bit int once value reaches 209,749.
        std::int64_t sum = 0;
        for (const auto &provider : middle) {
            sum += ref.watch(provider);
        }
        return sum;
    });
    ProviderContainer container;
    std::int64_t last = 0;
    auto subscription = container.listen(total, [&last](const std::int64_t &value) { last = value; });
    auto &notifier = container.notifier(sourceProvider);
    int value = 0;
    for (auto _ : state) {
        notifier.set(++value);
    }
    benchmark::DoNotOptimize(last);
}
SIZED_BENCHMARK(BM_UpdateThroughWideDiamond, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {1000, 10000});
}
