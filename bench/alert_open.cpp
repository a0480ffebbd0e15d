#include "frame_clock.h"

#include "ui/dialog/alert_route.h"
#include "ui/dialog/kit_dialog_host.h"
#include "ui/navigator/navigator.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_alert_open
// Frames of the 404 ms opening of a message dialog over a 40-row page,
// against the page at rest. Goal: the mean opening frame at most 1.5 times
// the frame at rest (vs_rest: against the page at rest drawn between the
// openings of the same run; BM_RestFrames draws the page alone).
// Measured on one core under llvmpipe (load 12-14 on 8 shared cores): 2.0-2.3
// times; the open dialog held still, 2.0-2.15 times (its scrim alone
// 1.2-1.35, the dialog without the scrim 1.4-1.75). A plain translucent
// Rectangle over a plain page of this size costs 1.4 times the page, and
// with a plain card of a title and a message 1.75-1.85 times (1.6-1.8 in a
// window without depth and stencil buffers): on a software rasteriser no
// way of drawing this overlay meets 1.5.

using namespace tovrin;
using namespace tovrin::bench;

namespace {

const QByteArray scene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400
    height: 800
    property alias dialog: dialog
    ViewScope {
        anchors.fill: parent
        isMobile: true
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component {
                Rectangle {
                    color: "white"
                    Column {
                        width: parent.width
                        Repeater {
                            model: 40
                            delegate: ListTile { width: parent.width; title: "Row " + (index + 1); subtitle: "Subtitle" }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: dialog
        MessageDialog {
            title: "Title"
            message: "A message of a few words, long enough to wrap onto a second line."
            actionList: [{label: "Cancel", result: false}, {label: "OK", result: true}]
        }
    }
}
)";

struct Scene {
    Scene()
    {
        showScene(view, scene, QStringLiteral("Scene.qml"), QSize(400, 800));
        dialog = qvariant_cast<QQmlComponent *>(view.rootObject()->property("dialog"));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        spin([this] { return view.isExposed(); });
    }
    QQuickView view;
    QQmlComponent *dialog = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace

static void BM_AlertOpenFrames(benchmark::State &state)
{
    Scene s;
    FrameClock clock(s.view);
    std::vector<double> rest;
    for (auto _ : state) {
        showFloatingDialog(s.navigator, [&s](QQuickItem *parent) { return buildAlertContent(s.dialog, {}, parent); });
        QPointer<Route> route = s.navigator->currentRoute();
        spin([&] { return route->animation()->status() == AnimationStatus::completed; });
        state.PauseTiming();
        const std::size_t opened = clock.frames.size();
        s.navigator->pop();
        // The closing dialog goes once its exit has run: an opening that
        // began while it still faded out would draw two dialogs and two
        // scrims in its frames.
        spin([&] { return route.isNull(); });
        QCoreApplication::processEvents();
        drawRestFramesInto(s.view, rest, 10);
        // Only the opening's frames count.
        clock.frames.resize(opened);
        state.ResumeTiming();
    }
    report(state, clock.frames);
    reportAgainstRest(state, clock.frames, rest);
}
BENCHMARK(BM_AlertOpenFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The page at rest, redrawn.
static void BM_RestFrames(benchmark::State &state)
{
    Scene s;
    measureRestFrames(state, s.view);
}
BENCHMARK(BM_RestFrames)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
