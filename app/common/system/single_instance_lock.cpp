#include "common/system/single_instance_lock.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

QCoro::Task<QString> defaultLockPath()
{
    co_return co_await appPath().lockFilePath();
}

/// A descriptor of this process, other than `fd`, whose open file holds the
/// lock on the file `fd` refers to (the host takes the lock before it loads
/// the application); -1 when none does.
int heldByThisProcess(int fd)
{
    struct stat wanted { };
    if (::fstat(fd, &wanted) != 0) {
        return -1;
    }
    const QStringList names
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const int other = name.toInt(&number);
        struct stat info { };
        if (!number || other == fd || ::fstat(other, &info) != 0 || info.st_dev != wanted.st_dev
            || info.st_ino != wanted.st_ino) {
            continue;
        }
        // Taking it again through the open file that holds it succeeds at
        // once; through any other it fails while the holder holds it.
        if (::flock(other, LOCK_EX | LOCK_NB) == 0) {
            return other;
        }
    }
    return -1;
}

} // namespace

SingleInstanceLock::PathResolver SingleInstanceLock::resolvePath = &defaultLockPath;

SingleInstanceLock::SingleInstanceLock()
    : SingleInstanceLock(resolvePath)
{
}

SingleInstanceLock::SingleInstanceLock(PathResolver path)
    : path_(std::move(path))
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

SingleInstanceLock &SingleInstanceLock::instance()
{
    static SingleInstanceLock lock;
    return lock;
}

QCoro::Task<bool> SingleInstanceLock::acquire()
{
    if (fd_ >= 0) {
        co_return true;
    }
    try {
        const QString path = co_await path_();
        // Opening for writing empties the file: it never holds anything.
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            throw FileSystemError(QStringLiteral("open"), path, errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            // Held by this very process: the lock is ours through a copy of
            // the holder's descriptor.
            const int holder = error == EWOULDBLOCK ? heldByThisProcess(fd) : -1;
            ::close(fd);
            const int held = holder >= 0 ? ::fcntl(holder, F_DUPFD_CLOEXEC, 0) : -1;
            if (held < 0) {
                throw FileSystemError(QStringLiteral("lock"), path, error);
            }
            fd_ = held;
            co_return true;
        }
        fd_ = fd;
        co_return true;
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("single instance lock acquire failed ") + errorText(error));
    }
    co_return false;
}

} // namespace tovrin
