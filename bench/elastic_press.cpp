#include "ui/elastic/elastic_press.h"

#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>

#include <benchmark/benchmark.h>

// One press's frames: each frame steps the three springs of the swell and
// the pull on Qt's animation clock and sets the transform. Goal: under
// 2 µs a frame.

using namespace tovrin;

namespace {

/// Qt's animation clock, moved by hand one 16 ms frame at a time.
class FrameDriver : public QAnimationDriver {
public:
    FrameDriver() { install(); }
    ~FrameDriver() override { uninstall(); }
    FrameDriver(const FrameDriver &) = delete;
    FrameDriver &operator=(const FrameDriver &) = delete;
    void frame()
    {
        elapsed_ += 16;
        advance();
    }
    [[nodiscard]] qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

} // namespace

static void BM_PressFrame(benchmark::State &state)
{
    FrameDriver driver;
    ElasticPress press;
    press.setSize({120, 48});
    auto *child = new QQuickItem(press.holder());
    child->setSize({120, 48});
    // A press cycle of 40 frames: down, a drag away over 20 frames, up.
    int frame = 0;
    for (auto _ : state) {
        const int at = frame++ % 40;
        if (at == 0) {
            press.press({60, 24});
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::processEvents();
            }
        } else if (at < 20) {
            press.drag({60 + 10.0 * at, 24 + 2.0 * at});
        } else if (at == 20) {
            press.release();
        }
        // Only the frame counts: the pointer's calls come from input.
        QElapsedTimer timer;
        timer.start();
        driver.frame();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["scale_x"] = press.pressTransform()->scaleX();
}
BENCHMARK(BM_PressFrame)->Unit(benchmark::kNanosecond)->UseManualTime();

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
