#pragma once

#include <cstdint>
#include <cstdlib>

namespace tovrin::bridge {

/// The address space a script's evaluator process may use, the engine and
/// Qt included.
inline constexpr std::uint64_t kScriptMemoryLimit = 512ull * 1024 * 1024;

/// An environment variable that lowers the limit for this process and the
/// evaluators it starts, in MiB (tests fill a small limit quickly); a value
/// that is not a whole number below the limit is ignored.
inline constexpr const char *kScriptMemoryLimitVariable = "TOVRIN_SCRIPT_MEMORY_LIMIT_MIB";

/// The address space an evaluator gets: kScriptMemoryLimit, or less.
inline std::uint64_t scriptMemoryLimit()
{
    const char *text = std::getenv(kScriptMemoryLimitVariable);
    if (text == nullptr || *text == '\0') {
        return kScriptMemoryLimit;
    }
    char *end = nullptr;
    const unsigned long long mib = std::strtoull(text, &end, 10);
    if (*end != '\0' || mib == 0 || mib >= kScriptMemoryLimit / (1024 * 1024)) {
        return kScriptMemoryLimit;
    }
    return mib * 1024 * 1024;
}

/// The evaluator's exit code when an allocation failed.
inline constexpr int kScriptOutOfMemoryExit = 3;

/// The text of a script that ran out of memory.
inline constexpr const char *kScriptMemoryText = "script exceeded its memory limit";

/// The program that evaluates scripts, installed beside the library.
inline constexpr const char *kScriptEvaluatorName = "tovrin_script_evaluator";

} // namespace tovrin::bridge
