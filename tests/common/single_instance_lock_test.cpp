/*
 * Tests a lock file that one process at a time may hold, with a real second process as the rival.
 * The probe process gets the path of the lock file and prints one line with its result; with the
 * extra argument "hold" it stays alive and keeps the lock. The tests read that line before they go
 * on, which puts the steps of the two processes in a fixed order.
 */
#include "common/system/single_instance_lock.h"

#include "support/fixed_path.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovrin {
namespace {

using test::fixedPath;
using test::runTask;

/// Starts the probe process on the lock file.
std::unique_ptr<QProcess> startProbe(const QString &path, bool hold)
{
    auto process = std::make_unique<QProcess>();
    QStringList arguments{path};
    if (hold) {
        arguments << QStringLiteral("hold");
    }
    process->start(QStringLiteral(TOVRIN_LOCK_PROBE), arguments);
    // This is EXPECT and not ASSERT because a fatal gtest assertion needs a function that returns
    // void.
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

// Waits up to ten seconds for output unless a full line is there already. A silent probe gives an
// empty array, which fails the caller's comparison instead of hanging the test.
QByteArray firstLine(QProcess &process)
{
    if (!process.canReadLine()) {
        process.waitForReadyRead(10000);
    }
    return process.readLine().trimmed();
}

TEST(SingleInstanceLock, SecondProcessIsRefusedAtOnce)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("TovrinVPN.lock"));
    SingleInstanceLock lock(fixedPath(path));
    ASSERT_TRUE(runTask(lock.acquire()));
    EXPECT_TRUE(runTask(lock.acquire())); // holding it already

    QElapsedTimer clock;
    clock.start();
    auto probe = startProbe(path, false);
    EXPECT_EQ(firstLine(*probe), "refused");
    ASSERT_TRUE(probe->waitForFinished(10000));
    EXPECT_EQ(probe->exitCode(), 1);
    // The limit covers the start, answer and exit of the probe together, so one that kept waiting
    // for the lock would go past it.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(lock.isHeld());
}

TEST(SingleInstanceLock, KilledHolderLeavesTheLockFree)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("TovrinVPN.lock"));
    auto holder = startProbe(path, true);
    // Once this line has arrived the other process holds the lock; without the wait, the two
    // processes would race for it.
    ASSERT_EQ(firstLine(*holder), "acquired");

    {
        SingleInstanceLock refused(fixedPath(path));
        EXPECT_FALSE(runTask(refused.acquire()));
    }
    holder->kill(); // SIGKILL: no chance to clean up
    // The kernel drops the lock when the dead process's descriptors are closed, so the exit has to
    // be awaited before the next attempt.
    ASSERT_TRUE(holder->waitForFinished(10000));

    SingleInstanceLock next(fixedPath(path));
    EXPECT_TRUE(runTask(next.acquire()));
}

// The host takes the lock before it loads the application: the application
// finds it held by its own process and holds it on, whatever the host's
// descriptor does; every other process is still refused.
TEST(SingleInstanceLock, ALockThisProcessHoldsIsTakenOver)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("TovrinVPN.lock"));
    const int host = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(host, 0);
    // flock belongs to this open file description, so a plain flock through a second open of the
    // file would conflict even within this process. acquire() has to succeed all the same.
    ASSERT_EQ(::flock(host, LOCK_EX | LOCK_NB), 0);

    SingleInstanceLock lock(fixedPath(path));
    EXPECT_TRUE(runTask(lock.acquire()));
    EXPECT_TRUE(lock.isHeld());
    ::close(host);

    // The host's descriptor is closed by now, so a refusal shows that the lock object keeps the
    // file locked by itself.
    auto probe = startProbe(path, false);
    EXPECT_EQ(firstLine(*probe), "refused");
    ASSERT_TRUE(probe->waitForFinished(10000));
    EXPECT_EQ(probe->exitCode(), 1);
}

TEST(SingleInstanceLock, FailureIsLoggedAndGivesFalse)
{
    test::TempHome home;
    test::LogCapture log;
    SingleInstanceLock lock(fixedPath(home.filePath(QStringLiteral("missing/dir/TovrinVPN.lock"))));
    EXPECT_FALSE(runTask(lock.acquire()));
    EXPECT_FALSE(lock.isHeld());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().first().startsWith(QStringLiteral("[APP] single instance lock acquire failed open failed for ")));
}

} // namespace
} // namespace tovrin
