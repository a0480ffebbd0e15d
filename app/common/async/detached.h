#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tovrin {

/// Where failures that nobody awaits end: the error's short text and, where
/// one is known, where it came from.
using UncaughtErrorHook = std::function<void(const QString &error, const QString &trace)>;

/// Replaces the hook for the rest of the process; an empty one restores the
/// default, which logs "exception: <error> stack: <trace>". UI thread.
void setUncaughtErrorHook(UncaughtErrorHook hook);

/// Reports one failure through the hook (the QML engine's errors go here).
void reportUncaughtError(const QString &error, const QString &trace);

/// Runs a task nobody awaits: its failure goes to the hook instead of being
/// lost with the task.
void runDetached(QCoro::Task<> task);

} // namespace tovrin
