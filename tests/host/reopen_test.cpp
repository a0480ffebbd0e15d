// The reopen socket between launches that race: only the launch that holds
// the lock beside the socket takes it, and a socket that answers is never
// removed.

#include "host/reopen.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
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

// One launch in a process of its own, as the host claims its run: the data
// lock, then the reopen socket; it waits for a link, or ends at once when
// another launch holds the data. With TOVRIN_REOPEN_HOLD set it stops between
// the two until a line arrives on its standard input.
void launchOnce(const QString &socketPath)
{
    DataLock data(socketPath + QStringLiteral(".data"));
    ReopenServer server(socketPath);
    const auto between = [] {
        if (qEnvironmentVariableIsSet("TOVRIN_REOPEN_HOLD")) {
            std::cout << "between" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        }
    };
    if (claimLaunch(data, server, between) == LaunchClaim::end) {
        std::cout << "held" << std::endl;
        return;
    }
    std::cout << "listening" << std::endl;
    QStringList heard;
    QObject::connect(&server, &ReopenServer::reopened, [&heard](const QStringList &urls) { heard = urls; });
    ASSERT_TRUE(test::waitUntil([&heard] { return !heard.isEmpty(); }, std::chrono::seconds(60)));
    std::cout << "heard " << heard.join(u' ').toStdString() << std::endl;
}

/// Launches of `test` as processes of their own on one socket and data lock.
class Launches {
public:
    Launches(const QString &test, const QString &socketPath)
        : test_(test)
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("TOVRIN_REOPEN_LAUNCH"), socketPath);
        // Each launch runs this one test whatever shard this process is.
        for (const char *name :
            {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"}) {
            environment_.remove(QString::fromLatin1(name));
        }
    }

    void start(QProcess &launch, bool hold) const
    {
        QProcessEnvironment environment = environment_;
        if (hold) {
            environment.insert(QStringLiteral("TOVRIN_REOPEN_HOLD"), QStringLiteral("1"));
        }
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test_});
    }

private:
    QString test_;
    QProcessEnvironment environment_;
};

/// Reads `launch` until its output holds `line`, or it ends.
bool readUntil(QProcess &launch, QByteArray &output, const QByteArray &line)
{
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!output.contains(line) && !deadline.hasExpired()) {
        if (launch.state() == QProcess::NotRunning) {
            output += launch.readAll();
            return output.contains(line);
        }
        launch.waitForReadyRead(100);
        output += launch.readAll();
    }
    return output.contains(line);
}

TEST(ReopenLaunches, TwoRacingLaunchesLeaveTheFirstReachable)
{
    if (const QByteArray path = qgetenv("TOVRIN_REOPEN_LAUNCH"); !path.isEmpty()) {
        launchOnce(QFile::decodeName(path));
        return;
    }
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("tovrin-vpn.sock"));
    const Launches starter(QStringLiteral("ReopenLaunches.TwoRacingLaunchesLeaveTheFirstReachable"), socketPath);
    std::array<QProcess, 2> launches;
    for (QProcess &launch : launches) {
        starter.start(launch, false);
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

// A first launch held between its two locks: a second launch that comes
// then ends, and the first, once it goes on, takes the socket and is
// reachable. (Had the socket come first, the second would have taken the
// data and run without a socket while the first ended.)
TEST(ReopenLaunches, ALaunchHeldBetweenItsLocksStaysTheOneThatRunsAndIsReached)
{
    if (const QByteArray path = qgetenv("TOVRIN_REOPEN_LAUNCH"); !path.isEmpty()) {
        launchOnce(QFile::decodeName(path));
        return;
    }
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("tovrin-vpn.sock"));
    const Launches starter(
        QStringLiteral("ReopenLaunches.ALaunchHeldBetweenItsLocksStaysTheOneThatRunsAndIsReached"), socketPath);
    QProcess first;
    QByteArray firstOutput;
    starter.start(first, true);
    ASSERT_TRUE(readUntil(first, firstOutput, "between\n")) << firstOutput.constData();

    QProcess second;
    QByteArray secondOutput;
    starter.start(second, false);
    ASSERT_TRUE(second.waitForFinished(60000));
    secondOutput += second.readAll();
    EXPECT_TRUE(secondOutput.contains("held\n")) << secondOutput.constData();
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.constData();

    first.write("go\n");
    ASSERT_TRUE(readUntil(first, firstOutput, "listening\n")) << firstOutput.constData();
    const QString link = QStringLiteral("tovrin://install-config?url=x");
    EXPECT_TRUE(sendReopen(socketPath, {link}));
    ASSERT_TRUE(readUntil(first, firstOutput, "heard " + link.toUtf8() + "\n")) << firstOutput.constData();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << firstOutput.constData();
}

// With no runtime folder of its own, the socket goes to the data folder,
// which no other account can make first.
TEST(ReopenSocketFolder, AFolderAnotherAccountCouldMakeIsNeverUsed)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::WriteOther
            | QFile::ExeOther));
    const QString data = dir.filePath(QStringLiteral("data/Tovrin/TovrinVPN"));

    EXPECT_EQ(reopenSocketFolder(own, data), own);
    EXPECT_EQ(reopenSocketFolder(QString(), data), data);
    EXPECT_EQ(reopenSocketFolder(QStringLiteral("relative/run"), data), data);
    EXPECT_EQ(reopenSocketFolder(open, data), data) << "a runtime folder others may enter";
    EXPECT_EQ((QFileInfo(data).permissions() & 0x0077).toInt(), 0) << "the data folder is made owner-only";
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(own, link));
    EXPECT_EQ(reopenSocketFolder(link, data), data) << "a link in place of the runtime folder";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        EXPECT_EQ(reopenSocketFolder(own, data), data) << "a runtime folder of another account's";
    }
}

} // namespace
} // namespace tovrin
