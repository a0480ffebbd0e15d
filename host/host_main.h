#pragma once

#include <QString>

#include <functional>
#include <optional>

class QQuickWindow;

namespace tovrin {

/// @brief Where a host that is not the installed one finds libApp, and what
/// it watches of the window (test programs).
struct HostOptions {
    /// libApp's folder; the executable's own when empty.
    QString appDirectory;
    /// Called with the hidden window before libApp runs.
    std::function<void(QQuickWindow &)> watchWindow;
};

/// Milliseconds since this process started, from its start time in
/// /proc/self/stat; none where that cannot be read.
[[nodiscard]] std::optional<qint64> millisSinceProcessStart();

/// The host's whole run: a later launch hands itself to the running host and
/// ends with 0 before loading libApp; the first one creates the hidden
/// window, opens the channels, registers the plugins, loads libApp from its
/// own folder and runs until the application ends the process.
int runHost(int argc, char *argv[], const HostOptions &options = {});

} // namespace tovrin
