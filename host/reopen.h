#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <functional>

namespace tovrin {

/// @brief The running host's ear for later launches: a second launch hands
/// it the activation and its links over a local socket, then ends.
///
/// The socket is owner-only, only a peer of our own user id is heard, each
/// for at most one second and a bounded number of bytes, and anything that
/// is not a well-formed request is dropped.
class ReopenServer : public QObject {
    Q_OBJECT
public:
    explicit ReopenServer(QString socketPath, QObject *parent = nullptr);
    ~ReopenServer() override;

    /// Starts listening while holding the instance lock beside the socket
    /// ("<socket>.lock") for as long as the server lives. A launch that cannot
    /// take the lock leaves the socket alone, and a socket that answers is
    /// never removed: only a socket file that no host answers on is taken
    /// over.
    bool listen();

signals:
    /// A later launch asked to bring the application back, with its links.
    void reopened(const QStringList &urls);

private:
    void accept();

    QString socketPath_;
    QLocalServer server_;
    /// The held instance lock, or -1.
    int lockFd_ = -1;
};

/// @brief The application's data lock ("TovrinVPN.lock" in its data
/// folder), the one that says which launch runs.
///
/// The host takes it before the reopen socket, so that the launch that
/// holds the data also keeps the socket; the application finds it held by
/// its own process and goes on. Held until the process ends (or this goes).
class DataLock {
public:
    explicit DataLock(QString path);
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    enum class Outcome {
        /// This process holds it now.
        taken,
        /// Another process holds it.
        heldElsewhere,
        /// It cannot be opened; the application meets the same and says why.
        unavailable,
    };
    /// Takes the lock without waiting; the folder is made owner-only first.
    Outcome take();

private:
    QString path_;
    int fd_ = -1;
};

/// What a launch that reached no running host is to do.
enum class LaunchClaim {
    /// Run: it holds the data (and the reopen socket unless another host,
    /// one that never took the data lock, answers on it).
    run,
    /// End: another launch holds the data, and with it the socket.
    end,
};
/// Takes the data lock, then, only while holding it, the reopen socket:
/// two launches that race leave the one that holds the data reachable.
/// `between` runs between the two steps (tests hold a launch there).
LaunchClaim claimLaunch(DataLock &data, ReopenServer &reopen, const std::function<void()> &between = {});

/// The data lock's path: "TovrinVPN.lock" in the application's data folder.
[[nodiscard]] QString dataLockPath();

/// The folder of the reopen socket: `runtimeDirectory` when it is an
/// absolute folder of this user's that no one else may enter, else
/// `dataDirectory` (the application's data folder, made owner-only), never a
/// folder of the shared temporary folder that another account could make
/// first. Empty when neither is a folder of this user's.
[[nodiscard]] QString reopenSocketFolder(const QString &runtimeDirectory, const QString &dataDirectory);
/// The reopen socket's path, "tovrin-vpn.sock" in the folder of
/// `reopenSocketFolder` for $XDG_RUNTIME_DIR and the data folder.
[[nodiscard]] QString reopenSocketPath();
/// The arguments that are links (an absolute URL with a scheme), at most
/// 4 KiB each.
[[nodiscard]] QStringList urlArguments(const QStringList &arguments);
/// Hands the activation and `urls` to a running host; false when none
/// answers at `socketPath`.
bool sendReopen(const QString &socketPath, const QStringList &urls);

} // namespace tovrin
