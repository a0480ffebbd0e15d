/*
 * Runs the file helpers against real files in a temporary home folder and compares the bytes,
 * modes and folder entries left on disk. A typical test prepares files with writeRaw, finishes an
 * asynchronous call through runTask, then inspects the result with readAll, ownerOnly or modeOf.
 * The two EveryWrite tests send each entry of everyWriter through the same link and permission
 * checks, so a new way of writing gets both by joining that list.
 */
#include "common/files/app_path.h"
#include "common/files/file_ext.h"

#include "support/fixed_path.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

using test::fixedPath;
using test::runTask;

// A file that can't be opened records a failure but doesn't stop the test, because ASSERT_TRUE
// needs a void function; the caller then compares against an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Uses plain QFile calls, so the starting state doesn't depend on the helpers being tested. A
// failed ASSERT_TRUE leaves only this function, not the calling test.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Looks at the read and write bits of group and others, not at execute bits: 0600 passes, 0640
// fails on ReadGroup.
bool ownerOnly(const QString &path)
{
    const auto permissions = QFileInfo(path).permissions();
    return !(permissions
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

// For config.yaml in process 4242 this gives config.yaml.4242.tmp. It has to match the name the
// atomic write uses, or the checks that no such file stays would pass without proving anything.
QString tempNameOf(const QString &path)
{
    return path + u'.' + QString::number(::getpid()) + QStringLiteral(".tmp");
}

TEST(WriteAsStringAtomically, CreatesMissingDirectoriesAndLeavesNoTemporaryFile)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("a/b/config.yaml"));
    runTask(writeAsStringAtomically(path, QStringLiteral("mode: rule\nname: \u4e2d\n")));
    EXPECT_EQ(readAll(path), QStringLiteral("mode: rule\nname: \u4e2d\n").toUtf8());
    EXPECT_FALSE(QFileInfo::exists(tempNameOf(path)));
    EXPECT_TRUE(ownerOnly(path));

    runTask(writeAsStringAtomically(path, QStringLiteral("second")));
    EXPECT_EQ(readAll(path), "second");
}

TEST(WriteAsStringAtomically, RefusedRenameFailsAfterTenTriesAndKeepsTheOldContent)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("config.yaml"));
    writeRaw(path, "old");
    int attempts = 0;
    AtomicWriteOptions options;
    options.retryDelay = std::chrono::milliseconds(5);
    // Keeps the contract of rename(2): -1 as the result and the reason in errno, which the write
    // has to carry into osError().
    options.rename = [&attempts](const QByteArray &, const QByteArray &) {
        ++attempts;
        errno = EBUSY;
        return -1;
    };
    QElapsedTimer clock;
    clock.start();
    try {
        runTask(writeAsStringAtomically(path, QStringLiteral("new"), options));
        FAIL() << "the write did not fail";
    } catch (const FileSystemError &error) {
        EXPECT_EQ(error.operation(), QStringLiteral("rename"));
        EXPECT_EQ(error.osError(), EBUSY);
    }
    EXPECT_EQ(attempts, 10);
    // Ten tries have nine waits between them, so at least 9 * 5 = 45 ms pass. There is no upper
    // bound, because a busy machine may wake later.
    EXPECT_GE(clock.elapsed(), 9 * 5);
    EXPECT_EQ(readAll(path), "old");
    EXPECT_FALSE(QFileInfo::exists(tempNameOf(path)));
}

TEST(WriteAsStringAtomically, RenameThatSucceedsLaterCompletes)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("config.yaml"));
    int attempts = 0;
    AtomicWriteOptions options;
    options.retryDelay = std::chrono::milliseconds(1);
    options.rename = [&attempts](const QByteArray &from, const QByteArray &to) {
        // Calls one and two are refused and the third does the real rename, so attempts ends at 3.
        if (++attempts < 3) {
            errno = EBUSY;
            return -1;
        }
        return ::rename(from.constData(), to.constData());
    };
    runTask(writeAsStringAtomically(path, QStringLiteral("done"), options));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(readAll(path), "done");
}

TEST(WriteAsStringAtomically, DefaultWaitIsFiftyMilliseconds)
{
    // With these defaults a rename that keeps being refused takes at least nine waits, 9 * 50 =
    // 450 ms, before the error comes.
    EXPECT_EQ(AtomicWriteOptions().retryDelay, std::chrono::milliseconds(50));
    EXPECT_EQ(AtomicWriteOptions().attempts, 10);
}

TEST(SafeWrite, CreatesParentsOwnerOnlyAndTruncates)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("profiles/1.yaml"));
    EXPECT_EQ(runTask(safeWriteAsString(path, QStringLiteral("a long first text"))), path);
    EXPECT_TRUE(ownerOnly(path));
    // Five bytes over seventeen: without truncation the file would read "shortg first text".
    runTask(safeWriteAsBytes(path, QByteArray("short")));
    EXPECT_EQ(readAll(path), "short");
}

TEST(SafeWrite, AnExistingFileEndsUpOwnerOnly)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("profiles/2.yaml"));
    writeRaw(path, "old");
    // This is mode 0644. A mode given at creation doesn't touch a file that already exists, so the
    // write has to narrow it in another way.
    ASSERT_TRUE(QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Without this the last check could pass although the write changed nothing.
    ASSERT_FALSE(ownerOnly(path));
    runTask(safeWriteAsString(path, QStringLiteral("secret: x")));
    EXPECT_EQ(readAll(path), "secret: x");
    EXPECT_TRUE(ownerOnly(path));
}

// A link planted where a temporary or exclusive file goes must not let the
// write reach the file it points to.
TEST(SymlinkAtTheTemporaryPath, FailsCleanlyAndLeavesTheTargetUntouched)
{
    test::TempHome home;
    const QString victim = home.filePath(QStringLiteral("victim.txt"));
    writeRaw(victim, "precious");
    // symlink(2) creates no folders, so the parent has to be made first.
    const auto plantLink = [&](const QString &at) {
        QDir().mkpath(QFileInfo(at).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(at).constData()), 0);
    };

    const QString config = home.filePath(QStringLiteral("a/config.yaml"));
    // The write runs in this process, so its temporary name carries the same pid and lands on the
    // link.
    plantLink(tempNameOf(config));
    EXPECT_THROW(runTask(writeAsStringAtomically(config, QStringLiteral("overwritten"))), FileSystemError);
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_FALSE(QFileInfo::exists(config));

    const QString exclusive = home.filePath(QStringLiteral("b/lock"));
    // Here the link sits on the requested path itself. Exclusive creation has to fail on any
    // existing entry, a link included, and leave it in place.
    plantLink(exclusive);
    EXPECT_THROW(createExclusiveFile(exclusive), FileSystemError);
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_TRUE(QFileInfo(exclusive).isSymLink());
}

/// Every way the application writes a file, over the same target.
struct Writer {
    const char *name;
    // Has to be finished when it returns. Some writers pass the bytes through QString::fromUtf8,
    // so they must be valid UTF-8 to arrive unchanged.
    std::function<void(const QString &target, const QByteArray &bytes)> write;
};

// Puts five calls behind one signature: four are tasks finished by runTask, while
// writeBytesAtomically is called directly.
std::vector<Writer> everyWriter()
{
    return {
        {"safeWriteAsString",
            [](const QString &target, const QByteArray &bytes) {
                (void)runTask(safeWriteAsString(target, QString::fromUtf8(bytes)));
            }},
        {"safeWriteAsBytes",
            [](const QString &target, const QByteArray &bytes) { (void)runTask(safeWriteAsBytes(target, bytes)); }},
        {"writeAsStringAtomically",
            [](const QString &target, const QByteArray &bytes) {
                runTask(writeAsStringAtomically(target, QString::fromUtf8(bytes)));
            }},
        {"writeBytesAtomically",
            [](const QString &target, const QByteArray &bytes) { writeBytesAtomically(target, bytes); }},
        {"safeCopy",
            [](const QString &target, const QByteArray &bytes) {
                // Outside the folders under test, whose modes are checked.
                const QString source = QDir::tempPath() + QStringLiteral("/tovrin-copy-source-%1").arg(::getpid());
                // The pid in the name keeps test processes running side by side from sharing this
                // source file.
                writeRaw(source, bytes);
                runTask(safeCopy(source, target));
                QFile::remove(source);
            }},
    };
}

// Uses lstat, so a link would report its own mode, not its target's. The mask drops the file type:
// 0100600 becomes 0600. If lstat fails, the zeroed info gives mode 0.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

TEST(EveryWrite, ReplacesALinkPlantedAtTheTargetInsteadOfFollowingIt)
{
    for (const Writer &writer : everyWriter()) {
        SCOPED_TRACE(writer.name);
        // Each writer needs a new home, since the one before has already replaced the link with a
        // plain file.
        test::TempHome home;
        const QString victim = home.filePath(QStringLiteral("victim.txt"));
        writeRaw(victim, "precious");
        const QString target = home.filePath(QStringLiteral("dir/target.yaml"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(target).constData()), 0);

        writer.write(target, "written");
        EXPECT_EQ(readAll(victim), "precious");
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(readAll(target), "written");
        // Comparing the whole listing catches a leftover under any name, including one that starts
        // with a dot.
        EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList{"target.yaml"})
            << "no temporary file stays";
    }
}

TEST(EveryWrite, FilesAreOwnerOnlyAndNewFoldersPrivateWhateverTheUmask)
{
    // With a umask of 0 the system removes no bits from a requested mode, so a writer that counted
    // on the umask would show up here. The umask belongs to the whole process, so it is put back
    // after the loop.
    const mode_t previous = ::umask(0);
    for (const Writer &writer : everyWriter()) {
        SCOPED_TRACE(writer.name);
        test::TempHome home;
        const QString existingDir = home.filePath(QStringLiteral("existing"));
        ASSERT_TRUE(QDir().mkpath(existingDir));
        ASSERT_EQ(::chmod(QFile::encodeName(existingDir).constData(), 0755), 0);
        // Two folders are missing on this path, new and deeper, and both have to come out as 0700.
        const QString fresh = home.filePath(QStringLiteral("existing/new/deeper/fresh.yaml"));
        const QString old = home.filePath(QStringLiteral("existing/old.yaml"));
        writeRaw(old, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0666), 0);

        writer.write(fresh, "fresh");
        writer.write(old, "new");

        const struct {
            QString path;
            mode_t mode;
        } modes[] = {
            {fresh, 0600}, {old, 0600}, {home.filePath(QStringLiteral("existing/new")), 0700},
            {home.filePath(QStringLiteral("existing/new/deeper")), 0700}, {existingDir, 0755}, // not ours to change
        };
        for (const auto &m : modes) {
            EXPECT_EQ(modeOf(m.path), m.mode) << m.path.toStdString();
        }
    }
    ::umask(previous);
}

TEST(MakePrivateDirectories, MakesEachMissingFolderPrivateAndRefusesAFile)
{
    test::TempHome home;
    const QString deep = home.filePath(QStringLiteral("a/b/c"));
    makePrivateDirectories(deep);
    // The second call finds the folders present and has to succeed, leaving them at 0700.
    makePrivateDirectories(deep);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(modeOf(home.filePath(QStringLiteral("a"))), 0700u);
    const QString file = home.filePath(QStringLiteral("plain"));
    writeRaw(file, "x");
    EXPECT_THROW(makePrivateDirectories(file + QStringLiteral("/below")), FileSystemError);
}

TEST(SafeCopy, CopiesOverTheTarget)
{
    test::TempHome home;
    const QString from = home.filePath(QStringLiteral("from.yaml"));
    const QString to = home.filePath(QStringLiteral("deep/to.yaml"));
    writeRaw(from, "content");
    runTask(safeCopy(from, to));
    EXPECT_EQ(readAll(to), "content");
    // One byte over seven: without truncation the copy would read "xontent".
    writeRaw(from, "x");
    runTask(safeCopy(from, to));
    EXPECT_EQ(readAll(to), "x");
}

TEST(SafeCopy, MissingSourceIsCreatedEmptyAndTargetUntouched)
{
    test::TempHome home;
    const QString from = home.filePath(QStringLiteral("missing/from.yaml"));
    const QString to = home.filePath(QStringLiteral("to.yaml"));
    writeRaw(to, "keep");
    // Has to finish without an exception: the source and its folder are created, but the empty
    // content isn't copied over "keep".
    runTask(safeCopy(from, to));
    EXPECT_TRUE(QFileInfo(from).isFile());
    EXPECT_EQ(QFileInfo(from).size(), 0);
    EXPECT_EQ(readAll(to), "keep");
}

TEST(SafeDelete, DeletesWhatExistsAndIgnoresWhatDoesNot)
{
    test::TempHome home;
    const QString file = home.filePath(QStringLiteral("f"));
    const QString dir = home.filePath(QStringLiteral("d"));
    writeRaw(file, "x");
    writeRaw(dir + QStringLiteral("/inner/g"), "y");

    runTask(safeDelete(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_THROW(runTask(safeDelete(dir)), FileSystemError); // not empty
    runTask(safeDelete(dir, true));
    EXPECT_FALSE(QFileInfo::exists(dir));
    // Both paths are gone by now, and deleting them again must not throw.
    runTask(safeDelete(dir, true));
    runTask(safeDelete(file));
}

TEST(SafeDelete, RemovesALinkNotWhatItPointsTo)
{
    test::TempHome home;
    const QString target = home.filePath(QStringLiteral("keep/file"));
    writeRaw(target, "x");
    const QString link = home.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("keep")), link));
    // The recursive flag must not lead the delete through the link into the folder behind it.
    runTask(safeDelete(link, true));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST(ReadTextFileTask, ReadsUtf8OrGivesNothing)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("s.js"));
    EXPECT_EQ(runTask(readTextFileTask(path)), std::nullopt);
    writeRaw(path, QStringLiteral("const a = '\u4e2d';").toUtf8());
    EXPECT_EQ(runTask(readTextFileTask(path)), QStringLiteral("const a = '\u4e2d';"));
    // The bytes 0xff and 0xfe occur nowhere in UTF-8, so decoding has to throw instead of putting
    // in replacement characters.
    writeRaw(path, QByteArray("\xff\xfe bad", 6));
    EXPECT_THROW(runTask(readTextFileTask(path)), std::runtime_error);
}

TEST(IsAgeEncrypted, LooksAtTheArmourLine)
{
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("p.yaml"));
    struct Case {
        QByteArray content;
        bool encrypted;
    };
    // The full opening line is enough, even without a newline or a body, while one dash fewer at
    // its end is not. Content shorter than that line, even none, gives false rather than an error.
    const Case cases[] = {
        {"-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n", true},
        {"-----BEGIN AGE ENCRYPTED FILE-----", true},
        {"0123456789", false},
        {"", false},
        {"proxies: []\n", false},
        {"-----BEGIN AGE ENCRYPTED FILE----", false},
    };
    for (const Case &c : cases) {
        writeRaw(path, c.content);
        EXPECT_EQ(runTask(isAgeEncrypted(path)), c.encrypted) << c.content.toStdString();
    }
    // A file that isn't there is an error here, whereas readTextFileTask answers nullopt.
    EXPECT_THROW(runTask(isAgeEncrypted(home.filePath(QStringLiteral("missing")))), FileSystemError);
}

TEST(ExclusiveTempFile, IsNewOwnerOnlyAndInTheScratchDirectory)
{
    test::TempHome home;
    AppPath paths(fixedPath(home.filePath(QStringLiteral("h"))), nullptr);
    const QString path = runTask(writeExclusiveTempFile(paths, QByteArray("downloaded")));
    EXPECT_TRUE(path.startsWith(home.filePath(QStringLiteral("h/tmp/temp"))));
    EXPECT_EQ(readAll(path), "downloaded");
    EXPECT_TRUE(ownerOnly(path));
    // The path exists by now, so exclusive creation has to refuse it.
    EXPECT_THROW(createExclusiveFile(path), FileSystemError);
}

} // namespace
} // namespace tovrin
