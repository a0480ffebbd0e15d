// Core calls over the real socket against the stand-in core, beside a bare
// QLocalServer/QLocalSocket echo with the same framing to a child process.
// Goals: getIsInit at least half the echo's requests per second with a p99
// at most 3x the echo's; a ~5 MB getProxies answer, inline and spilled, at
// most 25x the 5 MB echo's median.

#include "bench_await.h"
#include "common/files/app_path.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/records/setup_params.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tovrin;

namespace {

// The bridge's framing: a 4-byte big-endian length, then the payload.
std::string encodeFrame(std::string_view payload)
{
    const auto size = static_cast<std::uint32_t>(payload.size());
    std::string out;
    out.reserve(payload.size() + 4);
    out.push_back(static_cast<char>(size >> 24));
    out.push_back(static_cast<char>(size >> 16));
    out.push_back(static_cast<char>(size >> 8));
    out.push_back(static_cast<char>(size));
    out.append(payload);
    return out;
}

/// Cuts a byte stream into frames.
class Frames {
public:
    void feed(const char *data, std::size_t size) { buffer_.append(data, size); }
    std::optional<std::string> next()
    {
        if (buffer_.size() - offset_ < 4) {
            compact();
            return std::nullopt;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(buffer_.data() + offset_);
        const std::size_t size
            = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
        if (buffer_.size() - offset_ - 4 < size) {
            compact();
            return std::nullopt;
        }
        std::string frame = buffer_.substr(offset_ + 4, size);
        offset_ += 4 + size;
        return frame;
    }

private:
    void compact()
    {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    std::string buffer_;
    std::size_t offset_ = 0;
};

/// Median and 99th percentile of the samples, in microseconds.
void reportPercentiles(benchmark::State &state, std::vector<double> samples)
{
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * double(samples.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["per_s"] = benchmark::Counter(double(samples.size()), benchmark::Counter::kIsRate);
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
    Frames reader;
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            return 0;
        }
        reader.feed(buffer.data(), static_cast<std::size_t>(n));
        while (auto frame = reader.next()) {
            const std::string out = encodeFrame(*frame);
            std::size_t sent = 0;
            while (sent < out.size()) {
                const ssize_t m = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (m <= 0) {
                    return 0;
                }
                sent += static_cast<std::size_t>(m);
            }
        }
    }
}

/// A QLocalServer with the bridge's framing and an echoing child process.
struct EchoPair {
    QTemporaryDir dir;
    QLocalServer server;
    QLocalSocket *peer = nullptr;
    QProcess child;
    Frames reader;
    int received = 0;

    EchoPair()
    {
        const QString path = dir.filePath("echo.sock");
        server.listen(path);
        child.start(QCoreApplication::applicationFilePath(), {"--echo-child", path});
        QEventLoop loop;
        QObject::connect(&server, &QLocalServer::newConnection, &loop, &QEventLoop::quit);
        if (!server.hasPendingConnections()) {
            loop.exec();
        }
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [this] {
            const QByteArray bytes = peer->readAll();
            reader.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            while (reader.next()) {
                ++received;
            }
        });
    }
    ~EchoPair()
    {
        peer->disconnectFromServer();
        child.waitForFinished(5000);
    }

    void roundTrip(const std::string &frame)
    {
        const int before = received;
        const std::string bytes = encodeFrame(frame);
        peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        while (received == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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

void EchoSmall(benchmark::State &state)
{
    const std::string frame(61, 'x');
    std::vector<double> samples;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        echo->roundTrip(frame);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    reportPercentiles(state, samples);
}
BENCHMARK(EchoSmall)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void EchoLarge(benchmark::State &state)
{
    const std::string frame(5u * 1024u * 1024u, 'x');
    std::vector<double> samples;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        echo->roundTrip(frame);
        samples.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    reportPercentiles(state, samples);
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
    reportPercentiles(state, samples);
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
    reportPercentiles(state, samples);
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // About 5 MB of getProxies answer; inline below the 64 MB spill limit,
    // and every answer spilled.
    constexpr int kProxies = 46000;
    echo = new EchoPair();
    inlineRig = new CoreRig("spill-over=67108864", kProxies);
    spillRig = new CoreRig("spill-over=0", kProxies);
    benchmark::RunSpecifiedBenchmarks();
    delete spillRig;
    delete inlineRig;
    delete echo;
    benchmark::Shutdown();
    return 0;
}
