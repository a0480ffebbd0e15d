#include "frame_clock.h"
#include "ui/scaffold/common_scaffold_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

// Run as
//   QSG_RENDER_LOOP=basic xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_scaffold
// Goals: a page with four actions, a search state and a 40-row body, made
// and drawn to its first frame, takes at most 1.3 times the same body in a
// plain page; typing into the search re-creates no item of the body
// (counter body_items_made, which must stay 0).
// Each page is built once untimed before it is timed (both pages alike), so
// neither pays for the process's one-time start. Every iteration builds a
// new window, hence a new QML engine and GL context: the frame's own types
// are read again and llvmpipe compiles again the pipelines of what only the
// frame draws (the painted glyphs and scrim, the group's rounded pill),
// some 8-10 ms of the difference on one core.

using namespace tovrin;

namespace {

const char *const framedPage = R"(
import QtQuick
import Tovrin.Ui
ViewScope {
    width: 400
    height: 800
    size: Qt.size(width, height)
    Navigator {
        anchors.fill: parent
        initialPage: Component {
            CommonScaffold {
                objectName: "framed"
                title: "Rows"
                searchState: ({onSearch: text => {}})
                actions: [0, 1, 2, 3].map(i => ({glyph: Glyphs.copy, tooltip: "Action " + i, onPressed: () => {}}))
                body: Component {
                    Flickable {
                        objectName: "body"
                        contentHeight: column.height
                        Column {
                            id: column
                            width: parent.width
                            topPadding: BuildContextExtension.contentTopPadding
                            Repeater {
                                model: 40
                                delegate: ListTile {
                                    width: column.width
                                    title: "Row " + (index + 1)
                                    subtitle: "Subtitle"
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
)";

const char *const plainPage = R"(
import QtQuick
import Tovrin.Ui
ViewScope {
    width: 400
    height: 800
    size: Qt.size(width, height)
    Navigator {
        anchors.fill: parent
        initialPage: Component {
            Rectangle {
                color: Theme.colors.surface
                Flickable {
                    anchors.fill: parent
                    contentHeight: column.height
                    Column {
                        id: column
                        width: parent.width
                        topPadding: 84
                        Repeater {
                            model: 40
                            delegate: ListTile { width: column.width; title: "Row " + (index + 1); subtitle: "Subtitle" }
                        }
                    }
                }
            }
        }
    }
}
)";

int itemsBelow(const QQuickItem *item)
{
    int count = 1;
    for (const QQuickItem *child : item->childItems()) {
        count += itemsBelow(child);
    }
    return count;
}

// One page made in a window of its own and drawn to its first frame: the
// items the window then holds.
int showOnce(const char *qml)
{
    QQuickView view;
    bench::FrameClock clock(view);
    bench::showScene(view, qml, QStringLiteral("page.qml"), QSize(400, 800));
    bench::spin([&] { return !clock.frames.empty(); });
    return itemsBelow(view.contentItem());
}

// One page made and drawn to its first frame per iteration, after one
// untimed page: whichever page comes first would otherwise pay for what the
// process does once (libraries, fonts, the shader cache). Counter items:
// the items at the first frame.
void firstFrame(benchmark::State &state, const char *qml)
{
    int items = showOnce(qml);
    for (auto _ : state) {
        items = showOnce(qml);
    }
    state.counters["items"] = items;
}

void BM_ScaffoldFirstFrame(benchmark::State &state)
{
    firstFrame(state, framedPage);
}
BENCHMARK(BM_ScaffoldFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlainPageFirstFrame(benchmark::State &state)
{
    firstFrame(state, plainPage);
}
BENCHMARK(BM_PlainPageFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// Typing one character into the in-bar search: the body's rows must all be
// the ones made before.
void BM_ScaffoldTyping(benchmark::State &state)
{
    QQuickView view;
    bench::FrameClock clock(view);
    bench::showScene(view, framedPage, QStringLiteral("typing.qml"), QSize(400, 800));
    bench::spin([&] { return !clock.frames.empty(); });
    auto *scaffold = view.rootObject()->findChild<CommonScaffoldState *>(QStringLiteral("framed"));
    if (scaffold == nullptr) {
        state.SkipWithError("no scaffold");
        return;
    }
    scaffold->enterSearch();
    bench::spin([&] { return clock.frames.size() > 1; });
    auto *body = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("body"));
    if (body == nullptr) {
        state.SkipWithError("no body");
        return;
    }
    const auto bodyItems = [body] {
        QList<QQuickItem *> items;
        QList<QQuickItem *> open{body};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeLast();
            items.append(item);
            open.append(item->childItems());
        }
        return items;
    };
    const QList<QQuickItem *> before = bodyItems();
    QString text;
    for (auto _ : state) {
        text += QLatin1Char('a');
        scaffold->search(text);
        const std::size_t drawn = clock.frames.size();
        view.update();
        bench::spin([&] { return clock.frames.size() > drawn; });
    }
    int made = 0;
    for (QQuickItem *item : bodyItems()) {
        if (!before.contains(item)) {
            ++made;
        }
    }
    state.counters["body_items_made"] = made;
    bench::report(state, clock.frames);
}
BENCHMARK(BM_ScaffoldTyping)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
