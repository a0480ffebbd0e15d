// TUN authorisation on Linux from end to end: a stand-in for pkexec runs the
// elevated command as it is given (this suite runs as root), the real find and
// install make the copy in a temporary root, and a stand-in setcap records
// the grant that a stand-in getcap reports.

#include "common/system/tun_core_copy.h"
#include "plugins/system/platform_system.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

// A group other than root's, so that the copy's group shows it was set.
constexpr unsigned kUserGroup = 65534;

void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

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
        for (const char *tool : {"/usr/bin/find", "/usr/bin/install"}) {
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
        ASSERT_TRUE(QDir().mkpath(root_->filePath("usr/local/lib")));

        core_ = tools_.filePath("app/TovrinCore");
        ASSERT_TRUE(QDir().mkpath(tools_.filePath("app")));
        writeFile(core_, "core version 1\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        stub("pkexec", "exec \"$@\"\n");
        stub("id", "echo alice sudo\n");
        // setcap notes the file by path and inode (a rewritten file loses its
        // capabilities); getcap lists them while the same file is there.
        stub("setcap", "echo \"$2 $(stat -c %i \"$2\")\" >> \"$d/granted\"\n");
        stub("getcap",
            "grep -qxF \"$1 $(stat -c %i \"$1\" 2>/dev/null)\" \"$d/granted\" 2>/dev/null"
            " && echo \"$1 cap_net_admin,cap_net_bind_service=ep\"\nexit 0\n");
    }

    void TearDown() override
    {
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

    PlatformSystem make()
    {
        PlatformSystem::Options options;
        options.os = HostOs::linux;
        options.runner = ProcessRunner(ProcessRunner::lookupIn({tools_.path()}));
        options.corePath = [this] { return core_; };
        options.primaryGroup = [] { return kUserGroup; };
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

    [[nodiscard]] QString copy() const { return TunCoreCopy::path(); }

    QTemporaryDir tools_;
    std::unique_ptr<QTemporaryDir> root_;
    QString savedDirectory_;
    QString core_;
    test::LogCapture log_;
};

TEST_F(TunCoreCopyTest, TheCopyIsRootsWithTheUsersGroupAndAloneGetsTheCapabilities)
{
    PlatformSystem system = make();
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUserGroup), core_) << "nothing authorised yet";
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success) << log_.lines().join('\n').toStdString();
    EXPECT_EQ(takeCalls(), (QStringList{"id", "pkexec", "setcap", "getcap"}));

    const struct stat file = statOf(copy());
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_uid, 0U);
    EXPECT_EQ(file.st_gid, kUserGroup);
    EXPECT_EQ(file.st_mode & 07777, 0750U);
    EXPECT_EQ(readFile(copy()), "core version 1\n");
    const struct stat folder = statOf(TunCoreCopy::directory());
    EXPECT_EQ(folder.st_uid, 0U);
    EXPECT_EQ(folder.st_mode & 07777, 0755U);
    // The grant went to the copy, never to the user's core.
    EXPECT_EQ(readFile(tools_.filePath("granted")).split(' ').value(0), copy().toUtf8());
    EXPECT_EQ(statOf(core_).st_mode & 07777, 0700U);

    // The application starts the copy, and asks nothing while it is current.
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUserGroup), copy());
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::none);
    EXPECT_EQ(takeCalls(), QStringList{"getcap"});
}

TEST_F(TunCoreCopyTest, AChangedCoreMakesTheCopyStaleAndAsksAgain)
{
    PlatformSystem system = make();
    ASSERT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success);
    takeCalls();

    writeFile(core_, "core version 2\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUserGroup), core_) << "a stale copy never runs";
    EXPECT_FALSE(test::runTask(system.checkIsAdmin()));
    EXPECT_TRUE(log_.contains("TUN core copy is not current: " + copy() + " differs from " + core_));

    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::success);
    EXPECT_EQ(takeCalls(), (QStringList{"id", "pkexec", "setcap", "getcap"}));
    EXPECT_EQ(readFile(copy()), "core version 2\n");
    EXPECT_EQ(TunCoreCopy::executableFor(core_, kUserGroup), copy());
}

TEST_F(TunCoreCopyTest, APlaceAnotherAccountCanChangeIsRefusedAndNothingIsGranted)
{
    const QString lib = root_->filePath("usr/local/lib");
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
                ASSERT_TRUE(QDir().mkpath(TunCoreCopy::directory()));
                writeFile(copy(), "planted\n", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
            },
            copy() + " is writable by others (mode 0620)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root_->filePath("usr")).removeRecursively();
        QDir(root_->filePath("elsewhere")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(lib));
        c.spoil();
        takeCalls();
        log_.clear();

        PlatformSystem system = make();
        EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
        EXPECT_EQ(takeCalls().filter("pkexec"), QStringList()) << "no prompt";
        EXPECT_TRUE(log_.contains("TUN authorisation refused, nothing was granted: " + c.reason))
            << log_.lines().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(tools_.filePath("granted")));
        EXPECT_EQ(TunCoreCopy::executableFor(core_, kUserGroup), core_);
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
    EXPECT_EQ(test::runTask(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_FALSE(QFile::exists(tools_.filePath("granted")));
    EXPECT_TRUE(log_.contains("TUN authorisation did not take: " + copy() + " does not exist"));
}

} // namespace
} // namespace tovrin
