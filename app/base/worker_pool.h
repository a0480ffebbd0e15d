#pragma once

class QThreadPool;

namespace tovrin {

/// @brief The pool the application's own background work runs on (config
/// and group builds, decodes, file reads). Qt's global pool is left to Qt:
/// the raster paint engine splits a large fill across it and waits for the
/// pieces on the painting thread, which under the software renderer is the
/// main thread, so a build queued there ahead of the pieces stalls the window
/// for as long as the build runs.
QThreadPool &workerPool();

} // namespace tovrin
