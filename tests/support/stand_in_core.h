#pragma once

// The stand-in TovrinCore as the suites run it: the executable built next to
// the test binaries, with short limits and a spill folder of the test's own.
// Header only, for the suites that link the core library.

#include "core/core_service.h"
#include "support/fixed_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <chrono>

namespace tovrin::test {

/// The stand-in core's executable, built beside the test binaries.
inline QString standInCorePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TovrinCore"));
}

/// Options that run the stand-in core with answers spilled into
/// `spillDirectory`; `events` receives its crash events (none: the process's
/// own manager). The
/// limits are long enough for a loaded machine yet end a hung test quickly.
inline CoreServiceOptions standInCoreOptions(const QString &spillDirectory, CoreEventManager *events = nullptr,
    DesktopCoreTimeouts timeouts
    = DesktopCoreTimeouts{std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(2)})
{
    CoreServiceOptions options;
    options.corePath = standInCorePath();
    options.timeouts = timeouts;
    options.spillDirectory = fixedPath(spillDirectory);
    options.events = events;
    return options;
}

} // namespace tovrin::test
