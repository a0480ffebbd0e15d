#include "common/files/file_ext.h"

#include "common/files/app_path.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUnhandledException>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

constexpr mode_t kOwnerOnlyFile = 0600;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void throwErrno(const char *operation, const QString &path)
{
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
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw FileSystemError(QStringLiteral("create directory"), parent, 0);
    }
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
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

/// Opens for writing, creating the file owner-only when it is new.
int openForWrite(const QString &path, int extraFlags)
{
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, kOwnerOnlyFile);
    if (fd < 0) {
        throwErrno("open", path);
    }
    return fd;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    makeParentDirectories(path);
    Fd fd(openForWrite(path, O_TRUNC));
    // The mode given to open() only applies to a new file: one that was
    // already there keeps what it had, and may now hold a secret.
    if (::fchmod(fd.get(), kOwnerOnlyFile) != 0) {
        throwErrno("chmod", path);
    }
    writeAll(fd.get(), bytes, path);
    fd.close(path);
}

bool entryExists(const QString &path)
{
    struct stat info { };
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

bool fileExists(const QString &path)
{
    struct stat info { };
    return ::stat(nativePath(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<QString> readTextFile(const QString &path)
{
    if (!fileExists(path)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("open"), path, 0);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(QStringLiteral("read"), path, 0);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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

QCoro::Task<void> writeAsStringAtomically(QString path, QString text, AtomicWriteOptions options)
{
    const QString temporary = path + u'.' + QString::number(::getpid()) + QStringLiteral(".tmp");
    try {
        makeParentDirectories(temporary);
        {
            Fd fd(openForWrite(temporary, O_TRUNC | O_NOFOLLOW));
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
        const int attempts = std::max(1, options.attempts);
        for (int attempt = 1;; ++attempt) {
            const int result = options.rename ? options.rename(from, to) : ::rename(from.constData(), to.constData());
            if (result == 0) {
                break;
            }
            const int error = errno;
            if (attempt >= attempts) {
                throw FileSystemError(QStringLiteral("rename"), temporary, error);
            }
            co_await QCoro::sleepFor(options.retryDelay);
        }
    } catch (...) {
        ::unlink(nativePath(temporary).constData());
        throw;
    }
}

QCoro::Task<QString> safeWriteAsString(QString path, QString text)
{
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
    if (!fileExists(from)) {
        makeParentDirectories(from);
        Fd fd(openForWrite(from, 0));
        fd.close(from);
        co_return;
    }
    const int sourceFd = ::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC);
    if (sourceFd < 0) {
        throwErrno("open", from);
    }
    Fd source(sourceFd);
    makeParentDirectories(to);
    Fd target(openForWrite(to, O_TRUNC));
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
        writeAll(target.get(), QByteArray::fromRawData(buffer, got), to);
    }
    target.close(to);
}

QCoro::Task<void> safeDelete(QString path, bool recursive)
{
    struct stat info { };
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
    if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT) {
        throwErrno("delete", path);
    }
}

QCoro::Task<std::optional<QString>> readTextFileTask(QString path)
{
    try {
        co_return co_await QtConcurrent::run(readTextFile, path);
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
        throw FileSystemError(QStringLiteral("open"), path, entryExists(path) ? EACCES : ENOENT);
    }
    constexpr qsizetype length = sizeof(kAgeArmorBegin) - 1;
    const QByteArray head = file.read(length);
    co_return head == QByteArray(kAgeArmorBegin, length);
}

void createExclusiveFile(const QString &path)
{
    makeParentDirectories(path);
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
        const QString path = co_await paths.tempFilePath();
        makeParentDirectories(path);
        const int raw = ::open(
            nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
        if (raw < 0) {
            if (errno == EEXIST && attempt < 5) {
                continue;
            }
            throwErrno("create", path);
        }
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
