#pragma once

#include "script_runner.h"

#include <chrono>
#include <string>

namespace tovrin::bridge {

/// Evaluates `script` as runScript does, but in a child process (the
/// evaluator program beside this library) whose address space is bounded: a
/// script that allocates without bound ends that process with "script
/// exceeded its memory limit" and leaves the caller's memory as it was.
/// Blocks the calling thread until the child has ended.
ScriptOutcome runScriptInChild(
    const std::string &script, const std::string &config, std::chrono::milliseconds cpuLimit);

} // namespace tovrin::bridge
