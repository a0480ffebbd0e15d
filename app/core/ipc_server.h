#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

enum class IpcEventKind { connected, message, disconnected, failed, stopped };

/// @brief One event of an IPC server: a peer connected (its pid as the peer
/// number), one whole message, a disconnect, a failure of the server, or its
/// end when it stopped listening on its own (nothing follows that).
struct IpcEvent {
    IpcEventKind kind = IpcEventKind::connected;
    std::optional<std::uint32_t> peer;
    QByteArray data;
    /// A disconnect's or failure's reason.
    std::optional<QString> reason;

    bool operator==(const IpcEvent &) const = default;
};

/// @brief A listening socket server the core connects to. The transport is
/// written against this, so tests can drive it with a server of their own.
class IpcServer {
public:
    using EventHandler = std::function<void(const IpcEvent &)>;

    virtual ~IpcServer() = default;
    /// Events go here, in order, on the event loop, until close.
    virtual void setEventHandler(EventHandler handler) = 0;
    /// Hands one whole message to the connected peer; throws on failure.
    virtual void send(const QByteArray &frame) = 0;
    /// Only the process with this pid is announced as a peer.
    virtual void allowPeer(std::int64_t pid) = 0;
    /// Stops listening and drops every connection; no event follows.
    virtual QCoro::Task<void> close() = 0;
};

/// Binds a server on a socket path.
using IpcServerBinder = std::function<QCoro::Task<std::shared_ptr<IpcServer>>(QString path)>;

} // namespace tovrin
