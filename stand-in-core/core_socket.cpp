/*
 * Keeps one non-blocking Unix stream connection and moves framed messages over it, driven by Qt
 * socket notifiers, so it needs a running event loop. Incoming bytes pass through the frame reader
 * and leave as whole frames; an outgoing frame goes straight to the socket, and what does not fit
 * waits in a buffer for flush. Of that buffer the part before outPos_ is already sent, so nothing
 * waits when outPos_ equals its size. A closed peer or a failed read or write ends in end. onFrame
 * is called without a test, so it must be set before frames arrive.
 */
#include "core_socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovrin::standin {

CoreSocket::~CoreSocket()
{
    close();
}

// Says nothing to the owner: onEnded comes from end alone, so a new connection or the destructor
// does not report the old one as ended.
void CoreSocket::close()
{
    // Notifiers may be stopped from inside their own activation: disabled
    // here, deleted only with the next connection or this object.
    if (reader_) {
        reader_->setEnabled(false);
    }
    if (writer_) {
        writer_->setEnabled(false);
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool CoreSocket::connectTo(const std::string &path, int waitMs)
{
    // Half-read frames and unsent bytes of the former connection are dropped, even if the new
    // attempt fails. The notifiers are destroyed here, not just disabled, so this should not be
    // called from inside one of their activations.
    close();
    reader_.reset();
    writer_.reset();
    frames_ = framing::FrameReader(64u * 1024u * 1024u);
    out_.clear();
    outPos_ = 0;
    sockaddr_un address{};
    // The terminating zero has to fit as well: where sun_path has 108 bytes, as on Linux, 107
    // characters is the longest path.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        // A listener whose queue is full takes the connection once it
        // accepts; anything else (no socket, nobody listening) is a refusal.
        bool connected = false;
        if (errno == EAGAIN || errno == EINPROGRESS) {
            pollfd entry{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof(error);
            connected = ::poll(&entry, 1, waitMs) == 1 && (entry.revents & POLLOUT) != 0
                && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        if (!connected) {
            ::close(fd);
            return false;
        }
    }
    fd_ = fd;
    reader_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(reader_.get(), &QSocketNotifier::activated, reader_.get(), [this] { readAvailable(); });
    return true;
}

void CoreSocket::readAvailable()
{
    char buffer[65536];
    // The descriptor is tested again on each round, and between frames below, because a handler
    // may write an answer, and a failed write closes the socket.
    while (fd_ >= 0) {
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // Zero means the peer closed its side; errors other than the ones above are treated the
        // same way.
        if (n <= 0) {
            end();
            return;
        }
        if (!frames_.feed(buffer, static_cast<std::size_t>(n))) {
            // Only reading stops. The descriptor stays open, isConnected still holds and frames
            // can still be written.
            reader_->setEnabled(false);
            if (onFrameError) {
                onFrameError(*frames_.error());
            }
            return;
        }
        while (frames_.hasFrame() && fd_ >= 0) {
            onFrame(frames_.takeFrame());
        }
        if (static_cast<std::size_t>(n) < sizeof(buffer)) {
            // Drained for now; the notifier fires again when more comes.
            return;
        }
    }
}

void CoreSocket::writeFrame(std::string_view payload)
{
    if (fd_ < 0) {
        return;
    }
    const std::string head = framing::header(static_cast<std::uint32_t>(payload.size()));
    std::size_t sent = 0;
    if (out_.size() == outPos_) {
        // Nothing waiting: header and payload go out together, straight
        // from the caller's text.
        iovec parts[2]
            = {{const_cast<char *>(head.data()), head.size()}, {const_cast<char *>(payload.data()), payload.size()}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t n = -1;
        do {
            n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            end();
            return;
        }
        // A full socket leaves n at -1, which counts as nothing sent, so the whole frame is queued
        // below.
        sent = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (sent == head.size() + payload.size()) {
            return;
        }
        out_.clear();
        outPos_ = 0;
    }
    // The rest waits for room, after anything already waiting.
    if (sent < head.size()) {
        out_.append(head, sent, std::string::npos);
        out_.append(payload);
    } else {
        // The header is out, so only the payload's tail is kept. If the header had 4 bytes and 10
        // were sent, the payload would go on from its byte 6.
        out_.append(payload.substr(sent - head.size()));
    }
    if (!writer_) {
        writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        QObject::connect(writer_.get(), &QSocketNotifier::activated, writer_.get(), [this] { flush(); });
    }
    // Enabled only while bytes wait; a socket with room would otherwise wake the event loop again
    // and again for nothing.
    writer_->setEnabled(true);
}

void CoreSocket::flush()
{
    while (fd_ >= 0 && outPos_ < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + outPos_, out_.size() - outPos_, MSG_NOSIGNAL);
        if (n > 0) {
            outPos_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The notifier stays enabled and calls again once there is room; outPos_ remembers where
        // to go on.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        end();
        return;
    }
    out_.clear();
    outPos_ = 0;
    if (writer_) {
        writer_->setEnabled(false);
    }
}

void CoreSocket::end()
{
    if (fd_ < 0) {
        return;
    }
    // Closed before the callback, so the owner already sees isConnected as false, and a second
    // call for the same connection returns at the test above.
    close();
    if (onEnded) {
        onEnded();
    }
}

} // namespace tovrin::standin
