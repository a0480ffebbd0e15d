// TUN authorisation on Linux from end to end: a stand-in for pkexec runs the
// elevated command as it is given (this suite runs as root), the real find,
// install, setfacl and rm make the copy in a temporary root, and a stand-in
// setcap records the grant that a stand-in getcap reports.

#include "common/system/tun_core_copy.h"
#include "plugins/system/platform_system.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QProcess>

#include <functional>
#include <memory>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

// An account other than root, so that the copy's access list shows it was set.
constexpr unsigned kUser = 65534;

// Sets the mode after writing, so the umask has no say in it. A failed ASSERT leaves just this
// helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

// A missing or unreadable file reads as empty, which takeCalls() relies on when no tool has run.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat statOf(const QString &path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

class TunCoreCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making root-owned files needs root";
        }
        for (const char *tool : {"/usr/bin/find", "/usr/bin/install", "/usr/bin/setfacl", "/usr/bin/rm"}) {
            if (!QFile::exists(QString::fromLatin1(tool))) {
                GTEST_SKIP() << tool << " is missing";
            }
        }
        // The temporary root must itself be out of other accounts' reach
        // (the shared /tmp is not): beside the test program.
        root_ = std::make_unique<QTemporaryDir>(QCoreApplication::applicationDirPath() + "/tun-root-XXXXXX");
        ASSERT_TRUE(root_->isValid());
        const QString unsafe = TunCoreCopy::writableByOthers(root_->path());
        if (!unsafe.isEmpty()) {
            GTEST_SKIP() << "the build folder is not root's alone: " << unsafe.toStdString();
        }
        savedDirectory_ = TunCoreCopy::directory();
        TunCoreCopy::directory() = root_->filePath("usr/local/lib/tovrin-vpn");
        // Just the parent is made here: the tovrin-vpn folder below it is left to the elevated
        // command, because the owner and mode it gives that folder are tested.
        ASSERT_TRUE(QDir().mkpath(root_->filePath("usr/local/lib")));

        core_ = tools_.filePath("app/TovrinCore");
        ASSERT_TRUE(QDir().mkpath(tools_.filePath("app")));
        writeFile(core_, "core version 1\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        stub("pkexec", "exec \"$@\"\n");
        stub("id", "echo alice sudo\n");
        // setcap notes the file by path and inode (a rewritten file loses its
        // capabilities); getcap lists them while the same file is there.
        stub("setcap", "echo \"$2 $(stat -c %i \"$2\")\" >> \"$d/granted\"\n");
        // grep compares whole lines as plain text, so another path or a new inode gives no match.
        // The exit code is 0 either way, and a file without a grant shows only as missing output.
        stub("getcap",
            "grep -qxF \"$1 $(stat -c %i \"$1\" 2>/dev/null)\" \"$d/granted\" 2>/dev/null"
            " && echo \"$1 cap_net_admin,cap_net_bind_service=ep\"\nexit 0\n");
    }

    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, and a null value then tells that the directory
        // was not replaced.
        if (!savedDirectory_.isNull()) {
            TunCoreCopy::directory() = savedDirectory_;
        }
    }

    // A stand-in that records its name and arguments, then runs `body`.
    void stub(const char *name, const char *body)
    {
        writeFile(tools_.filePath(QString::fromLatin1(name)),
            QStringLiteral("#!/bin/sh\n"
                           "d='%1'\n"
                           "printf '%s' '%2' >> \"$d/calls\"\n"
                           "for a in \"$@\"; do printf '\\t%s' \"$a\" >> \"$d/calls\"; done\n"
                           "printf '\\n' >> \"$d/calls\"\n")
                    .arg(tools_.path(), QString::fromLatin1(name))
                    .toUtf8()
                + body,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Bare tool names resolve in tools_, but the elevated command names its programs by full path,
    // so setcap has to be replaced through the options. The other elevated tools stay the real
    // ones.
    PlatformSystem make(unsigned user = kUser)
    {
        PlatformSystem::Options options;
        options.os = HostOs::linux;
        options.runner = ProcessRunner(ProcessRunner::lookupIn({tools_.path()}));
        options.corePath = [this] { return core_; };
        options.userId = [user] { return user; };
        options.tools.setcap = tools_.filePath("setcap");
        return PlatformSystem(std::move(options));
    }

    // The names of the tools called since the last look.
    QStringList takeCalls()
    {
        QStringList names;
        for (const QByteArray &line : readFile(tools_.filePath("calls")).split('\n')) {
            if (!line.isEmpty()) {
                names.append(QString::fromUtf8(line.left(line.indexOf('\t'))));
            }
        }
        QFile::remove(tools_.filePath("calls"));
        return names;
    }

    [[nodiscard]] static QString copy(unsigned user = kUser) { return TunCoreCopy::path(user); }

    QTemporaryDir tools_;
    std::unique_ptr<QTemporaryDir> root_;
    QString savedDirectory_;
    QString core_;
    test::LogCapture log_;
};

TEST_F(TunCoreCopyTest, TheCopyIsRootsOpenToTheAccountAloneAndAloneGetsTheCapabilities)
{
    PlatformSystem system = make();
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUser), core_) << "nothing authorised yet";
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success) << log_.lines().join('\n').toStdString();
    // id shows an administrator, pkexec runs the elevated command, setcap is called from within
    // that command, and getcap confirms the grant afterwards. No getcap comes first, as there is
    // no copy yet to ask about.
    EXPECT_EQ(takeCalls(), (QStringList{"id", "pkexec", "setcap", "getcap"}));

    EXPECT_EQ(copy(), TunCoreCopy::directory() + "/65534/TovrinCore");
    const struct stat file = statOf(copy());
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_uid, 0U);
    EXPECT_EQ(file.st_gid, 0U);
    // install gives 0700 and setfacl then adds an entry with r-x for the user. With such an entry
    // the group bits in stat show the mask, here r-x, so 0700 reads as 0750 although the owning
    // group has no rights.
    EXPECT_EQ(file.st_mode & 07777, 0750U) << "the group bits show the access list's mask";
    EXPECT_EQ(TunCoreCopy::notForUserAlone(copy(), kUser), QString());
    // Asked for user 65533, the same access list is wrong, because it names 65534.
    EXPECT_EQ(TunCoreCopy::notForUserAlone(copy(), kUser - 1), copy() + " is open to user id 65534");
    EXPECT_EQ(readFile(copy()), "core version 1\n");
    // The elevated command made both folders, with mode 0755 whatever the umask, so the account
    // can reach its copy but change nothing in them.
    for (const QString &made : {TunCoreCopy::directory(), QFileInfo(copy()).path()}) {
        const struct stat folder = statOf(made);
        EXPECT_EQ(folder.st_uid, 0U);
        EXPECT_EQ(folder.st_mode & 07777, 0755U);
    }
    // The grant went to the copy, never to the user's core.
    EXPECT_EQ(readFile(tools_.filePath("granted")).split(' ').value(0), copy().toUtf8());
    EXPECT_EQ(statOf(core_).st_mode & 07777, 0700U);

    // The application starts the copy, and asks nothing while it is current.
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUser), copy());
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::none);
    // With a current copy and its grant in place, one getcap settles the matter without id or a
    // prompt.
    EXPECT_EQ(takeCalls(), QStringList{"getcap"});
}

TEST_F(TunCoreCopyTest, AChangedCoreMakesTheCopyStaleAndAsksAgain)
{
    PlatformSystem system = make();
    ASSERT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success);
    takeCalls();

    // The new text is as long as the old one, so a comparison of sizes alone would miss the
    // change.
    writeFile(core_, "core version 2\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUser), core_) << "a stale copy never runs";
    EXPECT_FALSE(test::runTask(system.checkIsAdmin()));
    EXPECT_TRUE(log_.contains("TUN core copy is not current: " + copy() + " differs from " + core_));

    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success);
    // The stale copy is refused before its capabilities are looked up, so the calls match those of
    // a first authorisation, with a single getcap at the end.
    EXPECT_EQ(takeCalls(), (QStringList{"id", "pkexec", "setcap", "getcap"}));
    EXPECT_EQ(readFile(copy()), "core version 2\n");
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUser), copy());
}

TEST_F(TunCoreCopyTest, APlaceAnotherAccountCanChangeIsRefusedAndNothingIsGranted)
{
    const QString lib = root_->filePath("usr/local/lib");
    // Each row starts from a sound tree, spoils one thing in it and names the reason that the log
    // must give. The reasons are built from paths alone, so they can be filled in before the
    // folders exist.
    const struct {
        const char *name;
        std::function<void()> spoil;
        QString reason;
    } cases[] = {
        {"a folder above writable by others", [&] { ::chmod(QFile::encodeName(lib).constData(), 0777); },
            lib + " is writable by others (mode 0777)"},
        {"a folder above writable by its group", [&] { ::chmod(QFile::encodeName(lib).constData(), 0775); },
            lib + " is writable by others (mode 0775)"},
        {"a folder above owned by another account",
            [&] { ASSERT_EQ(::chown(QFile::encodeName(lib).constData(), 65534, 0), 0); },
            lib + " is owned by user id 65534, not root"},
        {"the copy's folder owned by another account",
            [&] {
                ASSERT_TRUE(QDir().mkpath(TunCoreCopy::directory()));
                ASSERT_EQ(::chown(QFile::encodeName(TunCoreCopy::directory()).constData(), 65534, 0), 0);
            },
            TunCoreCopy::directory() + " is owned by user id 65534, not root"},
        {"the copy's folder a link",
            [&] {
                ASSERT_TRUE(QDir().mkpath(root_->filePath("elsewhere")));
                ASSERT_TRUE(QFile::link(root_->filePath("elsewhere"), TunCoreCopy::directory()));
            },
            TunCoreCopy::directory() + " is a symbolic link"},
        {"the copy writable by its group",
            [&] {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(copy()).path()));
                // Read and write for the owner plus write for the group is 0600 + 0020 = 0620, the
                // mode in the expected reason.
                writeFile(copy(), "planted\n", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
            },
            copy() + " is writable by others (mode 0620)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole usr tree undoes the modes, owners, link and planted file of the row
        // before. Calls and log are cleared further down for the same reason: an old message could
        // satisfy this row.
        QDir(root_->filePath("usr")).removeRecursively();
        QDir(root_->filePath("elsewhere")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(lib));
        c.spoil();
        takeCalls();
        log_.clear();

        PlatformSystem system = make();
        EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
        // The place is checked before pkexec is called, so the user is not asked to approve
        // something that would then be refused.
        EXPECT_EQ(takeCalls().filter("pkexec"), QStringList()) << "no prompt";
        EXPECT_TRUE(log_.contains("TUN authorisation refused, nothing was granted: " + c.reason))
            << log_.lines().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(tools_.filePath("granted")));
        EXPECT_EQ(TunCoreCopy::executableFor(core_, kUser), core_);
    }
}

TEST_F(TunCoreCopyTest, ACancelledPromptOrACoreThatIsNoFileGrantsNothing)
{
    stub("pkexec", "exit 126\n");
    PlatformSystem system = make();
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_FALSE(QFile::exists(copy()));

    // find takes no step for a core that is a link: nothing is copied from
    // where it points.
    stub("pkexec", "exec \"$@\"\n");
    writeFile(tools_.filePath("secret"), "not the core\n", QFile::ReadOwner);
    QFile::remove(core_);
    ASSERT_TRUE(QFile::link(tools_.filePath("secret"), core_));
    // find exits with 0 when -type f does not match, so pkexec reports success with nothing done.
    // The check of the copy afterwards turns this into an error, and its reason is the log line
    // expected below.
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_FALSE(QFile::exists(tools_.filePath("granted")));
    EXPECT_TRUE(log_.contains("TUN authorisation did not take: " + copy() + " does not exist"));
}

/// What the file at `path` printed when `user`, with `group` as its only
/// group, ran it; none when it could not be started.
std::optional<QByteArray> runAs(const QString &path, unsigned user, unsigned group)
{
    QProcess process;
    // Runs in the child between fork and exec, so the test itself stays root. The groups are set
    // first because setuid gives up the right to change them.
    process.setChildProcessModifier([user, group] {
        const gid_t groups[] = {group};
        if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            ::_exit(127);
        }
    });
    process.start(path, {});
    // A refused exec shows here as a failed start and gives none, whereas output that is merely
    // empty is still a value.
    if (!process.waitForStarted(10000)) {
        return std::nullopt;
    }
    EXPECT_TRUE(process.waitForFinished(10000));
    return process.readAllStandardOutput();
}

TEST_F(TunCoreCopyTest, AccountsSharingAGroupEachRunOnlyTheirOwnCopy)
{
    // Two accounts of one primary group ("users"); the core says who ran it.
    constexpr unsigned kAlice = 65533;
    constexpr unsigned kBob = 65534;
    constexpr unsigned kUsers = 100;
    // The copy will be a shell script, so running it needs both read and execute, which the r-x
    // entry of the access list grants.
    writeFile(core_, "#!/bin/sh\nid -u\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The temporary root is the test's own: both accounts may walk through it.
    ASSERT_EQ(::chmod(QFile::encodeName(root_->path()).constData(), 0755), 0);
    // The machine-wide copy of earlier releases, open to the whole group.
    ASSERT_TRUE(QDir().mkpath(TunCoreCopy::directory()));
    // Mode 0750 together with the shared group set below would let both accounts run this file.
    // The last step of the elevated command has to remove it.
    writeFile(TunCoreCopy::machineWidePath(), "#!/bin/sh\nid -u\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    ASSERT_EQ(::chown(QFile::encodeName(TunCoreCopy::machineWidePath()).constData(), 0, kUsers), 0);

    PlatformSystem alice = make(kAlice);
    ASSERT_EQ(test::runTask(alice.authorizeCore()), AuthorizeCode::success) << log_.lines().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(TunCoreCopy::machineWidePath())) << "the grant leaves no copy open to a group";
    const struct stat aliceCopy = statOf(copy(kAlice));
    PlatformSystem bob = make(kBob);
    ASSERT_EQ(test::runTask(bob.authorizeCore()), AuthorizeCode::success) << log_.lines().join('\n').toStdString();

    // Bob's grant left Alice's copy as it was.
    const struct stat after = statOf(copy(kAlice));
    // A change of content, mode, access list or capabilities moves ctime, so a time equal to the
    // nanosecond shows that Alice's file was not touched.
    EXPECT_EQ(after.st_ino, aliceCopy.st_ino);
    EXPECT_EQ(after.st_ctim.tv_sec, aliceCopy.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, aliceCopy.st_ctim.tv_nsec);
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kAlice), copy(kAlice));
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kBob), copy(kBob));

    // Four pairs are tried. With its own copy an account prints its id, such as 65533. With the
    // other's copy it matches no named entry, and neither group root nor others have rights, so
    // the start fails although both accounts share group 100.
    for (const unsigned runner : {kAlice, kBob}) {
        for (const unsigned owner : {kAlice, kBob}) {
            SCOPED_TRACE(QStringLiteral("%1 runs the copy of %2").arg(runner).arg(owner).toStdString());
            const std::optional<QByteArray> output = runAs(copy(owner), runner, kUsers);
            if (runner == owner) {
                EXPECT_EQ(output, std::optional<QByteArray>(QByteArray::number(runner) + "\n"));
            } else {
                EXPECT_EQ(output, std::nullopt) << "another account ran it";
            }
        }
    }
}

TEST_F(TunCoreCopyTest, WithoutSetfaclNothingIsAskedNorGranted)
{
    // Spelled out instead of calling make(), because tools.setfacl must be changed too, here to a
    // path that does not exist.
    PlatformSystem::Options options;
    options.os = HostOs::linux;
    options.runner = ProcessRunner(ProcessRunner::lookupIn({tools_.path()}));
    options.corePath = [this] { return core_; };
    options.userId = [] { return kUser; };
    options.tools.setcap = tools_.filePath("setcap");
    options.tools.setfacl = tools_.filePath("no-setfacl");
    PlatformSystem system(std::move(options));
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_EQ(takeCalls().filter("pkexec"), QStringList()) << "no prompt";
    EXPECT_TRUE(log_.contains("TUN authorisation refused, nothing was granted: " + tools_.filePath("no-setfacl")
        + " is missing (Debian's package acl): the copy could not be opened to this account alone"));
    EXPECT_FALSE(QFile::exists(copy()));
}

} // namespace
} // namespace tovrin
