/*
 * Runs proxy commands one by one, records why the last one failed, and filters bypass entries
 * before they become arguments. For each command run() awaits succeeds(), which fills the failure
 * slot, and then decides whether that failure stays.
 */
#include "plugins/proxy/proxy_command.h"

#include "base/common_print.h"

#include <utility>

namespace tovrin {

ProxyCommandRunner::ProxyCommandRunner(ProcessRun process)
    : process_(std::move(process))
{
}

QCoro::Task<ProcessOutput> ProxyCommandRunner::process(QString executable, QStringList arguments) const
{
    auto running = process_(std::move(executable), std::move(arguments));
    co_return co_await std::move(running);
}

QCoro::Task<bool> ProxyCommandRunner::succeeds(ProxyCommand command) const
{
    SystemProxyFailure failure;
    failure.reason = SystemProxyFailure::Reason::toolFailed;
    // Keeps the text after the last slash: /usr/sbin/networksetup becomes networksetup, and
    // gsettings stays as it is.
    failure.tool = command.executable.section(QLatin1Char('/'), -1);
    try {
        auto running = process(command.executable, command.arguments);
        const ProcessOutput result = co_await std::move(running);
        if (result.exitCode == 0) {
            co_return true;
        }
        failure.exitCode = result.exitCode;
        // Trimming first skips leading blank lines, so the detail is the first line with text, cut
        // to 200 characters.
        failure.detail = result.standardError.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
    } catch (const ProcessStartError &) {
    }
    // A program that could not start arrives here too, with no exit code or detail filled in.
    lastFailure_ = std::move(failure);
    co_return false;
}

QCoro::Task<bool> ProxyCommandRunner::run(std::vector<ProxyCommand> commands) const
{
    lastFailure_.reset();
    if (commands.empty()) {
        co_return false;
    }
    for (const ProxyCommand &command : commands) {
        auto attempt = succeeds(command);
        if (co_await std::move(attempt)) {
            continue;
        }
        if (!command.allowFailure) {
            co_return false;
        }
        // A tolerated failure must not outlive the run, or a true answer would come with a reason.
        lastFailure_.reset();
    }
    co_return true;
}

bool isBypassHostPattern(const QString &entry)
{
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('-'))) {
        return false;
    }
    static const QString marks = QStringLiteral(".*-_:/[]<>");
    for (const QChar c : entry) {
        if (!c.isLetterOrNumber() && !marks.contains(c)) {
            return false;
        }
    }
    return true;
}

QStringList bypassHostPatterns(const QStringList &entries)
{
    QStringList patterns;
    for (const QString &entry : entries) {
        if (isBypassHostPattern(entry)) {
            patterns.append(entry);
        } else {
            commonPrint.log(QStringLiteral("System proxy bypass entry left out, not a host pattern: ") + entry);
        }
    }
    return patterns;
}

} // namespace tovrin
