#include "frame_clock.h"
#include "support/item_lookup.h"
#include "ui/navigator_scenes.h"

#include "ui/env/kit_environment.h"
#include "ui/navigator/navigator.h"
#include "ui/open_container/open_container.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bin/bench_open_container
// Frames of a row growing into its page and shrinking back (300 ms each
// way) over a 200-row list in a 400 x 800 window, against the list at rest.
// Goal: the mean transition frame at most 2 times the frame at rest, and the
// page made once per open (pages_per_open).

using namespace tovrin;
using namespace tovrin::bench;

namespace {

// The list page and the page each row opens, in a phone's navigator.
const QByteArray containerBenchScene = test::phoneNavigatorScene(R"(
                Rectangle {
                    color: Theme.colors.surface
                    ListView {
                        objectName: "list"
                        anchors.fill: parent
                        model: 200
                        delegate: ListItem {
                            required property int index
                            objectName: "row" + index
                            width: ListView.view.width
                            kind: ListItem.Open
                            title: "Row " + (index + 1)
                            subtitle: "Subtitle"
                            page: pageComponent
                        }
                    }
                }
)",
    R"(
    width: 400
    height: 800
    property int pagesBuilt: 0
    Component {
        id: pageComponent
        Rectangle {
            color: Theme.colors.surface
            Component.onCompleted: root.pagesBuilt++
            Column {
                x: 24
                y: 24
                spacing: 12
                Repeater {
                    model: 20
                    AppText { text: "Line " + (index + 1) }
                }
            }
        }
    }
)");

struct ContainerBenchScene {
    ContainerBenchScene()
    {
        KitEnvironment::instance().setMobileView(true);
        showScene(view, containerBenchScene, QStringLiteral("OpenContainerScene.qml"), QSize(400, 800));
        navigator = view.rootObject()->findChild<Navigator *>(QStringLiteral("nav"));
        spin([this] { return view.isExposed(); });
        spin([this] { return row() != nullptr; });
    }
    /// The fourth row, found through the visual tree: a list's delegates
    /// are not the list's object children.
    [[nodiscard]] QQuickItem *row() const { return test::findItem(view.rootObject(), QStringLiteral("row3")); }
    [[nodiscard]] int pagesBuilt() const { return view.rootObject()->property("pagesBuilt").toInt(); }

    QQuickView view;
    Navigator *navigator = nullptr;
};

} // namespace

static void BM_OpenContainerFrames(benchmark::State &state)
{
    ContainerBenchScene s;
    FrameClock clock(s.view);
    int opens = 0;
    for (auto _ : state) {
        QMetaObject::invokeMethod(s.row(), "activate");
        auto *route = qobject_cast<OpenContainerRoute *>(s.navigator->currentRoute());
        if (route == nullptr) {
            state.SkipWithError("the row opened no container");
            return;
        }
        ++opens;
        spin([&] { return route->animation()->status() == AnimationStatus::completed; });
        // Only the transition's frames count, not the settled page's.
        state.PauseTiming();
        const std::size_t opened = clock.frames.size();
        s.navigator->pop();
        spin([&] { return route->animation()->status() == AnimationStatus::reverse; });
        clock.frames.resize(opened);
        state.ResumeTiming();
        spin([&] { return s.navigator->depth() == 1; });
        QCoreApplication::processEvents();
    }
    report(state, clock.frames);
    state.counters["pages_per_open"] = opens > 0 ? double(s.pagesBuilt()) / opens : 0;
}
BENCHMARK(BM_OpenContainerFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The list at rest, redrawn.
static void BM_ListRestFrames(benchmark::State &state)
{
    ContainerBenchScene s;
    measureRestFrames(state, s.view);
}
BENCHMARK(BM_ListRestFrames)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
