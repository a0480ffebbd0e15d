// Moving 256 MB (--size, in MB) through the stand-in core's mixed port
// (SOCKS5, DIRECT) against the same transfer straight to the receiving
// server, in one run. Goal: through the port at least half the direct
// throughput. Every transfer counts only when the SOCKS replies grant it and
// the server received every byte as sent.

#include "bench_await.h"
#include "bench_size.h"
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

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using namespace tovrin;

namespace {

/// The bytes of one transfer, from --size.
std::size_t total = 256u * 1024u * 1024u;
constexpr std::size_t blockSize = 1 << 20;
const std::string &block()
{
    static const std::string bytes(blockSize, 'x');
    return bytes;
}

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

/// A loopback server that reads everything of one connection at a time and
/// checks it: how many bytes came, and whether all were the ones sent.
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
            std::string buffer(blockSize, '\0');
            while (true) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                std::size_t received = 0;
                bool intact = true;
                ssize_t n = 0;
                while ((n = ::recv(client, buffer.data(), buffer.size(), 0)) > 0) {
                    intact = intact && std::memcmp(buffer.data(), block().data(), static_cast<std::size_t>(n)) == 0;
                    received += static_cast<std::size_t>(n);
                }
                // Published before the close that the sender waits for.
                received_ = intact ? received : 0;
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
    /// The bytes of the last connection, or 0 when any of them differed.
    [[nodiscard]] std::size_t received() const { return received_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> received_ = 0;
    std::thread thread_;
};

/// Sends the transfer and waits for the server to close; false when the
/// server did not get every byte intact.
bool sendAll(int fd, const Sink &sink)
{
    std::size_t sent = 0;
    while (sent < total) {
        const ssize_t n = ::send(fd, block().data(), std::min(blockSize, total - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) { }
    return sink.received() == total;
}

/// The SOCKS5 handshake for a CONNECT to the sink: false unless the proxy
/// takes no authentication and grants the connection.
bool socksConnect(int fd, std::uint16_t port)
{
    const unsigned char greeting[] = {5, 1, 0};
    unsigned char choice[2] = {};
    if (::send(fd, greeting, sizeof(greeting), MSG_NOSIGNAL) != sizeof(greeting)
        || ::recv(fd, choice, sizeof(choice), MSG_WAITALL) != sizeof(choice) || choice[0] != 5 || choice[1] != 0) {
        return false;
    }
    unsigned char request[10] = {5, 1, 0, 1, 127, 0, 0, 1, 0, 0};
    const std::uint16_t networkPort = htons(port);
    std::memcpy(request + 8, &networkPort, 2);
    // The reply: version, status, reserved, an IPv4 address and a port.
    unsigned char reply[10] = {};
    return ::send(fd, request, sizeof(request), MSG_NOSIGNAL) == sizeof(request)
        && ::recv(fd, reply, sizeof(reply), MSG_WAITALL) == sizeof(reply) && reply[0] == 5 && reply[1] == 0
        && reply[3] == 1;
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
        const bool delivered = sendAll(fd, setup->sink);
        ::close(fd);
        if (!delivered) {
            state.SkipWithError("the server did not receive every byte as sent");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThroughMixedPort(benchmark::State &state)
{
    for (auto _ : state) {
        const int fd = connectTo(setup->mixedPort);
        if (!socksConnect(fd, setup->sink.port())) {
            ::close(fd);
            state.SkipWithError("the mixed port did not grant the SOCKS5 connection");
            return;
        }
        const bool delivered = sendAll(fd, setup->sink);
        ::close(fd);
        if (!delivered) {
            state.SkipWithError("the server did not receive every byte as sent");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(ThroughMixedPort)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    total = static_cast<std::size_t>(bench::takeSizes(argc, argv, {256}).front()) * 1024u * 1024u;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup shared;
    setup = &shared;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
