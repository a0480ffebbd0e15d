/*
 * Passes a host log line to the installed sink, or to stderr, flushed at once, when there is none.
 */
#include "host/host_log.h"

#include <cstdio>

namespace tovrin {

namespace {

std::function<void(const QString &)> &sink()
{
    // Built on first use, so logging during static initialization works too.
    static std::function<void(const QString &)> installed;
    return installed;
}

} // namespace

void hostLog(const QString &line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stderr, "[HOST] %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void setHostLogSink(std::function<void(const QString &line)> line)
{
    sink() = std::move(line);
}

} // namespace tovrin
