#pragma once

// The memory a benchmark's loop needs at its peak, from the kernel's
// high-water mark of resident memory (reset when the loop starts, so the
// figures of earlier benchmarks or sizes do not carry over).

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace bench {

class PeakMemory {
public:
    /// Resets the high-water mark to what is resident now: the fixture is
    /// built, the loop is next.
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKb_ = statusKb("VmRSS:");
    }

    /// "peakMB": the process's high-water mark since the start; "loopMB": how
    /// far it rose above what was resident at the start.
    void report(benchmark::State &state) const
    {
        const double peakKb = statusKb("VmHWM:");
        state.counters["peakMB"] = peakKb / 1024;
        state.counters["loopMB"] = (peakKb - startKb_) / 1024;
    }

private:
    static double statusKb(const std::string &field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0) {
                return std::stod(line.substr(field.size()));
            }
        }
        return 0;
    }

    double startKb_ = 0;
};

} // namespace bench
