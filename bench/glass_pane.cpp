// The per-frame cost of a glass pane that did not change, and how often its
// pictures and material are made again.
//
// BM_UnchangedPaneFrame is pure arithmetic. The scene-step benchmarks run a
// pane's whole update (the owner's paint, then updateNode) on a real window
// against a detached node, with QSG_RENDER_LOOP=basic so the scene graph
// lives on this thread. Offscreen (the software backend) they measure the
// capture fallback; under xvfb-run (OpenGL) the glass shader path:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_glass_pane
// --size sets the pane's width in points (320 by default, at most 780).

#include "bench_size.h"
#include "ui/color/seeded_color_scheme.h"
#include "ui/liquid_glass/glass_program.h"
#include "ui/liquid_glass/glass_uniforms.h"
#include "ui/liquid_glass/liquid_glass.h"
#include "ui/liquid_glass/liquid_glass_pane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QSGNode>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovrin_UiPlugin)

using namespace tovrin;

namespace {

// Made once: a seeded scheme costs far more than the frame step measured.
const LiquidGlassStyle &benchStyle()
{
    static const LiquidGlassStyle style
        = LiquidGlassStyle::regular(seededColorScheme(Brightness::light, QColor::fromRgba(0xFF1F5EFF)));
    return style;
}

GlassCaptureValues benchValues()
{
    return {-10, -20, 1, 1, 0.5f, 0.5f, 799.5f, 599.5f, 1, 2.5f, 0, 0, 1, 1, 0, 0, 0, 0, 0};
}

} // namespace

// An unchanged pane, once per frame: the pane's inputs are stored, the 209
// shader numbers built and compared with the last frame's, and nothing is
// recorded again. Goal: under 2 µs.
static void BM_UnchangedPaneFrame(benchmark::State &state)
{
    const LiquidGlassStyle style = benchStyle();
    LiquidGlassPane pane([] {});
    const QRectF rect(10, 20, static_cast<double>(state.range(0)), 44);
    LiquidGlassPane::Capture capture;
    capture.imagePixels = QSize(800, 600);
    capture.values = benchValues();
    capture.style = style;
    pane.paint(rect, LiquidGlassCorners::circular(22), style, capsuleGlow(rect.size(), std::nullopt, 0, true));
    GlassUniforms last = pane.uniformsFor(capture);
    std::int64_t rerecorded = 0;
    for (auto _ : state) {
        pane.paint(rect, LiquidGlassCorners::circular(22), style, capsuleGlow(rect.size(), std::nullopt, 0, true));
        pane.captureFrom(1, capture);
        const GlassUniforms now = pane.uniformsFor(*pane.capture());
        if (now != last) {
            last = now;
            ++rerecorded;
        }
        benchmark::DoNotOptimize(last);
    }
    state.counters["rerecorded"] = double(rerecorded);
}
SIZED_BENCHMARK(BM_UnchangedPaneFrame, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

namespace {

const char *paneScene = R"(
import QtQuick
import Tovrin.Ui
Item {
    width: 800; height: 600
    ShaderEffectSource { objectName: "capture"; width: 800; height: 600; sourceItem: backdrop; live: true }
    Item {
        id: backdrop
        width: 800; height: 600
        Rectangle { width: 400; height: 600; color: "#20c040" }
        Rectangle { x: 400; width: 400; height: 600; color: "#2040c0" }
    }
    LiquidGlass { objectName: "glass"; x: 10; y: 20; width: 320; height: 44 }
}
)";

// A shown window with one pane over a captured backdrop, the glass program
// settled (loaded on OpenGL, never on the software backend).
class PaneWindow {
public:
    explicit PaneWindow(qreal width)
    {
        view_.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view_.engine());
        component.setData(paneScene, QUrl(QStringLiteral("qrc:/bench/Pane.qml")));
        QObject *created = component.create();
        if (created)
            view_.setContent(component.url(), &component, created);
        view_.resize(800, 600);
        view_.show();
        QQuickItem *root = view_.rootObject();
        glass_ = root ? root->findChild<LiquidGlass *>(QStringLiteral("glass")) : nullptr;
        capture_ = root ? root->findChild<QQuickItem *>(QStringLiteral("capture")) : nullptr;
        if (!glass_ || !capture_)
            return;
        glass_->setWidth(width);
        glass_->setStyle(benchStyle());
        // The software backend never loads the program: nothing to wait for.
        const bool software
            = view_.rendererInterface() && view_.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        QElapsedTimer clock;
        clock.start();
        do {
            stamp();
            (void)view_.grabWindow();
            QCoreApplication::processEvents();
        } while (!software && !GlassProgram::loaded() && !GlassProgram::failed() && clock.elapsed() < 5000);
        stamp();
        (void)view_.grabWindow();
    }
    ~PaneWindow() { delete node_; }
    PaneWindow(const PaneWindow &) = delete;
    PaneWindow &operator=(const PaneWindow &) = delete;

    [[nodiscard]] bool ok() const { return glass_ && capture_; }
    [[nodiscard]] const char *path() const
    {
        return GlassProgram::loaded() ? "glass shader" : "capture fallback (software bands)";
    }

    // The host's part of a frame: the same capture in a new generation.
    void stamp()
    {
        LiquidGlassPane::Capture capture;
        capture.image = capture_;
        capture.imagePixels = QSize(800, 600);
        capture.values = benchValues();
        capture.style = benchStyle();
        glass_->pane().captureFrom(advanceLiquidGlassCaptureGeneration(), capture);
    }

    // The owner's part: what LiquidGlass::updatePaintNode does.
    void step(const LiquidGlassStyle &style)
    {
        const QRectF rect(0, 0, glass_->width(), glass_->height());
        glass_->pane().paint(rect, LiquidGlassCorners::circular(rect.height() / 2), style, glass_->glow());
        node_ = glass_->pane().updateNode(node_, glass_);
    }

private:
    QQuickView view_;
    LiquidGlass *glass_ = nullptr;
    QQuickItem *capture_ = nullptr;
    QSGNode *node_ = nullptr;
};

} // namespace

// The whole scene step of an unchanged, captured pane: the host's stamp,
// the owner's paint, and updateNode building U (or the fallback's rows and
// matrix), comparing, and dirtying nothing. Goal: under 2 µs.
static void BM_UnchangedPaneSceneStep(benchmark::State &state)
{
    PaneWindow window(static_cast<qreal>(state.range(0)));
    if (!window.ok()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    const LiquidGlassStyle style = benchStyle();
    window.stamp();
    window.step(style);
    const int materials = LiquidGlassPane::materialUpdates();
    const int frosts = LiquidGlassPane::frostRecordings();
    for (auto _ : state) {
        window.stamp();
        window.step(style);
    }
    state.SetLabel(window.path());
    state.counters["materialUpdates"] = LiquidGlassPane::materialUpdates() - materials;
    state.counters["frostRecordings"] = LiquidGlassPane::frostRecordings() - frosts;
}
SIZED_BENCHMARK(BM_UnchangedPaneSceneStep, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

// A pane no host handled shows the frost: its picture is recorded again only
// when its key changes. Argument after the size: 0, the same style every frame; 1, the blur
// changes every frame. The counter is recordings per frame.
static void BM_FrostOnlyWhenItsKeyChanges(benchmark::State &state)
{
    PaneWindow window(static_cast<qreal>(state.range(0)));
    if (!window.ok()) {
        state.SkipWithError("the scene did not load");
        return;
    }
    const bool changing = state.range(1) != 0;
    const LiquidGlassStyle style = benchStyle();
    advanceLiquidGlassCaptureGeneration();
    window.step(style);
    const int frosts = LiquidGlassPane::frostRecordings();
    std::int64_t frame = 0;
    for (auto _ : state) {
        window.step(changing ? style.copyWith(1 + double(++frame % 2)) : style);
    }
    state.SetLabel(changing ? "key changes every frame" : "unchanged key");
    state.counters["frostRecordingsPerFrame"]
        = benchmark::Counter(double(LiquidGlassPane::frostRecordings() - frosts), benchmark::Counter::kAvgIterations);
}
SIZED_BENCHMARK(BM_FrostOnlyWhenItsKeyChanges, [](auto *b) { b->Unit(benchmark::kMicrosecond); }, {{0}, {1}});

int main(int argc, char **argv)
{
    // The scene graph on this thread, so a benchmark may step a pane's node.
    qputenv("QSG_RENDER_LOOP", qgetenv("QSG_RENDER_LOOP").isEmpty() ? "basic" : qgetenv("QSG_RENDER_LOOP"));
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runWithSizes(argc, argv, {320});
}
