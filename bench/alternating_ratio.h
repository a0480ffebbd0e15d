#pragma once

// A benchmark's work against a reference run in turn with it, as the ratio
// of their medians: the goals given as ratios are read from it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

/// @brief A ratio against a reference measured in turn with the work, one
/// reference run (untimed) after each timed iteration: the machine's swings
/// then touch both alike, which separate benchmarks in one run do not
/// guarantee on a shared machine. "x_<name>_cpu" is the same ratio in the
/// thread's CPU time, which time spent waiting for a core does not touch.
class AlternatingRatio {
public:
    /// Times the work of one iteration; call inside the loop.
    template <typename Work> void work(Work &&run)
    {
        const Stamp start = now();
        run();
        work_.push_back(since(start));
    }
    /// Times one reference run, outside the benchmark's timing.
    template <typename Reference> void reference(benchmark::State &state, Reference &&run)
    {
        state.PauseTiming();
        const Stamp start = now();
        run();
        reference_.push_back(since(start));
        state.ResumeTiming();
    }
    /// "x_<name>" = median work / median reference, and the reference's
    /// median as "<name>_ms". Without `withCpu` no CPU ratio is given: for
    /// work that other threads do, the caller's own CPU time says nothing.
    void report(benchmark::State &state, const std::string &name, bool withCpu = true)
    {
        const double reference = median(reference_, &Span::wallMs);
        state.counters[name + "_ms"] = reference;
        if (reference > 0) {
            state.counters["x_" + name] = median(work_, &Span::wallMs) / reference;
        }
        const double referenceCpu = median(reference_, &Span::cpuMs);
        if (withCpu && referenceCpu > 0) {
            state.counters["x_" + name + "_cpu"] = median(work_, &Span::cpuMs) / referenceCpu;
        }
    }

private:
    struct Stamp {
        std::chrono::steady_clock::time_point wall;
        double cpuMs;
    };
    struct Span {
        double wallMs;
        double cpuMs;
    };
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    static Stamp now() { return {std::chrono::steady_clock::now(), threadCpuMs()}; }
    static Span since(const Stamp &start)
    {
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall).count(),
            threadCpuMs() - start.cpuMs};
    }
    static double median(const std::vector<Span> &spans, double Span::*field)
    {
        std::vector<double> values;
        values.reserve(spans.size());
        for (const Span &span : spans) {
            values.push_back(span.*field);
        }
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::vector<Span> work_;
    std::vector<Span> reference_;
};
