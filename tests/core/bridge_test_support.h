#pragma once

// Helpers of the bridge and transport tests: a blocking socket peer that runs
// on its own thread, and waiting on the event loop for a condition.

#include "frame_codec.h"
#include "support/printers.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <ostream>

namespace tovrin::test {

/// @brief A plain blocking client of a Unix-domain socket with the bridge's
/// framing, for use on a thread of its own.
class BlockingPeer {
public:
    ~BlockingPeer() { disconnect(); }

    bool connectTo(const QString &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toUtf8();
        std::strncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path) - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }

    bool sendRaw(const std::string &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool sendFrame(const std::string &payload) { return sendRaw(framing::encode(payload)); }

    /// The next frame, or none when the connection ends first.
    std::optional<std::string> readFrame()
    {
        while (!reader_.hasFrame()) {
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0 || !reader_.feed(buffer, static_cast<std::size_t>(n))) {
                return std::nullopt;
            }
        }
        return reader_.takeFrame();
    }

    /// True when the other side has closed the connection.
    bool waitForEnd()
    {
        char buffer[256];
        while (true) {
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                return true;
            }
        }
    }

    void disconnect()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    framing::FrameReader reader_{64u * 1024u * 1024u};
};

/// A payload of `size` bytes that differs at every position mod 251.
inline std::string patternPayload(std::size_t size, int seed = 0)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>((i + static_cast<std::size_t>(seed)) % 251);
    }
    return out;
}

} // namespace tovrin::test
