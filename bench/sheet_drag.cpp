// Frame cost of dragging a snap sheet that holds a long list: the sheet is
// moved 7 px a frame between its detents, so the viewport negotiates its
// height and the list is laid out at every new height, against frames of
// the same sheet at rest. Each frame is timed in process CPU time (the GUI
// thread and llvmpipe's) from the change to frameSwapped, so the event
// loop's idle waits do not count; the wait sleeps in the event loop, as a
// polling wait would add the CPU it burns until the window's update timer
// fires to every frame. The goal: the mean drag frame at most
// 1.5x the mean frame at rest. Needs a GL context: run under xvfb-run with
// QSG_RENDER_LOOP=basic (see bench/CMakeLists.txt). --size sets the rows.

#include "frame_clock.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/sheet/sheet_model.h"
#include "ui/sheet/snap_sheet_route.h"

#include <QColor>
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
#include <functional>
#include <numeric>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

namespace {

const char *sheetDragScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400; height: 800
    property int rows: 1000
    property Component list: Component {
        ListView {
            SheetContent.fills: true
            ScrollBehavior.bar: true
            model: rows
            property var scroller: null
            delegate: Rectangle {
                width: ListView.view.width; height: 44
                color: index % 2 ? "#f4f4f8" : "#ffffff"
                Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Row " + index; font.pixelSize: 15 }
            }
            Component.onCompleted: { scroller = ScrollControllers.sheetScrollController(this); scroller.view = this }
        }
    }
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component { Rectangle { color: "#e8ecf4" } }
    }
}
)";

double sheetDragCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double sheetDragMean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double sheetDragP95(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

void BM_SheetDragAgainstRest(benchmark::State &state)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(sheetDragScene, QUrl(QStringLiteral("qrc:/bench/SheetDrag.qml")));
    QObject *root = component.createWithInitialProperties({{QStringLiteral("rows"), int(state.range(0))}});
    if (root == nullptr) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    view.setContent(component.url(), &component, root);
    view.resize(400, 800);
    view.show();
    auto *nav = root->findChild<tovrin::Navigator *>(QStringLiteral("nav"));
    auto *route = new tovrin::SnapSheetRoute(QStringLiteral("Dismiss"),
        tovrin::PageSpec{qvariant_cast<QQmlComponent *>(root->property("list")), {}}, QColor(0, 0, 0, 0x52));
    nav->push(route);

    double began = 0;
    double frameMs = 0;
    bool swapped = false;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            frameMs = sheetDragCpuMs() - began;
            swapped = true;
        },
        Qt::DirectConnection);
    // One change and its frame; false when no frame came.
    const auto frame = [&](const std::function<void()> &change) {
        swapped = false;
        began = sheetDragCpuMs();
        change();
        view.update();
        tovrin::bench::spin([&] { return swapped; });
        return swapped;
    };
    // The sheet arrives on its lower detent.
    QElapsedTimer settle;
    settle.start();
    tovrin::bench::spin([&] { return settle.elapsed() >= 1500; });
    tovrin::SheetModel *model = route->model();

    constexpr int warmUp = 10;
    constexpr int frames = 200;
    std::vector<double> rest;
    std::vector<double> drag;
    for (auto _ : state) {
        for (int i = 0; i < warmUp + frames; ++i) {
            if (!frame([] {})) {
                state.SkipWithError("no frames were drawn");
                return;
            }
            if (i >= warmUp) {
                rest.push_back(frameMs);
            }
        }
        double direction = 7;
        for (int i = 0; i < warmUp + frames; ++i) {
            const auto stops = model->stops();
            if (model->height() + direction > stops.back() || model->height() + direction < stops.front()) {
                direction = -direction;
            }
            if (!frame([&] { model->dragBy(direction); })) {
                state.SkipWithError("no frames were drawn");
                return;
            }
            if (i >= warmUp) {
                drag.push_back(frameMs);
            }
        }
        model->dragEnd(0);
    }
    const double restMs = sheetDragMean(rest);
    const double dragMs = sheetDragMean(drag);
    state.counters["rest_ms"] = restMs;
    state.counters["drag_ms"] = dragMs;
    state.counters["drag_p95_ms"] = sheetDragP95(drag);
    if (restMs > 0) {
        state.counters["vs_rest"] = dragMs / restMs; // goal: at most 1.5
    }
}
SIZED_BENCHMARK(BM_SheetDragAgainstRest, [](auto *b) { b->Iterations(1)->Unit(benchmark::kMillisecond); });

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
