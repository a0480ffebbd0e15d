#pragma once

#include "common/async/task_pool.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tovrin {

class Request;

/// @brief One file the cache holds: where it lies and how long it is fresh.
struct CachedFile {
    QString path;
    QDateTime fetchedAt;
    QDateTime validTill;

    bool operator==(const CachedFile &) const = default;
};

/// @brief A download the cache would not take: the scheme, the size or the
/// content was refused. The text never holds the URL.
class FileCacheRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief How a file cache is bounded and what it accepts.
struct FileCacheOptions {
    /// The folder of the files and their index (made 0700, files 0600).
    QString directory;
    /// A file is downloaded again once it is older than this.
    std::chrono::seconds validity = std::chrono::hours(24 * 30);
    int maxFiles = 200;
    qint64 maxTotalBytes = 64 * 1024 * 1024;
    int maxParallelDownloads = 8;
    /// A body past this, announced or received, aborts its download.
    qint64 maxBodyBytes = 2 * 1024 * 1024;
    /// Says why downloaded bytes must not be kept, or nothing to keep them.
    std::function<std::optional<QString>(const QByteArray &)> refusalOf;
    /// Told of every failed step of a stream (the stream then ends).
    std::function<void(const QString &url, const std::exception &error)> onFailure;
    /// The clock (tests move it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

/// @brief A cache of downloaded files on disk, with its own index.
///
/// Only https URLs are fetched, through the download client (its proxy and
/// redirect rules; a redirect away from https is refused there). A file is
/// named by the SHA-256 of its URL, never by text from the URL, so no URL can
/// reach outside the folder. The index (file name, size, fetch time, last use)
/// is one JSON document written atomically; a damaged one is dropped with
/// every file of the folder. Least recently used files go first once there
/// are more than maxFiles or more than maxTotalBytes. Use on the UI thread.
class FileCache {
public:
    /// Reads the index; downloads go through `client` (the global one when
    /// null), which must outlive the cache.
    explicit FileCache(FileCacheOptions options, Request *client = nullptr);
    ~FileCache();
    FileCache(const FileCache &) = delete;
    FileCache &operator=(const FileCache &) = delete;

    /// `getFileStreamV2`: the cached file when there is one, then, when there
    /// is none or it is stale, the freshly downloaded one; a failed step is
    /// handed to onFailure and ends the stream, which never throws.
    QCoro::AsyncGenerator<CachedFile> getFileStreamV2(QString url);

    /// The cached file of the URL, marked as just used; none when absent.
    [[nodiscard]] std::optional<CachedFile> cachedFile(const QString &url);
    /// Downloads, checks and stores the URL's file, replacing an older one.
    /// Throws FileCacheRefusal, HttpFailure, UrlFormatError, FileSystemError.
    QCoro::Task<CachedFile> downloadFile(QString url);

    [[nodiscard]] int fileCount() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] qint64 totalBytes() const { return totalBytes_; }
    [[nodiscard]] const TaskPool &downloads() const { return downloads_; }
    [[nodiscard]] const FileCacheOptions &options() const { return options_; }

    /// The file name of a URL: the hex SHA-256 of its text.
    [[nodiscard]] static QString fileNameOf(const QString &url);

private:
    struct Entry {
        qint64 size = 0;
        QDateTime fetchedAt;
        QDateTime lastUsed;
    };

    void loadIndex();
    void dropEverything();
    void saveIndex();
    void evictBeyondBounds(const QString &keep);
    /// Takes the name by value: callers pass keys of the index it erases.
    void removeEntry(QString name);
    [[nodiscard]] QString pathOf(const QString &name) const;
    [[nodiscard]] CachedFile fileOf(const QString &name, const Entry &entry) const;

    FileCacheOptions options_;
    Request *client_;
    TaskPool downloads_;
    QThreadPool disk_;
    QHash<QString, Entry> entries_;
    qint64 totalBytes_ = 0;
};

} // namespace tovrin
