#include "common/system/tun_core_copy.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

/// The content digest of a file; none when it cannot be read.
std::optional<QByteArray> digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return std::nullopt;
    }
    return hash.result();
}

/// Why another account could change the entry `info` describes; empty when
/// only root can.
QString entryWritableByOthers(const QString &path, const struct stat &info)
{
    if (S_ISLNK(info.st_mode)) {
        return path + QStringLiteral(" is a symbolic link");
    }
    if (info.st_uid != 0) {
        return path + QStringLiteral(" is owned by user id %1, not root").arg(info.st_uid);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return path
            + QStringLiteral(" is writable by others (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return {};
}

} // namespace

QString &TunCoreCopy::directory()
{
    static QString folder = QString::fromLatin1(kDefaultDirectory);
    return folder;
}

QString TunCoreCopy::path()
{
    return directory() + QStringLiteral("/TovrinCore");
}

QString TunCoreCopy::writableByOthers(const QString &path)
{
    if (!path.startsWith(u'/')) {
        return path + QStringLiteral(" is not an absolute path");
    }
    // Every entry from the path itself up to "/"; entries not made yet are
    // made by root in the elevated step.
    QString entry = path;
    while (true) {
        struct stat info { };
        if (::lstat(QFile::encodeName(entry).constData(), &info) == 0) {
            const QString reason = entryWritableByOthers(entry, info);
            if (!reason.isEmpty()) {
                return reason;
            }
        } else if (errno != ENOENT) {
            return entry + QStringLiteral(" cannot be examined");
        }
        if (entry == u"/") {
            return {};
        }
        const qsizetype slash = entry.lastIndexOf(u'/');
        entry = slash <= 0 ? QStringLiteral("/") : entry.left(slash);
    }
}

QString TunCoreCopy::staleReason(const QString &copy, const QString &source, unsigned group)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(copy).constData(), &info) != 0) {
        return copy + QStringLiteral(" does not exist");
    }
    if (!S_ISREG(info.st_mode)) {
        return copy + QStringLiteral(" is not a regular file");
    }
    if (const QString reason = writableByOthers(copy); !reason.isEmpty()) {
        return reason;
    }
    if (info.st_gid != group) {
        return copy + QStringLiteral(" has group id %1, not %2").arg(info.st_gid).arg(group);
    }
    if ((info.st_mode & 07777) != 0750) {
        return copy + QStringLiteral(" has mode %1, not 0750").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    const std::optional<QByteArray> copied = digestOf(copy);
    const std::optional<QByteArray> original = digestOf(source);
    if (!copied || !original) {
        return QStringLiteral("the cores cannot be read to compare them");
    }
    if (*copied != *original) {
        return copy + QStringLiteral(" differs from ") + source;
    }
    return {};
}

QString TunCoreCopy::executableFor(const QString &source, unsigned group)
{
#if defined(Q_OS_MACOS)
    // macOS authorises the core itself (root's, set-user-id, one group).
    Q_UNUSED(group);
    return source;
#else
    const QString copy = path();
    return staleReason(copy, source, group).isEmpty() ? copy : source;
#endif
}

QString TunCoreCopy::executableFor(const QString &source)
{
    return executableFor(source, static_cast<unsigned>(::getgid()));
}

} // namespace tovrin
