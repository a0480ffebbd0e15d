#include "state/provider_container.h"

#include <benchmark/benchmark.h>

#include <deque>

using namespace tovrin;

namespace {

class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    void set(int value) { setState(value); }
};

const NotifierProvider<Counter> sourceProvider(QStringLiteral("sourceProvider"));

} // namespace

// One update told to 10,000 listeners of one provider.
static void BM_UpdateWithTenThousandListeners(benchmark::State &state)
{
    ProviderContainer container;
    std::vector<ProviderSubscription> subscriptions;
    std::int64_t sum = 0;
    for (int i = 0; i < 10000; ++i) {
        subscriptions.push_back(container.listen(sourceProvider, [&sum](const int &value) { sum += value; }));
    }
    auto &notifier = container.notifier(sourceProvider);
    int value = 0;
    for (auto _ : state) {
        notifier.set(++value);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_UpdateWithTenThousandListeners)->Unit(benchmark::kMicrosecond);

// One update through a chain of 1,000 derived providers, listened to at the end.
static void BM_UpdateThroughChainOfThousand(benchmark::State &state)
{
    std::deque<Provider<int>> chain;
    chain.emplace_back(QStringLiteral("link0"), [](Ref &ref) { return ref.watch(sourceProvider) + 1; });
    for (int i = 1; i < 1000; ++i) {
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
    if (last != value + 1000) {
        state.SkipWithError("the chain did not settle");
    }
}
BENCHMARK(BM_UpdateThroughChainOfThousand)->Unit(benchmark::kMicrosecond);

// Building the chain of 1,000 from scratch (first read of its end).
static void BM_BuildChainOfThousand(benchmark::State &state)
{
    std::deque<Provider<int>> chain;
    chain.emplace_back(QStringLiteral("link0"), [](Ref &ref) { return ref.watch(sourceProvider) + 1; });
    for (int i = 1; i < 1000; ++i) {
        const auto &previous = chain.back();
        chain.emplace_back(QStringLiteral("link%1").arg(i), [&previous](Ref &ref) { return ref.watch(previous) + 1; });
    }
    for (auto _ : state) {
        ProviderContainer container;
        benchmark::DoNotOptimize(container.read(chain.back()));
    }
}
BENCHMARK(BM_BuildChainOfThousand)->Unit(benchmark::kMicrosecond);

// A wide diamond: 1,000 providers watch the source, one provider sums them.
static void BM_UpdateThroughWideDiamond(benchmark::State &state)
{
    std::deque<Provider<int>> middle;
    for (int i = 0; i < 1000; ++i) {
        middle.emplace_back(QStringLiteral("middle%1").arg(i), [i](Ref &ref) { return ref.watch(sourceProvider) + i; });
    }
    const Provider<std::int64_t> total(QStringLiteral("total"), [&middle](Ref &ref) {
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
BENCHMARK(BM_UpdateThroughWideDiamond)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
