/*
 * Works out where the application's files live and guards the names that go into those paths.
 * Three directories (home, scratch and cache) come from resolvers held in ResolveOnce members, and
 * the other data paths are joined onto them when asked for. Most methods only compute a path:
 * directories are created by the default home and scratch resolvers and by ensureProviderDirs.
 * Names supplied by callers are checked before they become part of a path. The core executable is
 * located separately, from the running program's own folder.
 */
#include "common/files/app_path.h"

#include "base/snowflake.h"
#include "common/files/file_ext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace tovrin {

namespace {

QCoro::Task<QString> defaultTemporaryDirectory(AppPath *owner)
{
    const QString home = co_await owner->homeDirPath();
    const QString dir = joinPath({home, QStringLiteral("tmp")});
    ensurePrivateDirectory(dir);
    co_return dir;
}

} // namespace

AppPath::DirectoryResolver AppPath::supportDirectory = &AppPath::platformSupportDirectory;
AppPath::DirectoryResolver AppPath::temporaryDirectory;
AppPath::DirectoryResolver AppPath::cacheDirectory = &AppPath::platformCacheDirectory;

// Passes no cache resolver, so the constructor below falls back to the class-level cacheDirectory.
// The static resolvers are copied here; changing them later does not affect this instance.
AppPath::AppPath()
    : AppPath(supportDirectory, temporaryDirectory)
{
}

AppPath::AppPath(DirectoryResolver support, DirectoryResolver temporary, DirectoryResolver cache)
    : dataDir_(std::move(support))
    , tempDir_(temporary ? std::move(temporary) : DirectoryResolver([this] { return defaultTemporaryDirectory(this); }))
    , cacheDir_(cache ? std::move(cache) : cacheDirectory)
{
}

AppPath &AppPath::instance()
{
    static AppPath path;
    return path;
}

QString joinPath(std::initializer_list<QString> parts)
{
    QString result;
    for (const QString &part : parts) {
        // Empty leading parts vanish, so {"", "b"} gives the relative "b". An empty part after a
        // non-empty one still adds its slash: {"a", ""} gives "a/".
        if (result.isEmpty()) {
            result = part;
        } else if (result.endsWith(u'/')) {
            // Drops one of two meeting slashes: "a/" and "/b" give "a/b", as do "a" and "b"
            // through the branch below.
            result += part.startsWith(u'/') ? part.mid(1) : part;
        } else {
            result += part.startsWith(u'/') ? part : u'/' + part;
        }
    }
    return result;
}

void requirePlainFileName(const QString &name, const char *what)
{
    // Without a slash a name cannot leave its folder: "../x" is refused here. A NUL is refused
    // because the system calls would end the path there and reach a different file.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0))) {
        throw std::invalid_argument(std::string(what) + " is not a plain file name: \"" + name.toStdString() + "\"");
    }
}

void ensurePrivateDirectory(const QString &path)
{
    makePrivateDirectories(path);
    // makePrivateDirectories leaves an existing directory's mode alone, so the mode is set here as
    // well. Only this last directory is tightened; parents that already existed keep their
    // permissions.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        throw std::runtime_error("cannot make directory owner-only: " + path.toStdString());
    }
}

QCoro::Task<QString> AppPath::platformSupportDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty base must not go further: joinPath skips it, and "config.yaml" would then land in
    // whatever the working directory is.
    if (dir.isEmpty()) {
        throw std::runtime_error("the platform gives no application data directory");
    }
    ensurePrivateDirectory(dir);
    co_return dir;
}

QCoro::Task<QString> AppPath::homeDirPath()
{
    co_return co_await dataDir_.value();
}

QString AppPath::platformCacheLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QCoro::Task<QString> AppPath::platformCacheDirectory()
{
    co_return platformCacheLocation();
}

QCoro::Task<QString> AppPath::cacheDirPath()
{
    co_return co_await cacheDir_.value();
}

QCoro::Task<QString> AppPath::tempDirPath()
{
    co_return co_await tempDir_.value();
}

QCoro::Task<QString> AppPath::databasePath()
{
    const QString base = co_await homeDirPath();
    co_return joinPath({base, QString::fromLatin1(kDatabaseFileName)});
}

QCoro::Task<QString> AppPath::configFilePath()
{
    const QString base = co_await homeDirPath();
    co_return joinPath({base, QString::fromLatin1(kConfigFileName)});
}

QCoro::Task<QString> AppPath::profilesPath()
{
    const QString base = co_await homeDirPath();
    co_return joinPath({base, QStringLiteral("profiles")});
}

QCoro::Task<QString> AppPath::getProfilePath(QString id)
{
    // Checked before the suffix is added, so an empty id cannot become a file named just ".yaml".
    // The exception reaches the caller when it awaits the task. Id "42" gives "profiles/42.yaml"
    // under the home directory.
    requirePlainFileName(id, "profile id");
    const QString base = co_await profilesPath();
    co_return joinPath({base, id + QStringLiteral(".yaml")});
}

QCoro::Task<QString> AppPath::getProvidersRootPath()
{
    const QString base = co_await profilesPath();
    co_return joinPath({base, QStringLiteral("providers")});
}

QCoro::Task<QString> AppPath::getProviderDirPath(std::int64_t profileId, QString kind)
{
    // Only the kind needs the check, as a number cannot contain a slash. Profile 7 with "rules"
    // gives "profiles/providers/7/rules".
    requirePlainFileName(kind, "provider kind");
    const QString base = co_await getProvidersRootPath();
    co_return joinPath({base, QString::number(profileId), kind});
}

QCoro::Task<void> AppPath::ensureProviderDirs(std::int64_t profileId)
{
    for (const char *kind : {"proxies", "rules"}) {
        // Missing parents are created on the way; directories that already exist keep their mode.
        makePrivateDirectories(co_await getProviderDirPath(profileId, QString::fromLatin1(kind)));
    }
}

QCoro::Task<QString> AppPath::providerCacheRootPath()
{
    const QString base = co_await homeDirPath();
    // This "providers" sits directly in the home directory, apart from the one inside "profiles"
    // that getProvidersRootPath returns.
    co_return joinPath({base, QStringLiteral("providers")});
}

QCoro::Task<QString> AppPath::getProviderCachePath(QString name)
{
    requirePlainFileName(name, "provider file name");
    const QString base = co_await providerCacheRootPath();
    co_return joinPath({base, QStringLiteral("rules"), name});
}

QCoro::Task<QString> AppPath::scriptsDirPath()
{
    const QString base = co_await homeDirPath();
    co_return joinPath({base, QStringLiteral("scripts")});
}

QCoro::Task<QString> AppPath::getScriptPath(QString id)
{
    requirePlainFileName(id, "script id");
    const QString base = co_await scriptsDirPath();
    co_return joinPath({base, id + QStringLiteral(".js")});
}

QCoro::Task<QString> AppPath::lockFilePath()
{
    const QString base = co_await homeDirPath();
    co_return joinPath({base, QString::fromLatin1(kLockFileName)});
}

QCoro::Task<QString> AppPath::sharedPreferencesPath()
{
    const QString base = co_await homeDirPath();
    co_return joinPath({base, QString::fromLatin1(kPreferencesFileName)});
}

QCoro::Task<QString> AppPath::tempFilePath()
{
    const QString base = co_await tempDirPath();
    // The name is only proposed, not reserved. Whoever creates the file should open it exclusively
    // and ask again on a clash, as writeExclusiveTempFile does.
    co_return joinPath({base, QStringLiteral("temp") + uniqueId()});
}

QString AppPath::executableDirPath()
{
    const QString executable = QCoreApplication::applicationFilePath();
    // The canonical path follows links to the real binary. If a link in /usr/bin points to
    // /opt/app/bin/app, the result is /opt/app/bin, which is where corePath() then looks for the
    // core.
    return QFileInfo(QFileInfo(executable).canonicalFilePath()).absolutePath();
}

QString AppPath::corePathFor(const QString &executablePath)
{
    // Takes the folder from the path as given, without resolving symbolic links.
    return joinPath(
        {QFileInfo(executablePath).absolutePath(), QString::fromLatin1(kCoreExecutableName) + executableExtension()});
}

QString AppPath::corePath()
{
    return joinPath({executableDirPath(), QString::fromLatin1(kCoreExecutableName) + executableExtension()});
}

} // namespace tovrin
