#include "database/optimistic_writes.h"

#include "base/common_print.h"
#include "common/dialogs/dialog.h"
#include "enum/enum.h"
#include "l10n/app_localizations.h"

namespace tovrin {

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
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    writes->end();
    if (error) {
        std::rethrow_exception(error);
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
