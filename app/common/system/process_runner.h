#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace tovrin {

/// What a finished command left.
struct ProcessOutput {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;

    bool operator==(const ProcessOutput &) const = default;
};

/// A command that could not be started (or did not end in time).
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @brief The one way the application runs system commands.
///
/// A command is found by its program name through the tool lookup and run
/// directly with its argument list, never through a shell, so no argument
/// can become a second command. The output is decoded in the system's
/// encoding. Tests inject a lookup that finds recording fakes first.
class ProcessRunner {
public:
    /// The absolute path of a program, or empty when there is none.
    using ToolLookup = std::function<QString(const QString &program)>;

    /// The search path at the time of each run, then the system folders
    /// (/usr/sbin, /sbin) that a user's search path often lacks.
    [[nodiscard]] static ToolLookup searchPathLookup();
    /// `folders` first, then the search path.
    [[nodiscard]] static ToolLookup lookupIn(const QStringList &folders);

    explicit ProcessRunner(ToolLookup lookup = searchPathLookup());

    /// Runs the command to its end; throws ProcessStartError when the
    /// program is not found, cannot start, crashes or outlasts `limit`.
    [[nodiscard]] QCoro::Task<ProcessOutput> run(
        QString program, QStringList arguments, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    ToolLookup lookup_;
};

} // namespace tovrin
