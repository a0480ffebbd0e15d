// The exit in a real child process (exit_child/main.cpp) with a real
// TovrinCore: the process must end by itself with code 0, keep the saved
// settings and the last selection, and leave no core behind.

#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "database/daos.h"
#include "database/database.h"
#include "support/child_process.h"
#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

using namespace tovrin;
using namespace tovrin::test;
using namespace std::chrono_literals;

namespace {

// Each test starts one child process in its own temporary home, then judges the exit from three
// sources: the process result, the lines the child printed and the files it left in that home. The
// core's process id is kept in the fixture as well as in the returned outcome, so cleanup still
// has it when a fatal check ends the test early.
class ExitSequenceTest : public ::testing::Test {
protected:
    // The defaults describe a failed exit, so an outcome that was never filled in cannot pass for
    // a normal end with code 0. The optional fields stay empty when the child did not print the
    // matching line.
    struct Outcome {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        std::optional<qint64> corePid;
        /// From the start of the exit to the moment the process had ended.
        std::optional<std::chrono::milliseconds> exitTook;
        QString output;
        QString log;
    };

    QTemporaryDir home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::optional<qint64> corePid;

    // This runs after a fatal assertion too, and does nothing when the child never reported a core
    // or that core is already gone.
    void TearDown() override
    {
        // Only when a check failed: nothing may outlive the test either.
        if (corePid && processAlive(*corePid)) {
            ::kill(static_cast<pid_t>(*corePid), SIGKILL);
        }
    }

    Outcome runChild(const QByteArray &standInSwitches)
    {
        QProcess child;
        QProcessEnvironment environment = environmentInHome(home.path());
        environment.insert(QStringLiteral("TOVRIN_STAND_IN"), QString::fromLatin1(standInSwitches));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TOVRIN_EXIT_CHILD), {home.path(), standInCorePath()});
        // A non-fatal check is needed here, because the fatal gtest assertions work only in
        // functions that return void.
        EXPECT_TRUE(child.waitForStarted(10000));
        const bool finished = child.waitForFinished(60000);
        // The end is read before any forced kill, so the time spent on cleaning up is not counted.
        // The child's own stamp is subtracted from this one, so both must be milliseconds of the
        // same monotonic clock.
        const auto ended = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        // A hung child is killed and reported, but the function goes on: its output must still be
        // parsed so that TearDown learns which core to kill.
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
            ADD_FAILURE() << "the child did not end by itself";
        }

        Outcome outcome;
        outcome.exitCode = child.exitCode();
        outcome.exitStatus = child.exitStatus();
        outcome.output = QString::fromUtf8(child.readAllStandardOutput());
        outcome.log = QString::fromUtf8(child.readAllStandardError());
        // The prefixes are cut off by length, 5 characters for "core " and 8 for "exiting ". "core
        // 4242" gives the id 4242, and "exiting 5000" with an end at 8200 gives 3200 ms.
        for (const QString &line : outcome.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("core "))) {
                outcome.corePid = line.mid(5).toLongLong();
            } else if (line.startsWith(QLatin1String("exiting "))) {
                outcome.exitTook = ended - std::chrono::milliseconds(line.mid(8).toLongLong());
            }
        }
        corePid = outcome.corePid;
        return outcome;
    }

    // Reads the home back through new Preferences and Database objects, so the values come from
    // what the child left on disk. Call it only after runChild has returned, when the child no
    // longer writes there.
    void expectNothingLost()
    {
        Preferences preferences([this]() { return Preferences::openIniFile(home.filePath("prefs.ini")); }, secrets);
        const std::optional<Json> saved = runTask(preferences.getConfigMap());
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(Config::fromJson(*saved).patchClashConfig.mixedPort, 7999);

        const QString file = home.filePath("profiles.db");
        Database database(fixedPath(file), secrets);
        const QList<Profile> stored = runTask(database.profilesDao().query());
        // Guards the call to first() below, which is invalid on an empty list. It leaves only this
        // helper, not the calling test.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().selectedMap,
            (QList<std::pair<QString, QString>>{{QStringLiteral("Proxy"), QStringLiteral("Tokyo")}}));
        runTask(database.close());
    }
};

TEST_F(ExitSequenceTest, ACoreThatIgnoresSigtermIsKilledWhenTheWatchdogEndsTheApp)
{
    const Outcome outcome = runChild("ignore-sigterm");

    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << qPrintable(outcome.log);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output) << qPrintable(outcome.log);
    // Both optionals are dereferenced further down, so the test has to stop here when one is
    // missing.
    ASSERT_TRUE(outcome.corePid.has_value()) << qPrintable(outcome.output);
    ASSERT_TRUE(outcome.exitTook.has_value()) << qPrintable(outcome.output);
    // The watchdog ended it: not before 3 s, and long before the core's own
    // 10 s stop limit.
    EXPECT_GE(*outcome.exitTook, 3000ms);
    EXPECT_LT(*outcome.exitTook, 10000ms);
    // The line that marks a completed exit must be absent, which shows that the watchdog cut the
    // sequence short.
    EXPECT_FALSE(outcome.log.contains(QStringLiteral("[APP] exit\n")));
    EXPECT_TRUE(
        outcome.log.contains(QStringLiteral("Core process %1 was still running at exit; killed").arg(*outcome.corePid)))
        << qPrintable(outcome.log);
    EXPECT_FALSE(processAlive(*outcome.corePid));
    expectNothingLost();
}

TEST_F(ExitSequenceTest, ACoreThatStopsAtOnceLetsTheAppEndBeforeTheWatchdog)
{
    const Outcome outcome = runChild("");

    EXPECT_EQ(outcome.exitStatus, QProcess::NormalExit) << qPrintable(outcome.log);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output) << qPrintable(outcome.log);
    ASSERT_TRUE(outcome.corePid.has_value()) << qPrintable(outcome.output);
    ASSERT_TRUE(outcome.exitTook.has_value()) << qPrintable(outcome.output);
    // The bound is the watchdog's 3 s from the test above, so an exit that had to wait for it
    // fails here.
    EXPECT_LT(*outcome.exitTook, 3000ms);
    EXPECT_TRUE(outcome.log.contains(QStringLiteral("[APP] exit\n"))) << qPrintable(outcome.log);
    EXPECT_FALSE(outcome.log.contains(QStringLiteral("was still running at exit")));
    EXPECT_FALSE(processAlive(*outcome.corePid));
    expectNothingLost();
}

} // namespace
