// Frame time of a scrolling list, plain and under a glass app bar, in one
// window whose bar is switched on and off between rounds, so both see the
// same machine at the same time; the goal compares the medians (glass at
// most 1.5x plain). Needs a GL context: run under xvfb-run with
// QSG_RENDER_LOOP=basic (see bench/CMakeLists.txt). A frame is timed from
// beforeSynchronizing to frameSwapped, since llvmpipe draws at the swap;
// the wait for each frame sleeps in the event loop, as a polling wait would
// burn the core the X server and the rasteriser share while the window's
// update timer runs, and every frame would pay for it.
// --size sets the rows of the list.

#include "frame_clock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include "bench_size.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

namespace {

const char *scrollScene = R"(
import QtQuick
import Tovrin.Ui
LiquidGlassScope {
    mode: 2
    width: 800; height: 600
    LiquidGlassHost {
        anchors.fill: parent
        active: glassOn
        ListView {
            objectName: "list"
            anchors.fill: parent
            model: rows
            delegate: Rectangle {
                width: 800; height: 44
                color: index % 2 ? "#f4f4f8" : "#ffffff"
                Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Row " + index; font.pixelSize: 15 }
                Rectangle { x: 700; y: 8; width: 80; height: 28; radius: 14; color: Qt.hsla((index % 12) / 12, 0.6, 0.5, 1) }
            }
        }
        LiquidGlass { visible: glassOn; width: 800; height: 56; preset: LiquidGlass.Regular }
    }
}
)";

// CPU time of every thread of the process (the GUI thread and llvmpipe's).
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ScrollGlassAgainstPlain(benchmark::State &state)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QByteArray qml(scrollScene);
    qml.replace("width: 800; height: 600",
        "width: 800; height: 600\n    property bool glassOn: false\n    property int rows: 1000");
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scroll.qml")));
    QObject *root = component.createWithInitialProperties(
        {{QStringLiteral("glassOn"), false}, {QStringLiteral("rows"), static_cast<int>(state.range(0))}});
    if (!root) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    view.setContent(component.url(), &component, root);
    view.resize(800, 600);
    view.show();
    auto *list = root->findChild<QQuickItem *>(QStringLiteral("list"));

    QElapsedTimer clock;
    clock.start();
    qint64 began = 0;
    double cpuBegan = 0;
    double frameMs = 0;
    double frameCpuMs = 0;
    bool swapped = false;
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view,
        [&] {
            began = clock.nsecsElapsed();
            cpuBegan = processCpuMs();
        },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            frameMs = double(clock.nsecsElapsed() - began) / 1e6;
            frameCpuMs = processCpuMs() - cpuBegan;
            swapped = true;
        },
        Qt::DirectConnection);
    // One scroll step and its frame; false when no frame came.
    const auto step = [&] {
        swapped = false;
        list->setProperty("contentY", list->property("contentY").toDouble() + 7);
        view.update();
        tovrin::bench::spin([&] { return swapped; });
        return swapped;
    };

    constexpr int rounds = 8;
    constexpr int warmUp = 10;
    constexpr int measured = 50;
    std::vector<double> frames[2];
    std::vector<double> cpu[2];
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const bool glass : {false, true}) {
                root->setProperty("glassOn", glass);
                for (int i = 0; i < warmUp + measured; ++i) {
                    if (!step()) {
                        state.SkipWithError("no frames were drawn");
                        return;
                    }
                    if (i >= warmUp) {
                        frames[glass].push_back(frameMs);
                        cpu[glass].push_back(frameCpuMs);
                    }
                }
            }
        }
    }
    const double plain = median(frames[0]);
    const double glass = median(frames[1]);
    state.counters["plain_ms"] = plain;
    state.counters["glass_ms"] = glass;
    state.counters["plain_cpu_ms"] = median(cpu[0]);
    state.counters["glass_cpu_ms"] = median(cpu[1]);
    if (plain > 0) {
        state.counters["vs_plain"] = glass / plain; // goal: at most 1.5
    }
}
SIZED_BENCHMARK(BM_ScrollGlassAgainstPlain, [](auto *b) { b->Iterations(1)->Unit(benchmark::kMillisecond); });

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", qgetenv("QSG_RENDER_LOOP").isEmpty() ? "basic" : qgetenv("QSG_RENDER_LOOP"));
    const std::vector<std::int64_t> sizes = bench::takeSizes(argc, argv, {1000});
    QGuiApplication app(argc, argv);
    bench::registerSized(sizes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
