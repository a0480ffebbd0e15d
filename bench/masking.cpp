// The log sink's masking over texts of growing size: the core's ordinary
// output, lines full of secrets and links, and texts built to make a careless
// masker scan back and forth (runs of markers, slashes, options and keys).
// Every text must cost the same per character at every size: compare the
// "bytes" per second (characters here) of one text across sizes. On the
// development machine the core's output goes through at 5 million characters
// a second or more.

// --size sets the characters of each text (10,000, 100,000 and 1,000,000 by
// default).

#include "base/secret_text.h"
#include "bench_size.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

/// The unit repeated up to about `size` characters.
QString textOf(const QString &unit, std::int64_t size)
{
    return unit.repeated(std::max<qsizetype>(1, static_cast<qsizetype>(size) / unit.size()));
}

void runMasking(benchmark::State &state, const QString &unit)
{
    const QString text = textOf(unit, state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrin::maskedLogText(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_MaskCoreOutput(benchmark::State &state)
{
    runMasking(state,
        QStringLiteral("time=\"2026-12-18T10:01:02.123456Z\" level=info msg=\"[TCP] 127.0.0.1:50123 --> "
                       "www.example.com:443 match DomainSuffix(example.com) using Proxy[HK 01]\"\n"));
}
SIZED_BENCHMARK(BM_MaskCoreOutput, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

void BM_MaskSecrets(benchmark::State &state)
{
    runMasking(state,
        QStringLiteral("GET /sub/0123456789abcdef0123456789abcdef HTTP/1.1 password=x https://u:p@h/s?t=1 "
                       "1.vmess://eyJpZCI6InUifQ {\"id\":\"b831381d-6324-4d53-ad4f-8cda48b30811\"} "
                       "--password x Bearer eyJhbGciOiJIUzI1NiJ9.c2ln vmess:\\/\\/eyJpZCI6InUifQ\n"));
}
SIZED_BENCHMARK(BM_MaskSecrets, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

void BM_MaskMarkerRuns(benchmark::State &state)
{
    runMasking(state, QStringLiteral("a:// "));
}
SIZED_BENCHMARK(BM_MaskMarkerRuns, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

void BM_MaskSlashRuns(benchmark::State &state)
{
    runMasking(state, QStringLiteral("=/(/,/"));
}
SIZED_BENCHMARK(BM_MaskSlashRuns, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

void BM_MaskOptionRuns(benchmark::State &state)
{
    runMasking(state, QStringLiteral("--a Bearer "));
}
SIZED_BENCHMARK(BM_MaskOptionRuns, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

void BM_MaskKeyRuns(benchmark::State &state)
{
    runMasking(state, QStringLiteral("k: id= "));
}
SIZED_BENCHMARK(BM_MaskKeyRuns, [](auto *b) { b->Unit(benchmark::kMicrosecond); });

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithSizes(argc, argv, {10'000, 100'000, 1'000'000});
}
