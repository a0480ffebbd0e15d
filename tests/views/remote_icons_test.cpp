/*
 * Tests icon loading from the byte cache in memory, through the file cache on disk, down to
 * requests against a local TLS server. The first tests need no server: they check the memory
 * bound, decoding, the recognition of vector addresses and the refusal of unsuitable bytes. The
 * `RemoteIconsTest` cases then load icons through `precacheTargetIcons`, `loadRemoteIcon` or the
 * file cache itself, and judge the result by server hits, cache contents and log lines.
 * `remoteIcons()`, `decodedIcons()` and the installed reader are shared by the process, so the
 * fixture sets them up anew for each test.
 */
#include "views/icons/remote_icons.h"

#include "common/net/request.h"
#include "support/log_capture.h"
#include "support/peak_memory.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/tls_file_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

using namespace std::chrono_literals;

namespace tovrin {
namespace {

using test::runTask;

// Encodes in memory, so a test chooses only the dimensions. One flat colour keeps the encoded
// bytes few whatever the size.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A PNG signature and header chunk claiming the size, with a valid checksum:
/// enough for a reader to learn the size, nothing to decode.
QByteArray pngHeaderClaiming(quint32 width, quint32 height)
{
    // The chunk's type comes first because the PNG checksum covers the type and the data, but not
    // the length in front of them.
    QByteArray chunk("IHDR");
    // Two sizes of 4 bytes and five single bytes make 13. The last three stay zero: the standard
    // compression and filter methods, and no interlacing.
    char fields[13] = {};
    qToBigEndian(width, fields);
    qToBigEndian(height, fields + 4);
    fields[8] = 8; // bit depth
    fields[9] = 6; // RGBA
    chunk.append(fields, sizeof fields);
    char length[4];
    // The length counts the data alone: 13, without the 4 bytes of the type.
    qToBigEndian<quint32>(13, length);
    char crc[4];
    qToBigEndian<quint32>(
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData()), chunk.size())), crc);
    // The byte counts are given explicitly because `length` and `crc` are raw arrays without a
    // terminating null and may hold zero bytes.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(length, 4) + chunk + QByteArray(crc, 4);
}

// The sizes bracket the bound: 10 + 7 = 17 MiB is too much and costs the older entry, while 6 + 6
// = 12 MiB fits.
TEST(IconBytesCache, KeepsTheMostRecentIconsWithinItsBound)
{
    const qint64 mib = 1024 * 1024;
    const QByteArray ten(10 * mib, 'a');
    const QByteArray seven(7 * mib, 'b');

    IconBytesCache cache;
    cache.write(QStringLiteral("ten"), ten);
    ASSERT_TRUE(cache.read(QStringLiteral("ten")).has_value());
    cache.write(QStringLiteral("seven"), seven);
    EXPECT_EQ(cache.keys(), QStringList{QStringLiteral("seven")});
    EXPECT_EQ(cache.totalBytes(), 7 * mib);

    // A read makes an icon the most recent, so the eviction takes another.
    IconBytesCache recent;
    recent.write(QStringLiteral("a"), QByteArray(6 * mib, 'a'));
    recent.write(QStringLiteral("b"), QByteArray(6 * mib, 'b'));
    // Without this read `a` would be the oldest and would go when `c` brings the sum to 18 MiB.
    // With it `b` goes, and 12 MiB remain.
    ASSERT_TRUE(recent.read(QStringLiteral("a")).has_value());
    recent.write(QStringLiteral("c"), QByteArray(6 * mib, 'c'));
    EXPECT_EQ(recent.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(recent.totalBytes(), 12 * mib);

    // Bytes past the bound are not kept, and the older bytes stay removed.
    IconBytesCache oversized;
    oversized.write(QStringLiteral("x"), QByteArray(4, 'x'));
    // The second write uses the same key on purpose: the 4 bytes already held must go too, or a
    // reader would get outdated content under that key.
    oversized.write(QStringLiteral("x"), QByteArray(IconBytesCache::kMaxBytes + 1, 'y'));
    EXPECT_FALSE(oversized.containsKey(QStringLiteral("x")));
    EXPECT_EQ(oversized.totalBytes(), 0);

    // An entry without bytes counts nothing but is a key.
    oversized.write(QStringLiteral("none"), std::nullopt);
    EXPECT_TRUE(oversized.containsKey(QStringLiteral("none")));
    oversized.remove(QStringLiteral("none"));
    EXPECT_EQ(oversized.totalBytes(), 0);
    EXPECT_TRUE(oversized.keys().isEmpty());
}

// The longer side decides: 512 x 256 is scaled by 192 / 512 = 0.375 to 192 x 96. An icon that
// already fits, such as 64 x 32, is not enlarged. An excessive claimed size and bytes that are no
// image both end in a `std::runtime_error`, not in a null image.
TEST(IconImage, FitsWithin192KeepingTheAspect)
{
    EXPECT_EQ(iconImage(pngOf(512, 256)).size(), QSize(192, 96));
    EXPECT_EQ(iconImage(pngOf(64, 32)).size(), QSize(64, 32));
    EXPECT_THROW((void)iconImage(pngHeaderClaiming(20000, 20000)), std::runtime_error);
    EXPECT_THROW((void)iconImage(QByteArray("not an image")), std::runtime_error);
}

// The ending counts without regard to case and without the query, and needs its dot: a last
// segment of just "svg" is no vector icon. A data address goes by its media type, and a string
// that is no proper address still goes by its ending.
TEST(IconUrls, VectorIconsAreKnownByTheirPath)
{
    const struct {
        const char *url;
        bool vector;
    } cases[] = {
        {"https://a.test/i/flag.SVG", true},
        {"https://a.test/i/flag.svg?token=1", true},
        {"https://a.test/i/flag.png", false},
        {"https://a.test/i/svg", false},
        {"data:image/svg+xml;utf8,<svg/>", true},
        {"data:image/png;base64,AAAA", false},
        {"not a url.svg", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(isVectorIconUrl(QString::fromUtf8(row.url)), row.vector);
    }
}

// An SVG may refer to its own parts ("#r") but to nothing outside itself, not even through the
// href of a plain link. Malformed SVG, a web page and plain text are refused as well, and so is a
// PNG whose header claims too large a size.
TEST(IconRefusal, TakesImagesAndSelfContainedSvgsOnly)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"png", pngOf(8, 8), false},
        {"svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='4'/></svg>", false},
        {"svg with an inner reference",
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
            "<defs><rect id='r'/></defs><use xlink:href='#r'/></svg>",
            false},
        {"svg with an external reference",
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
            "<image xlink:href='https://tracker.test/p.png'/></svg>",
            true},
        {"svg with a plain href outside", "<svg xmlns='http://www.w3.org/2000/svg'><a href='file:///etc/x'/></svg>",
            true},
        {"broken svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect>", true},
        {"html page", "<!DOCTYPE html><html><body>Not found</body></html>", true},
        {"plain text", "hello", true},
        {"png claiming 20000 a side", pngHeaderClaiming(20000, 20000), true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(iconRefusal(row.bytes).has_value(), row.refused);
    }
}

// Member order matters here. `trusted_` is built from `server_`, so the server is declared first;
// `cache_` is declared last and therefore destroyed first, while its folder and the clock it reads
// still exist.
class RemoteIconsTest : public ::testing::Test {
protected:
    RemoteIconsTest()
        : trusted_(server_.pem())
    {
        // Both caches outlive a single test. Icons left by an earlier one would be answered from
        // memory and spoil the hit counts.
        remoteIcons() = IconBytesCache();
        decodedIcons().clear();
        openCache();
    }
    // The reader holds a plain pointer to the cache, so it is taken out here, before the members
    // are destroyed.
    ~RemoteIconsTest() override { setReadRemoteIcon({}); }

    // Opens a cache over the same folder, replacing the current one, which is how a test plays a
    // restart or changes a limit. Only the file count, the total size and the number of parallel
    // downloads are taken from `options`; a test that sets another field there sees no effect.
    void openCache(FileCacheOptions options = {})
    {
        FileCacheOptions defaults = iconFileCacheOptions(cacheFolder());
        if (options.maxFiles != defaults.maxFiles) {
            defaults.maxFiles = options.maxFiles;
        }
        if (options.maxTotalBytes != defaults.maxTotalBytes) {
            defaults.maxTotalBytes = options.maxTotalBytes;
        }
        if (options.maxParallelDownloads != defaults.maxParallelDownloads) {
            defaults.maxParallelDownloads = options.maxParallelDownloads;
        }
        // The clock is read through `this`, so moving `now_` later also ages the files of a cache
        // that is already open.
        defaults.now = [this] { return now_; };
        // The old cache is closed before the new one opens, so that two never work on the same
        // folder at once.
        cache_.reset();
        cache_ = std::make_unique<FileCache>(defaults);
        // Needed after each reopening, because the reader keeps the pointer to the cache it was
        // made with.
        setReadRemoteIcon([cache = cache_.get()](QString url) { return readCachedIconFrom(*cache, std::move(url)); });
    }
    [[nodiscard]] QString cacheFolder() const { return home_.filePath(QStringLiteral("cache/icons")); }

    test::TempHome home_;
    test::TlsFileServer server_;
    test::TrustedCertificate trusted_;
    // A fixed start that only the tests move, so the age of a file is exact and no test has to
    // wait for it.
    QDateTime now_ = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::unique_ptr<FileCache> cache_;
};

// Six entries go in and the server sees one request: the repeated address is loaded once, and the
// empty and inline entries have nothing to fetch.
TEST_F(RemoteIconsTest, LoadsEachDistinctUrlOnceAndSkipsInlineData)
{
    server_.servePng("/a.png", pngOf(512, 256));
    const QString a = server_.url("/a.png");
    runTask(precacheTargetIcons({a, a, QString(), QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
        QStringLiteral("data:image/svg+xml;utf8,<svg/>"), QStringLiteral("https://x.test/base64,abc")}));

    EXPECT_EQ(server_.totalHits(), 1);
    EXPECT_TRUE(remoteIcons().containsKey(a));
    const std::optional<QImage> decoded = decodedIcons().find(a);
    ASSERT_TRUE(decoded.has_value());
    // The 512 x 256 original is held decoded at its reduced size, not at full size.
    EXPECT_EQ(decoded->size(), QSize(192, 96));

    // Already in memory: nothing is loaded again.
    runTask(precacheTargetIcons({a}));
    EXPECT_EQ(server_.totalHits(), 1);
}

// The bytes reach both memory and disk, but no `QImage` is kept for them. The upper-case ending
// shows that the decision ignores case in the whole loading path too.
TEST_F(RemoteIconsTest, AVectorIconIsCachedButNotDecoded)
{
    server_.serve(
        "/flag.SVG", {"<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='4'/></svg>", "image/svg+xml"});
    const QString flag = server_.url("/flag.SVG");
    runTask(precacheTargetIcons({flag}));
    EXPECT_TRUE(remoteIcons().containsKey(flag));
    EXPECT_TRUE(cache_->cachedFile(flag).has_value());
    EXPECT_FALSE(decodedIcons().find(flag).has_value());
}

// The line names the scheme and host alone: port, path and query are left out, since an address
// may carry a token. The failing address comes first in the list, so the loaded second icon shows
// that one failure does not end the batch.
TEST_F(RemoteIconsTest, AnUnreachableIconLogsOneRedactedLineAndTheOthersStillLoad)
{
    server_.servePng("/ok.png", pngOf(16, 16));
    test::LogCapture log;
    runTask(
        precacheTargetIcons({QStringLiteral("https://127.0.0.1:1/secret/path.png?token=abc"), server_.url("/ok.png")}));

    EXPECT_TRUE(remoteIcons().containsKey(server_.url("/ok.png")));
    QStringList failures;
    for (const QString &line : log.lines()) {
        if (line.contains(QLatin1String("Failed to precache icon "))) {
            failures.append(line);
        }
    }
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith(QLatin1String("[APP] Failed to precache icon https://127.0.0.1: ")))
        << failures[0].toStdString();
    EXPECT_FALSE(failures[0].contains(QLatin1String("secret")));
    EXPECT_FALSE(failures[0].contains(QLatin1String("token")));
}

TEST_F(RemoteIconsTest, AFreshFileIsEmittedOnceAndAStaleOneIsFetchedAgain)
{
    const QByteArray png = pngOf(32, 32);
    server_.servePng("/i.png", png);
    const QString url = server_.url("/i.png");
    runTask(precacheTargetIcons({url}));
    ASSERT_EQ(server_.hits("/i.png"), 1);
    const QByteArray first = *remoteIcons().read(url);

    // A fresh file: one emission, no request.
    remoteIcons() = IconBytesCache();
    remoteIcons().write(url, first);
    int emitted = 0;
    // The lambda has a name because a coroutine lambda reads its captures from the lambda object,
    // which has to live until the run ends. `target` is taken by value so that the coroutine keeps
    // its own copy while suspended.
    auto countAll = [&emitted](QString target) -> QCoro::Task<void> {
        auto stream = loadRemoteIcon(target);
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            ++emitted;
            co_await ++it;
        }
    };
    runTask(countAll(url));
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(server_.hits("/i.png"), 1);

    // Past 30 days: emitted, downloaded, emitted again; equal bytes keep the
    // instance held first.
    now_ = now_.addDays(31);
    emitted = 0;
    runTask(countAll(url));
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(server_.hits("/i.png"), 2);
    // This compares buffers, not contents: storing the downloaded bytes in place of the equal ones
    // would pass a test with == but fail here.
    EXPECT_TRUE(remoteIcons().read(url)->isSharedWith(first));
}

// Checks the peak number of requests in progress at the server, first with a bound of 2 and then
// with the default one.
TEST_F(RemoteIconsTest, NoMoreDownloadsRunAtOnceThanTheBound)
{
    for (int i = 0; i < 20; ++i) {
        server_.servePng("/p" + std::to_string(i) + ".png", pngOf(8, 8));
    }
    // The delay makes requests overlap. Answers that came at once could keep the peak low even
    // without a bound.
    server_.setDelay(30);
    // `from` selects paths not used before, as an icon already in memory causes no request: the
    // first call loads p0 to p9, the second p10 to p19.
    const auto loadAll = [this](int count, int from) {
        QStringList urls;
        for (int i = from; i < from + count; ++i) {
            urls.append(server_.url("/p" + std::to_string(i) + ".png"));
        }
        runTask(precacheTargetIcons(urls), 30s);
    };
    // The network layer itself opens at most six connections to one host, so
    // the bound is proved below that.
    FileCacheOptions narrow;
    narrow.maxParallelDownloads = 2;
    openCache(narrow);
    loadAll(10, 0);
    EXPECT_EQ(server_.totalHits(), 10);
    EXPECT_LE(server_.maxInFlight(), 2);

    openCache();
    loadAll(10, 10);
    EXPECT_EQ(server_.totalHits(), 20);
    EXPECT_LE(server_.maxInFlight(), 8);
    EXPECT_EQ(remoteIcons().keys().size(), 20);
}

// Covers refusals at different points: by the address itself, by where the answer leads, by the
// body's size and by its content. In each case a line is logged and neither memory nor disk keeps
// anything under the address.
TEST_F(RemoteIconsTest, RefusedDownloadsAreLoggedAndNothingIsCached)
{
    // 3 MiB, above the body cap of 2 MiB that the next test asserts.
    const std::string big(3 * 1024 * 1024, 'x');
    server_.serve("/big.png", {big});
    server_.serve("/chunked.png", {big, "image/png", true});
    // The declared type says PNG while the bytes are a web page, so this passes only if the bytes
    // decide.
    server_.serve("/page.png", {"<!DOCTYPE html><html><body>404</body></html>", "image/png"});
    server_.serve("/ext.svg",
        {"<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
         "<image xlink:href='https://tracker.test/p.png'/></svg>",
            "image/svg+xml"});
    // Only a few dozen bytes to download, but decoded at 4 bytes per pixel it would take 20000 x
    // 20000 x 4 = 1.6 GB, so the refusal has to come from the header.
    server_.serve("/huge.png", {pngHeaderClaiming(20000, 20000).toStdString()});
    server_.serve("/down", {"", "", false, "http://127.0.0.1:9/x.png"});

    const QStringList refused{QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("ftp://127.0.0.1/a.png"),
        QStringLiteral("file:///etc/passwd"), server_.url("/down"), server_.url("/big.png"),
        server_.url("/chunked.png"), server_.url("/page.png"), server_.url("/ext.svg"), server_.url("/huge.png")};
    for (const QString &url : refused) {
        SCOPED_TRACE(url.toStdString());
        // A capture of its own for each address, so that the line found cannot come from an
        // earlier one.
        test::LogCapture log;
        runTask(precacheTargetIcons({url}), 20s);
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to precache icon ")));
        EXPECT_FALSE(remoteIcons().containsKey(url));
        EXPECT_FALSE(cache_->cachedFile(url).has_value());
    }
    EXPECT_EQ(cache_->fileCount(), 0);
    // Non-https addresses never reached a server.
    EXPECT_EQ(server_.hits("/a.png"), 0);
}

// Downloads a body that never ends, once plain and once as gzip, and checks three things: the cap
// ends it, the memory used on the way stays below two caps, and no file remains.
TEST_F(RemoteIconsTest, AnEndlessIconStopsAtTheCapHoldingLessThanTwiceIt)
{
    server_.servePng("/small.png", pngOf(8, 8));
    const qint64 cap = cache_->options().maxBodyBytes;
    ASSERT_EQ(cap, 2 * 1024 * 1024);
    // A first download sets up what every later one shares (the network
    // manager and its thread, the TLS context with its trusted certificates):
    // held for the process's life, none of it is the body's.
    (void)runTask(cache_->downloadFile(server_.url("/small.png")), std::chrono::seconds(30));
    // Plain first: the server counts decoded bytes of gzip bodies alone.
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        test::TlsFileServer::Body endless;
        endless.endless = true;
        endless.gzip = gzip;
        const std::string path = gzip ? "/endless-gzip.png" : "/endless.png";
        server_.serve(path, endless);
        // Measuring starts after the server is set up and just before the download, so the growth
        // belongs to the download.
        test::PeakMemory memory;
        if (!memory.start()) {
            GTEST_SKIP() << "this system offers no measure of peak memory";
        }
        try {
            (void)runTask(cache_->downloadFile(server_.url(path)), std::chrono::seconds(30));
            // Reached only when the download returns normally, which a body without an end must
            // not allow.
            ADD_FAILURE() << "answered";
        } catch (const HttpFailure &failure) {
            // The cap ended it, not the download's time limit.
            EXPECT_EQ(failure.kind(), HttpFailureKind::unknown);
            EXPECT_EQ(failure.detail(), QStringLiteral("the answer is larger than the limit of %1 bytes").arg(cap));
        }
        const long long growth = memory.growth();
        // A few kilobytes of gzip on the wire stand for megabytes of icon:
        // its cap counts what they decode to.
        EXPECT_GT(gzip ? server_.endlessDecoded() : server_.endlessSent(), cap);
        // At its peak the download holds at most the cap of body, plus what
        // waits in the reply (256 KiB at most) and one connection's TLS and
        // HTTP buffers on both ends (the server runs in this process):
        // together well under a second cap. A body kept in arrays twice the
        // size of their bytes reaches twice the cap.
        EXPECT_LT(growth, 2 * cap) << "sent " << server_.endlessSent() << ", decoded " << server_.endlessDecoded();
        RecordProperty(gzip ? "gzip_growth" : "plain_growth", std::to_string(growth));
        EXPECT_FALSE(cache_->cachedFile(server_.url(path)).has_value());
    }
    // The one file left is small.png from the warm-up.
    EXPECT_EQ(cache_->fileCount(), 1);
}

// Uses the file count first and the total size second. Reading a cached file counts as use, just
// as downloading it does.
TEST_F(RemoteIconsTest, TheDiskBoundsEvictTheLeastRecentlyUsedFiles)
{
    FileCacheOptions bounds;
    bounds.maxFiles = 3;
    bounds.maxTotalBytes = 64 * 1024 * 1024;
    openCache(bounds);
    for (int i = 0; i < 4; ++i) {
        server_.servePng("/f" + std::to_string(i) + ".png", pngOf(8 + i, 8));
    }
    // Each fetch moves the clock by one second, so no two downloads share a time of use and the
    // eviction order is certain.
    const auto fetch = [this](int i) {
        now_ = now_.addSecs(1);
        return runTask(cache_->downloadFile(server_.url("/f" + std::to_string(i) + ".png")));
    };
    fetch(0);
    fetch(1);
    fetch(2);
    now_ = now_.addSecs(1);
    ASSERT_TRUE(cache_->cachedFile(server_.url("/f0.png")).has_value()); // f1 is now the least recent
    // Counted from the start, the last uses are f1 at 2 s, f2 at 3 s and f0 at 4 s. f3 arrives at
    // 5 s as the fourth file where three may stay, so f1 goes.
    fetch(3);
    EXPECT_EQ(cache_->fileCount(), 3);
    EXPECT_FALSE(cache_->cachedFile(server_.url("/f1.png")).has_value());
    EXPECT_TRUE(cache_->cachedFile(server_.url("/f0.png")).has_value());

    // Bytes past the total bound go down to it, oldest first.
    const qint64 sizeOfOne = QFileInfo(cache_->cachedFile(server_.url("/f3.png"))->path).size();
    // Three files are on disk and the new bound has room for the size of f3 and one byte more.
    // Opening the cache must apply it to what is already there, without waiting for a download.
    bounds.maxTotalBytes = sizeOfOne + 1;
    openCache(bounds);
    EXPECT_EQ(cache_->fileCount(), 1);
    EXPECT_LE(cache_->totalBytes(), sizeOfOne + 1);
}

TEST_F(RemoteIconsTest, TheIndexSurvivesARestartAndADamagedOneLeavesAWorkingEmptyCache)
{
    server_.servePng("/r.png", pngOf(20, 20));
    const QString url = server_.url("/r.png");
    runTask(precacheTargetIcons({url}));
    ASSERT_EQ(server_.hits("/r.png"), 1);

    // A new cache over the same folder: the fresh file needs no request.
    remoteIcons() = IconBytesCache();
    openCache();
    runTask(precacheTargetIcons({url}));
    EXPECT_EQ(server_.hits("/r.png"), 1);
    EXPECT_TRUE(remoteIcons().containsKey(url));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masking with the group and other bits must leave nothing: the folder, and the icon file
    // below, are open to their owner alone.
    EXPECT_EQ(QFileInfo(cacheFolder()).permissions() & others, QFileDevice::Permissions());
    const QString path = cache_->cachedFile(url)->path;
    EXPECT_EQ(QFileInfo(path).fileName(), FileCache::fileNameOf(url));
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());

    // A damaged index drops the files it named; the cache works from empty.
    cache_.reset();
    QFile index(QDir(cacheFolder()).filePath(QStringLiteral("index.json")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Broken off in the middle of a key, as an interrupted write would leave it.
    index.write("{\"files\": {\"ab");
    index.close();
    remoteIcons() = IconBytesCache();
    openCache();
    EXPECT_EQ(cache_->fileCount(), 0);
    EXPECT_FALSE(QFile::exists(path));
    runTask(precacheTargetIcons({url}));
    // The second request proves that the icon was downloaded again and not found in a remnant of
    // the old cache.
    EXPECT_EQ(server_.hits("/r.png"), 2);
    EXPECT_TRUE(cache_->cachedFile(url).has_value());
}

} // namespace
} // namespace tovrin
