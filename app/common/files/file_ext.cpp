/*
 * Reads, writes, copies and deletes files so that a crash or failure leaves a replaced file either
 * old or new, never half written. Replacement goes through a temporary file in the same folder:
 * fill it, flush it, close it, rename it over the target, then flush the folder. writeFile and
 * safeCopy share replaceFile for this, while writeAsStringAtomically has its own version that can
 * retry the rename. New files and folders are for the owner only, and missing parent folders are
 * created first. Failed system calls surface as FileSystemError, mostly with the errno that caused
 * them.
 */
#include "common/files/file_ext.h"

#include "base/worker_pool.h"
#include "common/files/app_path.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUnhandledException>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tovrin {

namespace {

constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOwnerOnlyDirectory = 0700;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void throwErrno(const char *operation, const QString &path)
{
    // Saved first, because building the strings below may itself change errno. For the same reason
    // this must be called right after the failing call.
    const int error = errno;
    throw FileSystemError(QString::fromLatin1(operation), path, error);
}

/// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    [[nodiscard]] int get() const { return fd_; }
    /// Closes now, reporting a failed close (which can lose written data).
    void close(const QString &path)
    {
        const int fd = fd_;
        // Given up before closing, so that a throw below does not make the destructor close the
        // same number again; by then it could belong to another file. Call this once at most: a
        // second call would close -1 and throw.
        fd_ = -1;
        if (::close(fd) != 0) {
            throwErrno("close", path);
        }
    }

private:
    int fd_;
};

void makeParentDirectories(const QString &path)
{
    makePrivateDirectories(QFileInfo(path).absolutePath());
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than offered. If it takes 4 of 10, the pointer moves on by
        // 4 and the next round offers the remaining 6. An interrupted call wrote nothing and is
        // simply repeated; empty input writes nothing.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write", path);
        }
        data += written;
        left -= written;
    }
}

/// Opens for writing, creating the file owner-only when it is new; never
/// through a symbolic link.
int openForWrite(const QString &path, int extraFlags)
{
    // O_NOFOLLOW covers only the last part of the path; links among the parent folders are still
    // followed. The caller owns the returned descriptor.
    const int fd = ::open(
        nativePath(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | extraFlags, kOwnerOnlyFile);
    if (fd < 0) {
        throwErrno("open", path);
    }
    return fd;
}

/// A fresh, exclusive temporary file beside the path: a rename from it stays
/// on one file system and so replaces the path in one step.
std::pair<int, QString> createTemporaryBeside(const QString &path)
{
    static std::atomic<quint64> counter{0};
    const QFileInfo info(path);
    for (int attempt = 0;; ++attempt) {
        // The process id keeps processes apart and the counter keeps calls within one apart. For
        // /d/config.yaml in process 812 with the counter at 3, the name is
        // /d/.config.yaml.812.3.tmp.
        const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.'
            + QString::number(::getpid()) + u'.' + QString::number(counter.fetch_add(1)) + QStringLiteral(".tmp");
        const int fd = ::open(
            nativePath(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
        if (fd >= 0) {
            return {fd, temporary};
        }
        // A clash can come from a leftover of an earlier process with the same id; the next round
        // takes the next number. The error is thrown at once for other causes, and after 101
        // clashes.
        if (errno != EEXIST || attempt >= 100) {
            throwErrno("create", temporary);
        }
    }
}

/// Makes the renamed entry durable: the folder's own record of the name.
void syncDirectory(const QString &dir)
{
    const int fd = ::open(nativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is ignored on purpose of the order of steps: the rename has already happened, so the
    // new content is in place either way.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Writes what `fill` puts in a temporary file beside the path, owner-only
/// whatever the umask, flushed to disk, then renamed over the path. A link at
/// the path is replaced, never followed; on failure the path is untouched.
template <typename Fill> void replaceFile(const QString &path, Fill fill)
{
    // The temporary file lives in the target's folder, so that folder has to exist before it can
    // be created.
    makeParentDirectories(path);
    auto [raw, temporary] = createTemporaryBeside(path);
    try {
        // Declared inside the try block, so on a throw the descriptor is closed before the handler
        // removes the temporary file.
        Fd fd(raw);
        // The umask can only take bits away from the mode given to open(): 0600 under a umask of
        // 0200 becomes 0400. Setting it on the descriptor puts the bits back on exactly the file
        // just created.
        if (::fchmod(fd.get(), kOwnerOnlyFile) != 0) {
            throwErrno("chmod", temporary);
        }
        fill(fd.get(), temporary);
        // Must come before the rename. Otherwise a crash could leave the target's name on a file
        // whose data never reached the disk.
        if (::fsync(fd.get()) != 0) {
            throwErrno("sync", temporary);
        }
        // Closed explicitly, so that an error reported only at close still stops the rename and
        // the old file stays.
        fd.close(temporary);
        if (::rename(nativePath(temporary).constData(), nativePath(path).constData()) != 0) {
            throwErrno("rename", temporary);
        }
    } catch (...) {
        ::unlink(nativePath(temporary).constData());
        throw;
    }
    syncDirectory(QFileInfo(path).absolutePath());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    replaceFile(path, [&bytes](int fd, const QString &temporary) { writeAll(fd, bytes, temporary); });
}

bool entryExists(const QString &path)
{
    struct stat info { };
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

bool fileExists(const QString &path)
{
    struct stat info { };
    // stat follows links, so a link to a file counts and a dangling one does not. A path that
    // cannot be examined, for instance for lack of permission, also gives false.
    return ::stat(nativePath(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<QString> readTextFile(const QString &path)
{
    if (!fileExists(path)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // QFile does not hand over an errno, so 0 is passed and the message carries no system
        // text.
        throw FileSystemError(QStringLiteral("open"), path, 0);
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, even after an error, so without this check a partly read
    // file would pass as complete.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(QStringLiteral("read"), path, 0);
    }
    // Stateless makes a character cut off at the end of the file an error, instead of being held
    // back for a next piece that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError() means something only after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw std::runtime_error("file is not valid UTF-8: " + path.toStdString());
    }
    return text;
}

} // namespace

FileSystemError::FileSystemError(const QString &operation, const QString &path, int osError)
    : std::runtime_error((operation + QStringLiteral(" failed for ") + path
        + (osError != 0 ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(osError)) : QString()))
                             .toStdString())
    , operation_(operation)
    , path_(path)
    , osError_(osError)
{
}

// Path and text are taken by value because the coroutine can suspend between renames, when
// references to the caller's temporaries would be gone.
QCoro::Task<void> writeAsStringAtomically(QString path, QString text, AtomicWriteOptions options)
{
    const QString temporary = path + u'.' + QString::number(::getpid()) + QStringLiteral(".tmp");
    try {
        makeParentDirectories(temporary);
        {
            // The name is the same for each write of this path by this process id, so a leftover
            // may be there; O_TRUNC empties it, and a shorter text leaves no old tail.
            Fd fd(openForWrite(temporary, O_TRUNC));
            // An earlier run may have left the file with other permissions.
            if (::fchmod(fd.get(), kOwnerOnlyFile) != 0) {
                throwErrno("chmod", temporary);
            }
            writeAll(fd.get(), text.toUtf8(), temporary);
            if (::fsync(fd.get()) != 0) {
                throwErrno("sync", temporary);
            }
            fd.close(temporary);
        }
        const QByteArray from = nativePath(temporary);
        const QByteArray to = nativePath(path);
        // At least one try, even when the options say 0 or less.
        const int attempts = std::max(1, options.attempts);
        for (int attempt = 1;; ++attempt) {
            // A substitute rename must report like the real one: 0 for success, otherwise the
            // cause in errno, which is read right below.
            const int result = options.rename ? options.rename(from, to) : ::rename(from.constData(), to.constData());
            if (result == 0) {
                break;
            }
            const int error = errno;
            // With 3 attempts, the first two failures each wait for retryDelay and the third
            // throws. The wait suspends the coroutine and does not block the thread.
            if (attempt >= attempts) {
                throw FileSystemError(QStringLiteral("rename"), temporary, error);
            }
            co_await QCoro::sleepFor(options.retryDelay);
        }
    } catch (...) {
        ::unlink(nativePath(temporary).constData());
        throw;
    }
    syncDirectory(QFileInfo(path).absolutePath());
}

void makePrivateDirectories(const QString &dir)
{
    // Cleaning drops a trailing slash and resolves "..", so that path() below yields the real
    // parent: for "a/b/" it would otherwise yield "a/b" again.
    const QString absolute = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    struct stat info { };
    // An existing directory, or a link to one, is accepted with the mode it has. This is also
    // where the recursion normally stops.
    if (::stat(nativePath(absolute).constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throw FileSystemError(QStringLiteral("create directory"), absolute, ENOTDIR);
        }
        return;
    }
    const QString parent = QFileInfo(absolute).path();
    // The root is its own parent, which ends the climb. For /h/a/b with only /h present, the calls
    // go up to /h, then create a and after it b.
    if (parent != absolute) {
        makePrivateDirectories(parent);
    }
    if (::mkdir(nativePath(absolute).constData(), kOwnerOnlyDirectory) != 0) {
        // Another process or thread may create the directory between the stat above and mkdir.
        // That counts as success, and its mode is left as the other side set it.
        if (errno == EEXIST && ::stat(nativePath(absolute).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return; // made by someone else meanwhile
        }
        throwErrno("create directory", absolute);
    }
    // mkdir() leaves out what the umask masks; the folder is ours alone.
    if (::chmod(nativePath(absolute).constData(), kOwnerOnlyDirectory) != 0) {
        throwErrno("chmod", absolute);
    }
}

void writeBytesAtomically(const QString &path, const QByteArray &bytes)
{
    writeFile(path, bytes);
}

QCoro::Task<QString> safeWriteAsString(QString path, QString text)
{
    // Nothing here suspends, so the write, including its flush to disk, blocks the calling thread.
    writeFile(path, text.toUtf8());
    co_return path;
}

QCoro::Task<QString> safeWriteAsBytes(QString path, QByteArray bytes)
{
    writeFile(path, bytes);
    co_return path;
}

QCoro::Task<void> safeCopy(QString from, QString to)
{
    // A missing source is created as an empty file, and the target is neither created nor changed.
    if (!fileExists(from)) {
        writeFile(from, QByteArray());
        co_return;
    }
    // Opened before replaceFile starts, so an unreadable source fails without creating a temporary
    // file. The descriptor stays on the old file even if `from` and `to` are the same path and the
    // rename replaces it.
    const int sourceFd = ::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC);
    if (sourceFd < 0) {
        throwErrno("open", from);
    }
    Fd source(sourceFd);
    // The copy is a new file of ours: it takes our mode, not the one an
    // earlier target had, and replaces a link at `to` instead of writing
    // where it points.
    replaceFile(to, [&source, &from](int target, const QString &temporary) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwErrno("read", from);
            }
            if (got == 0) {
                break;
            }
            // fromRawData wraps the buffer without copying. That holds because writeAll is done
            // with it before the next read() overwrites it.
            writeAll(target, QByteArray::fromRawData(buffer, got), temporary);
        }
    });
}

QCoro::Task<void> safeDelete(QString path, bool recursive)
{
    struct stat info { };
    // Uses lstat so that a link to a directory is removed as a link, with the directory left
    // alone. A path that is already gone counts as deleted.
    if (::lstat(nativePath(path).constData(), &info) != 0) {
        co_return;
    }
    if (S_ISDIR(info.st_mode)) {
        if (recursive) {
            if (!QDir(path).removeRecursively()) {
                throw FileSystemError(QStringLiteral("delete"), path, 0);
            }
        } else if (::rmdir(nativePath(path).constData()) != 0) {
            throwErrno("delete", path);
        }
        co_return;
    }
    // ENOENT means the file vanished after the lstat above, which is the outcome wanted.
    if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT) {
        throwErrno("delete", path);
    }
}

QCoro::Task<std::optional<QString>> readTextFileTask(QString path)
{
    try {
        // Reading and decoding block, so they run on the worker pool while the awaiting thread
        // stays free.
        co_return co_await QtConcurrent::run(&workerPool(), readTextFile, path);
    } catch (const QUnhandledException &wrapped) {
        // The worker wraps our own errors; hand the original on.
        if (wrapped.exception()) {
            std::rethrow_exception(wrapped.exception());
        }
        throw;
    }
}

QCoro::Task<bool> isAgeEncrypted(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // QFile gives no errno here, so one is chosen by whether the entry exists.
        throw FileSystemError(QStringLiteral("open"), path, entryExists(path) ? EACCES : ENOENT);
    }
    // sizeof counts the terminating NUL of the literal, which is not in the file.
    constexpr qsizetype length = sizeof(kAgeArmorBegin) - 1;
    const QByteArray head = file.read(length);
    // A file shorter than the marker yields fewer bytes and so compares unequal; an empty file is
    // simply not encrypted. The marker must be the very first bytes, with no blank before it.
    co_return head == QByteArray(kAgeArmorBegin, length);
}

void createExclusiveFile(const QString &path)
{
    makeParentDirectories(path);
    // O_EXCL makes the existence check and the creation one step: of two callers with the same
    // path, one succeeds and the other gets the EEXIST error.
    const int fd
        = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0) {
        throwErrno("create", path);
    }
    Fd owned(fd);
    owned.close(path);
}

QCoro::Task<QString> writeExclusiveTempFile(AppPath &paths, QByteArray bytes)
{
    for (int attempt = 0;; ++attempt) {
        // A fresh name is requested each round. `paths` is held by reference across this wait, so
        // it must outlive the task.
        const QString path = co_await paths.tempFilePath();
        makeParentDirectories(path);
        const int raw = ::open(
            nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
        if (raw < 0) {
            // Only a name clash is retried, at most five times after the first try; other errors
            // throw at once.
            if (errno == EEXIST && attempt < 5) {
                continue;
            }
            throwErrno("create", path);
        }
        // From here the file exists, so a failure must remove it again. After success it belongs
        // to the caller, who has to delete it.
        try {
            Fd fd(raw);
            writeAll(fd.get(), bytes, path);
            if (::fsync(fd.get()) != 0) {
                throwErrno("sync", path);
            }
            fd.close(path);
        } catch (...) {
            ::unlink(nativePath(path).constData());
            throw;
        }
        co_return path;
    }
}

} // namespace tovrin
