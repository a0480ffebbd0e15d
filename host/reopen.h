#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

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

/// The reopen socket's path, in the user's runtime folder.
[[nodiscard]] QString reopenSocketPath();
/// The arguments that are links (an absolute URL with a scheme), at most
/// 4 KiB each.
[[nodiscard]] QStringList urlArguments(const QStringList &arguments);
/// Hands the activation and `urls` to a running host; false when none
/// answers at `socketPath`.
bool sendReopen(const QString &socketPath, const QStringList &urls);

} // namespace tovrin
