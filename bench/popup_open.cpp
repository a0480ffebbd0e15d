#include "ui/navigator/navigator.h"
#include "ui/popup/common_popup_route.h"
#include "ui/popup/popup_card_node.h"
#include "ui/popup/popup_morph.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_popup_open
// Measured at load 20 on 8 shared cores (llvmpipe): 22.9 ms mean opening
// frame against 4.9 ms at rest (4.7 times: the goal is not met; the card's
// picture is drawn again each frame and the content's layer and its blur
// are three offscreen passes); 2 shadow images (two shadows) for 1 rounded
// radius.
// Frames are timed from beforeSynchronizing to frameSwapped. Goal: the mean
// frame of a 6-row popup's 750 ms opening over a 40-row page at most 1.6
// times the page at rest; the shadow images rasterised in one opening at
// most one per distinct rounded radius (and shadow).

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

/// Times every frame the window draws while it is switched on.
class PopupFrameClock : public QObject {
public:
    explicit PopupFrameClock(QQuickWindow &window)
    {
        connect(
            &window, &QQuickWindow::beforeSynchronizing, this, [this] { timer_.start(); }, Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (timer_.isValid() && on) {
                    frames.push_back(timer_.nsecsElapsed() / 1e6);
                }
                timer_.invalidate();
            },
            Qt::DirectConnection);
    }
    std::vector<double> frames;
    bool on = true;

private:
    QElapsedTimer timer_;
};

struct PopupOpenScene {
    PopupOpenScene()
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view.engine());
        component.setData(popupOpenScene, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
        view.setContent(component.url(), &component, component.create());
        view.resize(400, 800);
        view.show();
        menu = qvariant_cast<QQmlComponent *>(view.rootObject()->property("menu"));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        spin([this] { return view.isExposed(); });
    }
    static void spin(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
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

double popupPercentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

void popupReport(benchmark::State &state, const std::vector<double> &frames)
{
    double sum = 0;
    for (double f : frames) {
        sum += f;
    }
    state.counters["mean_ms"] = frames.empty() ? 0 : sum / frames.size();
    state.counters["p95_ms"] = popupPercentile(frames, 0.95);
    state.counters["frames"] = static_cast<double>(frames.size());
}

} // namespace

// The popup's opening, frame by frame; closed between runs (not timed).
static void BM_PopupOpenFrames(benchmark::State &state)
{
    PopupOpenScene s;
    PopupFrameClock clock(s.view);
    clock.on = false;
    bool first = true;
    for (auto _ : state) {
        const int shadowsBefore = popupShadowRasterisations();
        std::set<int> radii;
        QPointer<CommonPopupRoute> route = s.open();
        clock.on = true;
        PopupOpenScene::spin([&] {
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
        PopupOpenScene::spin([&] { return !route; });
    }
    popupReport(state, clock.frames);
}
BENCHMARK(BM_PopupOpenFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The page at rest, redrawn.
static void BM_PopupRestFrames(benchmark::State &state)
{
    PopupOpenScene s;
    PopupFrameClock clock(s.view);
    for (auto _ : state) {
        const std::size_t before = clock.frames.size();
        s.view.update();
        PopupOpenScene::spin([&] { return clock.frames.size() > before; });
    }
    popupReport(state, clock.frames);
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
