/*
 * Resolves a program name to a path, runs it with QProcess and returns its exit code and decoded
 * output. run() asks the lookup first, then awaits the start and the end in turn, and reports a
 * failure of any of these steps as ProcessStartError. A command that ends normally with a nonzero
 * exit code is not such a failure: the caller has to check exitCode.
 */
#include "common/system/process_runner.h"

#include <QCoroProcess>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace tovrin {

ProcessRunner::ToolLookup ProcessRunner::searchPathLookup()
{
    return lookupIn({});
}

ProcessRunner::ToolLookup ProcessRunner::lookupIn(const QStringList &folders)
{
    return [folders](const QString &program) {
        // findExecutable() takes an empty folder list to mean the search path, so without this
        // check the same search could run twice.
        if (!folders.isEmpty()) {
            if (QString found = QStandardPaths::findExecutable(program, folders); !found.isEmpty()) {
                return found;
            }
        }
        if (QString found = QStandardPaths::findExecutable(program); !found.isEmpty()) {
            return found;
        }
        return QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    };
}

ProcessRunner::ProcessRunner(ToolLookup lookup)
    : lookup_(std::move(lookup))
{
}

QCoro::Task<ProcessOutput> ProcessRunner::run(
    QString program, QStringList arguments, std::chrono::milliseconds limit) const
{
    const QString path = lookup_(program);
    if (path.isEmpty()) {
        throw ProcessStartError(QStringLiteral("%1 not found").arg(program).toStdString());
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(arguments);
    const bool started = co_await qCoro(*process).start();
    if (!started) {
        throw ProcessStartError(
            QStringLiteral("%1 could not start: %2").arg(program, process->errorString()).toStdString());
    }
    // The limit covers only this wait; the time spent starting is not counted.
    const bool finished = co_await qCoro(*process).waitForFinished(limit);
    if (!finished || process->exitStatus() != QProcess::NormalExit) {
        const QString reason = finished ? QStringLiteral("crashed") : QStringLiteral("did not end in time");
        // Matters after a timeout, when the process still runs: the wait below then blocks this
        // thread for up to 1000 ms so that the killed process can end before its QProcess is
        // destroyed.
        process->kill();
        process->waitForFinished(1000);
        throw ProcessStartError(QStringLiteral("%1 %2").arg(program, reason).toStdString());
    }
    ProcessOutput output;
    output.exitCode = process->exitCode();
    output.standardOutput = QString::fromLocal8Bit(process->readAllStandardOutput());
    output.standardError = QString::fromLocal8Bit(process->readAllStandardError());
    co_return output;
}

} // namespace tovrin
