#pragma once

#include "frame_codec.h"

#include <QSocketNotifier>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tovrin::standin {

/// @brief The core's end of the application's socket: a non-blocking Unix
/// socket that hands over whole frames and writes each frame at once.
///
/// A request is answered in the turn that read it: the frame goes out with
/// one system call while the socket has room, and only what does not fit
/// waits for the socket to drain. (A buffered socket object would take
/// another turn of the event loop, and wake it, for every answer.)
class CoreSocket {
public:
    /// Called with each whole frame, in order.
    std::function<void(std::string frame)> onFrame;
    /// Called once when the connection ends: the peer closed it, or a read
    /// or write failed.
    std::function<void()> onEnded;
    /// Called when a header announces a frame over the limit; nothing more
    /// is read.
    std::function<void(const std::string &error)> onFrameError;

    CoreSocket() = default;
    ~CoreSocket();
    CoreSocket(const CoreSocket &) = delete;
    CoreSocket &operator=(const CoreSocket &) = delete;

    /// Connects to `path`, waiting up to `waitMs` for a busy listener.
    /// False (and nothing open) when no listener took the connection.
    bool connectTo(const std::string &path, int waitMs);
    [[nodiscard]] bool isConnected() const { return fd_ >= 0; }
    /// Sends one frame (header and payload); what the socket cannot take at
    /// once follows as it drains.
    void writeFrame(std::string_view payload);

private:
    void readAvailable();
    void flush();
    void end();
    void close();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    framing::FrameReader frames_{64u * 1024u * 1024u};
    std::string out_;
    std::size_t outPos_ = 0;
};

} // namespace tovrin::standin
