#include "common/system/single_instance_lock.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovrin {

namespace {

QCoro::Task<QString> defaultLockPath()
{
    co_return co_await appPath().lockFilePath();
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
            ::close(fd);
            throw FileSystemError(QStringLiteral("lock"), path, error);
        }
        fd_ = fd;
        co_return true;
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("single instance lock acquire failed ") + errorText(error));
    }
    co_return false;
}

} // namespace tovrin
