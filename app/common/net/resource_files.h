#pragma once

#include "common/files/app_path.h"
#include "common/net/request.h"
#include "models/clash_provider.h"
#include "models/file_info.h"
#include "models/script.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tovrin {

// The files of scripts and rule providers. The records sit below the file and
// network layer, so their file operations live here.

namespace ScriptExt {

/// "scripts/<id>.js" in the home directory.
QCoro::Task<QString> path(Script script, AppPath &paths = appPath());
/// The script's text, read on a worker thread; none when there is no file.
QCoro::Task<std::optional<QString>> content(Script script, AppPath &paths = appPath());
/// Writes the text (creating the file and its folders); returns the script
/// stamped with the current local time.
QCoro::Task<Script> save(Script script, QString content, AppPath &paths = appPath());
/// Downloads the script's URL as text and saves it. A script without a URL
/// throws std::invalid_argument before anything is downloaded or written.
QCoro::Task<Script> update(Script script, Request &client = request(), AppPath &paths = appPath());

} // namespace ScriptExt

namespace ClashProviderExt {

/// "providers/rules/<fileName>": the downloaded rule set.
QCoro::Task<QString> path(ClashProvider provider, AppPath &paths = appPath());
/// path() followed by ".mrs": where a compiled rule set goes.
QCoro::Task<QString> compiledPath(ClashProvider provider, AppPath &paths = appPath());
/// The file the core reads: compiledPath() when compiled, else path().
QCoro::Task<QString> corePath(ClashProvider provider, AppPath &paths = appPath());
/// getFileInfo() of the downloaded rule set (not the compiled one).
QCoro::Task<std::optional<FileInfo>> fileInfo(ClashProvider provider, AppPath &paths = appPath());

} // namespace ClashProviderExt

/// Size and last modification of the file; none when it does not exist. A
/// modification time before 1971 (local) or one the system refuses is none.
[[nodiscard]] std::optional<FileInfo> getFileInfo(const QString &path);

} // namespace tovrin
