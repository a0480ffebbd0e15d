#include "frame_clock.h"

#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"
#include "ui/navigator/route.h"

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
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_page_transition
// Frames are timed from beforeSynchronizing to frameSwapped. Goal: the mean
// transition frame at most 2.2 times the frame of one page at rest (two
// pages and their veils are drawn); the p95 is reported alongside.

using namespace tovrin;
using namespace tovrin::bench;

namespace {

const QByteArray scene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 400
    height: 800
    property alias page: page
    ViewScope {
        anchors.fill: parent
        isMobile: true
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component { Item { objectName: "first" } }
        }
    }
    Component {
        id: page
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
)";

struct Scene {
    Scene()
    {
        showScene(view, scene, QStringLiteral("Scene.qml"), QSize(400, 800));
        page = qvariant_cast<QQmlComponent *>(view.rootObject()->property("page"));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        first = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("first"));
    }
    QQuickView view;
    QQmlComponent *page = nullptr;
    Navigator *navigator = nullptr;
    QQuickItem *first = nullptr;
};

} // namespace

// Mobile push and pop of a 40-row page over another such page.
static void BM_TransitionFrames(benchmark::State &state)
{
    Scene s;
    BaseNavigator::push(s.first, PageSpec{s.page, {}}, [](const QVariant &) {});
    spin([&] { return s.navigator->currentRoute()->animation()->status() == AnimationStatus::completed; });
    FrameClock clock(s.view);
    for (auto _ : state) {
        BaseNavigator::push(s.first, PageSpec{s.page, {}}, [](const QVariant &) {});
        // A popped route is deleted once its exit has run.
        const QPointer<Route> route = s.navigator->currentRoute();
        spin([&] { return route->animation()->status() == AnimationStatus::completed; });
        s.navigator->pop();
        spin([&] { return s.navigator->depth() == 2 && (!route || !route->animation()->isAnimating()); });
        QCoreApplication::processEvents();
    }
    report(state, clock.frames);
}
BENCHMARK(BM_TransitionFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same page at rest, redrawn.
static void BM_RestFrames(benchmark::State &state)
{
    Scene s;
    BaseNavigator::push(s.first, PageSpec{s.page, {}}, [](const QVariant &) {});
    spin([&] { return s.navigator->currentRoute()->animation()->status() == AnimationStatus::completed; });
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
