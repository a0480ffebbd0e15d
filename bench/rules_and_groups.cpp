// Rule lines and group lookup. A large profile carries tens of thousands of
// rules, all written as lines on every configuration build and parsed when
// old data is converted: goal under 10 ms for 10,000 lines (--size) each way. The
// group builder looks a group up once per member and nesting step: goal a
// lookup under 1 µs on a list of 1,000 groups, whatever the list size.

#include "bench_size.h"
#include "models/group.h"
#include "models/rule.h"

#include <benchmark/benchmark.h>

namespace {

/// The rule lines, from --size.
int lineCount = 10000;

QStringList sampleLines(int count)
{
    const QStringList shapes{"DOMAIN-SUFFIX,example%1.com,PROXY", "IP-CIDR,10.%1.0.0/16,DIRECT,no-resolve",
        "AND,((DOMAIN,ads%1),(NETWORK,UDP)),REJECT", "RULE-SET,set%1,PROXY", "GEOIP,C%1,DIRECT", "DST-PORT,%1,REJECT"};
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines.append(shapes.at(i % shapes.size()).arg(i));
    }
    return lines;
}

} // namespace

static void BM_ParseLines(benchmark::State &state)
{
    const QStringList lines = sampleLines(lineCount);
    for (auto _ : state) {
        std::int64_t id = 1;
        for (const QString &line : lines) {
            benchmark::DoNotOptimize(tovrin::Rule::parse(line, id++));
        }
    }
}
BENCHMARK(BM_ParseLines)->Unit(benchmark::kMillisecond);

static void BM_WriteLines(benchmark::State &state)
{
    QList<tovrin::Rule> rules;
    std::int64_t id = 1;
    for (const QString &line : sampleLines(lineCount)) {
        rules.append(tovrin::Rule::parse(line, id++));
    }
    for (auto _ : state) {
        for (const tovrin::Rule &rule : rules) {
            benchmark::DoNotOptimize(rule.rawValue());
        }
    }
}
BENCHMARK(BM_WriteLines)->Unit(benchmark::kMillisecond);

static void BM_GetGroup(benchmark::State &state)
{
    QList<tovrin::Group> groups;
    for (int i = 0; i < state.range(0); ++i) {
        tovrin::Group group;
        group.name = QStringLiteral("Group %1").arg(i);
        groups.append(group);
    }
    const tovrin::GroupList list(groups);
    const QString wanted = QStringLiteral("Group %1").arg(state.range(0) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.getGroup(wanted));
    }
}
BENCHMARK(BM_GetGroup)->Arg(10)->Arg(1000);

int main(int argc, char **argv)
{
    return bench::runWithSize(argc, argv, lineCount);
}
