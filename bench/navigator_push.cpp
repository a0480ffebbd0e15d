/*
 * Compares opening a 40-row page through BaseNavigator::push with creating the same component
 * straight into a plain item. Each benchmark builds its own Scene and times up to the return of
 * grabWindow, which renders before it returns. The page is then taken down with the clock paused,
 * so the next iteration starts without it. The two means are read as a ratio: 12 ms against 10 ms
 * would be 1.2.
 */
#include "frame_clock.h"
#include "ui/navigator/base_navigator.h"
#include "ui/navigator/navigator.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

using namespace tovrin;

namespace {

// A desktop navigator, a plain item beside it, and a page of 40 list rows.
const QByteArray scene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 800
    height: 600
    property alias page: page
    ViewScope {
        anchors.fill: parent
        isMobile: false
        Navigator {
            objectName: "nav"
            anchors.fill: parent
            initialPage: Component { Item { objectName: "first" } }
        }
        Item { objectName: "plain"; anchors.fill: parent }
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

// The pointers refer to objects in the view's tree and are valid only while the view lives. The
// constructor draws one frame so that the window's first-time setup stays out of the first
// iteration.
struct Scene {
    Scene()
    {
        bench::showScene(view, scene, QStringLiteral("Scene.qml"), QSize(800, 600));
        (void)view.grabWindow();
        page = qvariant_cast<QQmlComponent *>(view.rootObject()->property("page"));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        first = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("first"));
        plain = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("plain"));
    }
    QQuickView view;
    QQmlComponent *page = nullptr;
    Navigator *navigator = nullptr;
    QQuickItem *first = nullptr;
    QQuickItem *plain = nullptr;
};

} // namespace

// Push to the first frame drawn, then the pop (not counted). Goal: at most
// 1.2 times BM_PlainPageFirstFrame.
static void BM_PushToFirstFrame(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        BaseNavigator::push(s.first, PageSpec{s.page, {}}, [](const QVariant &) {});
        benchmark::DoNotOptimize(s.view.grabWindow());
        state.PauseTiming();
        Route *route = s.navigator->currentRoute();
        s.navigator->removeRoute(route);
        QCoreApplication::processEvents();
        // processEvents leaves deleteLater requests pending when no event loop is running, so they
        // are delivered by hand; otherwise removed objects could pile up over the 100 iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PushToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

// The same page built into a plain item, and a frame drawn.
static void BM_PlainPageFirstFrame(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        // The caller owns what create returns: setParentItem below sets only the visual parent,
        // which is why the loop deletes the item itself.
        auto *item = qobject_cast<QQuickItem *>(s.page->create(s.page->creationContext()));
        item->setParentItem(s.plain);
        // Nothing anchors the page here, and its column and rows take their width from it, so
        // without a size they would be zero wide.
        item->setSize(s.plain->size());
        benchmark::DoNotOptimize(s.view.grabWindow());
        state.PauseTiming();
        delete item;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainPageFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
