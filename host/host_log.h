#pragma once

#include <QString>

#include <functional>

namespace tovrin {

/// Writes one "[HOST] " line to the standard error; the application's log
/// is not reachable from the host.
void hostLog(const QString &line);
/// Where host lines go instead (tests); an empty sink restores stderr.
void setHostLogSink(std::function<void(const QString &line)> sink);

} // namespace tovrin
