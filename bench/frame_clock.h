#pragma once

// Frame timing for the benchmarks that render real frames: their scene shown
// from QML text, a clock of each frame the window draws (beforeSynchronizing
// to frameSwapped), a spin of the event loop, the mean and p95 as counters,
// and the frames of the scene at rest.
// The views keep Qt Quick's depth buffer, as the application's window does:
// with the depth test off (QSG_NO_DEPTH_BUFFER), llvmpipe shades every row
// a sheet covers (a list under a sheet drew 25-50% dearer), for less than a
// tenth off a side sheet's slide.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tovrin::bench {

/// Times every frame the window draws while it lives and is switched on.
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow &window)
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
    /// Frames drawn while off are not kept.
    bool on = true;

private:
    QElapsedTimer timer_;
};

/// Runs the event loop until the condition holds (5 s at most). It sleeps
/// between events: a loop that polled would burn the core it shares with
/// the X server and the rasteriser while the window waits for its next
/// frame, and every frame would pay for it.
inline void spin(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // Wakes the wait now and then, so the limit holds even if nothing comes.
    QTimer wake;
    wake.start(50);
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

inline double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

inline double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / double(values.size());
}

/// mean_ms, p95_ms and frames, each name after `prefix` (for a second
/// series of the same run).
inline void report(benchmark::State &state, const std::vector<double> &frames, const std::string &prefix = {})
{
    state.counters[prefix + "mean_ms"] = mean(frames);
    state.counters[prefix + "p95_ms"] = percentile(frames, 0.95);
    state.counters[prefix + "frames"] = static_cast<double>(frames.size());
}

/// Shows the scene's QML text in the view at the size, with the kit's
/// modules on the import path; `name` is the file name errors point at.
inline void showScene(QQuickView &view, const char *qml, const QString &name, QSize size)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/") + name));
    view.setContent(component.url(), &component, component.create());
    view.resize(size);
    view.show();
}

/// Redraws the window at rest once and waits until the frame is shown.
inline void drawRestFrame(QQuickWindow &window)
{
    bool swapped = false;
    const QMetaObject::Connection done = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; }, Qt::DirectConnection);
    window.update();
    spin([&] { return swapped; });
    QObject::disconnect(done);
}

/// The window redrawn at rest `count` times, untimed (a scene settling).
inline void drawRestFrames(QQuickWindow &window, int count)
{
    for (int i = 0; i < count; ++i) {
        drawRestFrame(window);
    }
}

/// The window redrawn at rest, one frame an iteration: the frames the
/// goals compare against.
inline void measureRestFrames(benchmark::State &state, QQuickWindow &window)
{
    FrameClock clock(window);
    for (auto _ : state) {
        drawRestFrame(window);
    }
    report(state, clock.frames);
}

/// Draws the scene at rest `count` times and adds those frames to `rest`:
/// a benchmark that times a motion draws them between its runs, so the
/// two means it compares come from the same minutes of a shared machine.
inline void drawRestFramesInto(QQuickWindow &window, std::vector<double> &rest, int count)
{
    FrameClock clock(window);
    drawRestFrames(window, count);
    rest.insert(rest.end(), clock.frames.begin(), clock.frames.end());
}

/// The mean frame of the motion against the mean frame at rest drawn
/// between its runs (rest_mean_ms, and vs_rest: what the goals bound).
inline void reportAgainstRest(
    benchmark::State &state, const std::vector<double> &frames, const std::vector<double> &rest)
{
    state.counters["rest_mean_ms"] = mean(rest);
    if (mean(rest) > 0) {
        state.counters["vs_rest"] = mean(frames) / mean(rest);
    }
}

} // namespace tovrin::bench
