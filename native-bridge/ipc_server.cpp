#include "ipc_server.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovrin::bridge {

namespace {

std::string systemError(const std::string &what, int code)
{
    return what + ": " + std::strerror(code);
}

void closeFd(int fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace

IpcServer::IpcServer(int listenFd, std::string path, dev_t device, ino_t inode, tovrin_ipc_event_fn event, void *ctx)
    : listenFd_(listenFd)
    , path_(std::move(path))
    , device_(device)
    , inode_(inode)
    , event_(event)
    , ctx_(ctx)
{
    acceptor_ = NotifierPtr(new QSocketNotifier(listenFd_, QSocketNotifier::Read));
    QObject::connect(acceptor_.get(), &QSocketNotifier::activated, this, [this] { acceptPending(); });
}

IpcServer::~IpcServer()
{
    std::string ignored;
    close(ignored);
}

void IpcServer::release()
{
    if (refs_.fetch_sub(1) == 1) {
        std::string ignored;
        close(ignored);
        deleteLater();
    }
}

void IpcServer::post(int kind, std::optional<std::uint32_t> peer, std::string data, std::optional<std::string> reason)
{
    ++pendingPosts_;
    QMetaObject::invokeMethod(
        this,
        [this, kind, peer, data = std::move(data), reason = std::move(reason)] {
            --pendingPosts_;
            if (closed_) {
                return;
            }
            event_(ctx_, kind, peer ? 1 : 0, peer.value_or(0), data.data(), data.size(),
                reason ? reason->c_str() : nullptr);
        },
        Qt::QueuedConnection);
}

bool IpcServer::deliverMessage(std::uint32_t peer, std::string data)
{
    // A message read in a notifier's turn is that turn's own event: it goes
    // to the application at once, saving a turn of the event loop per frame.
    // It waits its turn behind anything still posted (a connect announced
    // from inside an application's call), and inside a delivery (an event
    // loop run by the application's callback) it is posted, so the order
    // holds.
    if (pendingPosts_ > 0 || delivering_) {
        post(TOVRIN_IPC_MESSAGE, peer, std::move(data), std::nullopt);
        return true;
    }
    // The application may close or release the server from its callback:
    // the reference keeps this object until the callback has returned.
    retain();
    delivering_ = true;
    event_(ctx_, TOVRIN_IPC_MESSAGE, 1, peer, data.data(), data.size(), nullptr);
    delivering_ = false;
    const bool open = !closed_;
    release();
    return open;
}

bool IpcServer::listenerHungUp() const
{
    pollfd entry{listenFd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void IpcServer::acceptPending()
{
    while (!closed_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            if (error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP || listenerHungUp()) {
                // The socket no longer listens (a shut-down listener reads as
                // ready yet accepts nothing): stop watching it, or its
                // notifier would fire for ever, and say the server ended.
                acceptor_.reset();
                post(TOVRIN_IPC_STOPPED, std::nullopt, {},
                    error == EAGAIN || error == EWOULDBLOCK ? std::string("the listening socket was shut down")
                                                            : systemError("accept failed", error));
                return;
            }
            if (error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED) {
                return;
            }
            post(TOVRIN_IPC_FAILED, std::nullopt, {}, systemError("accept failed", error));
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
            logLine(systemError("IPC peer credentials unavailable", errno));
            ::close(fd);
            continue;
        }
        connection->pid = credentials.pid;
        connection->uid = credentials.uid;
        // Another user's process never gets a word in, whatever its pid.
        if (credentials.uid != ::geteuid()) {
            reject(*connection);
            continue;
        }
        if (!allowedPid_) {
            // Our own uid but no launch yet: it waits until allowPeer names it.
            watch(*connection);
            waiting_.push_back(std::move(connection));
            continue;
        }
        if (connection->pid != *allowedPid_) {
            reject(*connection);
            continue;
        }
        announce(std::move(connection));
    }
}

void IpcServer::reject(Connection &connection)
{
    logLine("IPC peer rejected: uid " + std::to_string(connection.uid) + " pid " + std::to_string(connection.pid));
    shut(connection);
}

void IpcServer::shut(Connection &connection)
{
    connection.reader.reset();
    connection.writer.reset();
    closeFd(connection.fd);
    connection.fd = -1;
}

void IpcServer::watch(Connection &connection)
{
    connection.reader = NotifierPtr(new QSocketNotifier(connection.fd, QSocketNotifier::Read));
    Connection *raw = &connection;
    QObject::connect(connection.reader.get(), &QSocketNotifier::activated, this, [this, raw] {
        if (raw == current_.get()) {
            readCurrent();
        } else {
            readWaiting(raw);
        }
    });
}

void IpcServer::announce(std::unique_ptr<Connection> connection)
{
    // One core at a time: a newer connection replaces the current one without
    // a disconnect, so the application sees the next generation, not a loss.
    if (current_) {
        dropCurrent(false, std::nullopt);
    }
    if (!connection->reader) {
        watch(*connection);
    }
    current_ = std::move(connection);
    ++generation_;
    post(TOVRIN_IPC_CONNECTED, static_cast<std::uint32_t>(current_->pid), {}, std::nullopt);
    // Frames sent while it waited unannounced follow the announcement.
    while (current_->frames.hasFrame()) {
        post(TOVRIN_IPC_MESSAGE, static_cast<std::uint32_t>(current_->pid), current_->frames.takeFrame(), std::nullopt);
    }
}

void IpcServer::allowPeer(std::int64_t pid)
{
    allowedPid_ = pid;
    std::vector<std::unique_ptr<Connection>> waiting = std::move(waiting_);
    waiting_.clear();
    for (auto &connection : waiting) {
        if (connection->pid == pid) {
            announce(std::move(connection));
        } else {
            reject(*connection);
        }
    }
}

void IpcServer::readWaiting(Connection *connection)
{
    char buffer[65536];
    while (true) {
        const ssize_t n = ::recv(connection->fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            if (connection->frames.feed(buffer, static_cast<std::size_t>(n))) {
                continue;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // Gone (or broken) before it was ever announced: forget it quietly.
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->get() == connection) {
                shut(**it);
                waiting_.erase(it);
                break;
            }
        }
        return;
    }
}

void IpcServer::readCurrent()
{
    char buffer[65536];
    while (current_) {
        const ssize_t n = ::recv(current_->fd, buffer, sizeof(buffer), 0);
        if (n == 0) {
            if (current_->frames.midFrame()) {
                dropCurrent(true, std::string("connection ended inside a frame"));
            } else {
                dropCurrent(true, std::nullopt);
            }
            return;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                dropCurrent(true, systemError("read failed", errno));
            }
            return;
        }
        Connection *connection = current_.get();
        const std::uint64_t generation = generation_;
        const bool ok = connection->frames.feed(buffer, static_cast<std::size_t>(n));
        const auto peer = static_cast<std::uint32_t>(connection->pid);
        while (connection->frames.hasFrame()) {
            // Whatever the application did meanwhile (a close, a newer
            // connection), the rest is no longer this turn's to hand over.
            if (!deliverMessage(peer, connection->frames.takeFrame()) || generation != generation_ || !current_) {
                return;
            }
        }
        if (!ok) {
            dropCurrent(true, *connection->frames.error());
            return;
        }
        if (static_cast<std::size_t>(n) < sizeof(buffer)) {
            // Drained for now; the notifier fires again when more comes.
            return;
        }
    }
}

void IpcServer::dropCurrent(bool report, const std::optional<std::string> &reason)
{
    if (!current_) {
        return;
    }
    shut(*current_);
    const auto peer = static_cast<std::uint32_t>(current_->pid);
    current_.reset();
    if (report) {
        post(TOVRIN_IPC_DISCONNECTED, peer, {}, reason);
    }
}

bool IpcServer::send(const char *data, std::size_t size, std::string &error)
{
    if (closed_) {
        error = "IPC server is closed";
        return false;
    }
    if (!current_) {
        error = "no peer is connected";
        return false;
    }
    if (size > TOVRIN_BRIDGE_MAX_FRAME) {
        error = "frame of " + std::to_string(size) + " bytes exceeds the limit of "
            + std::to_string(TOVRIN_BRIDGE_MAX_FRAME) + " bytes";
        return false;
    }
    Connection &connection = *current_;
    const std::string head = framing::header(static_cast<std::uint32_t>(size));
    std::size_t sent = 0;
    if (connection.outPos == connection.out.size()) {
        // Nothing waiting: header and payload go out together, straight from
        // the caller's bytes; only what the socket cannot take is kept.
        iovec parts[2] = {{const_cast<char *>(head.data()), head.size()}, {const_cast<char *>(data), size}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t n = -1;
        do {
            n = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            dropCurrent(true, systemError("write failed", errno));
            return true;
        }
        sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (sent == head.size() + size) {
            return true;
        }
        connection.out.clear();
        connection.outPos = 0;
    }
    if (sent < head.size()) {
        connection.out.append(head, sent, std::string::npos);
        connection.out.append(data, size);
    } else {
        connection.out.append(data + (sent - head.size()), size - (sent - head.size()));
    }
    flushCurrent();
    return true;
}

void IpcServer::flushCurrent()
{
    Connection &connection = *current_;
    while (connection.outPos < connection.out.size()) {
        const ssize_t n = ::send(connection.fd, connection.out.data() + connection.outPos,
            connection.out.size() - connection.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            connection.outPos += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!connection.writer) {
                connection.writer = NotifierPtr(new QSocketNotifier(connection.fd, QSocketNotifier::Write));
                QObject::connect(connection.writer.get(), &QSocketNotifier::activated, this, [this] {
                    if (current_) {
                        flushCurrent();
                    }
                });
            }
            connection.writer->setEnabled(true);
            return;
        }
        dropCurrent(true, systemError("write failed", errno));
        return;
    }
    connection.out.clear();
    connection.outPos = 0;
    if (connection.writer) {
        connection.writer->setEnabled(false);
    }
}

bool IpcServer::close(std::string &error)
{
    if (closed_) {
        return true;
    }
    closed_ = true;
    acceptor_.reset();
    if (current_) {
        shut(*current_);
        current_.reset();
    }
    for (auto &connection : waiting_) {
        shut(*connection);
    }
    waiting_.clear();
    closeFd(listenFd_);
    listenFd_ = -1;
    // Remove the socket file only while it is still ours: someone may have
    // replaced it since.
    struct stat info { };
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            error = systemError("unable to remove " + path_, errno);
            return false;
        }
    }
    return true;
}

IpcServer *bindServer(const std::string &path, tovrin_ipc_event_fn event, void *ctx, std::string &error)
{
    sockaddr_un address{};
    // Bound at a scratch name beside the final one (see below): both must
    // fit sun_path with its terminating zero, or the copy would run past it.
    std::string parent = path;
    const auto slash = parent.rfind('/');
    parent = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : parent.substr(0, slash));
    std::string scratch = (parent == "/" ? std::string() : parent) + "/.tbXXXXXX";
    const std::string socketName = "/s";
    if (path.empty() || path.size() >= sizeof(address.sun_path)
        || scratch.size() + socketName.size() >= sizeof(address.sun_path)) {
        error = "Socket path is empty or too long: " + path;
        return nullptr;
    }
    struct stat existing { };
    if (::lstat(path.c_str(), &existing) == 0) {
        // A leftover of an earlier run goes; anything else at the path stays
        // and fails the bind, since removing it could break someone else.
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
            error = "Socket path " + path + " is taken by something that is not a socket of this user";
            return nullptr;
        }
        if (::unlink(path.c_str()) != 0) {
            error = systemError("unable to remove the stale socket " + path, errno);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        error = systemError("unable to inspect " + path, errno);
        return nullptr;
    }

    // Bind inside a fresh 0700 directory and move the socket into place only
    // once it is 0600, so no other user can ever connect to it.
    if (::mkdtemp(scratch.data()) == nullptr) {
        error = systemError("unable to create a private directory beside " + path, errno);
        return nullptr;
    }
    // mkdtemp filled in the name in place; the socket's path follows it.
    const std::string boundSocket = scratch + socketName;
    int fd = -1;
    const auto fail = [&](const std::string &what, int code) -> IpcServer * {
        error = systemError(what, code);
        closeFd(fd);
        ::unlink(boundSocket.c_str());
        ::rmdir(scratch.c_str());
        return nullptr;
    };

    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return fail("unable to create a socket", errno);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, boundSocket.c_str(), boundSocket.size() + 1);
    struct stat bound { };
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::chmod(boundSocket.c_str(), 0600) != 0 || ::listen(fd, 16) != 0
        || ::lstat(boundSocket.c_str(), &bound) != 0) {
        return fail("unable to bind " + path, errno);
    }
    // A rename keeps the inode, so the identity taken above is the final
    // file's, and nothing can fail once the socket is in place.
    if (::rename(boundSocket.c_str(), path.c_str()) != 0) {
        return fail("unable to bind " + path, errno);
    }
    ::rmdir(scratch.c_str());
    return new IpcServer(fd, path, bound.st_dev, bound.st_ino, event, ctx);
}

} // namespace tovrin::bridge
