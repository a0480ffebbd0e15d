#include "common/settings/app_data.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/settings/preferences.h"

#include <QDir>
#include <QFileInfo>

namespace tovrin {

namespace {

// The profile ids the profiles folder still names ("<id>.yaml"): the
// database may be what is damaged.
QList<std::int64_t> profileIdsOnDisk(const QString &profilesPath)
{
    QList<std::int64_t> ids;
    const QStringList names = QDir(profilesPath).entryList({QStringLiteral("*.yaml")}, QDir::Files);
    for (const QString &name : names) {
        bool ok = false;
        const std::int64_t id = QStringView(name).chopped(5).toLongLong(&ok);
        if (ok) {
            ids.append(id);
        }
    }
    return ids;
}

} // namespace

QCoro::Task<void> clearAppData(Preferences &preferences, ClosableDatabase &database, AppPath &paths)
{
    co_await preferences.clearPreferences();

    const QString profilesPath = co_await paths.profilesPath();
    co_await database.removeProfileSecrets(profileIdsOnDisk(profilesPath));

    QString closeFailure;
    try {
        co_await database.close();
    } catch (const std::exception &error) {
        closeFailure = errorText(error);
    }
    if (!closeFailure.isNull()) {
        commonPrint.log(QStringLiteral("close database failed: ") + closeFailure);
    }

    // Everything the application wrote lives in its home: the database with
    // SQLite's companions (a journal left beside a new, empty database would
    // be played back into it), the core's configuration with its credentials,
    // profiles, scripts, provider files and spilled answers. Only the lock
    // file stays: the running process holds it.
    const QString home = co_await paths.homeDirPath();
    const QString lockFile = QFileInfo(co_await paths.lockFilePath()).fileName();
    const QFileInfoList entries
        = QDir(home).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != lockFile) {
            co_await safeDelete(entry.filePath(), true);
        }
    }

    const QString cache = co_await paths.cacheDirPath();
    if (!cache.isEmpty()) {
        co_await safeDelete(cache, true);
    }
}

QCoro::Task<void> clearAppData(ClosableDatabase &database)
{
    co_await clearAppData(preferences(), database, appPath());
}

} // namespace tovrin
