#include "frame_clock.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_box.h"
#include "ui/popup/common_popup_route.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_popup_box
// Frames are timed from beforeSynchronizing to frameSwapped. Goal: the frame
// that takes the picture of a 160 x 44 button (the frame after the popup
// opens) costs at most 0.5 ms more than the frame before it.
// Measured at load 37 on 8 shared cores (llvmpipe, pinned to one core): the
// capture frame 3.28 ms mean against 4.72 ms for the frame before it (the
// popup's first frame), 1.44 ms less (median 0.53 ms less): the goal is met;
// the page at rest draws in 2.77 ms.

using namespace tovrin;

namespace {

const QByteArray popupBoxBenchScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400
    height: 800
    Component {
        id: menuContent
        CommonPopupMenu {
            items: [
                {label: "Copy", onPressed: () => {}},
                {label: "Rename", onPressed: () => {}},
                {label: "Delete", destructive: true, onPressed: () => {}}
            ]
        }
    }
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
                CommonPopupBox {
                    id: box
                    objectName: "box"
                    x: 200; y: 300; width: 160; height: 44
                    content: menuContent
                    target: Component {
                        OptionsValueButton { valueText: "Sort"; onClicked: box.open() }
                    }
                }
            }
        }
    }
}
)";

struct PopupBoxBenchScene {
    PopupBoxBenchScene()
    {
        bench::showScene(view, popupBoxBenchScene, QStringLiteral("BoxScene.qml"), QSize(400, 800));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        bench::spin([this] { return view.isExposed() && navigator->findChild<CommonPopupBoxState *>() != nullptr; });
        box = navigator->findChild<CommonPopupBoxState *>(QStringLiteral("box"));
        // Settled before the first opening.
        bench::drawRestFrames(view, 5);
    }
    QQuickView view;
    Navigator *navigator = nullptr;
    CommonPopupBoxState *box = nullptr;
};

} // namespace

// The box opened: the frame that takes the button's picture against the
// frame before it; closed between runs (not timed).
static void BM_PopupBoxCaptureFrame(benchmark::State &state)
{
    PopupBoxBenchScene s;
    bench::FrameClock clock(s.view);
    clock.on = false;
    std::vector<double> capture;
    std::vector<double> before;
    std::vector<double> extra;
    for (auto _ : state) {
        clock.frames.clear();
        std::size_t captureFrame = 0;
        const QMetaObject::Connection hidden = QObject::connect(s.box, &CommonPopupBoxState::hiddenChanged, s.box, [&] {
            if (s.box->hidden() && captureFrame == 0) {
                captureFrame = clock.frames.size();
            }
        });
        clock.on = true;
        s.box->open();
        bench::spin([&] { return captureFrame != 0; });
        clock.on = false;
        QObject::disconnect(hidden);
        if (captureFrame >= 2) {
            // The picture is handed over after the frame that took it.
            capture.push_back(clock.frames[captureFrame - 1]);
            before.push_back(clock.frames[captureFrame - 2]);
            extra.push_back(capture.back() - before.back());
        }
        QPointer<CommonPopupRoute> route = s.box->route();
        if (route) {
            s.navigator->pop();
        }
        bench::spin(
            [&] { return !s.box->hidden() && (!route || route->animation()->status() == AnimationStatus::dismissed); });
        // No event loop runs here to delete the closed route.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench::spin([&] { return !s.box->isOpen(); });
        // A few frames at rest before the next opening.
        bench::drawRestFrames(s.view, 3);
    }
    bench::report(state, capture);
    bench::report(state, before, "before_");
    bench::report(state, extra, "extra_");
    state.counters["extra_median_ms"] = bench::percentile(extra, 0.5);
}
BENCHMARK(BM_PopupBoxCaptureFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

// The page with the closed box at rest, redrawn.
static void BM_PopupBoxRestFrames(benchmark::State &state)
{
    PopupBoxBenchScene s;
    bench::measureRestFrames(state, s.view);
}
BENCHMARK(BM_PopupBoxRestFrames)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
