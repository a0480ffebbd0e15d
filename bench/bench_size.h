#pragma once

// Sizes from the command line, so that one run measures how a cost grows:
//   bench_app_proxies --size=1000,10000,50000
// Each benchmark registered through sizedBenchmark runs once per size, as
// "<name>/<size>", and reads its size as state.range(0) (its own arguments
// follow). Without --size the program's default sizes run.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Customise = std::function<void(benchmark::internal::Benchmark *)>;

struct SizedEntry {
    std::string name;
    void (*run)(benchmark::State &);
    /// Argument lists to run at every size (the size goes first); none: the size alone.
    std::vector<std::vector<std::int64_t>> args;
    Customise customise;
};

inline std::vector<SizedEntry> &sizedEntries()
{
    static std::vector<SizedEntry> entries;
    return entries;
}

/// Registers `run` to be run at every size; `customise` sets its unit,
/// iterations and the like. Answers a value so it can initialise a static.
inline bool sizedBenchmark(const char *name, void (*run)(benchmark::State &), Customise customise = {},
    std::vector<std::vector<std::int64_t>> args = {})
{
    sizedEntries().push_back({name, run, std::move(args), std::move(customise)});
    return true;
}

/// Takes "--size=a,b,..." out of the arguments (the benchmark library
/// rejects flags it does not know); the default sizes when absent.
inline std::vector<std::int64_t> takeSizes(int &argc, char **argv, std::vector<std::int64_t> defaults)
{
    static constexpr const char *flag = "--size=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        std::vector<std::int64_t> sizes;
        for (const char *p = argv[i] + std::strlen(flag); *p != '\0';) {
            char *end = nullptr;
            const long long size = std::strtoll(p, &end, 10);
            if (end == p || size <= 0) {
                std::fprintf(stderr, "--size takes positive whole numbers separated by commas\n");
                std::exit(2);
            }
            sizes.push_back(size);
            p = *end == ',' ? end + 1 : end;
        }
        defaults = std::move(sizes);
    }
    argc = kept;
    argv[argc] = nullptr;
    return defaults;
}

/// Calls `run` once, untimed, and reports its time as "firstMs": the first
/// call of a process pays for fresh memory (page faults, which on a shared
/// virtual machine can cost more than the work), the timed ones show the work.
template <typename Run> void firstCall(benchmark::State &state, Run &&run)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run());
    state.counters["firstMs"]
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Registers every sized benchmark at every size, in registration order.
inline void registerSized(const std::vector<std::int64_t> &sizes)
{
    for (const SizedEntry &entry : sizedEntries()) {
        auto *benchmark = benchmark::RegisterBenchmark(entry.name.c_str(), entry.run);
        for (const std::int64_t size : sizes) {
            if (entry.args.empty()) {
                benchmark->Arg(size);
            }
            for (std::vector<std::int64_t> args : entry.args) {
                args.insert(args.begin(), size);
                benchmark->Args(args);
            }
        }
        if (entry.customise) {
            entry.customise(benchmark);
        }
    }
}

/// Keeps freed memory with the process instead of handing it back to the
/// kernel after each iteration: otherwise every iteration pays for fresh pages
/// again, which on a loaded virtual machine costs more than the work itself
/// and varies with the neighbours. A long-running app reuses its heap the
/// same way; the first call of a benchmark ("firstMs") still shows the cost
/// of fresh memory.
inline void keepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

/// Runs the benchmarks, the sized ones at the sizes of the command line.
inline int runWithSizes(int argc, char **argv, std::vector<std::int64_t> defaults)
{
    keepFreedMemory();
    registerSized(takeSizes(argc, argv, std::move(defaults)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/// Runs a program whose benchmarks share one size: --size replaces the
/// default held in `size` (the first one given counts).
inline int runWithSize(int argc, char **argv, int &size)
{
    size = static_cast<int>(takeSizes(argc, argv, {size}).front());
    return runWithSizes(argc, argv, {});
}

} // namespace bench

/// BENCHMARK for a benchmark that reads its size as state.range(0).
#define SIZED_BENCHMARK(run, ...)                                                                                      \
    [[maybe_unused]] static const bool run##Registered = bench::sizedBenchmark(#run, run __VA_OPT__(, ) __VA_ARGS__)
