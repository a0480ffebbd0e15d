// tovrin_script_evaluator: evaluates one user script in a process of its own,
// so that a script's memory is bounded by the kernel and a runaway script
// ends this process, never the application.
//
// Usage: tovrin_script_evaluator <cpu limit in ms>
// Input on standard input: the script's length in bytes in decimal, a
// newline, the script, then the configuration's JSON text up to the end.
// Output on standard output: "1" and the answer's JSON text, or "0" and the
// error.

#include "script_limits.h"
#include "script_runner.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace {

bool readAll(std::string &out)
{
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n == 0) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// An allocation the limit refused ends the process with its own code, and
/// without the runtime's text on standard error.
[[noreturn]] void endOnFailedAllocation()
{
    try {
        if (const std::exception_ptr current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::bad_alloc &) {
        std::_Exit(tovrin::bridge::kScriptOutOfMemoryExit);
    } catch (...) {
    }
    std::abort();
}

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit bound{soft, hard};
    ::setrlimit(resource, &bound);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tovrin::bridge;
    const long cpuMs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (cpuMs <= 0) {
        return 2;
    }
    // Before anything else is loaded or allocated: Qt and the engine live
    // inside the same bounds as the script.
    const auto memoryLimit = static_cast<rlim_t>(scriptMemoryLimit());
    limit(RLIMIT_AS, memoryLimit, memoryLimit);
    // The engine's own watchdog ends the script at the limit; the kernel's
    // SIGXCPU, seconds later, ends a process that no longer listens (its
    // SIGKILL a second after that).
    const auto cpuSeconds = static_cast<rlim_t>(cpuMs / 1000 + 2);
    limit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);
    limit(RLIMIT_CORE, 0, 0);
    std::set_terminate(&endOnFailedAllocation);

    std::string input;
    if (!readAll(input)) {
        return 2;
    }
    const std::size_t newline = input.find('\n');
    const std::string head = input.substr(0, newline);
    char *end = nullptr;
    const unsigned long long scriptSize = std::strtoull(head.c_str(), &end, 10);
    if (newline == std::string::npos || head.empty() || *end != '\0' || scriptSize > input.size() - newline - 1) {
        return 2;
    }
    const std::string script = input.substr(newline + 1, scriptSize);
    const std::string config = input.substr(newline + 1 + scriptSize);
    input.clear();
    input.shrink_to_fit();

    // QJSEngine needs an application object; nothing runs its event loop.
    QCoreApplication application(argc, argv);
    ScriptOutcome outcome = runScript(script, config, std::chrono::milliseconds(cpuMs));
    // The engine turns an allocation it checks (a buffer, an array's store)
    // into a RangeError "... out of memory"; inside this process's bounds
    // that is the memory limit.
    if (!outcome.ok && outcome.text.find("RangeError") != std::string::npos
        && outcome.text.find("out of memory") != std::string::npos) {
        outcome.text = kScriptMemoryText;
    }
    return writeAll((outcome.ok ? "1" : "0") + outcome.text) ? 0 : 2;
}
