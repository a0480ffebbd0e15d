// The real host with libApp in a child process, in a home of its own with
// GLib's keyfile settings: the window's start after the first frame starts
// the core, and SIGTERM runs the exit, which ends the core and leaves the
// desktop's proxy settings off; the run warns about nothing.

#include "e2e/run_warnings.h"
#include "support/child_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace tovrin::test;

namespace {

class HostRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = environmentInHome(home.path());
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The exit's leak check reads full stacks, or what the QML engine's
        // own heap holds would not be known as Qt's.
        environment.insert(
            QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"));
        // A child must not run as one shard of this suite.
        environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        markQtMessages(environment);
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(TOVRIN_HOST), {});
        ASSERT_TRUE(host.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(5000);
        }
    }

    /// Reads the host's log until the line appears; false at the deadline.
    bool waitForLine(const QString &text, int milliseconds = 120000)
    {
        return waitWhileRunning(
            host, log, [&] { return log.contains(text); }, milliseconds);
    }

    QTemporaryDir home;
    QProcess host;
    QString log;
};

TEST_F(HostRunTest, TheWindowsStartRunsTheCoreAndSigtermEndsBoth)
{
    ASSERT_TRUE(waitForLine(QStringLiteral("first frame after"))) << log.toStdString();
    ASSERT_TRUE(waitForLine(QStringLiteral("init result: true"))) << log.toStdString();
    const QRegularExpressionMatch connected = QRegularExpression(QStringLiteral("IPC Connected: (\\d+)")).match(log);
    ASSERT_TRUE(connected.hasMatch()) << log.toStdString();
    const qint64 core = connected.captured(1).toLongLong();
    EXPECT_TRUE(processAlive(core));

    QDeadlineTimer ready(30000);
    while (!signalSetUp(host.processId(), "SigCgt", SIGTERM) && !ready.hasExpired()) {
        host.waitForReadyRead(100);
    }
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    ASSERT_TRUE(host.waitForFinished(60000)) << "the exit did not end the host";
    log += QString::fromUtf8(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << log.toStdString();
    // The offscreen platform keeps no window stack: showing the window
    // asks it to raise the window, which it cannot.
    static constexpr ExpectedWarning offscreen[]
        = {{"This plugin does not support raise()", "the offscreen platform cannot raise a window"}};
    const QStringList warnings = unexpectedWarnings(log, offscreen);
    EXPECT_TRUE(warnings.isEmpty()) << "the run warned:\n" << warnings.join(u'\n').toStdString();
    QDeadlineTimer gone(15000);
    while (processAlive(core) && !gone.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_FALSE(processAlive(core)) << "the core outlived the exit";

    // The desktop's proxy settings end off (the start cleared them, the
    // exit put them back): GLib writes them to its keyfile, if at all.
    EXPECT_NE(desktopProxyMode(home.path()), QStringLiteral("manual"));
}

} // namespace
