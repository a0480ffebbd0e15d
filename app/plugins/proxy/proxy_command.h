#pragma once

#include "common/system/process_run.h"
#include "common/system/system_proxy_queue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace tovrin {

/// @brief One run of a system tool that changes the desktop's proxy settings.
struct ProxyCommand {
    QString executable;
    QStringList arguments;
    /// A failure of this command does not end the run.
    bool allowFailure = false;

    bool operator==(const ProxyCommand &) const = default;
};

/// @brief Runs proxy commands strictly one after another, stopping at the
/// first failure: a half-finished run is never continued, and the next
/// state change rewrites everything.
class ProxyCommandRunner {
public:
    explicit ProxyCommandRunner(ProcessRun process);

    /// True when every command succeeded; an empty run is false (nothing
    /// was set). A program that cannot be run counts as a failed command;
    /// any other error is passed on.
    [[nodiscard]] QCoro::Task<bool> run(std::vector<ProxyCommand> commands) const;

    /// The command that ended the last run that answered false; none after
    /// a run that succeeded (or an empty one).
    [[nodiscard]] const std::optional<SystemProxyFailure> &lastFailure() const { return lastFailure_; }
    /// Forgets it, so a step that fails without a run does not report an
    /// older run's command.
    void forgetFailure() const { lastFailure_.reset(); }

    /// The process-running function, for reads that are not commands.
    [[nodiscard]] QCoro::Task<ProcessOutput> process(QString executable, QStringList arguments) const;

private:
    [[nodiscard]] QCoro::Task<bool> succeeds(ProxyCommand command) const;

    ProcessRun process_;
    // Runs are strictly sequential on the UI thread, so one slot is enough.
    mutable std::optional<SystemProxyFailure> lastFailure_;
};

/// Whether a bypass entry may reach a command line: a host pattern of
/// letters, digits and . * - _ : / [ ] < > that does not start with "-" (so
/// a tool never reads it as an option).
[[nodiscard]] bool isBypassHostPattern(const QString &entry);

/// The entries that are host patterns, in order; every other one is left
/// out and logged.
[[nodiscard]] QStringList bypassHostPatterns(const QStringList &entries);

} // namespace tovrin
