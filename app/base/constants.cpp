#include "base/constants.h"

#include "base/common_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {

namespace {

/// Whether `path` is a folder (not a link) of this user's.
bool isOwnFolder(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
}

/// Makes `path` (and the folders above it) and closes it to everyone else;
/// false when it is not a folder of this user's.
bool makeOwnerOnly(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    QDir().mkpath(path);
    struct stat info { };
    if (!isOwnFolder(path, info)) {
        return false;
    }
    return (info.st_mode & 077) == 0 || ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString drawSocketPath()
{
    return socketFolder()
        + QStringLiteral("/%1.sock").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString &drawnSocketPath()
{
    static QString path = drawSocketPath();
    return path;
}

} // namespace

QString privateSocketFolder(const QString &runtimeDirectory, const QString &homeDirectory)
{
    struct stat runtime { };
    if (QDir::isAbsolutePath(runtimeDirectory) && isOwnFolder(runtimeDirectory, runtime)
        && (runtime.st_mode & 077) == 0) {
        const QString folder = QDir(runtimeDirectory).filePath(QStringLiteral("TovrinVPN"));
        if (makeOwnerOnly(folder)) {
            return folder;
        }
    }
    return makeOwnerOnly(homeDirectory) ? homeDirectory : QString();
}

QString socketFolder()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString folder = privateSocketFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), home);
    if (!folder.isEmpty()) {
        return folder;
    }
    // Binding there fails with its own error when it is no folder of ours.
    commonPrint.log(QStringLiteral("No owner-only folder for the core socket; using ") + home);
    return home;
}

const QString &unixSocketPath()
{
    QString &path = drawnSocketPath();
    // The folder is made again if it went; a new home (as between tests)
    // gives another folder, where the path is drawn again.
    if (QFileInfo(path).path() != socketFolder()) {
        path = drawSocketPath();
    }
    return path;
}

const QString &redrawUnixSocketPath()
{
    QString &path = drawnSocketPath();
    const QString taken = path;
    while (path == taken) {
        path = drawSocketPath();
    }
    return path;
}

} // namespace tovrin
