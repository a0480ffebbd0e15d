/*
 * Gives failures that nobody awaits one place to end: the hook if one is set, otherwise the log.
 */
#include "common/async/detached.h"

#include "base/common_print.h"

#include <exception>
#include <utility>

namespace tovrin {

namespace {

UncaughtErrorHook &uncaughtErrorHook()
{
    static UncaughtErrorHook hook;
    return hook;
}

// The coroutine's frame holds the task, so both live on after runDetached drops the returned
// handle. Catching everything here is what brings a late failure to reportUncaughtError.
QCoro::Task<> awaitDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(compactError(std::current_exception()), QString());
    }
}

} // namespace

void setUncaughtErrorHook(UncaughtErrorHook hook)
{
    uncaughtErrorHook() = std::move(hook);
}

void reportUncaughtError(const QString &error, const QString &trace)
{
    if (const UncaughtErrorHook &hook = uncaughtErrorHook()) {
        hook(error, trace);
        return;
    }
    commonPrint.log(QStringLiteral("exception: ") + error + QStringLiteral(" stack: ") + trace);
}

void runDetached(QCoro::Task<> task)
{
    (void)awaitDetached(std::move(task));
}

} // namespace tovrin
