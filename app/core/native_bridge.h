#pragma once

#include "core/ipc_server.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace tovrin {

/// @brief The application's handle of the native bridge library: its socket
/// server and its script evaluator.
///
/// The library is loaded by absolute path only: from the directory in
/// TOVRIN_BRIDGE_DIR when that is set and holds the file, else from the
/// executable's directory. Never the current directory or the system search
/// path, so a planted copy is never run.
class NativeBridge {
public:
    NativeBridge();
    ~NativeBridge();
    NativeBridge(const NativeBridge &) = delete;
    NativeBridge &operator=(const NativeBridge &) = delete;

    /// The process-wide handle.
    static NativeBridge &instance();

    /// The library's file name.
    static QString libraryFileName();
    /// Where init() loads the library from.
    [[nodiscard]] static QString libraryPath();
    /// The hash of the interface this application was built against.
    [[nodiscard]] static std::uint32_t interfaceHash();

    /// Loads the library, checks its interface hash and awaits its one-time
    /// initialisation, then installs it as the script evaluator. A second
    /// call fails while the first is under way or after it succeeded; after
    /// a failure it loads afresh.
    QCoro::Task<void> init();
    [[nodiscard]] bool isInitialised() const;

    /// A server listening on `path` (socket file 0600, see the library).
    QCoro::Task<std::shared_ptr<IpcServer>> bindIpcServer(QString path);
    /// The JSON text of the configuration `script` makes of `config`. The
    /// script is stopped once it has used `cpuLimit` of CPU time.
    QCoro::Task<QString> evaluateScript(
        QString script, QString config, std::chrono::milliseconds cpuLimit = std::chrono::seconds(5));
    /// The binder of this bridge, for transports.
    [[nodiscard]] IpcServerBinder binder();

    /// The library's entry points (defined where they are loaded).
    struct Api;

private:
    std::shared_ptr<const Api> api() const;

    std::shared_ptr<const Api> api_;
    bool initStarted_ = false;
};

} // namespace tovrin
