#pragma once

#include "core/core_protocol.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tovrin {

/// The spill directory of a home directory: "<home>/responses".
[[nodiscard]] QString spillDirectoryOf(const QString &homeDir);

/// The file name `path` gives inside the spill directory: its normalised
/// parent must be the directory, which must resolve (links followed) to
/// "responses" under the home's real path, so a "responses" that links
/// elsewhere is refused. The file is then reached by this name alone,
/// relative to the real directory, so a link on the way in `path` (such as
/// ".../responses/link/../name") is never followed.
[[nodiscard]] std::optional<QString> spillFileName(const QString &path, const QString &spillDirectory);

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
