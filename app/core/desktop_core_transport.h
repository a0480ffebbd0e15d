#pragma once

#include "core/completer.h"
#include "core/event_stream.h"
#include "core/ipc_server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace tovrin {

enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };

/// The socket is bound and listening.
struct TransportReady {
    bool operator==(const TransportReady &) const = default;
};

/// A core connected; generations count per transport from 1.
struct TransportConnected {
    int generation = 0;
    bool operator==(const TransportConnected &) const = default;
};

/// The connected core went away; with the library's reason as "IPC error:
/// <reason>" when it gave one.
struct TransportDisconnected {
    int generation = 0;
    std::optional<QString> error;
    bool operator==(const TransportDisconnected &) const = default;
};

/// The transport is unusable. `error` is what callers rethrow; `message` its
/// text. C++ keeps no stack trace with an exception, so none is carried.
struct TransportFailed {
    std::exception_ptr error;
    QString message;
};

using DesktopTransportEvent = std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

/// A wait for something that did not come in time.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief One socket between the application and the core. A transport that
/// failed or closed stays so; the lifecycle replaces it with a fresh one.
class DesktopCoreTransport {
public:
    virtual ~DesktopCoreTransport() = default;

    [[nodiscard]] virtual DesktopTransportState state() const = 0;
    /// The socket path the core is started with.
    [[nodiscard]] virtual QString unixSocketPath() const = 0;
    virtual EventStream<DesktopTransportEvent> &events() = 0;
    /// One whole protocol message each.
    virtual EventStream<QByteArray> &frames() = 0;
    /// Binds the socket; every call returns the one open operation.
    virtual QCoro::Task<void> open() = 0;
    /// Hands one frame to the core; synchronous.
    virtual void send(const QByteArray &frame) = 0;
    /// The current connection, or the next one within `limit`.
    virtual QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds limit) = 0;
    /// Closes for good; every call returns the one close operation.
    virtual QCoro::Task<void> close() = 0;
    /// Only the process with this pid is announced as the core.
    virtual void allowPeer(std::int64_t pid) = 0;
};

/// Draws another socket path, for when the one given is taken.
using SocketPathDraw = std::function<QString()>;

/// @brief The transport over an IPC server of the native bridge.
class IpcCoreTransport : public DesktopCoreTransport {
public:
    /// How many paths a bind tries when each is taken by something that is
    /// not a socket of this user.
    static constexpr int kSocketPathTries = 16;

    /// With `redraw`, a path taken by something else is given up for
    /// another (each logged), at most kSocketPathTries paths in all.
    IpcCoreTransport(QString unixSocketPath, IpcServerBinder binder, SocketPathDraw redraw = {});
    ~IpcCoreTransport() override;

    [[nodiscard]] DesktopTransportState state() const override { return state_; }
    [[nodiscard]] QString unixSocketPath() const override { return unixSocketPath_; }
    EventStream<DesktopTransportEvent> &events() override { return events_; }
    EventStream<QByteArray> &frames() override { return frames_; }
    QCoro::Task<void> open() override;
    void send(const QByteArray &frame) override;
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds limit) override;
    QCoro::Task<void> close() override;
    void allowPeer(std::int64_t pid) override;

private:
    QCoro::Task<void> runOpen();
    QCoro::Task<void> runClose();
    void handle(const IpcEvent &event);
    void fail(std::exception_ptr error);

    QString unixSocketPath_;
    IpcServerBinder binder_;
    SocketPathDraw redraw_;
    std::shared_ptr<IpcServer> server_;
    DesktopTransportState state_ = DesktopTransportState::idle;
    std::optional<TransportConnected> current_;
    std::optional<TransportFailed> failure_;
    int connections_ = 0;
    std::optional<std::int64_t> allowedPid_;
    std::optional<Completer<Done>> opening_;
    std::optional<Completer<Done>> closing_;
    EventStream<DesktopTransportEvent> events_;
    EventStream<QByteArray> frames_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// @brief Gives the RPC client and the lifecycle one pair of streams that
/// outlives every replacement of the transport underneath.
class DesktopCoreTransportBinding {
public:
    explicit DesktopCoreTransportBinding(std::shared_ptr<DesktopCoreTransport> transport);
    ~DesktopCoreTransportBinding();
    DesktopCoreTransportBinding(const DesktopCoreTransportBinding &) = delete;
    DesktopCoreTransportBinding &operator=(const DesktopCoreTransportBinding &) = delete;

    [[nodiscard]] DesktopTransportState state() const;
    [[nodiscard]] const std::shared_ptr<DesktopCoreTransport> &transport() const { return transport_; }
    QCoro::Task<void> open();
    void send(const QByteArray &frame);
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds limit);
    void allowPeer(std::int64_t pid);

    EventStream<DesktopTransportEvent> &events() { return events_; }
    EventStream<QByteArray> &frames() { return frames_; }

    /// Swaps the transport: a connected one is reported as failed first
    /// ("Connected IPC transport was replaced"), then closed.
    QCoro::Task<void> replace(std::shared_ptr<DesktopCoreTransport> next);
    /// Closes for good; every call returns the one close operation.
    QCoro::Task<void> close();

private:
    void forward();
    QCoro::Task<void> runClose();

    std::shared_ptr<DesktopCoreTransport> transport_;
    EventStream<DesktopTransportEvent> events_;
    EventStream<QByteArray> frames_;
    EventStream<DesktopTransportEvent>::Subscription eventForward_;
    EventStream<QByteArray>::Subscription frameForward_;
    bool closedForGood_ = false;
    std::optional<Completer<Done>> closing_;
};

/// The text of a transport failure's error.
[[nodiscard]] QString transportErrorText(const std::exception_ptr &error);

} // namespace tovrin
