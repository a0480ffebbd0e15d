// The host's launch, as a user starts it: TovrinVPN from the build's folder,
// a temporary HOME (GLib's keyfile settings), the stand-in service on a free
// loopback port, a warm cache (one launch before the measured ones, the
// caches shared by every launch of the run). Each
// repetition is one launch; the figure is the host's own "first frame after
// N ms" (from the process's start time), with the time to "app attached"
// (the start after the first frame has run) beside it. A second benchmark
// reads the idle memory after 10 s on the home screen.
//
// The GL figures need a display (Xvfb with llvmpipe):
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bin/bench_startup
// Without one, only the software backend (offscreen) runs.

#include "support/child_process.h"
#include "support/stand_in_service_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

enum class StartupBackend { software, gl };

const char *startupBackendName(StartupBackend backend)
{
    return backend == StartupBackend::software ? "software" : "gl";
}

QString startupBinary(const char *name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

/// The caches every launch of the run shares (compiled QML, Mesa's shaders,
/// fontconfig), so the launch before the measured ones leaves them warm, as
/// a user's earlier runs do; the data of each launch stays in its own HOME.
const QString &startupCacheHome()
{
    static QTemporaryDir cache;
    static const QString path = cache.path();
    return path;
}

/// The stand-in service for every launch of the run.
tovrin::test::StandInServiceProcess &startupService()
{
    static tovrin::test::StandInServiceProcess service(startupBinary("tovrin-stand-in-service"));
    return service;
}

struct LaunchFigures {
    double firstFrameMs = 0;
    double attachedMs = 0;
    double rssMb = 0;
    double pssMb = 0;
    double privateDirtyMb = 0;
};

double smapsRollupMb(const QString &text, const QString &field)
{
    const QRegularExpressionMatch match = QRegularExpression(
        QStringLiteral("^") + field + QStringLiteral(":\\s+(\\d+) kB"), QRegularExpression::MultilineOption)
                                              .match(text);
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

/// One launch to "app attached"; with `idle`, the memory after that long.
std::optional<LaunchFigures> launchHost(StartupBackend backend, std::optional<int> idleMs, QString &error)
{
    QTemporaryDir home;
    QProcessEnvironment environment = tovrin::test::environmentInHome(home.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), startupCacheHome());
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"), startupService().configUrls());
    if (backend == StartupBackend::software) {
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        if (!environment.contains(QStringLiteral("DISPLAY"))) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    QProcess host;
    host.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    host.start(startupBinary("TovrinVPN"), {});
    if (!host.waitForStarted(10000)) {
        error = QStringLiteral("TovrinVPN did not start: ") + host.errorString();
        return std::nullopt;
    }
    LaunchFigures figures;
    QString log;
    const QRegularExpression firstFrame(QStringLiteral("first frame after (\\d+) ms"));
    QDeadlineTimer deadline(120000);
    bool attached = false;
    while (!attached && !deadline.hasExpired() && host.state() != QProcess::NotRunning) {
        host.waitForReadyRead(20);
        log += QString::fromUtf8(host.readAllStandardError());
        if (figures.firstFrameMs == 0) {
            const QRegularExpressionMatch match = firstFrame.match(log);
            if (match.hasMatch()) {
                figures.firstFrameMs = match.captured(1).toDouble();
            }
        }
        if (log.contains(QStringLiteral("app attached"))) {
            figures.attachedMs = static_cast<double>(clock.elapsed());
            attached = true;
        }
    }
    if (attached && idleMs) {
        QThread::msleep(static_cast<unsigned long>(*idleMs));
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(host.processId()));
        if (rollup.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromLatin1(rollup.readAll());
            figures.rssMb = smapsRollupMb(text, QStringLiteral("Rss"));
            figures.pssMb = smapsRollupMb(text, QStringLiteral("Pss"));
            figures.privateDirtyMb = smapsRollupMb(text, QStringLiteral("Private_Dirty"));
        }
    }
    if (host.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
        if (!host.waitForFinished(30000)) {
            host.kill();
            host.waitForFinished(5000);
        }
    }
    if (!attached || figures.firstFrameMs == 0) {
        error = QStringLiteral("no first frame or attach in the log:\n") + log.right(2000);
        return std::nullopt;
    }
    return figures;
}

bool startupBackendAvailable(benchmark::State &state, StartupBackend backend)
{
    if (startupService().origin().isEmpty()) {
        state.SkipWithError("the stand-in service did not start");
        return false;
    }
    if (backend == StartupBackend::gl && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("GL needs a display: run under xvfb-run");
        return false;
    }
    return true;
}

// Median, p95 and mean over the repetitions come from the statistics below.
void BM_FirstFrame(benchmark::State &state)
{
    const auto backend = static_cast<StartupBackend>(state.range(0));
    state.SetLabel(startupBackendName(backend));
    if (!startupBackendAvailable(state, backend)) {
        return;
    }
    static bool warm[2] = {false, false};
    QString error;
    if (!std::exchange(warm[state.range(0)], true)) {
        (void)launchHost(backend, std::nullopt, error);
    }
    for (auto _ : state) {
        const std::optional<LaunchFigures> figures = launchHost(backend, std::nullopt, error);
        if (!figures) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.SetIterationTime(figures->firstFrameMs / 1000);
        state.counters["attached_ms"] = figures->attachedMs; // goal for first frame: median at most 400 ms (software)
    }
}
BENCHMARK(BM_FirstFrame)
    ->Arg(static_cast<int>(StartupBackend::software))
    ->Arg(static_cast<int>(StartupBackend::gl))
    ->Iterations(1)
    ->Repetitions(20)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("p95",
        [](const std::vector<double> &values) {
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, (sorted.size() * 95 + 99) / 100 - 1)];
        })
    ->Unit(benchmark::kMillisecond);

// Goals: private dirty at most 50 MB with GL and 30 MB with the software
// backend; RSS at most 150 MiB with GL.
void BM_IdleMemory(benchmark::State &state)
{
    const auto backend = static_cast<StartupBackend>(state.range(0));
    state.SetLabel(startupBackendName(backend));
    if (!startupBackendAvailable(state, backend)) {
        return;
    }
    QString error;
    for (auto _ : state) {
        const std::optional<LaunchFigures> figures = launchHost(backend, 10000, error);
        if (!figures) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.counters["rss_MiB"] = figures->rssMb;
        state.counters["pss_MiB"] = figures->pssMb;
        state.counters["private_dirty_MiB"] = figures->privateDirtyMb;
    }
}
BENCHMARK(BM_IdleMemory)
    ->Arg(static_cast<int>(StartupBackend::software))
    ->Arg(static_cast<int>(StartupBackend::gl))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
