/*
 * Follows live-list writes to their end and reports failures. trackWrite files each write's future
 * under a rising id, awaits the write, then settles the tracker and completes the future;
 * liveListWritesDone waits on those futures. A failed write still rethrows to its caller, which
 * reportingFailure turns into a log line and a notice.
 */
#include "database/optimistic_writes.h"

#include "base/common_print.h"
#include "common/dialogs/dialog.h"
#include "enum/enum.h"
#include "l10n/app_localizations.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <map>
#include <vector>

namespace tovrin {

namespace {

/// The live-list writes that have not ended, in issue order. Main thread only.
struct WritesInFlight {
    std::uint64_t next = 0;
    std::map<std::uint64_t, QFuture<void>> ends;
};

WritesInFlight &writesInFlight()
{
    static WritesInFlight writes;
    return writes;
}

} // namespace

const Provider<Database *> profileDatabaseProvider(
    QStringLiteral("profileDatabaseProvider"), [](Ref &) { return &database(); });

void reportOptimisticFailure(const std::exception_ptr &error)
{
    CommonPrint::instance().log(QStringLiteral("Optimistic database write failed: ") + compactError(error));
    dialogs.showNotifier(AppLocalizations::current().databaseWriteFailedTip(), MessageLevel::error);
}

void reportReread(const std::exception_ptr &error)
{
    CommonPrint::instance().log(QStringLiteral("Database read-back failed: ") + compactError(error));
}

QCoro::Task<void> trackWrite(std::shared_ptr<OptimisticWrites> writes, QCoro::Task<void> task)
{
    // Registered before the first suspension, so a write counts as issued
    // from the call that started it.
    auto end = std::make_shared<QPromise<void>>();
    end->start();
    const std::uint64_t id = writesInFlight().next++;
    writesInFlight().ends.emplace(id, end->future());
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        // Held back until the bookkeeping below has run, since a failed write must also lower the
        // pending count and release its waiters.
        error = std::current_exception();
    }
    writes->end();
    // The entry goes before the future completes, so a waiter that looks again no longer finds
    // this write. The future carries no error; only the caller gets it.
    writesInFlight().ends.erase(id);
    end->finish();
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> liveListWritesDone()
{
    // Copied first because writes erase their map entries while this coroutine is suspended, which
    // would break iteration; writes issued later are not waited for.
    std::vector<QFuture<void>> pending;
    for (const auto &entry : writesInFlight().ends) {
        pending.push_back(entry.second);
    }
    for (QFuture<void> &end : pending) {
        co_await end;
    }
}

QCoro::Task<void> reportingFailure(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportOptimisticFailure(std::current_exception());
    }
}

} // namespace tovrin
