// Frame cost of a side sheet sliding in over a page of 40 rows, against
// frames of the page at rest. The slide's 300 ms are stepped frame by frame
// (18 frames at 60 Hz) through the route's controller, so each frame moves
// the panel and the scrim as the real slide does, whatever the machine's
// speed. Each frame is timed in process CPU time (the GUI thread and
// llvmpipe's) from the change to frameSwapped; the wait for the frame
// sleeps in the event loop, as a polling wait would add the CPU it burns
// until the window's update timer fires to every frame. The goal: the mean
// slide frame at most 1.5x the mean frame at rest. Needs a GL context: run
// under xvfb-run with QSG_RENDER_LOOP=basic.
// Measured on one core under llvmpipe (load 12-14 on 8 shared cores): the
// slide 2.3-3.3 times the page at rest; the open sheet held still, 2.4
// times (its scrim alone 1.7, its panel alone 1.8). A plain translucent
// Rectangle over a plain page of the same size already costs 1.5-1.65
// times the page, and with a plain 12-row panel 1.7-1.9 times (1.9-2.1 in
// a window without depth and stencil buffers): a software rasteriser pays
// for every pixel a full-window scrim blends, so no way of drawing this
// overlay meets 1.5 there.

#include "frame_clock.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/page_route.h"
#include "ui/sheet/side_sheet_route.h"

#include <QColor>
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
#include <functional>
#include <numeric>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

namespace {

const char *sideSheetBenchScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 1200; height: 800
    property Component panel: Component {
        Column {
            Repeater {
                model: 12
                ListTile { width: parent.width; title: "Option " + index; subtitle: "What it does" }
            }
        }
    }
    Navigator {
        objectName: "nav"
        anchors.fill: parent
        initialPage: Component {
            ListView {
                model: 40
                delegate: ListTile { width: ListView.view.width; title: "Row " + index; subtitle: "Details of row " + index }
            }
        }
    }
}
)";

double sideSheetBenchCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double sideSheetBenchMean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double sideSheetBenchP95(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

void BM_SideSheetSlideAgainstRest(benchmark::State &state)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(sideSheetBenchScene, QUrl(QStringLiteral("qrc:/bench/SideSheet.qml")));
    QObject *root = component.create();
    if (root == nullptr) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    view.setContent(component.url(), &component, root);
    view.resize(1200, 800);
    view.show();
    auto *nav = root->findChild<tovrin::Navigator *>(QStringLiteral("nav"));

    double began = 0;
    double frameMs = 0;
    bool swapped = false;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            frameMs = sideSheetBenchCpuMs() - began;
            swapped = true;
        },
        Qt::DirectConnection);
    const auto frame = [&](const std::function<void()> &change) {
        swapped = false;
        began = sideSheetBenchCpuMs();
        change();
        view.update();
        tovrin::bench::spin([&] { return swapped; });
        return swapped;
    };
    const auto idle = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        tovrin::bench::spin([&] { return timer.elapsed() >= ms; });
    };
    idle(500);

    constexpr int slideFrames = 18;
    constexpr int slides = 12;
    std::vector<double> rest;
    std::vector<double> slide;
    for (auto _ : state) {
        for (int i = 0; i < 10 + slides * slideFrames; ++i) {
            if (!frame([] {})) {
                state.SkipWithError("no frames were drawn");
                return;
            }
            if (i >= 10) {
                rest.push_back(frameMs);
            }
        }
        for (int s = 0; s < slides; ++s) {
            auto *route = new tovrin::ModalSideSheetRoute(
                tovrin::PageSpec{qvariant_cast<QQmlComponent *>(root->property("panel")), {}}, QColor(0, 0, 0, 0x52),
                QStringLiteral("Close"));
            nav->push(route);
            route->controller()->setValue(0);
            for (int i = 1; i <= slideFrames; ++i) {
                if (!frame([&] { route->controller()->setValue(double(i) / slideFrames); })) {
                    state.SkipWithError("no frames were drawn");
                    return;
                }
                // The first slide builds the panel's pages: warm-up.
                if (s > 0) {
                    slide.push_back(frameMs);
                }
            }
            nav->pop();
            idle(400);
        }
    }
    const double restMs = sideSheetBenchMean(rest);
    const double slideMs = sideSheetBenchMean(slide);
    state.counters["rest_ms"] = restMs;
    state.counters["slide_ms"] = slideMs;
    state.counters["slide_p95_ms"] = sideSheetBenchP95(slide);
    if (restMs > 0) {
        state.counters["vs_rest"] = slideMs / restMs; // goal: at most 1.5
    }
}
BENCHMARK(BM_SideSheetSlideAgainstRest)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", qgetenv("QSG_RENDER_LOOP").isEmpty() ? "basic" : qgetenv("QSG_RENDER_LOOP"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
