// The added rules page's search over 20,000 global rules, typed one letter
// at a time ("geosite,cn"): the filter of each keystroke after the first,
// with every rule's search text cached, should stay at or below 5 ms; the
// first keystroke, which builds the texts, is reported on its own.

#include "views/rules/added_rules_state.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRules = 20000;
const QString kTyped = QStringLiteral("geosite,cn");

QList<tovrin::Rule> manyRules()
{
    QList<tovrin::Rule> rules;
    rules.reserve(kRules);
    const QStringList targets{"DIRECT", "REJECT", "Proxies", "MATCH"};
    for (int i = 0; i < kRules; ++i) {
        const QString target = targets[i % targets.size()];
        QString line;
        switch (i % 5) {
        case 0:
            line = QStringLiteral("DOMAIN-SUFFIX,host-%1.example.com,%2").arg(i).arg(target);
            break;
        case 1:
            line = QStringLiteral("GEOSITE,%1,%2")
                       .arg(i % 50 == 1 ? QStringLiteral("cn") : QStringLiteral("site-%1").arg(i))
                       .arg(target);
            break;
        case 2:
            line = QStringLiteral("IP-CIDR,10.%1.%2.0/24,%3,no-resolve").arg(i / 256 % 256).arg(i % 256).arg(target);
            break;
        case 3:
            line = QStringLiteral("PROCESS-NAME,app-%1.exe,%2").arg(i).arg(target);
            break;
        default:
            line = QStringLiteral("DST-PORT,%1,%2").arg(1000 + i).arg(target);
            break;
        }
        rules.append(tovrin::Rule::parse(line, i + 1));
    }
    return rules;
}

const QList<tovrin::Rule> &rules()
{
    static const QList<tovrin::Rule> list = manyRules();
    return list;
}

// The first letter: every rule's search text is made and cached.
void BM_FirstKeystroke(benchmark::State &state)
{
    const tovrin::SearchQuery query(kTyped.left(1));
    qsizetype shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tovrin::SearchTextCache<std::int64_t> texts;
        state.ResumeTiming();
        shown = tovrin::visibleRules(rules(), query, texts).size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_FirstKeystroke)->Unit(benchmark::kMillisecond);

// One later keystroke: the query holds the first `n` letters.
void BM_Keystroke(benchmark::State &state)
{
    tovrin::SearchTextCache<std::int64_t> texts;
    (void)tovrin::visibleRules(rules(), tovrin::SearchQuery(kTyped.left(1)), texts);
    const tovrin::SearchQuery query(kTyped.left(int(state.range(0))));
    qsizetype shown = 0;
    for (auto _ : state) {
        shown = tovrin::visibleRules(rules(), query, texts).size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_Keystroke)->DenseRange(2, 10)->Unit(benchmark::kMillisecond);

// Every keystroke after the first, in typing order; the time is per keystroke.
void BM_TypedAfterFirst(benchmark::State &state)
{
    tovrin::SearchTextCache<std::int64_t> texts;
    (void)tovrin::visibleRules(rules(), tovrin::SearchQuery(kTyped.left(1)), texts);
    std::vector<tovrin::SearchQuery> queries;
    for (int n = 2; n <= kTyped.size(); ++n) {
        queries.emplace_back(kTyped.left(n));
    }
    for (auto _ : state) {
        for (const tovrin::SearchQuery &query : queries) {
            benchmark::DoNotOptimize(tovrin::visibleRules(rules(), query, texts).size());
        }
    }
    state.counters["keystrokes"] = double(queries.size());
}
BENCHMARK(BM_TypedAfterFirst)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
