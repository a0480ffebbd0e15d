#include "base/worker_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tovrin {

QThreadPool &workerPool()
{
    // As many threads as Qt's global pool and, like it, drained before the
    // application object goes: no job outlives what it may still use.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        qAddPostRoutine([] { workerPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

} // namespace tovrin
