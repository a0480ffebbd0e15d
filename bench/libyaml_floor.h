#pragma once

// The floor for reading YAML at all: LibYAML's parser run over a text without
// building anything. The benchmarks that set goals relative to it measure it
// the same way, so their ratios compare like with like, and run it in turn
// with their own work ("x_floor").

#include "base/yaml_reader.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
    /// "<name>" = median work / median reference, and the reference's median.
    void report(benchmark::State &state, const std::string &name)
    {
        const double reference = median(reference_, &Span::wallMs);
        state.counters[name + "_ms"] = reference;
        if (reference > 0) {
            state.counters["x_" + name] = median(work_, &Span::wallMs) / reference;
        }
        const double referenceCpu = median(reference_, &Span::cpuMs);
        if (referenceCpu > 0) {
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

// Reading the same text into our tree, its freeing left out of the timing:
// what reading costs a caller that keeps the tree, apart from freeing it later.
// "x_floor" compares it with the event pass run in turn.
inline void readYamlTreeKept(benchmark::State &state, const std::string &text)
{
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
