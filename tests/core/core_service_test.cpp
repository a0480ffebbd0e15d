// The core service and facade against real TovrinCore processes (our
// stand-in core), over the native bridge's socket.

#include "base/common_print.h"
#include "base/constants.h"
#include "common/files/app_path.h"
#include "common/system/tun_core_copy.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "core/direct_core_launcher.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

#include "bridge_test_support.h"
#include "planted_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using test::standInCorePath;

/// True while a process of that pid exists (a reaped child does not).
bool processExists(std::int64_t pid)
{
    // Signal 0 delivers nothing and only probes the pid. A refusal such as EPERM still means the
    // process is there, so ESRCH alone counts as gone. An exited child that nobody has waited for
    // still answers, so waiting for false here also waits for the reaping.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

/// Our child processes running the core, zombies included.
int childCores()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    // Finds children by parent pid, for starts that fail before a test learns a pid. Entries with
    // no readable stat file, and processes that end between the listing and the open, are passed
    // over.
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "<pid> (<comm>) <state> <ppid> ..."
        const QString text = QString::fromUtf8(stat.readAll());
        // The name in parentheses may itself hold spaces or brackets, so the split starts after
        // the last one. With "412 (TovrinCore) S 400 1", after is "S", "400", "1", and after[1] is
        // the parent pid. The size check below covers a process that vanished and gave an empty
        // read.
        const qsizetype close = text.lastIndexOf(')');
        const QStringList after = text.mid(close + 2).split(' ');
        if (text.contains("(TovrinCore)") && after.size() > 1 && after[1] == self) {
            ++count;
        }
    }
    return count;
}

// Keeps the crash texts in order of arrival, so a test can compare the whole list and notice a
// second event as well as a wrong text.
class CrashRecorder : public CoreEventListener {
public:
    QStringList crashes;
    void onCrash(const QString &text) override { crashes.append(text); }
};

/// A core service of its own for each test, with short limits, the stand-in
/// as its core and a private home.
class CoreServiceProcessTest : public ::testing::Test {
protected:
    // The order of these members matters: they are destroyed in reverse, so the controller goes
    // before the service it refers to, and the service goes before the listener, the event manager
    // and the home folder.
    QTemporaryDir home;
    AppPath paths{[this]() -> QCoro::Task<QString> { co_return home.path(); },
        [this]() -> QCoro::Task<QString> { co_return home.filePath("tmp"); }};
    CoreEventManager events;
    CrashRecorder crashes;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    QList<std::int64_t> pids;

    void SetUp() override
    {
        // The core takes its behaviour from this variable in the environment it is started with,
        // so a test sets it before the start. Emptying it here and in TearDown keeps one test's
        // setting from reaching the next.
        qputenv("TOVRIN_STAND_IN", QByteArray());
        events.addListener(&crashes);
        // A sanitised core under a loaded machine can take seconds to come up
        // or to go: only a test that waits for a timeout shortens one.
        useTimeouts(DesktopCoreTimeouts{10s, 10s, 5s});
    }

    // Replaces the service and the controller with new ones using these limits. Call it before a
    // start: the old service is dropped without a close. The controller holds a reference to the
    // service, so it is reset first and built last.
    void useTimeouts(const DesktopCoreTimeouts &timeouts)
    {
        controller.reset();
        service
            = std::make_unique<CoreService>(test::standInCoreOptions(home.filePath("responses"), &events, timeouts));
        controller = std::make_unique<CoreController>(*service, paths);
    }

    void TearDown() override
    {
        qputenv("TOVRIN_STAND_IN", QByteArray());
        // A failed close is recorded and not rethrown, so the loop below still kills the cores
        // that are left and the listener is still removed.
        try {
            test::runTask(service->close(), 15s);
        } catch (const std::exception &error) {
            ADD_FAILURE() << "close failed: " << error.what();
        }
        for (const std::int64_t pid : pids) {
            if (processExists(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
        events.removeListener(&crashes);
    }

    /// The pid of the running core.
    std::int64_t runningPid()
    {
        // The state is a variant, and get_if gives null for each state but the running one. In
        // that case the test is marked as failed and 0 is returned in place of a pid.
        const auto *running = std::get_if<DesktopCoreRunning>(&service->lifecycle().state());
        if (running == nullptr) {
            ADD_FAILURE() << "no core is running";
            return 0;
        }
        // Remembered for TearDown, which kills what outlives the close. A pid recorded twice does
        // no harm, as its existence is checked before each kill.
        pids.append(running->session.pid());
        return running->session.pid();
    }

    // Runs a start that is expected to fail and hands its failure back for inspection. Other
    // exception types pass through to the test framework. If the start succeeds, the test is
    // marked as failed and an empty failure in the idle phase is returned, so the caller's own
    // comparisons fail too.
    DesktopCoreFailure startFailure()
    {
        try {
            test::runTask(controller->start(), 15s);
        } catch (const DesktopCoreFailure &failure) {
            return failure;
        }
        ADD_FAILURE() << "the start succeeded";
        return DesktopCoreFailure(QString(), DesktopCorePhase::idle, 0);
    }
};

TEST_F(CoreServiceProcessTest, StartsTheCoreWithTheSocketPathAsItsOnlyArgumentAndInitialisesIt)
{
    test::LogCapture log;
    const QString requests = home.filePath("requests.log");
    qputenv("TOVRIN_STAND_IN", ("log-requests=" + requests).toUtf8());
    EXPECT_EQ(test::runTask(controller->start(), 15s).outcome, CoreLifecycleOutcome::applied);
    EXPECT_TRUE(test::runTask(controller->init(12), 15s));
    EXPECT_TRUE(test::runTask(controller->isInit(), 15s));
    // The result is dropped on purpose: the call fails the test when no core is running and
    // records the pid for TearDown.
    runningPid();

    QFile file(requests);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString argv = QString::fromUtf8(file.readLine()).trimmed();
    const QStringList words = argv.split(' ');
    // Three words are the "argv:" label, the program and one argument. A further argument would
    // make four, and so would a space in either path.
    ASSERT_EQ(words.size(), 3) << argv.toStdString();
    EXPECT_EQ(words[0], "argv:");
    EXPECT_EQ(words[1], standInCorePath());
    // The folder is escaped so that its dots match only dots. The file name must be exactly 16
    // lowercase hexadecimal digits and ".sock", for example "00ff12ab34cd56ef.sock".
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(socketFolder()) + "/[0-9a-f]{16}\\.sock$")
                    .match(words[2])
                    .hasMatch())
        << words[2].toStdString();
    EXPECT_EQ(words[2], service->socketPath());
    // Standard error comes from another process and is not ordered with the replies over the
    // socket, so the line may still be on its way when the calls above have returned.
    EXPECT_TRUE(test::waitUntil([&] { return log.contains("TovrinCore: connected"); }))
        << "the core's standard error reaches the log";
    for (const QString &name : CoreController::kGeoFileNames) {
        EXPECT_TRUE(QFile::exists(home.filePath(name))) << name.toStdString();
    }
}

TEST_F(CoreServiceProcessTest, ACoreKilledWhileRunningGivesOneCrashEventNamingTheSignal)
{
    test::runTask(controller->start(), 15s);
    const std::int64_t pid = runningPid();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !crashes.crashes.isEmpty(); }));
    // Keeps the event loop turning after the first event, so that a second crash report for the
    // same death would arrive and break the comparison below.
    test::spinFor(300ms);
    EXPECT_EQ(crashes.crashes, QStringList{"Core was killed by SIGKILL"});
    EXPECT_EQ(phaseOf(service->lifecycle().state()), DesktopCorePhase::failed);
}

TEST_F(CoreServiceProcessTest, ACoreThatExitsWhileRunningGivesItsExitCode)
{
    qputenv("TOVRIN_STAND_IN", "crash-on=getProxies");
    test::runTask(controller->start(), 15s);
    runningPid();
    // The core exits when it gets this request, so the caller sees a failed method call. The crash
    // event travels separately and may come later, hence the wait on the next line.
    EXPECT_THROW(test::runTask(service->invokeMethod(CoreMethod::getProxies), 15s), CoreMethodException);
    ASSERT_TRUE(test::waitUntil([&] { return !crashes.crashes.isEmpty(); }));
    EXPECT_EQ(crashes.crashes, QStringList{"Core exited with code 3"});
}

TEST_F(CoreServiceProcessTest, AfterAKillTheNextCallFailsAtOnceWithTheDisconnect)
{
    test::runTask(controller->start(), 15s);
    const std::int64_t pid = runningPid();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !crashes.crashes.isEmpty(); }));
    // Started and finished within the same turn of the event loop: the call
    // waits for no connection and no timer.
    std::optional<QString> code;
    // Kept in a named variable because the coroutine reads its captures through the lambda object,
    // which has to outlive it.
    auto call = [&]() -> QCoro::Task<void> {
        try {
            co_await controller->isInit();
        } catch (const CoreMethodException &error) {
            code = error.code();
        }
    };
    // The task runs at once up to its first real suspension, and the event loop does not turn
    // before the check below. Had the call waited for a timer or the socket, code would still be
    // empty there.
    auto running = call();
    EXPECT_EQ(code, std::optional<QString>("transport_disconnected"));
}

TEST_F(CoreServiceProcessTest, ASquattedSocketNameLeadsToAnotherNameAndAWorkingCore)
{
    const QString squatted = unixSocketPath();
    QFile file(squatted);
    // NewOnly makes the open fail if the name already exists, so the test skips and never
    // overwrites a file it did not make.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        GTEST_SKIP() << squatted.toStdString() << " is in use";
    }
    file.write("squatter");
    file.close();
    test::LogCapture log;
    EXPECT_EQ(test::runTask(controller->start(), 15s).outcome, CoreLifecycleOutcome::applied);
    EXPECT_TRUE(test::runTask(controller->init(12), 15s));
    EXPECT_TRUE(test::runTask(controller->isInit(), 15s));
    runningPid();
    EXPECT_NE(service->socketPath(), squatted);
    // The replacement name becomes the one unixSocketPath() returns from now on, so this equality
    // and the inequality above together show that the shared choice moved.
    EXPECT_EQ(service->socketPath(), unixSocketPath());
    EXPECT_TRUE(log.contains(QStringLiteral("Socket path %1 is taken by something that is not our socket; trying %2")
                                 .arg(squatted, service->socketPath())));
    // The planted file must keep its content: the service is to step aside for something that is
    // not its socket, not delete or overwrite it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "squatter");
    file.remove();
}

namespace {

// In a process of its own with a fresh /tmp (a mount namespace of its own),
// where another account holds every name the application once drew in the
// shared /tmp: the core starts all the same, its socket in the private folder.
void startWithEveryOldSharedNameTaken()
{
    // What already lies in /tmp stays in sight (the build tree may be there,
    // and the test's home): each entry is bound back into the fresh /tmp
    // from the old one, reached through a descriptor opened before it hid.
    // Tests running beside this one make and remove their own folders there
    // meanwhile: an entry gone before it is bound is left out.
    const int old = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(old, 0) << std::strerror(errno);
    ASSERT_EQ(::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777"), 0) << std::strerror(errno);
    // The mount above covers the old directory's path, but the descriptor still refers to the
    // directory itself, so this /proc path leads to the covered entries.
    const QString through = QStringLiteral("/proc/self/fd/%1/").arg(old);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &entry : QDir(through).entryInfoList(everything)) {
        const QByteArray source = QFile::encodeName(through + entry.fileName());
        const QByteArray target = QFile::encodeName(QStringLiteral("/tmp/") + entry.fileName());
        // Tested before isDir(), which follows links. A bind mount would also follow the link and
        // bind its target, so the link is made anew with the same text.
        if (entry.isSymLink()) {
            char link[4096];
            const ssize_t length = ::readlink(source.constData(), link, sizeof link - 1);
            if (length < 0 && errno == ENOENT) {
                continue;
            }
            ASSERT_GE(length, 0) << source.constData();
            // readlink() writes no terminator. The size passed to it was one less than the buffer,
            // which leaves room for this byte even at the full length of 4095.
            link[length] = '\0';
            ASSERT_EQ(::symlink(link, target.constData()), 0) << target.constData();
            continue;
        }
        // A bind mount needs an existing target of matching kind: a directory for a directory, and
        // a plain empty file for the rest, sockets and devices included.
        if (entry.isDir()) {
            ASSERT_EQ(::mkdir(target.constData(), 0700), 0) << target.constData();
        } else {
            const int made = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(made, 0) << target.constData();
            ::close(made);
        }
        // MS_REC brings along whatever is mounted below the entry. If the source has vanished in
        // the meantime, the placeholder just made is removed again, so that no empty entry stays
        // under its name.
        if (::mount(source.constData(), target.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            ASSERT_EQ(errno, ENOENT) << target.constData() << ": " << std::strerror(errno);
            ASSERT_EQ(entry.isDir() ? ::rmdir(target.constData()) : ::unlink(target.constData()), 0);
        }
    }
    ::close(old);
    // Takes PondrelSocket_0.sock up to PondrelSocket_9999.sock and gives each to another user id,
    // which needs the right to change owners. O_EXCL makes the test stop if one of the names was
    // already bound in from the old /tmp.
    for (int n = 0; n < 10000; ++n) {
        const QByteArray name = QStringLiteral("/tmp/PondrelSocket_%1.sock").arg(n).toUtf8();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        ::close(fd);
    }
    // Must be set before the service is built, so that the socket path is drawn below this folder.
    // The permissions leave access to the owner alone. The variable is not restored, because this
    // process runs only this test.
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    QTemporaryDir home;
    AppPath paths([&home]() -> QCoro::Task<QString> { co_return home.path(); },
        [&home]() -> QCoro::Task<QString> { co_return home.filePath("tmp"); });
    CoreEventManager events;
    CoreService service(
        test::standInCoreOptions(home.filePath("responses"), &events, DesktopCoreTimeouts{10s, 10s, 5s}));
    CoreController controller(service, paths);
    test::LogCapture log;
    EXPECT_EQ(test::runTask(controller.start(), 15s).outcome, CoreLifecycleOutcome::applied);
    EXPECT_TRUE(test::runTask(controller.init(12), 15s));
    EXPECT_TRUE(test::runTask(controller.isInit(), 15s));
    EXPECT_TRUE(service.socketPath().startsWith(runtime.path() + "/TovrinVPN/")) << service.socketPath().toStdString();
    // The path check alone would also pass after a retry. The missing message shows that the first
    // name drawn was free.
    EXPECT_FALSE(log.contains("is taken by something that is not our socket"));
    // No fixture cleans up here, so the core has to be closed while the service, its home and the
    // event manager still exist.
    test::runTask(service.close(), 15s);
}

/// Points the authorised copy's folder elsewhere for one test.
class TunCopyFolder {
public:
    // directory() gives a reference to a setting shared by the whole process. The old value is
    // saved before the change and put back by the destructor, so a failed ASSERT that leaves the
    // test early restores it too. Copies are forbidden, since each would restore it again.
    explicit TunCopyFolder(const QString &folder)
        : saved_(TunCoreCopy::directory())
    {
        TunCoreCopy::directory() = folder;
    }
    ~TunCopyFolder() { TunCoreCopy::directory() = saved_; }
    TunCopyFolder(const TunCopyFolder &) = delete;
    TunCopyFolder &operator=(const TunCopyFolder &) = delete;

private:
    QString saved_;
};

// Follows the kernel's link to the file a process was started from, which tells the authorised
// copy from the core beside the executable even though both have the same file name.
QString executableOf(std::int64_t pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

} // namespace

TEST_F(CoreServiceProcessTest, TheAuthorisedCopyOfTheCoreRunsWhileItIsCurrent)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a root-owned copy needs root";
    }
    if (!QFile::exists("/usr/bin/setfacl")) {
        GTEST_SKIP() << "setfacl is missing";
    }
    // Beside the test program: the shared /tmp is open to every account.
    QTemporaryDir root(QCoreApplication::applicationDirPath() + "/tun-root-XXXXXX");
    ASSERT_TRUE(root.isValid());
    // A non-empty result names a place that others can write to. The copy would then not count as
    // root's alone, so the test skips.
    if (const QString unsafe = TunCoreCopy::writableByOthers(root.path()); !unsafe.isEmpty()) {
        GTEST_SKIP() << "the build folder is not root's alone: " << unsafe.toStdString();
    }
    // Declared after root, so it is destroyed first: the setting stops pointing into the temporary
    // folder before that folder is deleted.
    const TunCopyFolder folder(root.filePath("tovrin-vpn"));
    const QString copy = TunCoreCopy::path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(standInCorePath(), copy));
    ASSERT_EQ(::chown(QFile::encodeName(copy).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0700), 0);
    // Adding the named user makes setfacl recompute the mask as r-x, which shows in the group
    // position of the mode: 0700 reads as 0750 afterwards, though the group entry itself grants
    // nothing. A chmod after this step would alter the mask.
    ASSERT_EQ(
        QProcess::execute("/usr/bin/setfacl", {"-m", QStringLiteral("u:%1:r-x,g::---,o::---").arg(::getuid()), copy}),
        0);

    // The caller's environment points Qt at a planted plugin; the copy starts
    // with the launcher's own environment alone.
    const QString mark = test::plantPlugin(root.filePath("plant"));
    for (const QString &name : test::qtPathVariables()) {
        qputenv(name.toLocal8Bit().constData(), QFile::encodeName(root.filePath("plant")));
    }
    // Runs on each way out of the test, so the plant does not reach processes started by later
    // tests.
    const auto restore = qScopeGuard([] {
        for (const QString &name : test::qtPathVariables()) {
            qunsetenv(name.toLocal8Bit().constData());
        }
    });
    test::runTask(controller->start(), 15s);
    const std::int64_t pid = runningPid();
    EXPECT_EQ(executableOf(pid), copy);
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    // The kernel separates the entries with NUL bytes. They are sorted because their order carries
    // no meaning. Comparing the full list also shows that neither the plugin paths nor
    // TOVRIN_STAND_IN got through.
    QStringList variables = QString::fromLocal8Bit(environment.readAll()).split(QChar(0), Qt::SkipEmptyParts);
    variables.sort();
    EXPECT_EQ(variables, (QStringList{"LANG=C.UTF-8", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}));
    EXPECT_FALSE(QFile::exists(mark)) << "the copy loaded a plugin the caller's environment named";

    // A copy that no longer matches the core never runs; the core beside the
    // executable runs in the application's environment, plant and all.
    QFile core(standInCorePath());
    ASSERT_TRUE(core.open(QIODevice::ReadOnly));
    QFile changed(copy + ".new");
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    // One extra newline at the end leaves the program runnable, so if it does not run, that is due
    // to the comparison with the core and not to a broken file.
    changed.write(core.readAll() + QByteArray("\n"));
    changed.close();
    ASSERT_EQ(::chmod(QFile::encodeName(changed.fileName()).constData(), 0750), 0);
    // The old copy is still running, and writing to a running executable fails with ETXTBSY.
    // Renaming swaps the directory entry in one step and leaves the running file alone.
    ASSERT_EQ(::rename(QFile::encodeName(changed.fileName()).constData(), QFile::encodeName(copy).constData()), 0);
    test::runTask(controller->restart(), 15s);
    EXPECT_EQ(executableOf(runningPid()), standInCorePath());
    // This is the control for the earlier check: the same plant does leave its mark when the
    // environment is passed on, so its absence after the first start means something.
    EXPECT_TRUE(QFile::exists(mark)) << "the planted plugin is not one Qt loads";
}

TEST(CoreSocketFolder, EveryNameOnceDrawnInTheSharedTmpTakenStillStartsTheCore)
{
    // The test runs twice. The outer run starts this program again with the variable set, and the
    // inner run, which finds it set, does the real work inside its own mount namespace.
    if (qEnvironmentVariableIsSet("TOVRIN_PRIVATE_TMP")) {
        startWithEveryOldSharedNameTaken();
        return;
    }
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty()) {
        GTEST_SKIP() << "unshare is missing";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOVRIN_PRIVATE_TMP", "1");
    // The child runs this one test whatever shard this process is.
    for (const char *name : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"}) {
        // With the shard settings left in, the child could assign this test to another shard and
        // run nothing. With GTEST_OUTPUT left in, it could write over the parent's report.
        environment.remove(QString::fromLatin1(name));
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the mounts made by the child out of the parent's namespace, where
    // they would cover /tmp for the other programs.
    child.start(unshare,
        {"--mount", "--propagation", "private", "--", QCoreApplication::applicationFilePath(),
            "--gtest_filter=CoreSocketFolder.EveryNameOnceDrawnInTheSharedTmpTakenStillStartsTheCore"});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromUtf8(child.readAll());
    // An error line from unshare itself at the start of the output means the namespace could not
    // be made, for instance for lack of privilege. That is a reason to skip, not a failure.
    if (output.startsWith("unshare:")) {
        GTEST_SKIP() << "no mount namespace of our own here: " << output.toStdString();
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when the child skips the test or the filter matches nothing, for
    // instance after a rename. Only the count of one passed test proves that it ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(CoreServiceProcessTest, ACoreIgnoringSigtermIsKilledByTheNextStart)
{
    qputenv("TOVRIN_STAND_IN", "ignore-sigterm");
    test::runTask(controller->start(), 15s);
    const std::int64_t first = runningPid();
    try {
        test::runTask(controller->restart(), 15s);
        FAIL() << "the restart confirmed an exit that cannot have happened";
    } catch (const DesktopCoreFailure &failure) {
        // The first core is still alive after the failed restart, as the check below confirms. It
        // is the following start that has to get rid of it.
        EXPECT_EQ(failure.code, "process_exit_unconfirmed");
    }
    EXPECT_TRUE(processExists(first));

    // Cleared before the next start so that the second core obeys SIGTERM and TearDown can close
    // it normally.
    qputenv("TOVRIN_STAND_IN", QByteArray());
    test::runTask(controller->start(), 15s);
    const std::int64_t second = runningPid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(test::waitUntil([&] { return !processExists(first); }));
    EXPECT_EQ(phaseOf(service->lifecycle().state()), DesktopCorePhase::running);
}

TEST_F(CoreServiceProcessTest, ACoreThatNeverConnectsFailsTheStartAndLeavesNoProcess)
{
    // Only the second limit is shortened, to 2 seconds. The failure therefore comes well within
    // the 15 seconds that startFailure() allows.
    useTimeouts(DesktopCoreTimeouts{10s, 2s, 5s});
    qputenv("TOVRIN_STAND_IN", "never-connect");
    const DesktopCoreFailure failure = startFailure();
    EXPECT_EQ(failure.code, "start_failed");
    EXPECT_EQ(errorText(failure.cause), "Core transport connection timed out");
    // The failed start gives no pid, so the children are counted instead. Zombies count as well,
    // so zero means that the core was both ended and reaped.
    EXPECT_TRUE(test::waitUntil([] { return childCores() == 0; }));
}

TEST_F(CoreServiceProcessTest, GetProxiesGroupsGivesTheGroupsOfTheProfile)
{
    test::runTask(controller->start(), 15s);
    runningPid();
    ASSERT_TRUE(test::runTask(controller->init(12), 15s));
    QFile config(home.filePath("config.yaml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("mixed-port: %1\n"
                       "mode: rule\n"
                       "proxies:\n"
                       "  - {name: a, type: ss, server: 127.0.0.1, port: 9, cipher: aes-128-gcm, password: x}\n"
                       "  - {name: b, type: trojan, server: 127.0.0.1, port: 9, password: y}\n"
                       "proxy-groups:\n"
                       "  - {name: G, type: select, proxies: [a, b, DIRECT]}\n"
                       "rules:\n"
                       "  - MATCH,G\n")
            .arg(test::freeLoopbackPort())
            .toUtf8());
    config.close();
    SetupParams setup;
    // Chooses b although a comes first in the group. A select group starts on its first member, so
    // "b" in the result shows that this map was applied.
    setup.selectedMap = {{QStringLiteral("G"), QStringLiteral("b")}};
    setup.testUrl = QStringLiteral("http://t");
    // An empty string is the success result. Otherwise the comparison prints the text that came
    // back.
    ASSERT_EQ(test::runTask(controller->setupConfig(setup), 15s), "");

    const GroupList groups
        = test::runTask(controller->getProxiesGroups("http://t", {}, {}, ProxiesSortType::none), 15s);
    const Group *group = groups.getGroup("G");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->now, std::optional<QString>("b"));
    QStringList members;
    for (const auto &proxy : group->all) {
        members.append(proxy.name);
    }
    // The members come in the order of the profile because no sorting was asked for. DIRECT is
    // built in, so it appears here without an entry under proxies.
    EXPECT_EQ(members, (QStringList{"a", "b", "DIRECT"}));
}

// ---- the launcher and its lease on their own ----

class DirectCoreLauncherTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // These tests use the launcher without a service, so nothing listens on the socket path they
    // pass. The core is told not to connect and simply stays up until it is stopped.
    void SetUp() override { qputenv("TOVRIN_STAND_IN", "never-connect"); }
    void TearDown() override { qputenv("TOVRIN_STAND_IN", QByteArray()); }
};

TEST_F(DirectCoreLauncherTest, TwoQuickStopsSendOneSignalAndAConfirmedStopNoMore)
{
    DirectCoreLauncher launcher(standInCorePath());
    const auto lease = test::runTask(launcher.start(dir.filePath("core.sock"), "session-1"));
    EXPECT_EQ(lease->sessionId(), "session-1");
    EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
    test::spinFor(100ms);

    // Both stops are begun before either is awaited, so the second arrives while the first is
    // still in progress.
    auto first = lease->stop(2s);
    auto second = lease->stop(2s);
    const CoreProcessStopResult one = test::runTask(std::move(first));
    const CoreProcessStopResult two = test::runTask(std::move(second));
    // Mostly "exited with code 0"; a SIGTERM that comes before the core set
    // up its signals reads "was killed by SIGTERM".
    ASSERT_TRUE(one.end.has_value());
    // The expected value borrows the actual end text, so only the two flags are really checked
    // here. The text may be either of the two named above.
    EXPECT_EQ(one, (CoreProcessStopResult{true, true, one.end}));
    EXPECT_EQ(two, one) << "the second stop shares the first";
    EXPECT_EQ(test::runTask(lease->stop(2s)), one) << "a confirmed stop is not repeated";
    EXPECT_TRUE(test::waitUntil([&] { return !processExists(lease->pid()); }));
}

TEST_F(DirectCoreLauncherTest, AStopAfterAnUnconfirmedOneKills)
{
    qputenv("TOVRIN_STAND_IN", "never-connect,ignore-sigterm");
    DirectCoreLauncher launcher(standInCorePath());
    const auto lease = test::runTask(launcher.start(dir.filePath("core.sock"), "s"));
    // Waits until the kernel lists SIGTERM among the signals the core ignores. A stop sent earlier
    // would end it by default and there would be no unconfirmed stop to test.
    ASSERT_TRUE(test::waitUntil([&] { return test::signalSetUp(lease->pid(), "SigIgn", SIGTERM); }));
    // The core outlives the 300 ms, so the signal counts as sent, the exit as unconfirmed, and
    // there is no end text. The next stop on the same lease goes straight to the kill.
    EXPECT_EQ(test::runTask(lease->stop(300ms)), (CoreProcessStopResult{true, false}));
    EXPECT_TRUE(processExists(lease->pid()));
    EXPECT_EQ(test::runTask(lease->stop(2s)), (CoreProcessStopResult{true, true, QString("was killed by SIGKILL")}));
    EXPECT_TRUE(test::waitUntil([&] { return !processExists(lease->pid()); }));
}

TEST_F(DirectCoreLauncherTest, AFileThatCannotRunFailsWithItsOsError)
{
    const QString plain = dir.filePath("TovrinCore");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // Without an execute bit the launch is refused with EACCES, even for root, so the row holds
    // whichever account runs the tests.
    QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct Row {
        const char *name;
        QString path;
        int osError;
    };
    const Row rows[] = {
        {"missing", dir.filePath("nothing-here"), ENOENT},
        {"not executable", plain, EACCES},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DirectCoreLauncher launcher(row.path);
        try {
            test::runTask(launcher.start(dir.filePath("core.sock"), "s"));
            ADD_FAILURE() << "started";
        } catch (const CoreProcessStartError &error) {
            EXPECT_EQ(error.osError(), row.osError);
            // current_exception() has a value only while the handler runs, so this check has to
            // stay inside the catch block.
            EXPECT_EQ(launchOsError(std::current_exception()), row.osError);
        }
    }
}

TEST(CoreLaunchPolicy, OnlyTheApplicationControlCodesCountAsAPolicyBlock)
{
    struct Row {
        int code;
        bool blocked;
    };
    for (const Row row : {Row{225, true}, Row{577, true}, Row{1260, true}, Row{13, false}, Row{2, false}}) {
        SCOPED_TRACE(row.code);
        const auto start = std::make_exception_ptr(CoreProcessStartError("refused", row.code));
        EXPECT_EQ(isPolicyBlockedLaunch(start), row.blocked);
        // The same launch error is wrapped as the cause of a lifecycle failure, and both functions
        // must look through the wrapper: code 225 counts as blocked either way, and code 13 either
        // way does not.
        const auto failure = std::make_exception_ptr(
            DesktopCoreFailure(QStringLiteral("start_failed"), DesktopCorePhase::starting, 1).withCause(start));
        EXPECT_EQ(isPolicyBlockedLaunch(failure), row.blocked);
        EXPECT_EQ(launchOsError(failure), row.code);
    }
    // Code 0 stands for an unknown error and is reported as no code at all, just like an exception
    // of an unrelated type.
    EXPECT_EQ(launchOsError(std::make_exception_ptr(CoreProcessStartError("unknown", 0))), std::nullopt);
    EXPECT_EQ(launchOsError(std::make_exception_ptr(std::runtime_error("other"))), std::nullopt);
    EXPECT_FALSE(isPolicyBlockedLaunch(nullptr));
}

} // namespace
