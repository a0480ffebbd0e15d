// The reopen socket between launches that race: only the launch that holds
// the lock beside the socket takes it, and a socket that answers is never
// removed.

#include "host/reopen.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <iostream>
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

// One launch in a process of its own: it listens and waits for a link, or
// ends at once when another launch holds the socket, as the host does.
void launchOnce(const QString &socketPath)
{
    ReopenServer server(socketPath);
    if (!server.listen()) {
        std::cout << "held" << std::endl;
        return;
    }
    std::cout << "listening" << std::endl;
    QStringList heard;
    QObject::connect(&server, &ReopenServer::reopened, [&heard](const QStringList &urls) { heard = urls; });
    ASSERT_TRUE(test::waitUntil([&heard] { return !heard.isEmpty(); }, std::chrono::seconds(60)));
    std::cout << "heard " << heard.join(u' ').toStdString() << std::endl;
}

TEST(ReopenLaunches, TwoRacingLaunchesLeaveTheFirstReachable)
{
    if (const QByteArray path = qgetenv("TOVRIN_REOPEN_LAUNCH"); !path.isEmpty()) {
        launchOnce(QFile::decodeName(path));
        return;
    }
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("tovrin-vpn.sock"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOVRIN_REOPEN_LAUNCH"), socketPath);
    // Each launch runs this one test whatever shard this process is.
    for (const char *name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"}) {
        environment.remove(QString::fromLatin1(name));
    }
    std::array<QProcess, 2> launches;
    for (QProcess &launch : launches) {
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ReopenLaunches.TwoRacingLaunchesLeaveTheFirstReachable")});
    }
    std::array<QByteArray, 2> outputs;
    const auto settled = [&](std::size_t i) {
        return launches[i].state() == QProcess::NotRunning || outputs[i].contains("listening\n");
    };
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!(settled(0) && settled(1)) && !deadline.hasExpired()) {
        for (std::size_t i = 0; i < launches.size(); ++i) {
            launches[i].waitForReadyRead(20);
            outputs[i] += launches[i].readAll();
        }
    }
    ASSERT_TRUE(settled(0) && settled(1)) << outputs[0].constData() << outputs[1].constData();
    const std::size_t first = outputs[0].contains("listening\n") ? 0 : 1;
    const std::size_t second = 1 - first;
    ASSERT_TRUE(outputs[first].contains("listening\n")) << outputs[0].constData() << outputs[1].constData();

    // The second launch ends without taking or removing the first's socket.
    // (waitForFinished is false for a process that has already ended.)
    ASSERT_TRUE(launches[second].state() == QProcess::NotRunning || launches[second].waitForFinished(60000));
    outputs[second] += launches[second].readAll();
    EXPECT_TRUE(outputs[second].contains("held\n")) << outputs[second].constData();
    EXPECT_EQ(launches[second].exitCode(), 0) << outputs[second].constData();

    const QString link = QStringLiteral("tovrin://install-config?url=x");
    EXPECT_TRUE(sendReopen(socketPath, {link}));
    ASSERT_TRUE(launches[first].waitForFinished(60000)) << outputs[first].constData();
    outputs[first] += launches[first].readAll();
    EXPECT_TRUE(outputs[first].contains("heard " + link.toUtf8() + "\n")) << outputs[first].constData();
    EXPECT_EQ(launches[first].exitCode(), 0) << outputs[first].constData();
}

} // namespace
} // namespace tovrin
