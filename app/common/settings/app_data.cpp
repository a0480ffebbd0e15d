#include "common/settings/app_data.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/settings/preferences.h"

#include <QFileInfo>

namespace tovrin {

QCoro::Task<void> clearAppData(Preferences &preferences, ClosableDatabase &database, AppPath &paths)
{
    co_await preferences.clearPreferences();

    QString closeFailure;
    try {
        co_await database.close();
    } catch (const std::exception &error) {
        closeFailure = errorText(error);
    }
    if (!closeFailure.isNull()) {
        commonPrint.log(QStringLiteral("close database failed: ") + closeFailure);
    }

    const QString databasePath = co_await paths.databasePath();
    // SQLite's companions go with the file: a journal left beside a new,
    // empty database would be played back into it.
    for (const QString &suffix :
        {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(databasePath + suffix)) {
            co_await safeDelete(databasePath + suffix);
        }
    }

    const QString profilesPath = co_await paths.profilesPath();
    if (QFileInfo::exists(profilesPath)) {
        co_await safeDelete(profilesPath, true);
    }
}

QCoro::Task<void> clearAppData(ClosableDatabase &database)
{
    co_await clearAppData(preferences(), database, appPath());
}

} // namespace tovrin
