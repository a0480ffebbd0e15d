/*
 * Keeps downloaded files in one folder, each named by a hash of its address, with a JSON index of
 * sizes and times beside them. The index is read at construction; after that the entries in memory
 * decide, and changes to the disk follow through a one-thread pool. A stream request yields the
 * cached copy first and downloads a new one only when that is missing or expired. A download is
 * checked, written, entered, trimmed to the bounds and then indexed, in that order. The entries
 * and the byte total must change together; the pool's tasks work on copies and touch neither.
 */
#include "common/net/file_cache.h"

#include "base/common_print.h"
#include "base/json.h"
#include "base/url_ext.h"
#include "common/files/file_ext.h"
#include "common/net/request.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tovrin {

namespace {

// Not 64 characters long, so it can never equal a digest name.
const QString kIndexName = QStringLiteral("index.json");

bool isFileName(const QString &name)
{
    // Index entries name files by hex digest only; anything else came from
    // a tampered index and must not become a path.
    return name.size() == 64
        && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); });
}

// Milliseconds since the epoch, as saveIndex() writes them. Anything but an integer gives an
// invalid date, which loadIndex() tests for.
QDateTime dateOf(const Json &value)
{
    return value.is_number_integer() ? QDateTime::fromMSecsSinceEpoch(value.get<qint64>(), Qt::UTC) : QDateTime();
}

void ensurePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path)) {
        throw FileSystemError(QStringLiteral("mkpath"), path, errno);
    }
    // Set on each call, so a folder that already existed with wider rights is narrowed too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

/// Writes a fresh owner-only file beside the target, flushes it to disk and
/// renames it over the target: a reader sees the old file or the new one,
/// and a link planted at the target is replaced, never followed.
void writeFileAtomically(const QString &folder, const QString &name, const QByteArray &bytes)
{
    ensurePrivateFolder(folder);
    const QString target = QDir(folder).filePath(name);
    // In the same folder, because a rename is atomic only within one file system. Two writes of
    // one target in this process would share the name; the single disk thread keeps them apart.
    const QString temporary = target + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    ::unlink(temporaryPath.constData());
    // O_EXCL insists on creating the file, which is why a leftover of that name is unlinked first.
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileSystemError(QStringLiteral("open"), temporary, errno);
    }
    qsizetype written = 0;
    // Keeps the errno of the failed step, which the later close() and unlink() could overwrite.
    int failure = 0;
    // A write may take only part of the bytes; the next one goes on from there.
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            failure = errno;
            break;
        }
        written += step;
    }
    // Flushed before the rename, so that after a crash the target's name does not stand for
    // contents that never reached the disk.
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    ::close(fd);
    if (failure == 0 && ::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporaryPath.constData());
        throw FileSystemError(QStringLiteral("write"), target, failure);
    }
}

} // namespace

// The limit is read from options_, as the parameter has been moved from by then. A limit of 0 or
// less still lets one download run. A null client means the shared request() is used.
FileCache::FileCache(FileCacheOptions options, Request *client)
    : options_(std::move(options))
    , client_(client)
    , downloads_(std::max(1, options_.maxParallelDownloads))
{
    // One writer thread keeps the disk's changes in the order they were made.
    disk_.setMaxThreadCount(1);
    loadIndex();
}

// Destroying the pool waits for its queued tasks, so writes already handed over still finish.
FileCache::~FileCache() = default;

// The address is hashed as it is written: two spellings of one address are two entries.
QString FileCache::fileNameOf(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString FileCache::pathOf(const QString &name) const
{
    return QDir(options_.directory).filePath(name);
}

// The end of validity is worked out here and not stored, so a changed validity also applies to
// files fetched earlier. With 3600 seconds, a file fetched at 12:00 is valid till 13:00.
CachedFile FileCache::fileOf(const QString &name, const Entry &entry) const
{
    return {pathOf(name), entry.fetchedAt, entry.fetchedAt.addSecs(options_.validity.count())};
}

void FileCache::loadIndex()
{
    QFile file(pathOf(kIndexName));
    if (!file.exists()) {
        return;
    }
    Json index;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        // Parsing without exceptions: broken text gives a discarded value, which is no object.
        index = Json::parse(file.readAll().toStdString(), nullptr, false);
        readable = index.is_object() && index.contains("files") && index["files"].is_object();
    }
    if (!readable) {
        commonPrint.log(QStringLiteral("The file cache's index is damaged; the cache starts empty"));
        dropEverything();
        return;
    }
    for (const auto &[key, value] : index["files"].items()) {
        const QString name = QString::fromStdString(key);
        const QFileInfo info(pathOf(name));
        // The default size of -1 matches no real file, so an entry without a size is skipped
        // below.
        Entry entry{value.value("size", qint64{-1}), dateOf(value.value("fetched", Json())),
            dateOf(value.value("used", Json()))};
        // An entry whose file went missing or changed is no entry.
        if (!isFileName(name) || !info.isFile() || info.isSymLink() || info.size() != entry.size
            || !entry.fetchedAt.isValid()) {
            continue;
        }
        // Eviction sorts by last use, so each entry needs a valid date there.
        if (!entry.lastUsed.isValid()) {
            entry.lastUsed = entry.fetchedAt;
        }
        totalBytes_ += entry.size;
        entries_.insert(name, entry);
    }
    // Files the index does not name (a write cut short) only take room.
    const QStringList present = QDir(options_.directory).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : present) {
        if (name != kIndexName && !entries_.contains(name)) {
            QFile::remove(pathOf(name));
        }
    }
    // The bounds may be lower than at the last run. The index is not rewritten here: should it
    // still name a removed file, the next load skips that entry.
    evictBeyondBounds({});
}

// Works directly on the calling thread, which is fine from loadIndex() in the constructor, when no
// disk task is queued yet. The index file goes as well.
void FileCache::dropEverything()
{
    QDir folder(options_.directory);
    for (const QString &name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        QFile::remove(folder.filePath(name));
    }
    entries_.clear();
    totalBytes_ = 0;
}

void FileCache::saveIndex()
{
    Json files = Json::object();
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        files[it.key().toStdString()] = Json{{"size", it->size}, {"fetched", it->fetchedAt.toMSecsSinceEpoch()},
            {"used", it->lastUsed.toMSecsSinceEpoch()}};
    }
    // Turned into bytes here, so the task holds a snapshot and later changes to the entries cannot
    // reach it.
    const QByteArray index = QByteArray::fromStdString(Json{{"files", std::move(files)}}.dump());
    (void)QtConcurrent::run(&disk_, [folder = options_.directory, index] {
        try {
            writeFileAtomically(folder, kIndexName, index);
        } catch (const std::exception &error) {
            commonPrint.log(QStringLiteral("The file cache's index could not be written: ") + compactError(error));
        }
    });
}

// The name is taken by value: evictBeyondBounds() passes a key that lives inside entries_, and the
// erase would destroy it before its path is built.
void FileCache::removeEntry(QString name)
{
    const auto it = entries_.constFind(name);
    if (it == entries_.cend()) {
        return;
    }
    totalBytes_ -= it->size;
    entries_.erase(it);
    (void)QtConcurrent::run(&disk_, [path = pathOf(name)] { QFile::remove(path); });
}

// Drops the least recently used entries until both bounds hold. With maxFiles 2 and entries used
// at 10:00, 10:05 and 10:10, the first goes. The kept name is passed over, so the cache may stay
// above its bounds when nothing else is left. An empty name protects no entry.
void FileCache::evictBeyondBounds(const QString &keep)
{
    while (fileCount() > options_.maxFiles || totalBytes_ > options_.maxTotalBytes) {
        auto oldest = entries_.cend();
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            if (it.key() != keep && (oldest == entries_.cend() || it->lastUsed < oldest->lastUsed)) {
                oldest = it;
            }
        }
        if (oldest == entries_.cend()) {
            return;
        }
        removeEntry(oldest.key());
    }
}

// Returns expired files too; the caller compares validTill. The new time of use stays in memory
// until the next saveIndex().
std::optional<CachedFile> FileCache::cachedFile(const QString &url)
{
    const QString name = fileNameOf(url);
    const auto it = entries_.find(name);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    it->lastUsed = options_.now();
    return fileOf(name, *it);
}

// The address is taken by value, because the coroutine needs it after its suspensions.
QCoro::Task<CachedFile> FileCache::downloadFile(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0
        || parsed.host().isEmpty()) {
        throw FileCacheRefusal("only https addresses are fetched");
    }
    Request &client = client_ ? *client_ : request();
    const qint64 bodyLimit = options_.maxBodyBytes;
    const QString target = url;
    auto fetch = [&client, target, bodyLimit]() { return client.getFileResponseForUrl(target, bodyLimit); };
    auto fetching = downloads_.run(fetch);
    const HttpResponse response = co_await fetching;
    // Asked before anything is written, so a refused body leaves the older file and its entry as
    // they were.
    if (options_.refusalOf) {
        if (const std::optional<QString> refusal = options_.refusalOf(response.body)) {
            throw FileCacheRefusal(refusal->toStdString());
        }
    }
    const QString name = fileNameOf(url);
    // The task hands its error back as text, where an empty text means success.
    QFuture<QString> writing = QtConcurrent::run(&disk_, [folder = options_.directory, name, body = response.body] {
        try {
            writeFileAtomically(folder, name, body);
            return QString();
        } catch (const std::exception &error) {
            return compactError(error);
        }
    });
    if (const QString failure = co_await writing; !failure.isEmpty()) {
        throw FileCacheRefusal(QStringLiteral("the file could not be stored: %1").arg(failure).toStdString());
    }
    // A replacement takes the old entry's place (and its file's name).
    if (const auto old = entries_.constFind(name); old != entries_.cend()) {
        // Replacing 100 bytes by 150 must raise the total by 50, not by 150.
        totalBytes_ -= old->size;
        entries_.erase(old);
    }
    const QDateTime now = options_.now();
    const Entry entry{response.body.size(), now, now};
    entries_.insert(name, entry);
    totalBytes_ += entry.size;
    // The new file is kept even if it alone exceeds the byte limit, since its path is about to be
    // returned. Saving afterwards leaves the evicted entries out of the index.
    evictBeyondBounds(name);
    saveIndex();
    co_return fileOf(name, entry);
}

// Yields no file, one or two: the cached copy, expired or not, then a fresh one if needed. A
// failed download is reported and not thrown, so the consumer may be left with the expired copy or
// with nothing.
QCoro::AsyncGenerator<CachedFile> FileCache::getFileStreamV2(QString url)
{
    std::optional<CachedFile> cached = cachedFile(url);
    if (cached) {
        // A copy, so that whatever the consumer does with the yielded file, the validity check
        // below still sees the original.
        CachedFile file = *cached;
        co_yield file;
    }
    if (cached && cached->validTill >= options_.now()) {
        co_return;
    }
    std::optional<CachedFile> fresh;
    try {
        auto downloading = downloadFile(url);
        fresh = co_await downloading;
    } catch (const std::exception &error) {
        if (options_.onFailure) {
            options_.onFailure(url, error);
        } else {
            commonPrint.log(
                QStringLiteral("File cache: ") + redactedUrl(QUrl(url)) + QStringLiteral(": ") + compactError(error));
        }
    }
    if (fresh) {
        co_yield *fresh;
    }
}

} // namespace tovrin
