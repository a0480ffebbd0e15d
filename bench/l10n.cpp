// --size sets the proxies searched (10,000 by default).

#include "bench_size.h"
#include "common/ui_text/search.h"
#include "l10n/app_localizations.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

// A getter after the first lookup: one table access, no locale matching.
static void BM_PlainGetter(benchmark::State &state)
{
    // Loaded outside the loop, so only the getter is timed.
    const AppLocalizations l10n = AppLocalizations::load(Locale{"zh", "Hans", "CN"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(l10n.cancel());
    }
}
BENCHMARK(BM_PlainGetter);

static void BM_GetterWithArguments(benchmark::State &state)
{
    // A locale with a language alone, without script or country. The three arguments are rebuilt
    // in each iteration, but QStringLiteral keeps their text in static data, so that adds little
    // to the time.
    const AppLocalizations l10n = AppLocalizations::load(Locale{"en", std::nullopt, std::nullopt});
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            l10n.numberRangeTip(QStringLiteral("MTU"), QStringLiteral("1"), QStringLiteral("9000")));
    }
}
BENCHMARK(BM_GetterWithArguments);

// Typing one more word over 10,000 proxies (the argument) with cached texts.
static void BM_SearchCached(benchmark::State &state)
{
    QList<int> items;
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        items.append(i);
    }
    const auto fieldsOf = [](int i) {
        return QList<std::optional<QString>>{QStringLiteral("Hong Kong %1").arg(i), QStringLiteral("vmess")};
    };
    // Shared by the untimed search below and the timed ones. That first search, for a shorter
    // query, fills it over the same items; both must use the same key function, here the item
    // itself, for the stored texts to be found again.
    SearchTextCache<int> cache;
    (void)whereMatches(items, SearchQuery(QStringLiteral("hong")), fieldsOf, cache, [](int i) { return i; });
    const SearchQuery query(QStringLiteral("hong kong 99"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(whereMatches(items, query, fieldsOf, cache, [](int i) { return i; }));
    }
}
SIZED_BENCHMARK(BM_SearchCached, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// No Qt application object is created, as nothing here paints or needs an event loop.
int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {10000});
}
