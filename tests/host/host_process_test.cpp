/*
 * Runs the host executable as a child process and judges it from outside, by its output lines,
 * exit codes and reopen socket. The first host stays running while a test sends it signals, raw
 * socket bytes or a second launch. The lines it prints are gathered in one list, which the tests
 * both wait on and compare at the end. Each test waits for "loaded" before it acts, since only
 * then is the probe there to report what reaches it.
 */
#include "support/child_process.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

// The inner address is percent-encoded; the tests expect the same text back, so the link must
// cross from one process to the other without being decoded.
constexpr auto kLink = "tovrin://install-config?url=https%3A%2F%2Fexample.test%2Fsub";

// The host as the user starts it, with a probe in place of libApp, in a home
// and runtime folder of its own.
class HostProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment = test::environmentInHome(home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Tests leave the first host running on purpose, so it is ended here.
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    // The foreign bytes test looks for the reopen socket in this folder.
    [[nodiscard]] QString runtimeDir() const { return home.path() + QStringLiteral("/run"); }

    void start(QProcess &process, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TOVRIN_HOST_PROBE), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Reads the first host's output until `line` is among its lines `count` times.
    bool waitForLine(const QString &line, qsizetype count = 1)
    {
        // One deadline covers the whole wait, however many lines arrive meanwhile.
        const QDeadlineTimer deadline(20000);
        // Lines read earlier count as well, so a line that came before the call is found at once,
        // and a count of 2 means two since the list was last cleared.
        while (lines.count(line) < count) {
            if (deadline.hasExpired() || first.state() == QProcess::NotRunning) {
                return false;
            }
            // Short waits let the loop notice the deadline or the host's end. Only whole lines are
            // taken; a partial one stays buffered for the next round.
            first.waitForReadyRead(100);
            while (first.canReadLine()) {
                lines.append(QString::fromLocal8Bit(first.readLine()).trimmed());
            }
        }
        return true;
    }

    // A later launch: it must hand itself over and end with 0.
    void launchAgain(const QStringList &arguments, QString *output = nullptr)
    {
        QProcess second;
        start(second, arguments);
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        // The output is read after the process has ended, so it is complete.
        if (output != nullptr) {
            *output = QString::fromLocal8Bit(second.readAllStandardOutput());
        }
    }

    // Declared before the process, so the folder is removed only after the process object is gone.
    test::TempHome home;
    QProcessEnvironment environment;
    QProcess first;
    QStringList lines;
};

TEST_F(HostProcess, StartsHiddenWithThePluginsInOrder)
{
    start(first);
    ASSERT_TRUE(waitForLine(QStringLiteral("loaded")));
    // The application's version is the project's: the user agent and the
    // account page carry it.
    ASSERT_FALSE(QStringLiteral(TOVRIN_PROJECT_VERSION).isEmpty());
    ASSERT_TRUE(waitForLine(QStringLiteral("version ") + QStringLiteral(TOVRIN_PROJECT_VERSION)));
    ASSERT_TRUE(waitForLine(QStringLiteral("hidden")));
    // Checked after "hidden" has arrived, so it covers what was printed up to that point.
    EXPECT_FALSE(lines.contains(QStringLiteral("visible")));
    const QString errors = QString::fromLocal8Bit(first.readAllStandardError());
    // The line break at the end is part of the match, so a further plugin after WindowPlugin would
    // fail it as well as a changed order.
    EXPECT_TRUE(errors.contains(QStringLiteral(
        "[HOST] plugins: AppLinksPlugin, ConnectivityPlugin, DeviceInfoPlugin, AccentColorPlugin, FilePickerPlugin, "
        "FileSelectorPlugin, BarcodeScannerPlugin, PackageInfoPlugin, ScreenPlugin, PreferencesPlugin, SqlitePlugin, "
        "TrayPlugin, UrlLauncherPlugin, WifiSsidPlugin, WindowPlugin\n")))
        << errors.toStdString();
}

// SIGINT is a quit request: the application hears it, and the host, still
// running, then serves a later launch.
TEST_F(HostProcess, QuitRequestsAndLaterLaunchesReachTheApplication)
{
    start(first);
    ASSERT_TRUE(waitForLine(QStringLiteral("loaded")));
    ::kill(static_cast<pid_t>(first.processId()), SIGINT);
    ASSERT_TRUE(waitForLine(QStringLiteral("event: should-terminate")));
    ::kill(static_cast<pid_t>(first.processId()), SIGHUP);
    // The first event is still in the list, so waiting for one would return at once without SIGHUP
    // having done anything.
    ASSERT_TRUE(waitForLine(QStringLiteral("event: should-terminate"), 2));
    QString secondOutput;
    launchAgain({QString::fromLatin1(kLink)}, &secondOutput);
    EXPECT_FALSE(secondOutput.contains(QStringLiteral("loaded"))) << "the later launch never loads libApp";
    ASSERT_TRUE(waitForLine(QStringLiteral("link: ") + QString::fromLatin1(kLink)));
    // The whole list is compared: one event for each signal and one activate for the later launch,
    // with nothing extra.
    EXPECT_EQ(lines.filter(QStringLiteral("event:")),
        (QStringList{QStringLiteral("event: should-terminate"), QStringLiteral("event: should-terminate"),
            QStringLiteral("event: activate")}));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// Bytes that are not a reopen request change nothing; the socket still
// serves the next real launch.
TEST_F(HostProcess, ForeignBytesChangeNothing)
{
    start(first);
    ASSERT_TRUE(waitForLine(QStringLiteral("loaded")));
    // In order: broken JSON, a request that activates nothing, text that is no link, an entry that
    // is not a string, urls that is not a list, and 200000 open brackets, which is both long and
    // deeply nested.
    for (const QByteArray &bytes : {QByteArray("garbage{"), QByteArray(R"({"activate":false,"urls":[]})"),
             QByteArray(R"({"activate":true,"urls":["not a link"]})"), QByteArray(R"({"activate":true,"urls":[1]})"),
             QByteArray(R"({"activate":true,"urls":"x"})"), QByteArray(200000, '[')}) {
        QLocalSocket socket;
        socket.connectToServer(runtimeDir() + QStringLiteral("/tovrin-vpn.sock"));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        // The bytes are pushed out here because no event loop runs in the test to send them.
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }
    launchAgain({});
    ASSERT_TRUE(waitForLine(QStringLiteral("event: activate")));
    // The filter catches "link: " lines as well as "event: " ones, so a single activate shows that
    // none of the payloads above reached the application.
    EXPECT_EQ(lines.filter(QStringLiteral(": ")), (QStringList{QStringLiteral("event: activate")}));
}

// With no runtime folder of its own, the host's reopen socket still works
// when another account made the shared fallback folders first: Qt's own
// ("<tmp>/runtime-<user>") and the one XDG_RUNTIME_DIR names.
TEST_F(HostProcess, ASquattedFallbackFolderStillGivesAReopenSocket)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a folder as another account needs root";
    }
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // Open to every account with the sticky bit set, as a shared temporary folder usually is.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // Qt names its fallback folder after the user, so the name is looked up to build the same
    // path.
    const passwd *self = ::getpwuid(::getuid());
    ASSERT_NE(self, nullptr);
    const QString squatted = shared.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(self->pw_name));
    ASSERT_TRUE(QDir().mkpath(squatted));
    // Given to another account and then closed to others, so the folder exists but is not the
    // host's own.
    ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(squatted).constData(), 0700), 0);
    // Moves the child's temporary folder, so that Qt's fallback path leads to the folder made
    // above.
    environment.insert(QStringLiteral("TMPDIR"), shared.path());
    const QString socket = home.path() + QStringLiteral("/data/Tovrin/TovrinVPN/tovrin-vpn.sock");

    // The empty string stands for the pass with the variable unset; the second pass names the
    // other account's folder directly.
    for (const QString &runtime : {QString(), squatted}) {
        SCOPED_TRACE(runtime.isEmpty() ? "XDG_RUNTIME_DIR unset" : "XDG_RUNTIME_DIR another account's");
        if (runtime.isEmpty()) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        // Otherwise the "loaded" of the first pass would satisfy the wait in the second before the
        // new host is up.
        lines.clear();
        start(first);
        ASSERT_TRUE(waitForLine(QStringLiteral("loaded")));
        EXPECT_TRUE(QFileInfo(socket).exists()) << "the socket is in the data folder";
        QString secondOutput;
        launchAgain({QString::fromLatin1(kLink)}, &secondOutput);
        EXPECT_FALSE(secondOutput.contains(QStringLiteral("loaded"))) << "the later launch never loads libApp";
        ASSERT_TRUE(waitForLine(QStringLiteral("link: ") + QString::fromLatin1(kLink)));
        // The host must be gone before the next pass: the same process object is started again,
        // and a host still running would take over the new launch.
        first.kill();
        first.waitForFinished(5000);
    }
    // The test runs as root, which could write here despite the mode, so an empty folder shows
    // that the host left it alone.
    EXPECT_EQ(QDir(squatted).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

} // namespace
} // namespace tovrin
