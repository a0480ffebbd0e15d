#pragma once

#include "frame_codec.h"
#include "tovrin_bridge.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::bridge {

/// Socket notifiers are disabled at once and deleted later: they may be
/// dropped from inside their own activation.
struct LaterDeleter {
    void operator()(QSocketNotifier *notifier) const
    {
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
    }
};
using NotifierPtr = std::unique_ptr<QSocketNotifier, LaterDeleter>;

/// Sends a diagnostic line to the application's log function.
void logLine(const std::string &text);

/// @brief One listening Unix-domain socket and its connections, driven by
/// socket notifiers on the event loop's thread. Events reach the application
/// in a later turn and never inside its own calls: messages in the turn of
/// the notifier that read them, everything else posted.
class IpcServer : public QObject {
public:
    IpcServer(int listenFd, std::string path, dev_t device, ino_t inode, tovrin_ipc_event_fn event, void *ctx);
    ~IpcServer() override;

    void retain() { refs_.fetch_add(1); }
    void release();

    bool send(const char *data, std::size_t size, std::string &error);
    void allowPeer(std::int64_t pid);
    bool close(std::string &error);

private:
    struct Connection {
        int fd = -1;
        pid_t pid = 0;
        uid_t uid = 0;
        NotifierPtr reader;
        NotifierPtr writer;
        framing::FrameReader frames{TOVRIN_BRIDGE_MAX_FRAME};
        std::string out;
        std::size_t outPos = 0;
    };

    void acceptPending();
    /// Whether the listening socket hung up (shut down under us).
    [[nodiscard]] bool listenerHungUp() const;
    void watch(Connection &connection);
    void announce(std::unique_ptr<Connection> connection);
    void reject(Connection &connection);
    void readCurrent();
    void readWaiting(Connection *connection);
    void flushCurrent();
    /// Ends the current connection; with `report`, the application hears a
    /// disconnect (with the reason when there is one).
    void dropCurrent(bool report, const std::optional<std::string> &reason);
    static void shut(Connection &connection);
    void post(int kind, std::optional<std::uint32_t> peer, std::string data, std::optional<std::string> reason);
    /// Hands a message read in this turn to the application; false once the
    /// server was closed meanwhile.
    bool deliverMessage(std::uint32_t peer, std::string data);

    int listenFd_;
    std::string path_;
    dev_t device_;
    ino_t inode_;
    tovrin_ipc_event_fn event_;
    void *ctx_;
    std::atomic<int> refs_{1};
    bool closed_ = false;
    /// Events posted and not yet delivered.
    int pendingPosts_ = 0;
    bool delivering_ = false;
    /// Counts the connections made current, so a turn can tell that its
    /// connection was replaced while it handed over a message.
    std::uint64_t generation_ = 0;
    std::optional<std::int64_t> allowedPid_;
    NotifierPtr acceptor_;
    std::unique_ptr<Connection> current_;
    std::vector<std::unique_ptr<Connection>> waiting_;
};

/// Binds `path` owner-only; see tovrin_ipc_bind.
IpcServer *bindServer(const std::string &path, tovrin_ipc_event_fn event, void *ctx, std::string &error);

} // namespace tovrin::bridge
