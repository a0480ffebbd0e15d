/*
 * Shows 1,000 ListRowSeparator rows in a 400 x 600 view, paints them once and then times
 * PixelRealignment::check() alone. The check takes no argument and is not given the view, so the
 * scene only has to stay alive around the loop. Nothing moves between iterations, so each call
 * meets the same resting rows.
 */
#include "ui/list/list_row_separator.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

using namespace tovrin;

// The realignment check after a quiet frame, over 1,000 watched rows that
// rest on the pixel grid (the common case: nothing to repaint). Goal: under
// 0.2 ms.
static void BM_RealignmentCheckAtRest(benchmark::State &state)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    // A Repeater, unlike a ListView, creates all its delegates at once, so 1,000 x 56 = 56,000
    // pixels of rows exist though the view shows 600.
    component.setData(R"(
import QtQuick
import Tovrin.Ui
Flickable {
    contentHeight: column.height
    Column {
        id: column
        width: 400
        Repeater {
            model: 1000
            ListRowSeparator {
                width: 400; height: 56; color: "black"
                Rectangle { z: -1; anchors.fill: parent; color: "white" }
            }
        }
    }
}
)",
        QUrl(QStringLiteral("qrc:/bench/Rows.qml")));
    QObject *root = component.create();
    if (root == nullptr) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    view.setContent(component.url(), &component, root);
    view.resize(400, 600);
    view.show();
    (void)view.grabWindow(); // every row painted once
    for (auto _ : state) {
        benchmark::DoNotOptimize(PixelRealignment::check());
    }
    state.counters["rows"] = double(PixelRealignment::watchedCount());
}
BENCHMARK(BM_RealignmentCheckAtRest)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Read when QGuiApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
