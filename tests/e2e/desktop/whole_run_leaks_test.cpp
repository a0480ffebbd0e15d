// A person's whole run of the real host under LeakSanitizer: start, sign in
// as the stand-in service's seeded account, connect, lose the core and
// connect again, then SIGTERM and the ordered exit. The host runs with the
// leak check on and Qt Quick's software renderer (no GL driver, whose
// unloaded allocations would show as leaks of an unknown module); whatever
// the run left allocated and unreachable at exit is reported on its
// standard error, and the run fails on it, as on any warning it logs.

#include "e2e/run_warnings.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/probe_driver.h"
#include "support/signed_in_home.h"
#include "support/stand_in_service_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace tovrin {
namespace {

using namespace test;

/// The cores the host has connected to so far, by process id, in order.
QList<qint64> connectedCores(const QString &log)
{
    QList<qint64> cores;
    static const QRegularExpression connected(QStringLiteral("IPC Connected: (\\d+)"));
    for (auto match = connected.globalMatch(log); match.hasNext();) {
        cores.append(match.next().captured(1).toLongLong());
    }
    return cores;
}

class WholeRunLeaksTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(10000);
        }
    }

    QTemporaryDir home;
    QProcess host;
    QString log;
};

TEST_F(WholeRunLeaksTest, SignInConnectLoseTheCoreReconnectAndExitLeaveNothing)
{
    ASSERT_TRUE(home.isValid());
    StandInServiceProcess service(QStringLiteral(TOVRIN_SERVICE_PROGRAM));
    ASSERT_FALSE(service.origin().isEmpty()) << "the stand-in service did not start";
    const int mixedPort = freeLoopbackPort();
    ASSERT_GT(mixedPort, 0);
    const QString dataDir = hostDataDir(home.path());
    ASSERT_TRUE(storeMixedPort(dataDir, mixedPort));

    QProcessEnvironment environment = environmentInHome(home.path());
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("TOVRIN_BRIDGE_DIR"), QStringLiteral(TOVRIN_BIN_DIR));
    environment.insert(QStringLiteral("TOVRIN_SERVICE_CONFIG_URLS"), service.configUrls());
    environment.insert(QStringLiteral("TOVRIN_PROBE_DRIVE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    environment.insert(QStringLiteral("TOVRIN_SOAK_PROBE"), QStringLiteral("3600000,restart-lost-core"));
    // Full stacks for every allocation: Qt's libraries keep no frame
    // pointers, and only a full stack shows that what the QML engine's own
    // heap holds (which the check does not scan) was allocated there.
    environment.insert(
        QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
        QStringLiteral("suppressions=%1:print_suppressions=0").arg(QStringLiteral(TOVRIN_LSAN_SUPPRESSIONS)));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    markQtMessages(environment);
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(QStringLiteral(TOVRIN_ENTRY_PROBE), {});
    ASSERT_TRUE(host.waitForStarted(10000));

    ASSERT_TRUE(probeSignIn(host, log, dataDir));
    ASSERT_TRUE(probePress(host, QStringLiteral("connectButton")));
    ASSERT_TRUE(waitWhileRunning(host, log, [&] { return connectedCores(log).size() == 1; })) << log.toStdString();
    ASSERT_TRUE(probeAwaitShown(host, QStringLiteral("disconnectButton")));

    // The core is lost: its card tells the person, and the core is
    // restarted a second later (the long run's probe does it as a person
    // would); a new core runs.
    const qint64 lost = connectedCores(log).constFirst();
    ::kill(static_cast<pid_t>(lost), SIGKILL);
    ASSERT_TRUE(waitWhileRunning(host, log, [&] { return log.contains(QStringLiteral("message: Core was killed")); }))
        << log.toStdString();
    ASSERT_TRUE(waitWhileRunning(host, log, [&] {
        return connectedCores(log).size() == 2 && log.contains(QStringLiteral("soak probe: core restarted: true"));
    })) << log.toStdString();
    const qint64 core = connectedCores(log).constLast();
    EXPECT_NE(core, lost);

    // The ordered exit, then the leak check of the whole run.
    ASSERT_TRUE(signalSetUp(host.processId(), "SigCgt", SIGTERM));
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    const bool ended = host.waitForFinished(120000);
    log += QString::fromUtf8(host.readAllStandardError());
    ASSERT_TRUE(ended) << "the exit did not end the host\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("LeakSanitizer"))) << log.toStdString();
    const QStringList warnings = unexpectedWarnings(log);
    EXPECT_TRUE(warnings.isEmpty()) << "the run warned:\n" << warnings.join(u'\n').toStdString();
    // The exit ends the process without the check a normal end makes: it
    // must have made its own.
    EXPECT_TRUE(log.contains(QStringLiteral("leak check at exit: no leak"))) << log.toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << log.toStdString();
    QDeadlineTimer gone(15000);
    while (processAlive(core) && !gone.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_FALSE(processAlive(core)) << "the core outlived the exit";
}

} // namespace
} // namespace tovrin
