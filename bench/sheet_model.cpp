#include "ui/sheet/sheet_model.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace tovrin;

namespace {

/// A route that stays fully shown.
class ShownRoute : public SheetRoute {
public:
    [[nodiscard]] AnimationValue *presentation() const override { return AnimationValue::alwaysComplete(); }
    void drag(double) override { }
    void restore(double) override { }
    void close(double) override { }
};

} // namespace

// The sheet's height, with its two stops recomputed from the viewport, the
// keyboard and the content (as the viewport reads it at every layout).
// Goal: under 50 ns a read.
static void BM_SheetHeight(benchmark::State &state)
{
    ShownRoute route;
    SheetModel model(&route);
    model.beginLayout(800, 120);
    model.measured(600, 720);
    model.endLayout();
    model.dragBy(100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.height());
    }
}
BENCHMARK(BM_SheetHeight);

// One frame of the settling spring (underdamped, far from done).
// Goal: under 200 ns.
static void BM_SheetTick(benchmark::State &state)
{
    ShownRoute route;
    SheetModel model(&route);
    model.beginLayout(800, 0);
    model.endLayout();
    std::int64_t frameUs = 0;
    const auto restart = [&] {
        model.dragBy(-model.height() + 450);
        model.dragEnd(4000);
        frameUs = 0;
    };
    restart();
    for (auto _ : state) {
        // A frame of 1 µs keeps the spring far from rest.
        frameUs += 1;
        model.tick(frameUs);
        if (!model.settling()) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SheetTick);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
