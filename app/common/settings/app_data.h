#pragma once

#include <QCoroTask>

namespace tovrin {

class AppPath;
class Preferences;

/// @brief What wiping the stored state needs of the profile database: letting
/// go of its file, so that the file can be deleted.
class ClosableDatabase {
public:
    virtual ~ClosableDatabase() = default;
    /// Closes the connection and releases the database file.
    virtual QCoro::Task<void> close() = 0;
};

/// Wipes the stored state after a failed start: the preference store and the
/// settings' secrets, then the database (closed first), then the profiles.
/// The core configuration, scripts, provider caches and the lock file stay.
/// A failure of any step but closing the database fails the call and stops
/// the wipe there; a failed close is logged and the wipe goes on.
QCoro::Task<void> clearAppData(Preferences &preferences, ClosableDatabase &database, AppPath &paths);

/// The same over the process-wide preferences and paths.
QCoro::Task<void> clearAppData(ClosableDatabase &database);

} // namespace tovrin
