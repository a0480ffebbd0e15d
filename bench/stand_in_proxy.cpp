// Moving 256 MB through the stand-in core's mixed port (SOCKS5, DIRECT)
// against the same transfer straight to the receiving server, in one run.
// Goal: through the port at least half the direct throughput.

#include "bench_await.h"
#include "core/core_rpc_client.h"
#include "core/native_bridge.h"
#include "core/records/init_params.h"
#include "core/records/setup_params.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace tovrin;

namespace {

constexpr std::size_t kTotal = 256u * 1024u * 1024u;

int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// A loopback server that reads everything of one connection at a time.
class Sink {
public:
    Sink()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(fd_, 8);
        socklen_t length = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            std::string buffer(1 << 20, '\0');
            while (true) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                while (::recv(client, buffer.data(), buffer.size(), 0) > 0) { }
                ::close(client);
            }
        });
    }
    ~Sink()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void sendAll(int fd)
{
    static const std::string block(1 << 20, 'x');
    std::size_t sent = 0;
    while (sent < kTotal) {
        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) { }
}

struct Setup {
    QTemporaryDir home;
    QTemporaryDir sockets;
    std::shared_ptr<IpcCoreTransport> transport;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    QProcess core;
    std::uint16_t mixedPort = 0;
    Sink sink;

    Setup()
    {
        await(NativeBridge::instance().init());
        transport
            = std::make_shared<IpcCoreTransport>(sockets.filePath("core.sock"), NativeBridge::instance().binder());
        binding = std::make_unique<DesktopCoreTransportBinding>(transport);
        client = std::make_unique<CoreRpcClient>(*binding);
        await(binding->open());
        core.start(QDir(QCoreApplication::applicationDirPath()).filePath("TovrinCore"), {transport->unixSocketPath()});
        core.waitForStarted();
        binding->allowPeer(core.processId());
        (void)await(binding->waitUntilConnected(std::chrono::seconds(10)));
        (void)await(client->invoke(CoreMethod::initClash, InitParams{home.path(), 1}.toJson()));
        // A free port: bind, read it, let go.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
        mixedPort = ntohs(address.sin_port);
        ::close(probe);
        QFile config(QDir(home.path()).filePath("config.yaml"));
        config.open(QIODevice::WriteOnly);
        config.write("mixed-port: " + QByteArray::number(mixedPort) + "\nrules:\n  - MATCH,DIRECT\n");
        config.close();
        (void)await(client->invoke(CoreMethod::setupConfig, SetupParams{}.toJson()));
        (void)await(client->invoke(CoreMethod::startListener));
    }
    ~Setup()
    {
        core.terminate();
        core.waitForFinished();
    }
};

Setup *setup = nullptr;

void Direct(benchmark::State &state)
{
    for (auto _ : state) {
        const int fd = connectTo(setup->sink.port());
        sendAll(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThroughMixedPort(benchmark::State &state)
{
    for (auto _ : state) {
        const int fd = connectTo(setup->mixedPort);
        unsigned char greeting[] = {5, 1, 0};
        ::send(fd, greeting, sizeof(greeting), 0);
        unsigned char reply[10];
        ::recv(fd, reply, 2, MSG_WAITALL);
        const std::uint16_t port = htons(setup->sink.port());
        unsigned char request[10] = {5, 1, 0, 1, 127, 0, 0, 1, 0, 0};
        std::memcpy(request + 8, &port, 2);
        ::send(fd, request, sizeof(request), 0);
        ::recv(fd, reply, 10, MSG_WAITALL);
        sendAll(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(ThroughMixedPort)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup shared;
    setup = &shared;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
