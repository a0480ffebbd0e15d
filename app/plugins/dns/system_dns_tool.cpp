/*
 * Turns a run of a command-line tool into an optional result: a non-zero exit or a failed start is
 * logged and becomes none, while other exceptions reach the awaiting caller.
 */
#include "plugins/dns/system_dns_tool.h"

#include "base/common_print.h"

#include <utility>

namespace tovrin {

QCoro::Task<std::optional<ProcessOutput>> runDnsTool(
    const ProcessRun &process, QString executable, QStringList arguments)
{
    // Taken before both parameters are moved away below; value(0) gives an empty text when there
    // are no arguments.
    const QString label = executable + QLatin1Char(' ') + arguments.value(0);
    try {
        auto running = process(std::move(executable), std::move(arguments));
        ProcessOutput result = co_await std::move(running);
        if (result.exitCode != 0) {
            commonPrint.log(label + QStringLiteral(" exited with ") + QString::number(result.exitCode)
                + QStringLiteral(": ") + result.standardError.trimmed());
            co_return std::nullopt;
        }
        co_return std::optional<ProcessOutput>(std::move(result));
    } catch (const ProcessStartError &error) {
        commonPrint.log(label + QStringLiteral(" failed: ") + compactError(error));
        co_return std::nullopt;
    }
}

} // namespace tovrin
