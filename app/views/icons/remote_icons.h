#pragma once

#include "common/net/file_cache.h"
#include "views/icons/byte_bounded_lru.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace tovrin {

/// @brief Icon bytes by URL, bounded in bytes, least recently used first out.
/// The total is exact: the sum of the held byte lists' lengths.
class IconBytesCache {
public:
    static constexpr qint64 kMaxBytes = 16777216;

    explicit IconBytesCache(qint64 maxBytes = kMaxBytes)
        : lru_(maxBytes)
    {
    }

    /// The URL's bytes, now the most recently used; none when absent.
    std::optional<QByteArray> read(const QString &url);
    /// Stores the bytes as the most recent, evicting the least recent beyond
    /// the bound. Bytes larger than the bound are not kept, and the URL's
    /// older bytes stay removed.
    void write(const QString &url, std::optional<QByteArray> bytes) { lru_.put(url, std::move(bytes)); }
    void remove(const QString &url) { lru_.remove(url); }
    [[nodiscard]] bool containsKey(const QString &url) const { return lru_.contains(url); }
    /// The held bytes without touching their place.
    [[nodiscard]] const QByteArray *peek(const QString &url) const;

    [[nodiscard]] qint64 totalBytes() const { return lru_.totalBytes(); }
    [[nodiscard]] qint64 maxBytes() const { return lru_.maxBytes(); }
    /// The URLs from least to most recently used.
    [[nodiscard]] QStringList keys() const { return lru_.keys(); }

private:
    static qint64 sizeOf(const std::optional<QByteArray> &bytes) { return bytes ? bytes->size() : 0; }

    ByteBoundedLru<std::optional<QByteArray>, &IconBytesCache::sizeOf> lru_;
};

/// @brief Decoded icons by URL, bounded by the bytes of their pixels (32 MiB),
/// least recently used first out. Screens look icons up here before they
/// decode anything themselves.
class DecodedIconCache {
public:
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

    explicit DecodedIconCache(qint64 maxBytes = kMaxBytes)
        : lru_(maxBytes)
    {
    }

    [[nodiscard]] std::optional<QImage> find(const QString &url);
    void insert(const QString &url, QImage image) { lru_.put(url, std::move(image)); }
    void clear() { lru_.clear(); }
    [[nodiscard]] qint64 totalBytes() const { return lru_.totalBytes(); }
    [[nodiscard]] int count() const { return lru_.count(); }

private:
    static qint64 sizeOf(const QImage &image) { return image.sizeInBytes(); }

    ByteBoundedLru<QImage, &DecodedIconCache::sizeOf> lru_;
};

/// The edge a decoded-ahead icon fits in, keeping its aspect.
inline constexpr int kIconDecodeSize = 192;
/// Images whose header declares more pixels than this a side are refused.
inline constexpr int kMaxIconSide = 4096;

/// `_remoteIcons`: the process's icon bytes.
IconBytesCache &remoteIcons();
/// The process's decoded icons.
DecodedIconCache &decodedIcons();
/// `_cacheManager`: the process's icon file cache (in the cache folder's
/// "icons"), made on first use.
FileCache &iconFileCache();
/// The icon file cache's bounds and checks, over the given folder.
[[nodiscard]] FileCacheOptions iconFileCacheOptions(const QString &directory);

/// Why downloaded bytes are no icon we keep: a raster image of a known format
/// whose header declares at most kMaxIconSide a side, or a well-formed SVG
/// that refers to nothing outside itself. None when they are fine.
[[nodiscard]] std::optional<QString> iconRefusal(const QByteArray &bytes);

/// A stream of icon bytes for one URL.
using IconByteStream = QCoro::AsyncGenerator<QByteArray>;
/// `_readRemoteIcon`: where icon bytes come from (tests replace it).
using ReadRemoteIcon = std::function<IconByteStream(QString url)>;
void setReadRemoteIcon(ReadRemoteIcon read);
/// `_readCachedIcon`: each file of the file cache's stream, read as bytes.
IconByteStream readCachedIcon(QString url);
/// The same over another file cache, which must outlive the stream.
IconByteStream readCachedIconFrom(FileCache &cache, QString url);
/// `_loadRemoteIcon`: the bytes of `_readRemoteIcon`, each passed through the
/// memory cache; bytes equal to those held come out as the held instance.
IconByteStream loadRemoteIcon(QString url);

/// `_iconImage`: the bytes decoded to fit within 192 x 192, keeping the
/// aspect (never enlarged). Throws std::runtime_error for bytes that are no
/// readable image or declare more than kMaxIconSide a side. Any thread.
[[nodiscard]] QImage iconImage(const QByteArray &bytes);
/// `_decodeAhead`: decodes the bytes on a worker into the decoded cache under
/// the URL. Throws as iconImage does.
QCoro::Task<void> decodeAhead(QString url, QByteArray bytes);

/// Whether the URL names a vector icon, which is cached but not decoded.
[[nodiscard]] bool isVectorIconUrl(const QString &url);

/// Loads every distinct icon URL through both caches at once and decodes the
/// raster ones ahead. Empty URLs, inline data and URLs already in memory are
/// skipped. A failed load is logged ("Failed to precache icon ") and ends
/// that load only; the call never fails.
QCoro::Task<void> precacheTargetIcons(QStringList urls);

} // namespace tovrin
