// The reopen socket between launches that race: only the launch that holds
// the lock beside the socket takes it, and a socket that answers is never
// removed.

#include "host/reopen.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovrin {
namespace {

class ReopenRace : public ::testing::Test {
protected:
    [[nodiscard]] QString socketPath() const { return dir.filePath(QStringLiteral("tovrin-vpn.sock")); }

    // Whether `server` hears a later launch's link.
    static bool reaches(ReopenServer &server, const QString &path)
    {
        QStringList heard;
        const QMetaObject::Connection listening
            = QObject::connect(&server, &ReopenServer::reopened, [&heard](const QStringList &urls) { heard = urls; });
        const bool sent = sendReopen(path, {QStringLiteral("tovrin://install-config?url=x")});
        const bool arrived = sent && test::waitUntil([&heard] { return !heard.isEmpty(); });
        QObject::disconnect(listening);
        return arrived;
    }

    QTemporaryDir dir;
};

TEST_F(ReopenRace, ASecondLaunchLeavesTheFirstReachable)
{
    ReopenServer first(socketPath());
    ASSERT_TRUE(first.listen());
    {
        ReopenServer second(socketPath());
        EXPECT_FALSE(second.listen());
    }
    EXPECT_TRUE(reaches(first, socketPath())) << "the second launch took the first's socket";
    EXPECT_TRUE(QFile::exists(socketPath()));
}

TEST_F(ReopenRace, TheNextLaunchTakesTheSocketOnceTheFirstHasGone)
{
    {
        ReopenServer first(socketPath());
        ASSERT_TRUE(first.listen());
    }
    ReopenServer next(socketPath());
    ASSERT_TRUE(next.listen());
    EXPECT_TRUE(reaches(next, socketPath()));
}

TEST_F(ReopenRace, ASocketLeftByAHostThatDiedIsTakenOver)
{
    // A bound socket whose process is gone: the file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath()));

    ReopenServer server(socketPath());
    ASSERT_TRUE(server.listen());
    EXPECT_TRUE(reaches(server, socketPath()));
}

TEST_F(ReopenRace, ASocketThatAnswersIsNeverRemoved)
{
    // A host that listens without the lock (an earlier build, say).
    QLocalServer other;
    ASSERT_TRUE(other.listen(socketPath()));
    int connections = 0;
    QObject::connect(&other, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = other.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });

    auto server = std::make_unique<ReopenServer>(socketPath());
    EXPECT_FALSE(server->listen());
    server.reset();
    const int before = connections;
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    ASSERT_TRUE(probe.waitForConnected(5000)) << "the answering socket was removed";
    EXPECT_TRUE(test::waitUntil([&] { return connections > before; }));
}

} // namespace
} // namespace tovrin
