/*
 * Loads the native library at run time, checks that its interface matches this build, and wraps
 * its C functions and callbacks in coroutines and an IPC server object. init() has to succeed
 * first: it fills a table of entry points and publishes it in api_, and until then binding a
 * server or running a script throws StateError. Servers and pending scripts hold their own shared
 * reference to that table. Socket events travel from the library through a static callback to the
 * handler the server currently holds, while a script's answer travels through a heap-allocated
 * completer to the waiting coroutine.
 */
#include "core/native_bridge.h"

#include "base/common_print.h"
#include "common/config/javascript.h"
#include "core/completer.h"
#include "core/state_error.h"

#include "tovrin_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tovrin {

struct NativeBridge::Api {
    decltype(&tovrin_bridge_interface_hash) interfaceHash = nullptr;
    decltype(&tovrin_bridge_init) init = nullptr;
    decltype(&tovrin_bridge_free_text) freeText = nullptr;
    decltype(&tovrin_ipc_bind) bind = nullptr;
    decltype(&tovrin_ipc_retain) retain = nullptr;
    decltype(&tovrin_ipc_release) release = nullptr;
    decltype(&tovrin_ipc_send) send = nullptr;
    decltype(&tovrin_ipc_allow_peer) allowPeer = nullptr;
    decltype(&tovrin_ipc_close) close = nullptr;
    decltype(&tovrin_evaluate_script) evaluateScript = nullptr;

    // Copies the library's text before handing it back through freeText, so the pointer is dead
    // afterwards and each text may be taken only once. A null text becomes "unknown error".
    QString takeText(char *text) const
    {
        const QString out = text != nullptr ? QString::fromUtf8(text) : QStringLiteral("unknown error");
        freeText(text);
        return out;
    }
};

namespace {

void bridgeLog(void * /*ctx*/, const char *text)
{
    commonPrint.log(QString::fromUtf8(text));
}

/// A bound server of the library. The library delivers its events through a
/// C callback whose context is this object's shared state, which lives until
/// the library can send no more (close or the last release).
class LibraryIpcServer : public IpcServer {
public:
    LibraryIpcServer(std::shared_ptr<const NativeBridge::Api> api)
        : api_(std::move(api))
        , handlerBox_(std::make_unique<HandlerBox>())
    {
    }
    // Covers a server that was not closed through close(), which leaves server_ null. The error
    // text is freed unread because a destructor has no way to report it. The body runs before the
    // members are destroyed, so handlerBox_ still exists for an event delivered during the close.
    ~LibraryIpcServer() override
    {
        if (server_ != nullptr) {
            char *error = nullptr;
            api_->close(server_, &error);
            api_->freeText(error);
            api_->release(server_);
        }
    }

    static void onEvent(
        void *ctx, int kind, int hasPeer, uint32_t peer, const char *data, size_t size, const char *reason)
    {
        // A copy: the handler may replace itself (a close inside it) while it runs.
        const std::shared_ptr<const EventHandler> handler = static_cast<HandlerBox *>(ctx)->current;
        if (!handler || !*handler) {
            return;
        }
        IpcEvent event;
        // The number is taken over as it is, so the values of IpcEventKind must stay equal to the
        // library's.
        event.kind = static_cast<IpcEventKind>(kind);
        if (hasPeer != 0) {
            event.peer = peer;
        }
        if (data != nullptr && size > 0) {
            // This constructor copies the bytes, so the event does not depend on the library's
            // buffer once the callback returns.
            event.data = QByteArray(data, static_cast<qsizetype>(size));
        }
        if (reason != nullptr) {
            event.reason = QString::fromUtf8(reason);
        }
        (*handler)(event);
    }

    void bind(const QString &path)
    {
        char *error = nullptr;
        // The box, not this object, is the callback's context, and its heap address stays the same
        // for the server's whole life. Events that arrive before setEventHandler find no handler
        // in it and are dropped. On failure server_ stays null, which leaves the destructor
        // nothing to close.
        server_ = api_->bind(path.toUtf8().constData(), &LibraryIpcServer::onEvent, handlerBox_.get(), &error);
        if (server_ == nullptr) {
            throw std::runtime_error(api_->takeText(error).toStdString());
        }
    }

    void setEventHandler(EventHandler handler) override
    {
        // Puts a new object in the box instead of assigning into the old one, so a handler that is
        // running in onEvent keeps the copy it was started from.
        handlerBox_->current = std::make_shared<const EventHandler>(std::move(handler));
    }

    void send(const QByteArray &frame) override
    {
        if (server_ == nullptr) {
            throw StateError(QStringLiteral("IPC server is closed"));
        }
        char *error = nullptr;
        if (api_->send(server_, frame.constData(), static_cast<size_t>(frame.size()), &error) != 0) {
            throw std::runtime_error(api_->takeText(error).toStdString());
        }
    }

    void allowPeer(std::int64_t pid) override
    {
        if (server_ != nullptr) {
            api_->allowPeer(server_, pid);
        }
    }

    QCoro::Task<void> close() override
    {
        // Clearing server_ first makes a second close return at once, turns a later send into a
        // StateError and keeps the destructor from releasing the server again.
        tovrin_ipc_server *server = std::exchange(server_, nullptr);
        if (server == nullptr) {
            co_return;
        }
        char *error = nullptr;
        const int status = api_->close(server, &error);
        // Released before the status is looked at, so a failed close gives up the reference too
        // and only then throws.
        api_->release(server);
        if (status != 0) {
            throw std::runtime_error(api_->takeText(error).toStdString());
        }
    }

private:
    std::shared_ptr<const NativeBridge::Api> api_;
    struct HandlerBox {
        std::shared_ptr<const EventHandler> current;
    };
    std::unique_ptr<HandlerBox> handlerBox_;
    tovrin_ipc_server *server_ = nullptr;
};

// Receives a script's answer and ends the life of the completer that evaluateWith allocated for
// it. Because of the delete, the library must call this exactly once per script: a second call
// would use freed memory, and no call would leave the coroutine waiting.
void scriptDone(void *ctx, int ok, const char *text)
{
    auto *completer = static_cast<Completer<QString> *>(ctx);
    if (ok != 0) {
        completer->complete(QString::fromUtf8(text));
    } else {
        completer->completeError(std::runtime_error(text != nullptr ? text : "script failed"));
    }
    delete completer;
}

QCoro::Task<QString> evaluateWith(
    std::shared_ptr<const NativeBridge::Api> api, QString script, QString config, std::chrono::milliseconds cpuLimit)
{
    Completer<QString> completer;
    // The library owns this copy until its answer arrives.
    auto *shared = new Completer<QString>(completer);
    // The UTF-8 temporaries live only until this call returns, so the library must not keep these
    // pointers. The limit is raised to at least 1 before the unsigned cast: 0 or -5 ms becomes 1,
    // where -5 would otherwise wrap to a huge number.
    api->evaluateScript(script.toUtf8().constData(), config.toUtf8().constData(),
        static_cast<uint32_t>(std::max<qint64>(1, cpuLimit.count())), &scriptDone, shared);
    co_return co_await completer.wait();
}

} // namespace

NativeBridge::NativeBridge() = default;
NativeBridge::~NativeBridge() = default;

NativeBridge &NativeBridge::instance()
{
    // Allocated once and not deleted, so the reference stays valid even while static objects are
    // destroyed at exit.
    static auto *bridge = new NativeBridge();
    return *bridge;
}

QString NativeBridge::libraryFileName()
{
    return QStringLiteral("libtovrin_bridge.so");
}

// A directory that is set but lacks the file is passed over without an error, and the executable's
// directory is used instead.
QString NativeBridge::libraryPath()
{
    const QByteArray dir = qgetenv("TOVRIN_BRIDGE_DIR");
    if (!dir.isEmpty()) {
        const QString candidate = QDir(QString::fromLocal8Bit(dir)).absoluteFilePath(libraryFileName());
        if (QFileInfo(candidate).isAbsolute() && QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(libraryFileName());
}

std::uint32_t NativeBridge::interfaceHash()
{
    return tovrin_bridge_hash_text(TOVRIN_BRIDGE_INTERFACE);
}

bool NativeBridge::isInitialised() const
{
    return api_ != nullptr;
}

std::shared_ptr<const NativeBridge::Api> NativeBridge::api() const
{
    if (!api_) {
        throw StateError(QStringLiteral("Native bridge is not initialised"));
    }
    return api_;
}

QCoro::Task<void> NativeBridge::init()
{
    if (initStarted_) {
        throw StateError(QStringLiteral("Native bridge is already initialised"));
    }
    initStarted_ = true;
    // A load that failed may be tried again, and then reports its own cause
    // again rather than "already initialised".
    struct RetryUnlessDone {
        bool &started;
        bool done = false;
        ~RetryUnlessDone()
        {
            if (!done) {
                started = false;
            }
        }
    } retry{initStarted_};
    const QString path = libraryPath();
    if (!QFileInfo(path).isAbsolute()) {
        throw std::runtime_error("Native bridge path is not absolute: " + path.toStdString());
    }
    // Destroying a QLibrary does not unload the library, so the resolved pointers outlive this
    // local object.
    QLibrary library(path);
    if (!library.load()) {
        throw std::runtime_error("Unable to load the native bridge: " + library.errorString().toStdString());
    }
    auto api = std::make_shared<Api>();
    const auto resolve = [&library](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        if (slot == nullptr) {
            throw std::runtime_error(std::string("Native bridge lacks ") + name);
        }
    };
    resolve(api->interfaceHash, "tovrin_bridge_interface_hash");
    const std::uint32_t theirs = api->interfaceHash();
    // Compared before any other entry point is resolved or called, since a different interface
    // could mean different signatures behind the same names. The message pads both hashes to eight
    // hex digits, so 255 reads 0x000000ff.
    if (theirs != interfaceHash()) {
        throw std::runtime_error(QStringLiteral("Native bridge interface mismatch: the library has 0x%1, the "
                                                "application expects 0x%2")
                                     .arg(theirs, 8, 16, QLatin1Char('0'))
                                     .arg(interfaceHash(), 8, 16, QLatin1Char('0'))
                                     .toStdString());
    }
    resolve(api->init, "tovrin_bridge_init");
    resolve(api->freeText, "tovrin_bridge_free_text");
    resolve(api->bind, "tovrin_ipc_bind");
    resolve(api->retain, "tovrin_ipc_retain");
    resolve(api->release, "tovrin_ipc_release");
    resolve(api->send, "tovrin_ipc_send");
    resolve(api->allowPeer, "tovrin_ipc_allow_peer");
    resolve(api->close, "tovrin_ipc_close");
    resolve(api->evaluateScript, "tovrin_evaluate_script");
    if (api->init(&bridgeLog, nullptr) != 0) {
        throw std::runtime_error("Native bridge initialisation failed");
    }
    // Let the library's first posted work run before anyone uses it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Published only after every step that can throw, so a failed attempt leaves api_ null and
    // isInitialised() false. A second init() during the wait above is still refused, because
    // initStarted_ is already set.
    api_ = api;
    retry.done = true;
    // The evaluator holds the entry points, not this handle, so it stays
    // valid whatever happens to the handle.
    std::shared_ptr<const Api> shared = api_;
    scriptEvaluator() = [shared](QString script, QString config) {
        return evaluateWith(shared, std::move(script), std::move(config), std::chrono::seconds(5));
    };
}

QCoro::Task<std::shared_ptr<IpcServer>> NativeBridge::bindIpcServer(QString path)
{
    // Taken before the first suspension, so an uninitialised bridge fails without waiting a turn.
    const auto shared = api();
    // Binding takes its own turn, as a real bind would: the caller may be
    // closed meanwhile and must then drop the fresh server.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    auto server = std::make_shared<LibraryIpcServer>(shared);
    server->bind(path);
    co_return server;
}

QCoro::Task<QString> NativeBridge::evaluateScript(QString script, QString config, std::chrono::milliseconds cpuLimit)
{
    const auto shared = api();
    co_return co_await evaluateWith(shared, std::move(script), std::move(config), cpuLimit);
}

IpcServerBinder NativeBridge::binder()
{
    // The binder captures this, so the bridge must outlive it and the tasks it starts.
    return [this](QString path) { return bindIpcServer(std::move(path)); };
}

} // namespace tovrin
