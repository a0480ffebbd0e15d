// Pre-caching the icons of a large subscription: 200 distinct 512 x 512 PNGs
// from a loopback HTTPS server, cold (empty caches), from disk (a new file
// cache over a filled folder, every file fresh) and warm (all in memory).
// Aims: warm under 1 ms with no request, from disk within 500 ms, resident
// memory growth within the 16 MiB and 32 MiB bounds plus 8 MiB.
// Run: build/dev/bin/bench_icon_precache [--icons=N]

#include "bench_await.h"
#include "support/tls_file_server.h"
#include "views/icons/remote_icons.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace tovrin;

namespace {

// Read once, when fixture() first builds the server's files; main must set it before the
// benchmarks run.
int iconCount = 200;

// Resident memory from the VmRSS line, which Linux gives in kB: 204800 kB becomes 200 MiB. Returns
// 0 when the file can't be opened or has no such line.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

QByteArray iconPng(int seed)
{
    QImage image(512, 512, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(seed % 360, 200, 200));
    // Some structure per icon, so the encoded files differ and don't shrink to nothing.
    for (int y = 0; y < 512; y += 8) {
        // Dots sit 16 pixels apart and their start shifts with row and seed: seed 3 at y = 16
        // starts at (2 + 3) % 16 = 5, then 21, 37 and so on.
        for (int x = (y / 8 + seed) % 16; x < 512; x += 16) {
            image.setPixel(x, y, qRgb((x * seed) & 255, y & 255, seed & 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The order of the members matters: trust is initialised from server.pem(), so server has to be
// declared, and thus constructed, before it.
struct Fixture {
    test::TlsFileServer server;
    test::TrustedCertificate trust{server.pem()};
    QStringList urls;

    Fixture()
    {
        for (int i = 0; i < iconCount; ++i) {
            const std::string path = "/icon/" + std::to_string(i) + ".png";
            server.servePng(path, iconPng(i));
            urls.append(server.url(path));
        }
    }
};

// Built on the first call, so the PNG encoding happens after main has read --icons and created the
// application. The benchmarks call it ahead of their loops, which keeps that work out of the
// timings.
Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// Opens a file cache over the folder and makes it the one that icon reads go through. The
// installed reader holds only a raw pointer, so the caller must keep the returned cache alive
// while icons load, and call this again before loading more once it is destroyed.
std::unique_ptr<FileCache> cacheOver(const QString &folder)
{
    auto cache = std::make_unique<FileCache>(iconFileCacheOptions(folder));
    setReadRemoteIcon([raw = cache.get()](QString url) { return readCachedIconFrom(*raw, std::move(url)); });
    return cache;
}

// Drops both layers held in memory, the encoded bytes and the decoded images. The file cache isn't
// touched, which is what lets BM_FromDisk start with empty memory over a filled folder.
void forgetMemory()
{
    remoteIcons() = IconBytesCache();
    decodedIcons().clear();
}

void reportMemory(benchmark::State &state, double before)
{
    state.counters["rss_growth_MiB"] = residentMiB() - before;
    state.counters["bytes_MiB"] = static_cast<double>(remoteIcons().totalBytes()) / (1024.0 * 1024.0);
    state.counters["decoded_MiB"] = static_cast<double>(decodedIcons().totalBytes()) / (1024.0 * 1024.0);
}

void BM_Cold(benchmark::State &state)
{
    Fixture &f = fixture();
    // Taken after fixture() so that the server's own PNGs don't count as growth.
    const double before = residentMiB();
    const int hitsBefore = f.server.totalHits();
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each iteration, or the second run would find the first one's files. It
        // is declared before the cache so that it outlives it.
        QTemporaryDir folder;
        auto cache = cacheOver(folder.path());
        forgetMemory();
        state.ResumeTiming();
        await(precacheTargetIcons(f.urls));
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    // Averaged over the iterations: 600 hits in 3 runs give 200.
    state.counters["requests_per_run"]
        = static_cast<double>(f.server.totalHits() - hitsBefore) / static_cast<double>(state.iterations());
    reportMemory(state, before);
}

void BM_FromDisk(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryDir folder;
    {
        // This cache lives only for the block, so the timed runs have to open the folder with a
        // new one.
        auto filling = cacheOver(folder.path());
        forgetMemory();
        await(precacheTargetIcons(f.urls));
    }
    const double before = residentMiB();
    const int hitsBefore = f.server.totalHits();
    for (auto _ : state) {
        state.PauseTiming();
        forgetMemory();
        auto cache = cacheOver(folder.path());
        state.ResumeTiming();
        await(precacheTargetIcons(f.urls));
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    // A total over all iterations, not an average as in BM_Cold; it stays 0 if the disk answers
    // everything.
    state.counters["requests"] = f.server.totalHits() - hitsBefore;
    reportMemory(state, before);
}

void BM_Warm(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryDir folder;
    auto cache = cacheOver(folder.path());
    forgetMemory();
    // The one untimed load that fills memory; nothing is cleared afterwards, so the loop repeats
    // the same request against full caches.
    await(precacheTargetIcons(f.urls));
    const double before = residentMiB();
    const int hitsBefore = f.server.totalHits();
    for (auto _ : state) {
        await(precacheTargetIcons(f.urls));
    }
    state.counters["requests"] = f.server.totalHits() - hitsBefore;
    reportMemory(state, before);
}

} // namespace

BENCHMARK(BM_Cold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FromDisk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Warm)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Only reads the option and leaves it in argv, where benchmark::Initialize passes over flags
    // it doesn't know. Text that isn't a number makes atoi return 0, hence no icons.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--icons=", 8) == 0) {
            iconCount = std::atoi(argv[i] + 8);
        }
    }
    // Has to come before QGuiApplication, which picks its platform when constructed. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
