// Core calls over the real socket against the stand-in core, beside the floor
// for moving the same bytes: a bare Unix stream socket to a child process that
// sends every frame back, with blocking calls and buffers made beforehand.
// Goals: getIsInit at least half the echo's requests per second with a p99
// at most 3x the echo's; a ~5 MB getProxies answer, inline and spilled, at
// most 25x the 5 MB echo's median ("x_echo" gives the ratio of medians).

#include "bench_await.h"
#include "bench_size.h"
#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/records/setup_params.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace tovrin;

namespace {

// The bridge's framing: a 4-byte big-endian length, then the payload.
std::array<char, 4> frameHeader(std::size_t size)
{
    const auto length = static_cast<std::uint32_t>(size);
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
        static_cast<char>(length)};
}

std::string encodeFrame(std::string_view payload)
{
    const std::array<char, 4> header = frameHeader(payload.size());
    std::string out;
    out.reserve(payload.size() + header.size());
    out.append(header.data(), header.size());
    out.append(payload);
    return out;
}

/// Median and 99th percentile of the samples, in microseconds; the median
/// as a multiple of `floorMedian` when one is given.
double reportPercentiles(benchmark::State &state, std::vector<double> samples, double floorMedian = 0)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * double(samples.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["per_s"] = benchmark::Counter(double(samples.size()), benchmark::Counter::kIsRate);
    if (floorMedian > 0) {
        state.counters["x_echo"] = at(0.50) / floorMedian;
    }
    return at(0.50);
}

bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

/// Reads one frame whole into `payload` (grown only when too small); false
/// when the peer has gone.
bool receiveFrame(int fd, std::vector<char> &payload, std::size_t &size)
{
    unsigned char header[4];
    if (!receiveAll(fd, reinterpret_cast<char *>(header), sizeof header)) {
        return false;
    }
    size = (std::size_t(header[0]) << 24) | (std::size_t(header[1]) << 16) | (std::size_t(header[2]) << 8) | header[3];
    if (payload.size() < size) {
        payload.resize(size);
    }
    return receiveAll(fd, payload.data(), size);
}

/// The echo child: connects to the socket and sends every frame back.
int runEchoChild(const char *path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        return 1;
    }
    std::vector<char> payload;
    std::size_t size = 0;
    while (receiveFrame(fd, payload, size)) {
        const std::array<char, 4> header = frameHeader(size);
        if (!sendAll(fd, header.data(), header.size()) || !sendAll(fd, payload.data(), size)) {
            return 0;
        }
    }
    return 0;
}

/// The floor: a listening Unix socket, the echo child connected to it, and
/// blocking round trips over it.
struct EchoPair {
    QTemporaryDir dir;
    QProcess child;
    int listener = -1;
    int peer = -1;
    std::vector<char> answer;

    EchoPair()
    {
        const QByteArray path = dir.filePath("echo.sock").toUtf8();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::listen(listener, 1) != 0) {
            std::fprintf(stderr, "the echo socket cannot listen\n");
            std::exit(1);
        }
        child.start(QCoreApplication::applicationFilePath(), {"--echo-child", QString::fromUtf8(path)});
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~EchoPair()
    {
        ::close(peer);
        ::close(listener);
        child.waitForFinished(5000);
    }

    /// Sends an encoded frame and waits for it to come back whole.
    void roundTrip(const std::string &encoded)
    {
        std::size_t size = 0;
        if (!sendAll(peer, encoded.data(), encoded.size()) || !receiveFrame(peer, answer, size)
            || size + 4 != encoded.size()) {
            std::fprintf(stderr, "the echo child did not send the frame back\n");
            std::exit(1);
        }
    }
};

/// A core service running the stand-in with the given switches, a profile of
/// `proxies` proxies applied.
struct CoreRig {
    QTemporaryDir home;
    QTemporaryDir sockets;
    AppPath paths;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;

    CoreRig(const QByteArray &switches, int proxies)
        : paths([this]() -> QCoro::Task<QString> { co_return home.path(); },
            [this]() -> QCoro::Task<QString> { co_return home.filePath("tmp"); })
    {
        qputenv("TOVRIN_STAND_IN", switches);
        CoreServiceOptions options;
        options.socketPath = sockets.filePath("core.sock");
        options.corePath = QDir(QCoreApplication::applicationDirPath()).filePath("TovrinCore");
        const QString spill = home.filePath("responses");
        options.spillDirectory = [spill]() -> QCoro::Task<QString> { co_return QString(spill); };
        service = std::make_unique<CoreService>(options);
        controller = std::make_unique<CoreController>(*service, paths);
        (void)await(controller->start());
        (void)await(controller->init(1));
        QByteArray config = "mixed-port: 0\nproxies:\n";
        for (int i = 0; i < proxies; ++i) {
            config += "  - {name: proxy-" + QByteArray::number(i)
                + ", type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}\n";
        }
        config += "rules:\n  - MATCH,DIRECT\n";
        QFile file(home.filePath("config.yaml"));
        file.open(QIODevice::WriteOnly);
        file.write(config);
        file.close();
        (void)await(controller->setupConfig(SetupParams{}));
        qputenv("TOVRIN_STAND_IN", QByteArray());
    }
    ~CoreRig() { (void)await(controller->close()); }
};

EchoPair *echo = nullptr;
CoreRig *inlineRig = nullptr;
CoreRig *spillRig = nullptr;

// The size of the getProxies answer, which the large echo sends.
std::size_t answerBytes = 5u * 1024u * 1024u;
// Medians of the echoes, for the ratios of the calls measured after them.
double echoSmallMedian = 0;
double echoLargeMedian = 0;

void EchoSmall(benchmark::State &state)
{
    const std::string frame = encodeFrame(std::string(61, 'x'));
    std::vector<double> samples;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        echo->roundTrip(frame);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    echoSmallMedian = reportPercentiles(state, samples);
}
BENCHMARK(EchoSmall)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void EchoLarge(benchmark::State &state)
{
    const std::string frame = encodeFrame(std::string(answerBytes, 'x'));
    std::vector<double> samples;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        echo->roundTrip(frame);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    echoLargeMedian = reportPercentiles(state, samples);
}
BENCHMARK(EchoLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void GetIsInit(benchmark::State &state)
{
    std::vector<double> samples;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        benchmark::DoNotOptimize(await(inlineRig->controller->isInit()));
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    reportPercentiles(state, samples, echoSmallMedian);
}
BENCHMARK(GetIsInit)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void getProxies(benchmark::State &state, CoreRig &rig)
{
    std::vector<double> samples;
    QElapsedTimer timer;
    std::size_t size = 0;
    for (auto _ : state) {
        timer.start();
        const auto answer = await(rig.service->invokeMethod(CoreMethod::getProxies));
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
        if (size == 0 && answer) {
            size = answer->dump().size();
        }
    }
    reportPercentiles(state, samples, echoLargeMedian);
    state.counters["answer_bytes"] = double(size);
}

void GetProxiesInline(benchmark::State &state)
{
    getProxies(state, *inlineRig);
}
BENCHMARK(GetProxiesInline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void GetProxiesSpilled(benchmark::State &state)
{
    getProxies(state, *spillRig);
}
BENCHMARK(GetProxiesSpilled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--echo-child") == 0) {
        return runEchoChild(argv[2]);
    }
    // --size: the proxies of the profile; the default gives about 5 MB of
    // getProxies answer, inline below the 64 MB spill limit, and every
    // answer spilled.
    const int proxies = static_cast<int>(bench::takeSizes(argc, argv, {46000}).front());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    echo = new EchoPair();
    inlineRig = new CoreRig("spill-over=67108864", proxies);
    spillRig = new CoreRig("spill-over=0", proxies);
    if (const auto answer = await(inlineRig->service->invokeMethod(CoreMethod::getProxies))) {
        answerBytes = answer->dump().size();
    }
    benchmark::RunSpecifiedBenchmarks();
    delete spillRig;
    delete inlineRig;
    delete echo;
    benchmark::Shutdown();
    return 0;
}
