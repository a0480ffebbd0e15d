#pragma once

#include "common/system/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace tovrin {

/// The process-running function a component takes (run()'s contract at the
/// runner's default limit), so that tests can stand in for the system.
using ProcessRun = std::function<QCoro::Task<ProcessOutput>(QString program, QStringList arguments)>;

/// The runner's run() as a ProcessRun holding a copy of the runner.
[[nodiscard]] ProcessRun processRun(ProcessRunner runner = ProcessRunner());

/// A tool lookup for tests: bare names as the search-path lookup; an
/// absolute path names a system tool at a fixed place
/// ("/usr/sbin/networksetup") and is looked up under `toolRoot`, so a fake
/// can stand in for it. A relative path with a folder is never a program:
/// it would depend on the working folder.
[[nodiscard]] ProcessRunner::ToolLookup toolRootLookup(const QString &toolRoot);

} // namespace tovrin
