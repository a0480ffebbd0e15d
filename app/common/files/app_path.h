#pragma once

#include "common/async/resolve_once.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

namespace tovrin {

/// @brief Where the application keeps its files.
///
/// Everything lives in one home directory (owner-only, 0700) plus a scratch
/// directory for temporary files. Each directory is resolved once per
/// instance; every path is rebuilt from them on each call. The process-wide
/// instance is `appPath()`; tests build their own with redirected directories.
class AppPath {
public:
    using DirectoryResolver = std::function<QCoro::Task<QString>()>;

    /// Resolver of the home directory: by default the platform's
    /// application-data directory, created owner-only. Read when an instance
    /// is made, so it can be redirected before first use.
    static DirectoryResolver supportDirectory;
    /// Resolver of the scratch directory. When empty (the default) it is the
    /// folder "tmp" inside the home directory, created owner-only: downloads
    /// and other secret-holding scratch files stay out of the shared /tmp.
    static DirectoryResolver temporaryDirectory;
    /// Resolver of the cache directory (remote icons live there): by default
    /// the platform's cache location for the application, not created.
    static DirectoryResolver cacheDirectory;

    /// Uses the class-level resolvers.
    AppPath();
    AppPath(DirectoryResolver support, DirectoryResolver temporary, DirectoryResolver cache = {});

    AppPath(const AppPath &) = delete;
    AppPath &operator=(const AppPath &) = delete;

    /// The process-wide instance, made on first use.
    static AppPath &instance();

    QCoro::Task<QString> homeDirPath();
    QCoro::Task<QString> databasePath();
    QCoro::Task<QString> configFilePath();
    QCoro::Task<QString> profilesPath();
    /// "profiles/<id>.yaml". The id must be a plain file name (no "/", "..").
    QCoro::Task<QString> getProfilePath(QString id);
    QCoro::Task<QString> getProvidersRootPath();
    /// "profiles/providers/<profileId>/<kind>".
    QCoro::Task<QString> getProviderDirPath(std::int64_t profileId, QString kind);
    /// Creates the "proxies" and "rules" provider directories of a profile.
    QCoro::Task<void> ensureProviderDirs(std::int64_t profileId);
    QCoro::Task<QString> providerCacheRootPath();
    /// "providers/rules/<name>". The name must be a plain file name.
    QCoro::Task<QString> getProviderCachePath(QString name);
    QCoro::Task<QString> scriptsDirPath();
    /// "scripts/<id>.js". The id must be a plain file name.
    QCoro::Task<QString> getScriptPath(QString id);
    QCoro::Task<QString> lockFilePath();
    /// The file of the preferences store in the home directory.
    QCoro::Task<QString> sharedPreferencesPath();
    /// A fresh name "temp<uniqueId>" in the scratch directory (not created).
    QCoro::Task<QString> tempFilePath();
    /// The scratch directory itself.
    QCoro::Task<QString> tempDirPath();
    /// The cache directory, outside the home directory.
    QCoro::Task<QString> cacheDirPath();

    /// The directory of the running executable (symbolic links resolved).
    [[nodiscard]] static QString executableDirPath();
    [[nodiscard]] static QString executableExtension() { return {}; }
    /// The proxy core beside the executable.
    [[nodiscard]] static QString corePath();
    /// The core path for a given executable path (what corePath() uses).
    [[nodiscard]] static QString corePathFor(const QString &executablePath);

    /// The platform's application-data directory, created with mode 0700.
    static QCoro::Task<QString> platformSupportDirectory();
    /// The platform's cache directory for the application.
    static QCoro::Task<QString> platformCacheDirectory();
    /// The same directory, for callers that cannot await (the icon cache):
    /// one name for the folder, so clearing the cache and filling it agree.
    [[nodiscard]] static QString platformCacheLocation();

    static constexpr const char *kDatabaseFileName = "database.sqlite";
    static constexpr const char *kConfigFileName = "config.yaml";
    static constexpr const char *kLockFileName = "TovrinVPN.lock";
    static constexpr const char *kPreferencesFileName = "preferences.ini";
    static constexpr const char *kCoreExecutableName = "TovrinCore";

private:
    ResolveOnce<QString> dataDir_;
    ResolveOnce<QString> tempDir_;
    ResolveOnce<QString> cacheDir_;
};

/// The global `appPath`.
inline AppPath &appPath()
{
    return AppPath::instance();
}

/// Joins path parts with one "/" between them.
[[nodiscard]] QString joinPath(std::initializer_list<QString> parts);

/// Throws std::invalid_argument unless the text can name one entry inside a
/// directory: not empty, not "." or "..", no "/" or NUL. Names built from
/// outside input (ids, provider names) pass through this before use.
void requirePlainFileName(const QString &name, const char *what);

/// Creates the directory (and parents) when missing and makes it owner-only.
/// Throws std::runtime_error naming the directory when that fails.
void ensurePrivateDirectory(const QString &path);

} // namespace tovrin
