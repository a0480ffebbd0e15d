#pragma once

namespace SQLite {
class Database;
}

namespace tovrin {

/// Brings a file of an older schema version (1 to 19) to the current one in
/// one transaction that also stores the new version: a failing step rolls it
/// all back, so the file keeps its version and content. Runs on the
/// connection's thread before any other statement; foreign keys are off.
void upgradeSchema(SQLite::Database &db, int from);

} // namespace tovrin
