#pragma once

#include <cstdint>

namespace tovrin::bridge {

/// The address space a script's evaluator process may use, the engine and
/// Qt included.
inline constexpr std::uint64_t kScriptMemoryLimit = 512ull * 1024 * 1024;

/// The evaluator's exit code when an allocation failed.
inline constexpr int kScriptOutOfMemoryExit = 3;

/// The text of a script that ran out of memory.
inline constexpr const char *kScriptMemoryText = "script exceeded its memory limit";

/// The program that evaluates scripts, installed beside the library.
inline constexpr const char *kScriptEvaluatorName = "tovrin_script_evaluator";

} // namespace tovrin::bridge
