/*
 * Runs one script evaluation in a separate evaluator process and turns the way that process ends
 * into a ScriptOutcome. One socket pair serves as the child's standard input and output: the
 * parent sends the whole request, shuts down its sending side, reads the answer up to the end, and
 * only then reaps the child. A clean exit with an answer is taken as it is; otherwise the exit
 * status and resource usage are tested in a fixed order for CPU limit, memory limit and other
 * failures.
 */
#include "script_process.h"

#include "script_limits.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace tovrin::bridge {

namespace {

/// The evaluator's path: beside the library this code was loaded from.
std::string evaluatorPath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(&evaluatorPath), &info) == 0 || info.dli_fname == nullptr) {
        return kScriptEvaluatorName;
    }
    std::string library = info.dli_fname;
    const auto slash = library.rfind('/');
    // A library at /opt/app/libx.so gives /opt/app/ plus the evaluator's name; a path without a
    // slash gives ./ plus the name.
    return (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) + "/" + kScriptEvaluatorName;
}

std::string signalName(int signal)
{
    // The abbreviation comes without its prefix, "SEGV" for SIGSEGV, and is null for a number that
    // has none.
    const char *abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

void sendAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a child that has already ended would raise SIGPIPE in
        // the calling process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The child ended early; its end status tells why.
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string receiveAll(int fd)
{
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

ScriptOutcome runScriptInChild(const std::string &script, const std::string &config, std::chrono::milliseconds cpuLimit)
{
    const std::string program = evaluatorPath();
    if (::access(program.c_str(), X_OK) != 0) {
        return {false, "script evaluator " + program + " is unavailable: " + std::strerror(errno)};
    }
    int ends[2] = {-1, -1};
    // Close-on-exec keeps ends[0] out of the child; a copy there would hold the connection open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return {false, std::string("unable to start the script evaluator: ") + std::strerror(errno)};
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies only.
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    const std::string cpuText = std::to_string(cpuLimit.count());
    std::vector<char *> arguments{const_cast<char *>(program.c_str()), const_cast<char *>(cpuText.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        // posix_spawn returns its error number, so errno is not consulted here.
        return {false, "unable to start the script evaluator: " + std::string(std::strerror(spawned))};
    }
    // Sending everything before reading cannot deadlock, because the evaluator writes only after
    // reading to the end of its input, which the shutdown below signals. The leading length, "12"
    // and a newline for a 12-byte script, marks where the configuration starts.
    sendAll(ends[0], std::to_string(script.size()) + "\n" + script + config);
    ::shutdown(ends[0], SHUT_WR);
    const std::string answer = receiveAll(ends[0]);
    ::close(ends[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }

    // An answer of 1{"a":2} becomes ok with the text {"a":2}; a leading 0 marks the rest as the
    // error.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer.empty()) {
        return {answer.front() == '1', answer.substr(1)};
    }
    const auto cpuLimitReached = [&] {
        return ScriptOutcome{
            false, "script exceeded its CPU time limit of " + std::to_string(cpuLimit.count()) + " ms"};
    };
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        return cpuLimitReached();
    }
    // Running out of address space ends the engine in whatever way the
    // failed allocation takes: an allocation that throws gives the
    // evaluator's own code, one the engine does not check a fault, which a
    // peak of half the limit tells apart from any other failure.
    const auto memoryPeakKiB = static_cast<long>(scriptMemoryLimit() / 2 / 1024);
    // ru_maxrss is in KiB on Linux, so a 512 MiB limit puts the threshold at 262144.
    if ((WIFEXITED(status) && WEXITSTATUS(status) == kScriptOutOfMemoryExit) || usage.ru_maxrss >= memoryPeakKiB) {
        return {false, kScriptMemoryText};
    }
    // The kernel's hard CPU limit ends the process with SIGKILL.
    const auto cpuUsed = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    // A limit of 5000 ms gives the child a hard bound of 8 seconds, so a process killed there has
    // used more than cpuLimit.
    if (WIFSIGNALED(status) && cpuUsed >= cpuLimit) {
        return cpuLimitReached();
    }
    return {false,
        "script evaluator failed: "
            + (WIFSIGNALED(status) ? signalName(WTERMSIG(status))
                                   : "exit code " + std::to_string(WEXITSTATUS(status)))};
}

} // namespace tovrin::bridge
