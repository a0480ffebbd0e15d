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

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_popup_open
// Measured at load 4.5-7 on 8 shared cores (llvmpipe, one core): the mean
// opening frame 1.83-2.08 times the page at rest (2.9-3.5 ms); the goal is
// not met. 2-3 shadow images for 2-3 rounded radii (each image holds both
// shadows of its radius). The open card held still costs 1.3-1.35 times the
// page: the opening's cost is its own per-frame work.
// Where it goes, by phase (the *_ms and *_frames counters; per opening):
// the card alone 4.2-4.8 ms (2 frames); the content blurred on the coarse
// texels (sigma 2 and up, the first 145 ms) 6.4-7.8 ms (10-12 frames);
// blurred at full resolution (sigma 0.3 to 2) 11.4-12 ms (7); its sharp
// picture clipped to the card 7.2-8.2 ms (8-9); the content drawn directly
// 3.9-4.5 ms (26). Before the coarse passes the frames of sigma 2 and up
// cost 12.9-15.4 ms (7 per opening) and the ratio was 2.07-2.41, in the
// same minutes. A coarse frame's blur costs little: with every blurred
// frame coarse (sigma down to 0.3, which would show) the ratio is still
// 1.78-1.84, and a coarse frame costs the same when the content is drawn
// straight into the coarse texels (no full-resolution picture, no shrinking
// pass) or without its clip to the card. Besides the full-resolution blur
// of small sigmas, what is left is the layered frame itself (the content
// drawn offscreen and then over a card and its shadows, 7-8 ms against
// 3.9-4.5 ms for the content drawn directly). Between the drawn frames come cheap ones that
// draw nothing offscreen (each grab of a live layer asks for one more
// frame). Shaders are compiled in the process's first opening only: a later
// opening costs the same whether its layers are new or kept from the one
// before, and taking the content's picture once per opening instead of at
// each blurred frame saved nothing measurable.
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

// What an opening frame draws, from the popup's state as the frame begins.
enum class OpeningPhase {
    card, // the card alone (the content not yet fading in)
    coarse, // the content blurred at half or a quarter of the resolution
    blur, // the content blurred at full resolution
    sharp, // the content's sharp picture, clipped to the card
    open, // the content drawn directly
};
constexpr std::array openingPhaseNames{"card", "coarse", "blur", "sharp", "open"};

OpeningPhase openingPhase(const PopupMorph *morph)
{
    if (morph == nullptr || !morph->frame() || !morph->layered()) {
        return morph != nullptr && morph->frame() && morph->contentOpacity() == 0 ? OpeningPhase::card
                                                                                  : OpeningPhase::open;
    }
    const auto *blur = morph->contentLayer()->property("blur").value<QObject *>();
    if (blur == nullptr || !blur->property("blurring").toBool()) {
        return OpeningPhase::sharp;
    }
    return blur->property("coarseness").toInt() > 1 ? OpeningPhase::coarse : OpeningPhase::blur;
}

} // namespace

// The popup's opening, frame by frame; closed between runs (not timed).
// Besides the mean of every frame, the mean and count of the frames of each
// phase (coarse_ms, coarse_frames, ...).
static void BM_PopupOpenFrames(benchmark::State &state)
{
    PopupOpenScene s;
    bench::FrameClock clock(s.view);
    clock.on = false;
    QPointer<CommonPopupRoute> route;
    std::vector<OpeningPhase> phases;
    OpeningPhase next = OpeningPhase::open;
    const QMetaObject::Connection beginning = QObject::connect(
        &s.view, &QQuickWindow::beforeSynchronizing, &s.view,
        [&] { next = openingPhase(route ? route->morph() : nullptr); }, Qt::DirectConnection);
    // After the clock's own handler: a frame it kept gets its phase.
    const QMetaObject::Connection swapped = QObject::connect(
        &s.view, &QQuickWindow::frameSwapped, &s.view,
        [&] {
            if (clock.frames.size() > phases.size()) {
                phases.push_back(next);
            }
        },
        Qt::DirectConnection);
    std::vector<double> rest;
    bool first = true;
    for (auto _ : state) {
        const int shadowsBefore = popupShadowRasterisations();
        std::set<int> radii;
        route = s.open();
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
    QObject::disconnect(beginning);
    QObject::disconnect(swapped);
    bench::report(state, clock.frames);
    bench::reportAgainstRest(state, clock.frames, rest);
    for (std::size_t phase = 0; phase < openingPhaseNames.size(); ++phase) {
        std::vector<double> frames;
        for (std::size_t i = 0; i < phases.size() && i < clock.frames.size(); ++i) {
            if (static_cast<std::size_t>(phases[i]) == phase) {
                frames.push_back(clock.frames[i]);
            }
        }
        const std::string name = openingPhaseNames[phase];
        state.counters[name + "_ms"] = bench::mean(frames);
        state.counters[name + "_frames"] = static_cast<double>(frames.size());
    }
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
