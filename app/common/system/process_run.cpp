/*
 * Wraps a runner as a plain function and builds a tool lookup that moves absolute program paths
 * under another root.
 */
#include "common/system/process_run.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace tovrin {

ProcessRun processRun(ProcessRunner runner)
{
    return [runner = std::move(runner)](
               QString program, QStringList arguments) { return runner.run(std::move(program), std::move(arguments)); };
}

ProcessRunner::ToolLookup toolRootLookup(const QString &toolRoot)
{
    return [toolRoot, searchPath = ProcessRunner::searchPathLookup()](const QString &program) {
        if (QDir::isAbsolutePath(program)) {
            // With root "/tmp/t", "/usr/sbin/x" is looked up as "/tmp/t/usr/sbin/x". A missing or
            // non-executable file there gives an empty path, without falling back to the real
            // tool.
            const QFileInfo file(QDir::cleanPath(toolRoot + program));
            return file.isFile() && file.isExecutable() ? file.filePath() : QString();
        }
        if (program.isEmpty() || program.contains(QLatin1Char('/'))) {
            return QString();
        }
        return searchPath(program);
    };
}

} // namespace tovrin
