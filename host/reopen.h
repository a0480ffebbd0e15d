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

    /// Starts listening, taking over a socket file that no host answers on.
    bool listen();

signals:
    /// A later launch asked to bring the application back, with its links.
    void reopened(const QStringList &urls);

private:
    void accept();

    QString socketPath_;
    QLocalServer server_;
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
