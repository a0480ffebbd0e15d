// Frame time of a scrolling list, plain and under a glass app bar. Needs a
// GL context: run under xvfb-run with QSG_RENDER_LOOP=basic (see
// bench/CMakeLists.txt). A frame is timed from beforeSynchronizing to
// frameSwapped, since llvmpipe draws at the swap.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <numeric>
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
            model: 1000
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

double plainMean = 0;

// CPU time of every thread of the process (the GUI thread and llvmpipe's).
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void scroll(benchmark::State &state, bool glass)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QByteArray qml(scrollScene);
    qml.replace("width: 800; height: 600", "width: 800; height: 600\n    property bool glassOn: false");
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scroll.qml")));
    QObject *root = component.createWithInitialProperties({{QStringLiteral("glassOn"), glass}});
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
    std::vector<double> frames;
    std::vector<double> cpu;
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
            frames.push_back(double(clock.nsecsElapsed() - began) / 1e6);
            cpu.push_back(processCpuMs() - cpuBegan);
            swapped = true;
        },
        Qt::DirectConnection);

    constexpr int warmUp = 60;
    constexpr int measured = 400;
    for (auto _ : state) {
        frames.clear();
        cpu.clear();
        for (int i = 0; i < warmUp + measured; ++i) {
            swapped = false;
            list->setProperty("contentY", list->property("contentY").toDouble() + 7);
            view.update();
            QElapsedTimer wait;
            wait.start();
            while (!swapped && wait.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    if (frames.size() <= std::size_t(warmUp)) {
        state.SkipWithError("no frames were drawn");
        return;
    }
    std::vector<double> kept(
        frames.end() - std::min<std::ptrdiff_t>(measured, std::ptrdiff_t(frames.size()) - warmUp), frames.end());
    const double mean = std::accumulate(kept.begin(), kept.end(), 0.0) / double(kept.size());
    state.counters["cpu_ms"]
        = std::accumulate(cpu.end() - std::ptrdiff_t(kept.size()), cpu.end(), 0.0) / double(kept.size());
    std::sort(kept.begin(), kept.end());
    const double p95 = kept[std::min(kept.size() - 1, std::size_t(double(kept.size()) * 0.95))];
    state.counters["mean_ms"] = mean;
    state.counters["p95_ms"] = p95;
    state.counters["frames"] = double(frames.size());
    if (!glass)
        plainMean = mean;
    else if (plainMean > 0)
        state.counters["vs_plain"] = mean / plainMean; // goal: at most 1.5
}

void BM_ScrollPlain(benchmark::State &state)
{
    scroll(state, false);
}
void BM_ScrollUnderGlassBar(benchmark::State &state)
{
    scroll(state, true);
}

} // namespace

BENCHMARK(BM_ScrollPlain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollUnderGlassBar)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", qgetenv("QSG_RENDER_LOOP").isEmpty() ? "basic" : qgetenv("QSG_RENDER_LOOP"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
