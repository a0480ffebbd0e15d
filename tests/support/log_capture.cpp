/*
 * Gathers log entries in a list that the sink fills and readers copy under one mutex.
 */
#include "support/log_capture.h"

#include "base/common_print.h"

namespace tovrin::test {

LogCapture::LogCapture()
{
    commonPrint.setSink([this](const QString &entry) {
        std::lock_guard lock(mutex_);
        entries_.append(entry);
    });
}

LogCapture::~LogCapture()
{
    // The sink captured `this`, so it must not outlive the object.
    commonPrint.setSink({});
}

QStringList LogCapture::entries()
{
    // Flushed before locking: the sink takes the same mutex, so waiting with it held could
    // deadlock.
    commonPrint.flush();
    std::lock_guard lock(mutex_);
    return entries_;
}

QStringList LogCapture::lines()
{
    QStringList out;
    for (const QString &entry : entries()) {
        out += entry.split(QLatin1Char('\n'));
    }
    return out;
}

bool LogCapture::contains(const QString &text)
{
    for (const QString &line : lines()) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear()
{
    // Entries still queued would otherwise land after the clear.
    commonPrint.flush();
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace tovrin::test
