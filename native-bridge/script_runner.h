#pragma once

#include <chrono>
#include <string>

namespace tovrin::bridge {

/// The outcome of one evaluation: the answer's JSON text, or the error.
struct ScriptOutcome {
    bool ok = false;
    std::string text;
};

/// Runs `script` in a fresh engine on the calling thread: the script defines
/// `main` (a function, or a const holding one), which gets the parsed
/// configuration and returns the new one. A watchdog interrupts the engine
/// once this thread has used `cpuLimit` of CPU time.
ScriptOutcome runScript(const std::string &script, const std::string &config, std::chrono::milliseconds cpuLimit);

} // namespace tovrin::bridge
