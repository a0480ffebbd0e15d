#pragma once

#include "database/database.h"
#include "support/run_task.h"

#include <QCoreApplication>

namespace tovrin::test {

/// Lets queued database results, the notifications they post and the
/// disposals those cause run: three rounds of a trip through the database's
/// queue and a turn of the event loop.
inline void drainDatabase(Database &db)
{
    for (int i = 0; i < 3; ++i) {
        (void)runTask(db.select(QStringLiteral("SELECT 1"), {}));
        QCoreApplication::processEvents();
    }
}

} // namespace tovrin::test
