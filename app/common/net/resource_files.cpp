/*
 * Locates, reads, writes and downloads the files behind scripts and rule providers. Script
 * downloads run from the client through save() to the path that path() gives, and the provider
 * functions derive their locations from one cache path. Records are passed by value, so a caller
 * has to keep the returned script to see its new time.
 */
#include "common/net/resource_files.h"

#include "common/files/file_ext.h"

#include <QDateTime>
#include <QFileInfo>

#include <stdexcept>

namespace tovrin {

namespace ScriptExt {

QCoro::Task<QString> path(Script script, AppPath &paths)
{
    co_return co_await paths.getScriptPath(QString::number(script.id));
}

QCoro::Task<std::optional<QString>> content(Script script, AppPath &paths)
{
    const QString file = co_await path(script, paths);
    co_return co_await readTextFileTask(file);
}

QCoro::Task<Script> save(Script script, QString content, AppPath &paths)
{
    const QString file = co_await path(script, paths);
    co_await safeWriteAsString(file, content);
    // Stamped only after the write succeeded; a failed write throws and returns no newer record.
    script.lastUpdateTime = DateTime::now();
    co_return script;
}

QCoro::Task<Script> update(Script script, Request &client, AppPath &paths)
{
    if (!script.url) {
        throw std::invalid_argument("the script has no URL to download from");
    }
    // The download completes before the file is touched, so a failed one leaves the stored script
    // as it was.
    const HttpResponse response = co_await client.getTextResponseForUrl(*script.url);
    co_return co_await save(std::move(script), response.text(), paths);
}

} // namespace ScriptExt

namespace ClashProviderExt {

QCoro::Task<QString> path(ClashProvider provider, AppPath &paths)
{
    co_return co_await paths.getProviderCachePath(provider.fileName());
}

QCoro::Task<QString> compiledPath(ClashProvider provider, AppPath &paths)
{
    const QString file = co_await path(provider, paths);
    // The suffix is appended, not swapped: "a.yaml" becomes "a.yaml.mrs".
    co_return file + QStringLiteral(".mrs");
}

QCoro::Task<QString> corePath(ClashProvider provider, AppPath &paths)
{
    if (provider.isCompiled()) {
        co_return co_await compiledPath(provider, paths);
    }
    co_return co_await path(provider, paths);
}

QCoro::Task<std::optional<FileInfo>> fileInfo(ClashProvider provider, AppPath &paths)
{
    const QString file = co_await path(provider, paths);
    co_return getFileInfo(file);
}

} // namespace ClashProviderExt

std::optional<FileInfo> getFileInfo(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    FileInfo result;
    result.size = info.size();
    const QDateTime modified = info.lastModified();
    // Epoch zero falls in 1969 or 1970 depending on the time zone, so the cut at 1971 catches
    // both. Only the time is left out; the size is still returned.
    if (modified.isValid() && modified.toLocalTime().date().year() >= 1971) {
        result.lastModified = DateTime::fromMillisecondsSinceEpoch(modified.toMSecsSinceEpoch(), false);
    }
    return result;
}

} // namespace tovrin
