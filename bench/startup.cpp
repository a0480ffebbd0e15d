// The host's launch, as a user starts it: TovrinVPN from the build's folder,
// a temporary HOME (GLib's keyfile settings), the stand-in service on a free
// loopback port, a warm cache (one launch before the measured ones, the
// caches shared by every launch of the run). Each repetition is one launch,
// in one of two homes:
// - signed out: a first start, which shows the welcome;
// - connected: the home a sign-in as the stand-in service's seeded account
//   left (profile in the database, credential in the session's keyring),
//   with "auto run" on, so that the start connects the stand-in core by
//   itself and the window shows the map home, signed in and connected. The
//   sign-in is made once per run, through the window of the tests' probe
//   host (tests/shell/entry_probe) as a person types it; each launch copies
//   that home's data and settings. A launch counts as connected once the
//   desktop's proxy mode reads 'manual'; the memory launch also checks that
//   the core's mixed port answers an HTTP CONNECT.
// BM_FirstFrame's figure is the host's own "first frame after N ms" (from
// the process's start time), twenty launches (median, p95); attached_ms is
// the time to "app attached" (the start after the first frame has run) and
// connected_ms to the proxy mode's change, both from the launch. Goal: a
// median first frame of at most 400 ms with the software backend.
// BM_IdleMemory reads /proc/<pid>/smaps_rollup after 10 s idle: RSS, PSS and
// Private_Dirty (the pages the host wrote itself). Goals, connected: private
// dirty at most 50 MB with GL and 30 MB with the software backend; RSS at
// most 150 MiB with GL (over it, the launch prints its largest mappings).
// Measured on cores 2-3 of 8 shared ones (another helper's builds on them
// too), load 5-6, connected, five launches: software RSS 74.0 MiB, PSS
// 42-46, private dirty 15.4; GL RSS 152.6-153.3 MiB (3.0 over the goal),
// PSS 97, private dirty 36.6. GL's largest mappings are the software
// driver's: libLLVM 53.9 MiB (54-56 across runs: fault-around maps what of
// it the page cache holds, which other GL processes change), anonymous 18
// (most of it the render thread's heap: llvmpipe's contexts, compiled
// pipelines, window-sized buffers and textures, the map's 1 MiB among
// them), swrast_dri 8.9; then our libApp's code and data, 12.8 (its code is
// nearly all resident: the start runs code all over it), and the main
// thread's heap, 5.1. Before the Han face was found in a thread of its own
// and the map let go of its picture and its outlines' converted copies, the
// same runs read software 79.2 / dirty 17.8 and GL 158.2 / dirty 39.0. An
// earlier run on cores 6-7 at load 22-31: the welcome costs more than the
// connected home (GL RSS 164-174 MiB); first frame, median (p95): software
// 600 (769) ms connected, 814 (989) signed out; GL 1,044 (1,399) and 1,134
// (1,390). On cores 2-3 at load 7-10, connected, only roughly comparable:
// software 760 (1,049) ms, GL 1,070 (1,569). Measure once the build's
// writes have reached the disk (sync): until then a freshly linked libApp's
// pages read as private dirty, 13 MB of it.
//
// The sign-in needs a Secret Service and the GL figures a display (Xvfb with
// llvmpipe); from the source folder, in a throw-away session bus and keyring:
//   HOME="$(mktemp -d)" dbus-run-session -- sh -c 'echo bench |
//     gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1;
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/bench_startup'
// Without a display only the software backend (offscreen) runs; without a
// Secret Service the connected launches are skipped with the reason.

#include "support/child_process.h"
#include "support/free_port.h"
#include "support/own_keychain_service.h"
#include "support/probe_driver.h"
#include "support/signed_in_home.h"
#include "support/stand_in_service_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

enum class StartupBackend { software, gl };
enum class StartupHome { signedOut, connected };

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

QProcessEnvironment startupEnvironment(const QString &home, StartupBackend backend)
{
    QProcessEnvironment environment = tovrin::test::environmentInHome(home);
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
    return environment;
}

/// Ends a host as the desktop does at logout, so that its exit runs (the
/// core ended, the proxy settings put back).
void endHost(QProcess &host)
{
    if (host.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    if (!host.waitForFinished(30000)) {
        host.kill();
        host.waitForFinished(5000);
    }
}

/// Signs in once in `home`, through the probe host's window, and turns
/// "auto run" on; empty, or what went wrong.
QString signInOnce(const QString &home)
{
    const QString dataDir = tovrin::test::hostDataDir(home);
    if (!tovrin::test::storeMixedPort(dataDir, tovrin::test::freeLoopbackPort())) {
        return QStringLiteral("the settings could not be written in ") + dataDir;
    }
    QProcessEnvironment environment = startupEnvironment(
        home, qEnvironmentVariableIsEmpty("DISPLAY") ? StartupBackend::software : StartupBackend::gl);
    environment.insert(QStringLiteral("TOVRIN_BRIDGE_DIR"), QCoreApplication::applicationDirPath());
    environment.insert(QStringLiteral("TOVRIN_PROBE_DRIVE"), QStringLiteral("1"));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(TOVRIN_ENTRY_PROBE), {});
    if (!host.waitForStarted(10000)) {
        return QStringLiteral("the probe host did not start: ") + host.errorString();
    }
    QString log;
    const ::testing::AssertionResult signedIn = tovrin::test::probeSignIn(host, log, dataDir);
    endHost(host);
    if (!signedIn) {
        return QStringLiteral("the sign-in failed (it needs a Secret Service: see the head comment): ")
            + QString::fromStdString(signedIn.message()).right(2000);
    }
    const bool autoRun = tovrin::test::changeStoredConfig(dataDir, [](QJsonObject &config) {
        QJsonObject app = config.value(QStringLiteral("appSettingProps")).toObject();
        app.insert(QStringLiteral("autoRun"), true);
        config.insert(QStringLiteral("appSettingProps"), app);
    });
    return autoRun ? QString() : QStringLiteral("auto run could not be stored in ") + dataDir;
}

/// The home the sign-in left, made at the first call; empty with `error`
/// set when it could not be made.
QString signedInHome(QString &error)
{
    static QTemporaryDir home;
    static const QString failure = signInOnce(home.path());
    error = failure;
    return failure.isEmpty() ? home.path() : QString();
}

/// Copies the signed-in home's data and settings into `home`, with a mixed
/// port of this launch's own; false with `error` set when it fails.
bool copySignedInHome(const QString &home, int &mixedPort, QString &error)
{
    const QString from = signedInHome(error);
    if (from.isEmpty()) {
        return false;
    }
    for (const char *folder : {"data", "config"}) {
        std::error_code failed;
        std::filesystem::copy(QDir(from).filePath(QString::fromLatin1(folder)).toStdString(),
            QDir(home).filePath(QString::fromLatin1(folder)).toStdString(), std::filesystem::copy_options::recursive,
            failed);
        if (failed) {
            error = QStringLiteral("copying the signed-in home: ") + QString::fromStdString(failed.message());
            return false;
        }
    }
    mixedPort = tovrin::test::freeLoopbackPort();
    if (!tovrin::test::storeMixedPort(tovrin::test::hostDataDir(home), mixedPort)) {
        error = QStringLiteral("the mixed port could not be stored");
        return false;
    }
    return true;
}

struct LaunchFigures {
    double firstFrameMs = 0;
    double attachedMs = 0;
    double connectedMs = 0;
    double rssMb = 0;
    double pssMb = 0;
    double privateDirtyMb = 0;
    /// The largest mappings by RSS, "name MiB" each, largest first.
    QStringList largestMappings;
};

/// The mappings of /proc/<pid>/smaps with the most RSS, those of one file
/// (or all anonymous ones) together.
QStringList largestMappings(qint64 pid, int count)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression head(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ \\S+ \\S+ \\S+ \\S+\\s*(.*)$"));
    std::map<QString, qint64> rssKb;
    QString name;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            rssKb[name] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        } else if (const QRegularExpressionMatch match = head.match(QString::fromLatin1(line)); match.hasMatch()) {
            name = match.captured(1).isEmpty() ? QStringLiteral("[anon]") : QFileInfo(match.captured(1)).fileName();
        }
    }
    std::vector<std::pair<qint64, QString>> sorted;
    for (const auto &[file, kb] : rssKb) {
        sorted.emplace_back(kb, file);
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QStringList out;
    for (std::size_t i = 0; i < sorted.size() && i < static_cast<std::size_t>(count); ++i) {
        out.append(
            QStringLiteral("%1 %2").arg(sorted[i].second).arg(static_cast<double>(sorted[i].first) / 1024, 0, 'f', 1));
    }
    return out;
}

double smapsRollupMb(const QString &text, const QString &field)
{
    const QRegularExpressionMatch match = QRegularExpression(
        QStringLiteral("^") + field + QStringLiteral(":\\s+(\\d+) kB"), QRegularExpression::MultilineOption)
                                              .match(text);
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

/// One launch to "app attached" (and, connected, to the proxy mode's
/// change); with `idleMs`, the memory after that long.
std::optional<LaunchFigures> launchHost(
    StartupBackend backend, StartupHome start, std::optional<int> idleMs, QString &error)
{
    QTemporaryDir home;
    int mixedPort = 0;
    if (start == StartupHome::connected && !copySignedInHome(home.path(), mixedPort, error)) {
        return std::nullopt;
    }
    QProcess host;
    host.setProcessEnvironment(startupEnvironment(home.path(), backend));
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
    const bool attached = tovrin::test::waitWhileRunning(host, log, [&] {
        if (figures.firstFrameMs == 0) {
            const QRegularExpressionMatch match = firstFrame.match(log);
            if (match.hasMatch()) {
                figures.firstFrameMs = match.captured(1).toDouble();
            }
        }
        return log.contains(QStringLiteral("app attached"));
    });
    figures.attachedMs = static_cast<double>(clock.elapsed());
    if (!attached || figures.firstFrameMs == 0) {
        endHost(host);
        error = QStringLiteral("no first frame or attach in the log:\n") + log.right(2000);
        return std::nullopt;
    }
    if (start == StartupHome::connected) {
        const bool connected = tovrin::test::waitWhileRunning(
            host, log, [&] { return tovrin::test::desktopProxyMode(home.path()) == u"manual"; }, 60000);
        figures.connectedMs = static_cast<double>(clock.elapsed());
        const QString answer = connected ? tovrin::test::connectThroughMixedPort(mixedPort, startupService().origin())
                                         : QStringLiteral("the proxy mode never read 'manual'");
        if (answer != u"HTTP/1.1 200 Connection established") {
            endHost(host);
            error = QStringLiteral("not connected: ") + answer + u'\n' + log.right(2000);
            return std::nullopt;
        }
    }
    if (idleMs) {
        // Idle, with the log still read so that the host never waits on the pipe.
        (void)tovrin::test::waitWhileRunning(
            host, log, [] { return false; }, *idleMs);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(host.processId()));
        if (host.state() == QProcess::NotRunning || !rollup.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("the host ended while idle:\n") + log.right(2000);
            return std::nullopt;
        }
        const QString text = QString::fromLatin1(rollup.readAll());
        figures.rssMb = smapsRollupMb(text, QStringLiteral("Rss"));
        figures.pssMb = smapsRollupMb(text, QStringLiteral("Pss"));
        figures.privateDirtyMb = smapsRollupMb(text, QStringLiteral("Private_Dirty"));
        figures.largestMappings = largestMappings(host.processId(), 6);
    }
    endHost(host);
    return figures;
}

/// The run's backend and home from the benchmark's arguments, labelled;
/// false (skipped with the reason) when this machine cannot run them.
bool startupArguments(benchmark::State &state, StartupBackend &backend, StartupHome &start)
{
    backend = static_cast<StartupBackend>(state.range(0));
    start = static_cast<StartupHome>(state.range(1));
    state.SetLabel(std::string(backend == StartupBackend::software ? "software" : "gl")
        + (start == StartupHome::connected ? " connected" : " signed out"));
    if (startupService().origin().isEmpty()) {
        state.SkipWithError("the stand-in service did not start");
        return false;
    }
    if (backend == StartupBackend::gl && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("GL needs a display: run under xvfb-run");
        return false;
    }
    QString error;
    if (start == StartupHome::connected && signedInHome(error).isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return false;
    }
    return true;
}

void startupCases(benchmark::internal::Benchmark *benchmark)
{
    for (const StartupHome start : {StartupHome::signedOut, StartupHome::connected}) {
        for (const StartupBackend backend : {StartupBackend::software, StartupBackend::gl}) {
            benchmark->Args({static_cast<int>(backend), static_cast<int>(start)});
        }
    }
}

// Median, p95 and mean over the repetitions come from the statistics below.
void BM_FirstFrame(benchmark::State &state)
{
    StartupBackend backend{};
    StartupHome start{};
    if (!startupArguments(state, backend, start)) {
        return;
    }
    static bool warm[2][2] = {};
    QString error;
    if (!std::exchange(warm[state.range(0)][state.range(1)], true)) {
        (void)launchHost(backend, start, std::nullopt, error);
    }
    for (auto _ : state) {
        const std::optional<LaunchFigures> figures = launchHost(backend, start, std::nullopt, error);
        if (!figures) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.SetIterationTime(figures->firstFrameMs / 1000);
        state.counters["attached_ms"] = figures->attachedMs;
        if (start == StartupHome::connected) {
            state.counters["connected_ms"] = figures->connectedMs;
        }
    }
}
BENCHMARK(BM_FirstFrame)
    ->Apply(startupCases)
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

void BM_IdleMemory(benchmark::State &state)
{
    StartupBackend backend{};
    StartupHome start{};
    if (!startupArguments(state, backend, start)) {
        return;
    }
    QString error;
    for (auto _ : state) {
        const std::optional<LaunchFigures> figures = launchHost(backend, start, 10000, error);
        if (!figures) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.counters["rss_MiB"] = figures->rssMb;
        state.counters["pss_MiB"] = figures->pssMb;
        state.counters["private_dirty_MiB"] = figures->privateDirtyMb;
        const double rssGoalMb = 150;
        if (backend == StartupBackend::gl && figures->rssMb > rssGoalMb) {
            std::fprintf(stderr, "%s: RSS over %.0f MiB; largest mappings (MiB): %s\n",
                start == StartupHome::connected ? "gl connected" : "gl signed out", rssGoalMb,
                qPrintable(figures->largestMappings.join(QStringLiteral(", "))));
        }
    }
}
BENCHMARK(BM_IdleMemory)->Apply(startupCases)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The sign-in's credential goes under a service name of this run's own.
    tovrin::test::useOwnKeychainService();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
