/*
 * Binds a local socket through an IPC server, turns what the server reports into transport states,
 * events and frames, and relays them through a binding whose streams stay the same while the
 * transport beneath is swapped. A transport goes from open() through the binder to ready, then
 * moves between ready and connected as cores come and go, until a failure or a close ends it.
 * Opening and closing each run once as a detached coroutine, and every caller waits on one shared
 * Completer for the result. Streams are closed and handlers removed before any wait for a server
 * to close, so late reports reach nobody.
 */
#include "core/desktop_core_transport.h"

#include "base/common_print.h"
#include "core/state_error.h"

#include <QFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tovrin {

QString transportErrorText(const std::exception_ptr &error)
{
    return errorText(error);
}

namespace {

/// True when something other than a socket of this user holds the path.
bool isTakenByOther(const QString &path)
{
    struct stat info { };
    // lstat does not follow links, so a symbolic link at the path counts as taken even if it
    // points to a socket. When the lookup fails, for instance because nothing is there, the path
    // is not the obstacle and the binder's own error stands.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid();
}

// Copies of a Completer share one result, so a copy in a coroutine's frame can still be waited on
// or completed after the object holding the optional is gone.
template <typename T> T copyOf(const std::optional<T> &value)
{
    return *value;
}

// Waits for whichever comes first: a connection, a failure, the end of the stream or the limit.
// Ready and disconnected events do not end the wait. Subscription and timer are locals of the
// coroutine, so they last exactly as long as it does.
QCoro::Task<TransportConnected> awaitConnection(
    EventStream<DesktopTransportEvent> &events, std::chrono::milliseconds limit)
{
    Completer<TransportConnected> connected;
    auto subscription = events.listen(
        [connected](const DesktopTransportEvent &event) mutable {
            if (const auto *c = std::get_if<TransportConnected>(&event)) {
                connected.complete(*c);
            } else if (const auto *f = std::get_if<TransportFailed>(&event)) {
                connected.completeError(f->error);
            }
        },
        [connected]() mutable { connected.completeError(StateError(QStringLiteral("IPC transport is closed"))); });
    QTimer timer;
    timer.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, which is 500 ms on a limit of 10 s.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout,
        [connected]() mutable { connected.completeError(TimeoutError("IPC transport connection timed out")); });
    timer.start(limit);
    co_return co_await connected.wait();
}

} // namespace

IpcCoreTransport::IpcCoreTransport(QString unixSocketPath, IpcServerBinder binder, SocketPathDraw redraw)
    : unixSocketPath_(std::move(unixSocketPath))
    , binder_(std::move(binder))
    , redraw_(std::move(redraw))
{
}

IpcCoreTransport::~IpcCoreTransport()
{
    *alive_ = false;
    if (server_) {
        server_->setEventHandler({});
    }
}

QCoro::Task<void> IpcCoreTransport::open()
{
    if (state_ == DesktopTransportState::closed) {
        throw StateError(QStringLiteral("IPC transport is closed"));
    }
    if (failure_) {
        std::rethrow_exception(failure_->error);
    }
    // The Completer must exist before runOpen() is called: a QCoro task runs at once up to its
    // first suspension, and runOpen() copies the Completer at its start.
    if (!opening_) {
        opening_.emplace();
        runOpen();
    }
    const Completer<Done> opening = copyOf(opening_);
    co_await opening.wait();
}

QCoro::Task<void> IpcCoreTransport::runOpen()
{
    const auto alive = alive_;
    Completer<Done> opening = copyOf(opening_);
    state_ = DesktopTransportState::starting;
    try {
        // The loop works on copies because the transport may be destroyed during the wait for the
        // binder.
        const IpcServerBinder binder = binder_;
        const SocketPathDraw redraw = redraw_;
        QString path = unixSocketPath_;
        std::shared_ptr<IpcServer> server;
        for (int tries = 1; !server; ++tries) {
            std::exception_ptr refused;
            try {
                server = co_await binder(path);
            } catch (...) {
                refused = std::current_exception();
            }
            if (server) {
                break;
            }
            // Only a name someone else holds is given up; any other failure
            // would follow to the next name.
            if (!*alive || !redraw || !isTakenByOther(path)) {
                std::rethrow_exception(refused);
            }
            // With 16 tries, redraw() is called at most 15 times: if the sixteenth path is taken
            // too, the open fails here.
            if (tries == kSocketPathTries) {
                throw StateError(QStringLiteral("No free socket path after %1 tries: each was taken by something "
                                                "that is not a socket of this user, the last %2")
                                     .arg(kSocketPathTries)
                                     .arg(path));
            }
            const QString next = redraw();
            commonPrint.log(QStringLiteral("Socket path %1 is taken by something that is not our socket; trying %2")
                                .arg(path, next));
            path = next;
            // Keeps unixSocketPath() in step with the path being bound, since that is the one the
            // core has to be started with.
            unixSocketPath_ = path;
        }
        // The transport may have been closed or destroyed while the binder ran. runClose() found
        // no server_ then, so the new server has to be closed here. The flag is tested first
        // because state_ may no longer exist.
        if (!*alive || state_ == DesktopTransportState::closed) {
            co_await server->close();
            throw StateError(QStringLiteral("IPC transport is closed"));
        }
        server_ = std::move(server);
        state_ = DesktopTransportState::ready;
        commonPrint.log(QStringLiteral("IPC Ready"));
        // Ready enters the stream before the handler is set, so no connection can be announced
        // ahead of it.
        events_.add(TransportReady{});
        server_->setEventHandler([this, alive](const IpcEvent &event) {
            if (*alive) {
                handle(event);
            }
        });
        // A pid given before the server existed was only stored, and takes effect here.
        if (allowedPid_) {
            server_->allowPeer(*allowedPid_);
        }
        opening.complete(Done{});
    } catch (...) {
        // The task's result is dropped by open(), so the error has to travel through the
        // Completer. It is completed even when the transport is gone, or callers of open() would
        // wait on.
        const std::exception_ptr error = std::current_exception();
        if (*alive) {
            fail(error);
        }
        opening.completeError(error);
    }
}

void IpcCoreTransport::handle(const IpcEvent &event)
{
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed) {
        return;
    }
    switch (event.kind) {
    case IpcEventKind::connected: {
        commonPrint.log(
            event.peer ? QStringLiteral("IPC Connected: %1").arg(*event.peer) : QStringLiteral("IPC Connected"));
        // The count is not reset on a disconnect: a core that connects, leaves and connects again
        // yields connected 1, disconnected 1, connected 2.
        ++connections_;
        current_ = TransportConnected{connections_};
        state_ = DesktopTransportState::connected;
        events_.add(*current_);
        return;
    }
    case IpcEventKind::message:
        // The server already hands each event over in a turn of its own, so
        // the frame goes on at once: one event-loop turn less per answer.
        frames_.forward(event.data);
        return;
    case IpcEventKind::disconnected: {
        if (!current_) {
            return;
        }
        commonPrint.log(
            event.reason ? QStringLiteral("IPC Disconnected: ") + *event.reason : QStringLiteral("IPC Disconnected"));
        const int generation = current_->generation;
        current_.reset();
        // The server keeps listening, so a later connection can lead back to connected.
        state_ = DesktopTransportState::ready;
        std::optional<QString> error;
        if (event.reason) {
            error = QStringLiteral("IPC error: ") + *event.reason;
        }
        events_.add(TransportDisconnected{generation, error});
        return;
    }
    case IpcEventKind::failed:
        fail(std::make_exception_ptr(
            StateError(QStringLiteral("IPC error: ") + event.reason.value_or(QStringLiteral("unknown failure")))));
        return;
    // runClose() removes the handler before it closes the server, so a stop seen here was not
    // asked for.
    case IpcEventKind::stopped:
        fail(std::make_exception_ptr(StateError(QStringLiteral("IPC server stopped unexpectedly"))));
        return;
    }
}

// The first failure wins and is final. It is stored before the event goes out, and later calls to
// open() and waitUntilConnected() rethrow the same error.
void IpcCoreTransport::fail(std::exception_ptr error)
{
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed) {
        return;
    }
    const QString text = transportErrorText(error);
    commonPrint.log(QStringLiteral("IPC error: ") + text);
    current_.reset();
    failure_ = TransportFailed{error, text};
    state_ = DesktopTransportState::failed;
    events_.add(*failure_);
}

void IpcCoreTransport::send(const QByteArray &frame)
{
    if (state_ == DesktopTransportState::closed) {
        throw StateError(QStringLiteral("IPC transport is closed"));
    }
    // Only the server's presence is checked, not a connection: in the ready state a frame is still
    // handed to the server.
    if (!server_) {
        throw StateError(QStringLiteral("IPC transport is not open"));
    }
    server_->send(frame);
}

QCoro::Task<TransportConnected> IpcCoreTransport::waitUntilConnected(std::chrono::milliseconds limit)
{
    if (state_ == DesktopTransportState::closed) {
        throw StateError(QStringLiteral("IPC transport is closed"));
    }
    if (failure_) {
        std::rethrow_exception(failure_->error);
    }
    if (current_) {
        co_return std::as_const(*current_);
    }
    // Nothing here opens the transport, so in the idle state this simply waits until someone does
    // or the limit passes.
    co_return co_await awaitConnection(events_, limit);
}

void IpcCoreTransport::allowPeer(std::int64_t pid)
{
    allowedPid_ = pid;
    if (server_) {
        server_->allowPeer(pid);
    }
}

QCoro::Task<void> IpcCoreTransport::close()
{
    if (!closing_) {
        closing_.emplace();
        runClose();
    }
    const Completer<Done> closing = copyOf(closing_);
    co_await closing.wait();
}

QCoro::Task<void> IpcCoreTransport::runClose()
{
    Completer<Done> closing = copyOf(closing_);
    // Set before anything else so that a runOpen() still waiting for its binder sees the close and
    // disposes of its server itself.
    state_ = DesktopTransportState::closed;
    current_.reset();
    const std::shared_ptr<IpcServer> server = std::exchange(server_, nullptr);
    // Streams close before any wait: nothing the server still says after a
    // close reaches a listener.
    events_.close();
    frames_.close();
    std::exception_ptr error;
    if (server) {
        server->setEventHandler({});
        try {
            co_await server->close();
        } catch (...) {
            error = std::current_exception();
        }
    }
    // From the wait onwards only locals are used, so the transport may be destroyed while its
    // server is still closing.
    if (error) {
        closing.completeError(error);
    } else {
        closing.complete(Done{});
    }
}

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::shared_ptr<DesktopCoreTransport> transport)
    : transport_(std::move(transport))
{
    forward();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() = default;

void DesktopCoreTransportBinding::forward()
{
    // Assigning the subscriptions ties both streams to the current transport_, so this must run
    // again after each swap.
    eventForward_ = transport_->events().listen([this](const DesktopTransportEvent &event) { events_.forward(event); });
    frameForward_ = transport_->frames().listen([this](const QByteArray &frame) { frames_.forward(frame); });
}

DesktopTransportState DesktopCoreTransportBinding::state() const
{
    return transport_->state();
}

QCoro::Task<void> DesktopCoreTransportBinding::open()
{
    // The local copy keeps this transport alive through the wait even if replace() swaps
    // transport_ meanwhile.
    const auto transport = transport_;
    co_await transport->open();
}

void DesktopCoreTransportBinding::send(const QByteArray &frame)
{
    transport_->send(frame);
}

QCoro::Task<TransportConnected> DesktopCoreTransportBinding::waitUntilConnected(std::chrono::milliseconds limit)
{
    const auto transport = transport_;
    co_return co_await transport->waitUntilConnected(limit);
}

void DesktopCoreTransportBinding::allowPeer(std::int64_t pid)
{
    // The binding stores no pid, so one allowed before replace() is not carried over to the next
    // transport.
    transport_->allowPeer(pid);
}

QCoro::Task<void> DesktopCoreTransportBinding::replace(std::shared_ptr<DesktopCoreTransport> next)
{
    if (closedForGood_) {
        throw StateError(QStringLiteral("IPC transport binding is closed"));
    }
    const std::shared_ptr<DesktopCoreTransport> old = transport_;
    if (old->state() == DesktopTransportState::connected) {
        const QString text = QStringLiteral("Connected IPC transport was replaced");
        events_.add(TransportFailed{std::make_exception_ptr(StateError(text)), text});
    }
    // Both transports count generations from 1, so a late disconnect of the old generation 1 could
    // pass for the new one's if the old streams stayed attached.
    eventForward_.cancel();
    frameForward_.cancel();
    // The new transport is bound before the old one finishes closing, so
    // nothing it reports meanwhile is lost and no call reaches the old one.
    transport_ = std::move(next);
    forward();
    co_await old->close();
}

QCoro::Task<void> DesktopCoreTransportBinding::close()
{
    if (!closing_) {
        closing_.emplace();
        runClose();
    }
    const Completer<Done> closing = copyOf(closing_);
    co_await closing.wait();
}

QCoro::Task<void> DesktopCoreTransportBinding::runClose()
{
    Completer<Done> closing = copyOf(closing_);
    // Set before the wait so that replace() is refused from now on and cannot bring in a transport
    // that this close would miss.
    closedForGood_ = true;
    eventForward_.cancel();
    frameForward_.cancel();
    const std::shared_ptr<DesktopCoreTransport> transport = transport_;
    events_.close();
    frames_.close();
    try {
        co_await transport->close();
        closing.complete(Done{});
    } catch (...) {
        closing.completeError(std::current_exception());
    }
}

} // namespace tovrin
