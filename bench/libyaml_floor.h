#pragma once

// The floor for reading YAML at all: LibYAML's parser run over a text without
// building anything. The benchmarks that set goals relative to it measure it
// the same way, so their ratios compare like with like, and run it in turn
// with their own work ("x_floor").

#include "alternating_ratio.h"
#include "base/yaml_reader.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// One pass of LibYAML's parser over the text, building nothing.
inline void eventPass(const std::string &text)
{
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    bool done = false;
    while (!done) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            break;
        }
        done = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
}

inline void parseYamlEventsOnly(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        eventPass(text);
    }
}

// Reading the same text into our tree on a warm heap, its freeing left out of
// the timing: what reading costs a caller that keeps the tree, apart from
// freeing it later, when earlier reads left their memory with the process.
// An untimed read and free come first, so the first timed read is warm too.
// "x_floor" compares it with the event pass run in turn.
inline void readYamlTreeKept(benchmark::State &state, const std::string &text)
{
    {
        tovrin::Json warmUp = tovrin::readYaml(text);
        benchmark::DoNotOptimize(warmUp);
    }
    AlternatingRatio ratio;
    for (auto _ : state) {
        tovrin::Json tree;
        ratio.work([&] { tree = tovrin::readYaml(text); });
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        tree = tovrin::Json();
        state.ResumeTiming();
        ratio.reference(state, [&] { eventPass(text); });
    }
    ratio.report(state, "floor");
}

namespace bench {

/// The option that turns a benchmark program into one first read: the child
/// side of readFirstInProcess.
inline constexpr const char *firstReadFlag = "--first-read=";

/// What one child measured, each the first of its kind in a fresh process.
struct FirstRead {
    double floorMs = 0;
    double floorCpuMs = 0;
    double readMs = 0;
    double readCpuMs = 0;
    double readFaults = 0;
};

inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

/// @brief The child side: with "--first-read=<size>" among the arguments,
/// runs the event pass and then the read over the text of that size, each
/// once, prints what they took and answers true (the caller exits).
///
/// The event pass runs first: it builds nothing and frees its few buffers,
/// so the read after it still finds the heap as fresh as a new process has
/// it, and both pay for their own first use of memory. The process keeps
/// glibc's default allocator settings, as the application does.
inline bool runFirstReadChild(int argc, char **argv, const std::function<const std::string &(std::int64_t)> &textOf)
{
    std::int64_t size = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], firstReadFlag, std::strlen(firstReadFlag)) == 0) {
            size = std::strtoll(argv[i] + std::strlen(firstReadFlag), nullptr, 10);
        }
    }
    if (size <= 0) {
        return false;
    }
    const std::string &text = textOf(size);
    FirstRead read;
    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = threadCpuMs();
    eventPass(text);
    read.floorMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    read.floorCpuMs = threadCpuMs() - cpuStart;
    const double faultsStart = minorFaults();
    wallStart = std::chrono::steady_clock::now();
    cpuStart = threadCpuMs();
    tovrin::Json tree = tovrin::readYaml(text);
    read.readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    read.readCpuMs = threadCpuMs() - cpuStart;
    read.readFaults = minorFaults() - faultsStart;
    benchmark::DoNotOptimize(tree);
    std::printf("%f %f %f %f %f\n", read.floorMs, read.floorCpuMs, read.readMs, read.readCpuMs, read.readFaults);
    std::fflush(stdout);
    return true;
}

/// @brief The read as the first one in a process, beside the event pass as
/// the first one in the same process: each iteration starts this program
/// anew as a child (runFirstReadChild) at the size state.range(0). Its time
/// is the child's read; "x_floor" and "x_floor_cpu" are the median read over
/// the median event pass, "faults" the median page faults of one read.
///
/// A second argument of 1 starts the child with glibc's transparent huge
/// pages for the heap (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), to show what
/// fresh memory costs in 2 MiB pages instead of 4 KiB ones.
inline void readFirstInProcess(benchmark::State &state)
{
    const QString self = QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (state.range(1) != 0) {
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    } else {
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    }
    std::vector<FirstRead> reads;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QString::fromLatin1(firstReadFlag) + QString::number(state.range(0))});
        FirstRead read;
        if (!child.waitForFinished(-1) || child.exitCode() != 0
            || std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf %lf", &read.floorMs,
                   &read.floorCpuMs, &read.readMs, &read.readCpuMs, &read.readFaults)
                != 5) {
            state.SkipWithError("the child read failed");
            return;
        }
        reads.push_back(read);
        state.SetIterationTime(read.readMs / 1e3);
    }
    const auto median = [&reads](double FirstRead::*field) {
        std::vector<double> values;
        for (const FirstRead &read : reads) {
            values.push_back(read.*field);
        }
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    const double floor = median(&FirstRead::floorMs);
    const double floorCpu = median(&FirstRead::floorCpuMs);
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = floor > 0 ? median(&FirstRead::readMs) / floor : 0;
    state.counters["x_floor_cpu"] = floorCpu > 0 ? median(&FirstRead::readCpuMs) / floorCpu : 0;
    state.counters["faults"] = median(&FirstRead::readFaults);
}

} // namespace bench
