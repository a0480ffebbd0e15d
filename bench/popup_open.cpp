#include "frame_clock.h"
#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_card_node.h"
#include "ui/popup/popup_morph.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <cmath>
#include <set>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_popup_open
// Measured at load 5-7 on 8 shared cores (llvmpipe, one core): 6.3-7.3 ms
// mean opening frame against 2.0-3.2 ms at rest (2.3-2.7 times: the goal is
// not met; the content's layer and its blur are offscreen passes redone
// each frame while sigma falls); 2-3 shadow images for 2-3 rounded radii
// (each image holds both shadows of its radius).
// The open card held still costs 1.3-1.35 times the page, within the goal:
// the opening's cost is its own per-frame work, not the overlay's drawing.
// Where it goes (at load 20-38, frames of one opening): while the blur takes
// six tap pairs (sigma above 8/3, about the first 125 ms) a frame costs
// 16-25 ms, with three or four pairs 10-13 ms, with one or two 9-10 ms, and
// the sharp picture alone, still clipped to the card, 5-7 ms, against 3-4 ms
// at rest: the two passes cost by their taps over the blurred area (268 x
// 400 pixels here). Between those frames come cheap ones that draw nothing
// offscreen (each grab of a live layer asks for one more frame). Shaders are
// compiled in the process's first opening only: a later opening costs the
// same whether its layers are new or kept from the one before, and taking
// the content's picture once per opening instead of at each blurred frame
// saved nothing measurable. Meeting the goal here takes fewer texels
// blurred while sigma is large (a coarser blur), which changes the pixels.
// Frames are timed from beforeSynchronizing to frameSwapped. Goal: the mean
// frame of a 6-row popup's 750 ms opening over a 40-row page at most 1.6
// times the page at rest (vs_rest: against the page at rest drawn between
// the openings of the same run); the shadow images rasterised in one
// opening at most one per distinct rounded radius.

using namespace tovrin;

namespace {

const QByteArray popupOpenScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400
    height: 800
    property alias menu: menu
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
    Component {
        id: menu
        Rectangle {
            implicitWidth: 220
            implicitHeight: column.height + 16
            radius: 24
            color: SurfaceScope.color
            Column {
                id: column
                y: 8
                width: parent.width
                Repeater {
                    model: 6
                    delegate: ListTile { width: column.width; title: "Entry " + (index + 1) }
                }
            }
        }
    }
}
)";

struct PopupOpenScene {
    PopupOpenScene()
    {
        bench::showScene(view, popupOpenScene, QStringLiteral("Scene.qml"), QSize(400, 800));
        menu = qvariant_cast<QQmlComponent *>(view.rootObject()->property("menu"));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        bench::spin([this] { return view.isExposed(); });
    }
    CommonPopupRoute *open()
    {
        QQmlComponent *c = menu;
        auto builder = [c](QQuickItem *parent) -> QQuickItem * {
            auto *item = qobject_cast<QQuickItem *>(c->beginCreate(c->creationContext()));
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(parent);
            item->setParentItem(parent);
            c->completeCreate();
            return item;
        };
        auto *route = new CommonPopupRoute([] { return std::optional(QRectF(200, 300, 160, 44)); },
            QStringLiteral("Dismiss"), builder, PopupPlacement::overAnchorEnd);
        return showPopup(navigator, route);
    }
    QQuickView view;
    QQmlComponent *menu = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace

// The popup's opening, frame by frame; closed between runs (not timed).
static void BM_PopupOpenFrames(benchmark::State &state)
{
    PopupOpenScene s;
    bench::FrameClock clock(s.view);
    clock.on = false;
    std::vector<double> rest;
    bool first = true;
    for (auto _ : state) {
        const int shadowsBefore = popupShadowRasterisations();
        std::set<int> radii;
        QPointer<CommonPopupRoute> route = s.open();
        clock.on = true;
        bench::spin([&] {
            if (route && route->morph() != nullptr && route->morph()->drawsCard()) {
                radii.insert(int(std::lround(route->morph()->cardRadius())));
            }
            return !route || route->animation()->status() == AnimationStatus::completed;
        });
        clock.on = false;
        if (first) {
            state.counters["shadow_images"] = popupShadowRasterisations() - shadowsBefore;
            state.counters["distinct_radii"] = static_cast<double>(radii.size());
            first = false;
        }
        s.navigator->pop();
        bench::spin([&] { return !route; });
        bench::drawRestFramesInto(s.view, rest, 10);
    }
    bench::report(state, clock.frames);
    bench::reportAgainstRest(state, clock.frames, rest);
}
BENCHMARK(BM_PopupOpenFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The page at rest, redrawn.
static void BM_PopupRestFrames(benchmark::State &state)
{
    PopupOpenScene s;
    bench::measureRestFrames(state, s.view);
}
BENCHMARK(BM_PopupRestFrames)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
