#pragma once

#include <QCoroTask>
#include <QList>

#include <cstdint>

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
    /// Removes the credential-store entries the profiles made (their age
    /// keys): those of the profiles the file still lists, and those of
    /// `alsoProfileIds` (profiles known from elsewhere, since a damaged file
    /// lists none). A file that cannot be read is logged and passed over; a
    /// store that refuses a removal fails the call.
    virtual QCoro::Task<void> removeProfileSecrets(QList<std::int64_t> alsoProfileIds) = 0;
};

/// Wipes the stored state after a failed start: the preference store with
/// the settings' secrets and the service sign-in, the profiles' secrets,
/// then the database (closed first) and everything else in the home
/// directory but the lock file the running process holds, and the cache
/// directory (remote icons). A failure of any step but closing the database
/// fails the call and stops the wipe there; a failed close is logged and the
/// wipe goes on.
QCoro::Task<void> clearAppData(Preferences &preferences, ClosableDatabase &database, AppPath &paths);

/// The same over the process-wide preferences and paths.
QCoro::Task<void> clearAppData(ClosableDatabase &database);

} // namespace tovrin
