// Applying a new list to a KeyedListModel of 10,000 rows in which 100 rows
// changed a field and 10 moved: the goal is a median of 2 ms or less, with
// no reset.

#include "state/keyed_list_model.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

class Node {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString group MEMBER group)
    Q_PROPERTY(int delay MEMBER delay)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    QString name;
    QString group;
    int delay = 0;
    bool selected = false;

    bool operator==(const Node &) const = default;
};

std::vector<Node> baseList(int rows)
{
    std::vector<Node> list;
    list.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        list.push_back(Node{QStringLiteral("node-%1").arg(i), QStringLiteral("group-%1").arg(i % 40), i % 500, false});
    }
    return list;
}

/// The base list with `changed` rows of a new delay and `moved` rows taken
/// out and put back elsewhere.
std::vector<Node> changedList(std::vector<Node> list, int changed, int moved)
{
    QRandomGenerator random(61);
    const auto size = static_cast<quint32>(list.size());
    // 97 is prime to the sizes measured, so the rows are distinct.
    for (int i = 0; i < changed; ++i) {
        list[(static_cast<quint32>(i) * 97 + 13) % size].delay += 1000;
    }
    for (int i = 0; i < moved; ++i) {
        const auto from = random.bounded(size);
        const auto to = random.bounded(size - 1);
        Node node = list[from];
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, node);
    }
    return list;
}

void BM_KeyedListModelUpdate(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::vector<Node> base = baseList(rows);
    const std::vector<Node> next = changedList(base, 100, 10);
    tovrin::KeyedListModel<Node> model([](const Node &node) { return node.name; });
    model.setRows(base);
    int resets = 0;
    int moves = 0;
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    bool forth = true;
    for (auto _ : state) {
        // Each copy is made outside the timing: a provider hands the list over.
        state.PauseTiming();
        std::vector<Node> list = forth ? next : base;
        state.ResumeTiming();
        model.setRows(std::move(list));
        forth = !forth;
    }
    if (resets != 0) {
        state.SkipWithError("the model was reset");
    }
    state.counters["resets"] = resets;
    state.counters["moves/update"] = benchmark::Counter(moves, benchmark::Counter::kAvgIterations);
    state.counters["changes/update"] = benchmark::Counter(changes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyedListModelUpdate)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "keyed_list_model.moc"
