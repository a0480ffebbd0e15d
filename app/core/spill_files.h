#pragma once

#include "core/core_protocol.h"

#include <QCoroTask>
#include <QString>

namespace tovrin {

/// The spill directory of a home directory: "<home>/responses".
[[nodiscard]] QString spillDirectoryOf(const QString &homeDir);

/// True when `path`, normalised, lies directly in the spill directory, and
/// its directory resolves (links followed) to the spill directory's place
/// under the home's real path, so a "responses" that links elsewhere is
/// refused.
[[nodiscard]] bool isSpillFile(const QString &path, const QString &spillDirectory);

/// The response held by the spill file a response names, read, decoded and
/// deleted on a background thread; a response without "file" comes back
/// unchanged. Every failure is an answer with the error "spill_error" and
/// the response's id; a file outside the spill directory is not touched.
/// The getConnections result is turned into connection records (written
/// back as JSON) in the same background task.
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(
    CoreMethodResponse response, CoreMethod method, QString spillDirectory);

/// Deletes the spill files a late or unclaimed response names in "file" or
/// "result", in the background; never fails. Other values are left alone.
void discardSpilledResponse(const CoreMethodResponse &response, const QString &spillDirectory);

} // namespace tovrin
