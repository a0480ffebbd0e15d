/*
 * Loads icons by URL through a file cache, a memory cache of encoded bytes and a memory cache of
 * decoded images. The file cache is given iconRefusal as its check on bytes; readCachedIconFrom
 * turns its files into bytes, loadRemoteIcon records those in remoteIcons, and decodeAhead puts
 * the decoded image into decodedIcons. precacheTargetIcons drives this chain for a list of URLs.
 * Only iconImage runs on the worker pool; the memory caches are updated by the coroutines around
 * it.
 */
#include "views/icons/remote_icons.h"

#include "base/common_print.h"
#include "base/url_ext.h"
#include "base/worker_pool.h"
#include "common/files/app_path.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <stdexcept>

namespace tovrin {

namespace {

// Formats a downloaded icon may have; whatever else a server sends (an HTML
// error page with an image type, an archive) is refused.
const QSet<QByteArray> kRasterFormats{"png", "jpeg", "jpg", "gif", "webp", "bmp", "ico"};

void logFailure(const QString &url, const QString &error)
{
    commonPrint.log(QStringLiteral("Failed to precache icon ") + redactedUrl(QUrl(url)) + QStringLiteral(": ") + error);
}

// Returns a reference so that setReadRemoteIcon can swap the reader in place.
ReadRemoteIcon &readRemoteIconSlot()
{
    static ReadRemoteIcon read = [](QString url) { return readCachedIcon(std::move(url)); };
    return read;
}

/// Refusal text for bytes that look like XML: an SVG document that is
/// well-formed and refers to nothing but itself and inline data.
std::optional<QString> svgRefusal(const QByteArray &bytes)
{
    // Reads to the end of the document, so an outside reference or broken nesting far down is
    // still found.
    QXmlStreamReader xml(bytes);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Must come before the start element filter, which would skip this token.
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            return QStringLiteral("an SVG with a document type is not taken");
        }
        if (!xml.isStartElement()) {
            continue;
        }
        if (!sawRoot) {
            if (xml.name() != QLatin1String("svg")) {
                return QStringLiteral("the body is neither an image nor an SVG");
            }
            sawRoot = true;
        }
        // The name is compared without its prefix, so `href` and `xlink:href` are both checked.
        // "#a" and "data:..." pass, while "other.svg" or an empty target is refused.
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            if (attribute.name() != QLatin1String("href")) {
                continue;
            }
            const QStringView target = attribute.value().trimmed();
            if (!target.startsWith(u'#') && !target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
                return QStringLiteral("the SVG refers to something outside itself");
            }
        }
    }
    // A parse error also ends the loop, so it has to be told apart from a normal end here.
    if (xml.hasError() || !sawRoot) {
        return QStringLiteral("the SVG is not well-formed");
    }
    return std::nullopt;
}

} // namespace

// --- IconBytesCache ----------------------------------------------------------

std::optional<QByteArray> IconBytesCache::read(const QString &url)
{
    // An entry may itself hold no bytes; that reads the same as an absent one.
    const std::optional<QByteArray> *held = lru_.touch(url);
    return held ? *held : std::nullopt;
}

// The pointer leads into the cache entry and is good only until that entry is replaced, evicted or
// removed.
const QByteArray *IconBytesCache::peek(const QString &url) const
{
    const std::optional<QByteArray> *held = lru_.peek(url);
    return held && *held ? &**held : nullptr;
}

// --- DecodedIconCache --------------------------------------------------------

std::optional<QImage> DecodedIconCache::find(const QString &url)
{
    const QImage *held = lru_.touch(url);
    // The copy shares its pixels with the entry and stays usable after an eviction.
    return held ? std::optional<QImage>(*held) : std::nullopt;
}

// --- the process's caches ----------------------------------------------------

IconBytesCache &remoteIcons()
{
    static IconBytesCache cache;
    return cache;
}

DecodedIconCache &decodedIcons()
{
    static DecodedIconCache cache;
    return cache;
}

FileCacheOptions iconFileCacheOptions(const QString &directory)
{
    FileCacheOptions options;
    options.directory = directory;
    options.refusalOf = iconRefusal;
    options.onFailure = [](const QString &url, const std::exception &error) { logFailure(url, compactError(error)); };
    return options;
}

FileCache &iconFileCache()
{
    // The folder is worked out once, on the first call.
    static FileCache cache(
        iconFileCacheOptions(QDir(AppPath::platformCacheLocation()).filePath(QStringLiteral("icons"))));
    return cache;
}

std::optional<QString> iconRefusal(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    // Whether SVG is recognised here depends on the installed image plugins, so an empty format
    // and an SVG one take the same path. Compressed SVG does not start with '<' and is refused.
    if (format.isEmpty() || format == "svg" || format == "svgz") {
        const QByteArray head = bytes.left(512).trimmed();
        if (head.startsWith('<')) {
            return svgRefusal(bytes);
        }
        return QStringLiteral("the body is neither an image nor an SVG");
    }
    if (!kRasterFormats.contains(format)) {
        return QStringLiteral("images of the format %1 are not taken").arg(QString::fromLatin1(format));
    }
    // Lets the reader start at the first byte, wherever the format probe left the buffer.
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    // An unreadable size is refused too. A side of 4096 passes, 4097 does not.
    if (!size.isValid() || size.width() > kMaxIconSide || size.height() > kMaxIconSide) {
        return QStringLiteral("the image declares %1 x %2 pixels").arg(size.width()).arg(size.height());
    }
    return std::nullopt;
}

// --- loading -----------------------------------------------------------------

void setReadRemoteIcon(ReadRemoteIcon read)
{
    // An empty function restores the default reader.
    readRemoteIconSlot() = read ? std::move(read) : [](QString url) { return readCachedIcon(std::move(url)); };
}

IconByteStream readCachedIcon(QString url)
{
    return readCachedIconFrom(iconFileCache(), std::move(url));
}

IconByteStream readCachedIconFrom(FileCache &cache, QString url)
{
    auto files = cache.getFileStreamV2(url);
    auto it = co_await files.begin();
    while (it != files.end()) {
        QFile file((*it).path);
        // The exception ends the stream and reaches whoever awaits its next item.
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("the cached icon could not be read");
        }
        QByteArray bytes = file.readAll();
        co_yield bytes;
        co_await ++it;
    }
}

IconByteStream loadRemoteIcon(QString url)
{
    const QString key = url;
    auto bytesOfUrl = readRemoteIconSlot()(key);
    auto it = co_await bytesOfUrl.begin();
    while (it != bytesOfUrl.end()) {
        QByteArray bytes = *it;
        // Equal bytes are swapped for the held array so that users share one buffer. The copy must
        // be taken before the write below, because put first removes the entry `held` points into.
        if (const QByteArray *held = remoteIcons().peek(key); held && *held == bytes) {
            bytes = *held;
        }
        remoteIcons().write(key, bytes);
        co_yield bytes;
        co_await ++it;
    }
}

QImage iconImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Unlike iconRefusal, this lets an unknown size through; the allocation limit then bounds the
    // decoding. That limit is in megabytes: 4096 * 4096 * 4 / 1048576 = 64.
    if (size.isValid() && (size.width() > kMaxIconSide || size.height() > kMaxIconSide)) {
        throw std::runtime_error("the image is too large to decode");
    }
    // The reader refuses to allocate past this, whatever the header claimed.
    reader.setAllocationLimit(kMaxIconSide * kMaxIconSide * 4 / (1024 * 1024));
    // Set before reading, so the result comes out scaled: 1000 x 500 becomes 192 x 96. The test
    // keeps a 100 x 50 image as it is, since scaled() would enlarge it.
    if (size.isValid() && (size.width() > kIconDecodeSize || size.height() > kIconDecodeSize)) {
        reader.setScaledSize(size.scaled(kIconDecodeSize, kIconDecodeSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error(("the image could not be decoded: " + reader.errorString()).toStdString());
    }
    return image;
}

QCoro::Task<void> decodeAhead(QString url, QByteArray bytes)
{
    const QString key = url;
    // The worker gets its own copy of the bytes, and a decoding error comes back as an empty
    // result, which is turned into an exception after the wait.
    QFuture<std::optional<QImage>> decoding
        = QtConcurrent::run(&workerPool(), [data = bytes]() -> std::optional<QImage> {
              try {
                  return iconImage(data);
              } catch (const std::exception &) {
                  return std::nullopt;
              }
          });
    std::optional<QImage> image = co_await decoding;
    if (!image) {
        throw std::runtime_error("the image could not be decoded");
    }
    decodedIcons().insert(key, std::move(*image));
}

bool isVectorIconUrl(const QString &url)
{
    if (url.startsWith(QLatin1String("data:"))) {
        return url.startsWith(QLatin1String("data:image/svg+xml"));
    }
    // Parsing drops the query: "a.svg?v=2" counts as a vector, "a.png?x=.svg" does not. Text that
    // is no strict URL is tested whole.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString path = parsed.isValid() ? parsed.path() : url;
    return path.toLower().endsWith(QLatin1String(".svg"));
}

namespace {

QCoro::Task<void> precacheOne(QString url)
{
    const QString key = url;
    // Errors stop here, so one bad icon cannot break the waiting loop in precacheTargetIcons.
    try {
        auto icons = loadRemoteIcon(key);
        auto it = co_await icons.begin();
        while (it != icons.end()) {
            // Vector bytes are already in the memory cache by now, put there by loadRemoteIcon.
            if (!isVectorIconUrl(key)) {
                auto decoding = decodeAhead(key, *it);
                co_await decoding;
            }
            co_await ++it;
        }
    } catch (const std::exception &error) {
        logFailure(key, compactError(error));
    }
}

} // namespace

QCoro::Task<void> precacheTargetIcons(QStringList urls)
{
    std::vector<QCoro::Task<void>> loads;
    // A URL whose load has only just begun may not be in the memory cache yet, so repeats are
    // caught here: [A, A, B] starts two loads.
    QSet<QString> seen;
    for (const QString &url : std::as_const(urls)) {
        // Inline data has nothing to download.
        if (url.isEmpty() || url.contains(QLatin1String("base64,")) || url.startsWith(QLatin1String("data:"))
            || remoteIcons().containsKey(url) || seen.contains(url)) {
            continue;
        }
        seen.insert(url);
        loads.push_back(precacheOne(url));
    }
    // The tasks began running when they were created; this loop only waits for them to finish.
    for (QCoro::Task<void> &load : loads) {
        co_await load;
    }
}

} // namespace tovrin
