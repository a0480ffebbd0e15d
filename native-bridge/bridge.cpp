// The C entry points of the bridge library.

#include "ipc_server.h"
#include "script_process.h"
#include "tovrin_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tovrin::bridge {

namespace {

// Guards the function and its context as a pair, so a line never reaches one with the other's
// predecessor.
std::mutex logMutex;
tovrin_bridge_log_fn logFunction = nullptr;
void *logContext = nullptr;

// Uses malloc to match the free in tovrin_bridge_free_text. The extra byte holds the terminating
// zero; a failed allocation gives null.
char *copyText(const std::string &text)
{
    auto *out = static_cast<char *>(std::malloc(text.size() + 1));
    if (out != nullptr) {
        std::memcpy(out, text.c_str(), text.size() + 1);
    }
    return out;
}

void setError(char **error, const std::string &text)
{
    if (error != nullptr) {
        *error = copyText(text);
    }
}

#ifdef TOVRIN_BRIDGE_REPORTED_HASH
// Test builds stand in for a library of another interface version.
constexpr std::uint32_t kReportedHash = TOVRIN_BRIDGE_REPORTED_HASH;
#endif

} // namespace

// The callback runs with the mutex held, so it must not log through here or call
// tovrin_bridge_init: the mutex is not recursive.
void logLine(const std::string &text)
{
    std::lock_guard lock(logMutex);
    if (logFunction != nullptr) {
        logFunction(logContext, text.c_str());
    }
}

} // namespace tovrin::bridge

using namespace tovrin::bridge;

extern "C" {

uint32_t tovrin_bridge_interface_hash(void)
{
#ifdef TOVRIN_BRIDGE_REPORTED_HASH
    return kReportedHash;
#else
    return tovrin_bridge_hash_text(TOVRIN_BRIDGE_INTERFACE);
#endif
}

// A null function turns logging off. Once this returns, the previous context is no longer used.
int tovrin_bridge_init(tovrin_bridge_log_fn log, void *ctx)
{
    std::lock_guard lock(logMutex);
    logFunction = log;
    logContext = ctx;
    return 0;
}

void tovrin_bridge_free_text(char *text)
{
    std::free(text);
}

tovrin_ipc_server *tovrin_ipc_bind(const char *path, tovrin_ipc_event_fn event, void *ctx, char **error)
{
    if (path == nullptr || event == nullptr) {
        setError(error, "a path and an event function are required");
        return nullptr;
    }
    std::string failure;
    IpcServer *server = bindServer(path, event, ctx, failure);
    if (server == nullptr) {
        setError(error, failure);
    }
    return reinterpret_cast<tovrin_ipc_server *>(server);
}

void tovrin_ipc_retain(tovrin_ipc_server *server)
{
    reinterpret_cast<IpcServer *>(server)->retain();
}

// The last release also closes the server and leaves its deletion to the event loop.
void tovrin_ipc_release(tovrin_ipc_server *server)
{
    reinterpret_cast<IpcServer *>(server)->release();
}

// Success means accepted, not delivered: bytes the socket cannot take yet are queued, and a failed
// write arrives later as a disconnect event.
int tovrin_ipc_send(tovrin_ipc_server *server, const char *data, size_t size, char **error)
{
    std::string failure;
    if (!reinterpret_cast<IpcServer *>(server)->send(data, size, failure)) {
        setError(error, failure);
        return -1;
    }
    return 0;
}

// Also settles the connections already waiting: those with this pid are announced, the others
// rejected.
void tovrin_ipc_allow_peer(tovrin_ipc_server *server, int64_t pid)
{
    reinterpret_cast<IpcServer *>(server)->allowPeer(pid);
}

// The reference stays held and still needs its release. On -1 the server is closed all the same;
// only its socket file could not be removed.
int tovrin_ipc_close(tovrin_ipc_server *server, char **error)
{
    std::string failure;
    if (!reinterpret_cast<IpcServer *>(server)->close(failure)) {
        setError(error, failure);
        return -1;
    }
    return 0;
}

void tovrin_evaluate_script(
    const char *script, const char *config, uint32_t cpu_limit_ms, tovrin_script_done_fn done, void *ctx)
{
    // Copied because the thread outlives this call, and the caller's pointers may not.
    const std::string scriptText = script != nullptr ? script : "";
    const std::string configText = config != nullptr ? config : "null";
    const std::chrono::milliseconds limit(cpu_limit_ms == 0 ? 5000 : cpu_limit_ms);
    // A thread of its own per evaluation waits for the evaluator process: a
    // runaway script holds no shared worker.
    auto outcome = std::make_shared<ScriptOutcome>();
    QThread *thread = QThread::create(
        [scriptText, configText, limit, outcome] { *outcome = runScriptInChild(scriptText, configText, limit); });
    // The application object as context makes done run on its thread, from its event loop. The
    // wait comes before the delete because finished is emitted while the thread is still winding
    // down. The text lives only as long as outcome, so done must copy what it keeps.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [thread, outcome, done, ctx] {
        thread->wait();
        delete thread;
        done(ctx, outcome->ok ? 1 : 0, outcome->text.c_str());
    });
    thread->start();
}

} // extern "C"
