// The whole run without screens (headless_run/main.cpp) in a child process
// against a real TovrinCore, from an empty home to the exit; then a fresh
// read of the home must find everything the run stored, and nothing left
// over.

#include "common/files/app_path.h"
#include "common/settings/memory_secret_store.h"
#include "common/settings/preferences.h"
#include "database/daos.h"
#include "database/database.h"
#include "support/child_process.h"
#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// SetUp runs the child to its end and gathers its output, so the test body only examines what is
// left: the printed lines, the core's request log and the files in the home. The helpers read from
// those and start nothing.
class HeadlessRunTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QStringList lines;
    QString log;
    // Stays empty when the run ended before it had printed the core's pid.
    std::optional<qint64> corePid;

    // A fatal failure in here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcess child;
        QProcessEnvironment environment = environmentInHome(home.path());
        // main.cpp does not read this variable; it is meant for the core that the run starts. The
        // log it asks for is what requests() reads.
        environment.insert(QStringLiteral("TOVRIN_STAND_IN"), QStringLiteral("log-requests=") + requestLog());
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TOVRIN_HEADLESS_RUN), {runHome(), standInCorePath()});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Two minutes for the whole run. A run that hangs is killed and given five seconds to go;
        // the failure is not fatal, so the output is still collected and TearDown learns the
        // core's pid.
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished(5000);
            ADD_FAILURE() << "the run did not end by itself";
        }
        exitCode = child.exitCode();
        exitStatus = child.exitStatus();
        lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        log = QString::fromUtf8(child.readAllStandardError());
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("core "))) {
                // Skips the five characters of "core ", so "core 4711" gives 4711.
                corePid = line.mid(5).toLongLong();
            }
        }
    }

    void TearDown() override
    {
        // Only when a check failed: nothing may outlive the test.
        if (corePid && processAlive(*corePid)) {
            ::kill(static_cast<pid_t>(*corePid), SIGKILL);
        }
    }

    /// The application's home inside the test's folder; the stand-in's
    /// request log sits beside it.
    [[nodiscard]] QString runHome() const { return home.filePath(QStringLiteral("app")); }
    // Outside runHome(), so the searches for leftover files do not come across it.
    [[nodiscard]] QString requestLog() const { return home.filePath(QStringLiteral("requests.jsonl")); }

    [[nodiscard]] QString output() const { return lines.join(QLatin1Char('\n')); }

    /// The line of the step, or an empty text.
    [[nodiscard]] QString stepLine(int step) const
    {
        // The space after the number is part of the prefix, so step 1 would not match a line of
        // step 10.
        const QString prefix = QStringLiteral("step %1 ").arg(step);
        for (const QString &line : lines) {
            if (line.startsWith(prefix)) {
                return line;
            }
        }
        return {};
    }

    /// The text after the first line that starts with the prefix.
    [[nodiscard]] QString valueOf(const QString &prefix) const
    {
        for (const QString &line : lines) {
            if (line.startsWith(prefix)) {
                // For "selected Beta" and the prefix "selected " this gives "Beta".
                return line.mid(prefix.size());
            }
        }
        return {};
    }

    // An empty optional means the line was not printed, which the test can then tell from any id.
    [[nodiscard]] std::optional<std::int64_t> profileId() const
    {
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("profile "))) {
                return line.mid(8).toLongLong();
            }
        }
        return std::nullopt;
    }

    /// Every request the stand-in received, in order.
    [[nodiscard]] QList<Json> requests() const
    {
        QFile file(requestLog());
        QList<Json> seen;
        // A missing log gives an empty list, so the check for setupConfig fails with its own
        // message.
        if (!file.open(QIODevice::ReadOnly)) {
            return seen;
        }
        const QList<QByteArray> rows = file.readAll().split('\n');
        for (const QByteArray &row : rows) {
            // Passes over rows that are not objects, such as the empty piece after the last line
            // break.
            if (row.startsWith('{')) {
                seen.append(Json::parse(row.toStdString(), nullptr, false));
            }
        }
        return seen;
    }

    /// Files under the folder, relative to it.
    [[nodiscard]] static QStringList filesUnder(const QString &folder)
    {
        QStringList names;
        // Hidden files are included, so leftovers with a leading dot are found too. A folder that
        // does not exist gives an empty list.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            names.append(QDir(folder).relativeFilePath(it.next()));
        }
        names.sort();
        return names;
    }
};

TEST_F(HeadlessRunTest, RunsFromAnEmptyHomeToTheExitAndLosesNothing)
{
    EXPECT_EQ(exitStatus, QProcess::NormalExit) << qPrintable(log);
    // Fatal, because what follows makes sense only after a complete run. The code names the place:
    // 14, for example, is step 4. The end of the log is printed with it.
    ASSERT_EQ(exitCode, 0) << qPrintable(output()) << "\n" << qPrintable(log.right(6000));
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        const QString line = stepLine(step);
        EXPECT_FALSE(line.isEmpty()) << qPrintable(output());
        EXPECT_FALSE(line.contains(QLatin1String("FAILED"))) << qPrintable(line);
    }
    // Step 8 is left out, as it can announce only its start.
    for (int step : {1, 2, 3, 4, 5, 6, 7}) {
        EXPECT_TRUE(stepLine(step).contains(QLatin1String(": ok"))) << qPrintable(stepLine(step));
    }
    EXPECT_TRUE(stepLine(5).contains(QLatin1String("no phase left"))) << qPrintable(stepLine(5));
    const QString selected = valueOf(QStringLiteral("selected "));
    ASSERT_FALSE(selected.isEmpty()) << qPrintable(output());
    // Step 4 takes the first member that the core is not on. With the core on Alpha after the
    // setup that is Beta, so Alpha here would mean that the core did not begin on the first
    // member.
    EXPECT_NE(selected, QStringLiteral("Alpha")) << "step 4 chose another member than the first";
    EXPECT_TRUE(stepLine(7).contains(QLatin1String("totals 0/0, run time none"))) << qPrintable(stepLine(7));
    const std::optional<std::int64_t> id = profileId();
    ASSERT_TRUE(id.has_value()) << qPrintable(output());

    // The core took the profile as an overlay on its file in the home.
    bool sawBase = false;
    for (const Json &request : requests()) {
        if (request.value("method", Json()) == Json("setupConfig")) {
            const Json arguments = request.value("arguments", Json());
            if (arguments.is_object() && arguments.contains("base") && arguments["base"].is_object()) {
                const QString path = QString::fromStdString(arguments["base"].value("path", std::string()));
                // One matching request is enough. The slash keeps a neighbouring folder whose name
                // merely begins like the home from counting.
                sawBase = sawBase || path.startsWith(runHome() + QLatin1Char('/'));
            }
        }
    }
    EXPECT_TRUE(sawBase) << "no setupConfig with a base in the home";

    // A fresh read of the home.
    const QString database = QDir(runHome()).filePath(AppPath::kDatabaseFileName);
    // Opened only after the child has ended, so this reads what reached the disk and not what the
    // run held in memory.
    Database db(fixedPath(database), secrets);
    const QList<Profile> stored = runTask(db.profilesDao().query());
    // Closed before the checks, so a fatal one does not leave the database open.
    runTask(db.close());
    // Fatal, because first() must not be called on an empty list.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, *id);
    EXPECT_EQ(stored.first().label, QStringLiteral("Local"));
    EXPECT_EQ(stored.first().type, ProfileType::file);
    // Compares the whole list: the choice of step 4 must be there and nothing else beside it.
    EXPECT_EQ(stored.first().selectedMap, (QList<std::pair<QString, QString>>{{QStringLiteral("Proxy"), selected}}));

    const QString preferencesFile = QDir(runHome()).filePath(AppPath::kPreferencesFileName);
    Preferences preferences([preferencesFile]() { return Preferences::openIniFile(preferencesFile); }, secrets);
    const std::optional<Json> saved = runTask(preferences.getConfigMap());
    ASSERT_TRUE(saved.has_value());
    // The saved settings must point at the profile of step 2, so the change of the current profile
    // has reached the file.
    EXPECT_EQ(Config::fromJson(*saved).currentProfileId, id);

    EXPECT_TRUE(QFile::exists(QDir(runHome()).filePath(QStringLiteral("profiles/%1.yaml").arg(*id))));
    EXPECT_TRUE(filesUnder(QDir(runHome()).filePath(QStringLiteral("tmp"))).isEmpty());
    EXPECT_TRUE(filesUnder(QDir(runHome()).filePath(QStringLiteral("responses"))).isEmpty());
    for (const QString &file : filesUnder(runHome())) {
        // Catches both forms of a temporary name: one that ends in .tmp, and one with something
        // after it, like "a.tmp.1".
        EXPECT_FALSE(file.endsWith(QLatin1String(".tmp")) || file.contains(QLatin1String(".tmp."))) << qPrintable(file);
    }
    ASSERT_TRUE(corePid.has_value()) << qPrintable(output());
    // The exit must have ended the core as well; the run's own code 0 does not show that.
    EXPECT_FALSE(processAlive(*corePid));
}

} // namespace
