/*
 * Matches the core's answers to the calls that wait for them. invoke registers a promise under a
 * fresh id, and runCall waits for a connection, sends the request and then waits for that promise
 * under an inactivity limit. Incoming frames are split into events, which go to the event manager,
 * and answers, which complete the promise directly or after a spill file has been read. Transport
 * events and closing fail the calls still registered. Coroutines can outlive the client, so they
 * keep copies of what they need and check a shared alive flag before touching members.
 */
#include "core/core_rpc_client.h"

#include "base/common_print.h"
#include "common/files/app_path.h"
#include "core/core_event_manager.h"
#include "core/json_decoder.h"
#include "core/records/core_method_exception.h"
#include "core/spill_files.h"

#include <algorithm>

namespace tovrin {

namespace {

using Duration = MonotonicClock::Duration;

// What ended the wait for a connection: the call's own promise, the connection, an error, or the
// limit.
enum class ConnectionRace { promise, connected, waitFailed, timedOut };

// Runs beside the call and reports through the race. Race and failure are shared because the call
// may already have gone on, for instance when its promise was failed first. The exception is
// stored before the race completes, so whoever sees waitFailed finds it set.
QCoro::Task<void> waitForCore(DesktopCoreTransportBinding &binding, std::chrono::milliseconds limit,
    Completer<ConnectionRace> race, std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_await binding.waitUntilConnected(limit);
        race.complete(ConnectionRace::connected);
    } catch (const TimeoutError &) {
        race.complete(ConnectionRace::timedOut);
    } catch (...) {
        *failure = std::current_exception();
        race.complete(ConnectionRace::waitFailed);
    }
}

// Integers and floating-point values both count as number. A null matches only JsonKind::any,
// which is why runCall lets nulls through before asking.
bool hasKind(const Json &value, JsonKind kind)
{
    switch (kind) {
    case JsonKind::any:
        return true;
    case JsonKind::object:
        return value.is_object();
    case JsonKind::array:
        return value.is_array();
    case JsonKind::string:
        return value.is_string();
    case JsonKind::number:
        return value.is_number();
    case JsonKind::boolean:
        return value.is_boolean();
    }
    return false;
}

const char *kindName(JsonKind kind)
{
    switch (kind) {
    case JsonKind::any:
        return "value";
    case JsonKind::object:
        return "object";
    case JsonKind::array:
        return "list";
    case JsonKind::string:
        return "text";
    case JsonKind::number:
        return "number";
    case JsonKind::boolean:
        return "bool";
    }
    return "value";
}

// Also used for answers that cannot be used, not just for failed sends; the details text tells
// which it was.
CoreMethodException unableToSend(CoreMethod method, const QString &why)
{
    return CoreMethodException(
        QStringLiteral("transport_error"), QStringLiteral("Unable to send %1 to Core").arg(toWord(method)), Json(why));
}

CoreMethodException clientClosed()
{
    return CoreMethodException(QStringLiteral("transport_disconnected"), QStringLiteral("Core RPC client is closed"));
}

QCoro::Task<QString> defaultSpillDirectory()
{
    const QString home = co_await AppPath::instance().homeDirPath();
    co_return spillDirectoryOf(home);
}

} // namespace

// Without a spillDirectory the one under the application's home is used. lastActivity_ must read
// the member clock_, since the parameter has been moved from by then, and clock_ has to be
// initialised before it.
CoreRpcClient::CoreRpcClient(
    DesktopCoreTransportBinding &binding, std::shared_ptr<MonotonicClock> clock, SpillDirectory spillDirectory)
    : binding_(binding)
    , clock_(std::move(clock))
    , spillDirectory_(spillDirectory ? std::move(spillDirectory) : SpillDirectory(&defaultSpillDirectory))
    , lastActivity_(clock_->now())
{
    frameSubscription_ = binding_.frames().listen([this](const QByteArray &frame) { onFrame(frame); });
    eventSubscription_ = binding_.events().listen([this](const DesktopTransportEvent &event) { onEvent(event); });
}

// The flag goes down before the calls are failed: a call that resumes afterwards must see it and
// keep away from pending_.
CoreRpcClient::~CoreRpcClient()
{
    *alive_ = false;
    failAll(clientClosed());
}

QCoro::Task<std::optional<Json>> CoreRpcClient::invoke(CoreMethod method, std::optional<Json> arguments,
    std::optional<std::chrono::milliseconds> timeout, JsonKind expected)
{
    if (closing_) {
        throw clientClosed();
    }
    // The core that was connected is gone and none is on its way: waiting
    // for a connection would only end in the time-out.
    if (lost_ && binding_.state() != DesktopTransportState::connected) {
        throw *lost_;
    }
    // The entry must exist before runCall starts: runCall takes its promise from there, and
    // onEvent, onResponse and close can only reach calls that are registered.
    const QString id = QString::number(++counter_);
    pending_.insert(id, Pending{Completer<Result>(), method});
    const Duration limit = std::chrono::duration_cast<Duration>(timeout.value_or(kDefaultTimeout));
    co_return co_await runCall(id, method, arguments.value_or(Json()), limit, expected);
}

// Takes its parameters by value, and copies alive_ and clock_, so that it can finish after the
// client is gone. The time spent waiting for a connection counts towards the timeout, because
// start is taken before it.
QCoro::Task<std::optional<Json>> CoreRpcClient::runCall(
    QString id, CoreMethod method, Json arguments, Duration timeout, JsonKind expected)
{
    const auto alive = alive_;
    const auto clock = clock_;
    const Duration start = clock->now();
    Completer<Result> promise = pending_.value(id).promise;
    const auto elapsed = [clock, start] { return clock->now() - start; };
    // Drops the entry and leaves its promise finished, so a late answer is
    // recognised as late.
    auto abandon = [this, alive, id, promise]() mutable {
        if (*alive) {
            pending_.remove(id);
        }
        promise.complete(std::nullopt);
    };
    const auto timedOut = [&]() -> std::optional<Json> {
        commonPrint.log(QStringLiteral("Core method %1 timed out after %2ms")
                            .arg(toWord(method))
                            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count()));
        abandon();
        return std::nullopt;
    };

    // Wait for a connected core, unless a transport event fails the call
    // first. Already connected, the common case, it goes straight to the send.
    if (binding_.state() != DesktopTransportState::connected) {
        // At most 10 s go to connecting, and less if the call allows less: a 30 s call waits 10 s
        // here, a 5 s call 5 s.
        const Duration connectLimit = std::min<Duration>(std::chrono::seconds(10), timeout);
        Completer<ConnectionRace> race;
        // Lets a disconnect, a failed transport or a closing client end the wait at once; the
        // promise then carries the error to the caller.
        promise.whenComplete([race]() mutable { race.complete(ConnectionRace::promise); });
        const auto connectTimer
            = clock->schedule(connectLimit, [race]() mutable { race.complete(ConnectionRace::timedOut); });
        auto failure = std::make_shared<std::exception_ptr>();
        // Not awaited, since its outcome arrives through the race. The limit is rounded up to
        // whole milliseconds, as rounding down could end the wait early.
        waitForCore(binding_, std::chrono::ceil<std::chrono::milliseconds>(connectLimit), race, failure);
        const ConnectionRace outcome = co_await race.wait();
        if (outcome == ConnectionRace::promise) {
            co_return co_await promise.wait();
        }
        if (!*alive) {
            throw clientClosed();
        }
        if (outcome == ConnectionRace::timedOut) {
            co_return timedOut();
        }
        if (outcome == ConnectionRace::waitFailed) {
            abandon();
            throw unableToSend(method, errorText(*failure));
        }
    }
    // A connection that came up just as the time ran out is no use: nothing is sent that nobody
    // would wait for.
    if (elapsed() >= timeout) {
        co_return timedOut();
    }

    try {
        const CoreMethodCall call{id, method, arguments};
        // Text that is not valid UTF-8 is written with replacement characters; the default handler
        // would throw and fail the call.
        const std::string text = call.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        binding_.send(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const std::exception &error) {
        abandon();
        throw unableToSend(method, errorText(error));
    }

    // The inactivity rule: quiet time runs from the later of the last answer
    // to any call and the start of this one, within a hard cap.
    const Duration cap = std::min<Duration>(3 * timeout, timeout + std::chrono::seconds(30));
    // Each pass waits for the time still left and then checks again, because another answer may
    // have moved lastActivity_. With a 10 s timeout and another call answered at 6 s, the pass at
    // 10 s finds 4 s of quiet and waits 6 s more, until 16 s. Without that answer the quiet time
    // is 10 s and the call times out.
    while (true) {
        // The client is gone, and its destructor has failed the registered promises, so the take
        // below ends the call.
        if (!*alive) {
            break;
        }
        const Duration now = clock->now();
        const Duration quiet = std::min(now - lastActivity_, now - start);
        const Duration remaining = std::min(timeout - quiet, cap - (now - start));
        if (remaining < Duration(1)) {
            co_return timedOut();
        }
        if (co_await finishedWithin(promise, remaining)) {
            break;
        }
    }

    Result result;
    try {
        // This call is the answer's one consumer: move it, don't copy it.
        result = co_await promise.take();
    } catch (const CoreMethodException &) {
        abandon();
        throw;
    } catch (const std::exception &error) {
        abandon();
        throw unableToSend(method, errorText(error));
    }
    // Checked here so that operations can read the answer without testing its kind. A null passes,
    // as it stands for no answer there.
    if (result && !result->is_null() && !hasKind(*result, expected)) {
        abandon();
        throw unableToSend(method,
            QStringLiteral("expected a JSON %1, got %2")
                .arg(kindName(expected), QString::fromUtf8(result->type_name())));
    }
    co_return result;
}

// True when the promise finished, with a value or an error, false when the limit came first. The
// promise itself is left as it is, so the caller can wait again.
QCoro::Task<bool> CoreRpcClient::finishedWithin(Completer<Result> promise, Duration limit)
{
    if (promise.isCompleted()) {
        co_return true;
    }
    Completer<bool> race;
    // The turn that completes the answer resumes the call: a second posting
    // would cost every call another turn of the event loop.
    promise.whenComplete([race]() mutable { race.completeNow(true); });
    const auto timer = clock_->schedule(limit, [race]() mutable { race.complete(false); });
    co_return co_await race.wait();
}

// A "method" key marks a callback from the core; other objects are read as answers. Errors stop
// here in the log, so one unreadable frame does not affect the next, though a call whose answer it
// was goes on waiting until its time-out.
void CoreRpcClient::onFrame(const QByteArray &frame)
{
    try {
        Json value = decodeJsonStrict(frame);
        if (!value.is_object()) {
            throw std::runtime_error("Core transport data is not an object");
        }
        if (value.contains("method")) {
            const CoreMethodCall call = CoreMethodCall::fromJson(value);
            if (call.method == CoreMethod::message) {
                for (CoreEvent &event : coreEventsFromData(call.arguments)) {
                    coreEventManager().sendEvent(std::move(event));
                }
            } else {
                commonPrint.log(QStringLiteral("Unknown core callback method: ") + toWord(call.method));
            }
            return;
        }
        onResponse(CoreMethodResponse::fromJson(std::move(value)));
    } catch (const std::exception &error) {
        commonPrint.log(QStringLiteral("Failed to parse transport data: ") + errorText(error));
    }
}

void CoreRpcClient::onResponse(CoreMethodResponse response)
{
    // Set before the id is looked up, so a late or unknown answer also shows that the core is
    // alive and extends the waiting calls. Events do not count.
    lastActivity_ = clock_->now();
    std::optional<Pending> entry;
    if (response.id) {
        if (const auto it = pending_.find(*response.id); it != pending_.end()) {
            entry = *it;
            pending_.erase(it);
        }
    }
    // No entry means the call was given up, already answered, or never known. Such an answer may
    // still name a spill file, which has to be removed.
    if (!entry || entry->promise.isCompleted()) {
        discardLate(std::move(response));
        return;
    }
    if (!response.file) {
        if (!response.error && !coreEventManager().hasPending()) {
            // The answer arrived in a turn of its own (the read that brought
            // it), and no event of the core that came before it waits for
            // delivery: the call goes on at once, a turn of the event loop
            // earlier. Otherwise it waits its turn behind those events.
            entry->promise.completeNow(std::optional<Json>(std::move(response.result)));
            return;
        }
        completeWith(entry->promise, std::move(response));
        return;
    }
    completeFromSpill(std::move(response), *entry);
}

// The entry has already left pending_, so a disconnect from here on does not fail the call, and
// the file can still be read. The members needed are copied before the first co_await, because the
// client may be destroyed during it. If the directory cannot be found, the call gets "spill_error"
// instead of waiting for its time-out.
QCoro::Task<void> CoreRpcClient::completeFromSpill(CoreMethodResponse response, Pending entry)
{
    const SpillDirectory directoryOf = spillDirectory_;
    Completer<Result> promise = entry.promise;
    const CoreMethod method = entry.method;
    const CoreMethodResponse named = response;
    QString directory;
    try {
        directory = co_await directoryOf();
    } catch (const std::exception &error) {
        CoreMethodResponse failed;
        failed.id = named.id;
        failed.error = CoreMethodError{QStringLiteral("spill_error"), errorText(error), Json()};
        completeWith(promise, failed);
        co_return;
    }
    CoreMethodResponse resolved = co_await resolveSpilledResponse(named, method, directory);
    // A call that timed out meanwhile keeps its outcome.
    completeWith(promise, std::move(resolved));
}

// A spill file nobody reads would stay on disk. Only an answer with a file, or whose result is
// text, is worth the directory lookup; others end at once.
QCoro::Task<void> CoreRpcClient::discardLate(CoreMethodResponse response)
{
    const bool namesFiles = response.file.has_value() || response.result.is_string();
    if (!namesFiles) {
        co_return;
    }
    const SpillDirectory directoryOf = spillDirectory_;
    const CoreMethodResponse late = response;
    try {
        const QString directory = co_await directoryOf();
        discardSpilledResponse(late, directory);
    } catch (...) {
        // Discarding never fails the client.
    }
}

// Error details that are null become no details, so the exception does not carry an empty value.
void CoreRpcClient::completeWith(Completer<Result> &promise, CoreMethodResponse response)
{
    if (response.error) {
        const CoreMethodError &error = *response.error;
        promise.completeError(CoreMethodException(
            error.code, error.message, error.details.is_null() ? std::nullopt : std::optional<Json>(error.details)));
        return;
    }
    promise.complete(std::optional<Json>(std::move(response.result)));
}

// A disconnect is remembered in lost_, so that invoke can refuse new calls at once until a ready
// or connected event clears it. A failed transport only fails the calls now waiting; later ones
// still try to connect.
void CoreRpcClient::onEvent(const DesktopTransportEvent &event)
{
    if (const auto *disconnected = std::get_if<TransportDisconnected>(&event)) {
        lost_ = CoreMethodException(QStringLiteral("transport_disconnected"),
            QStringLiteral("Core transport disconnected"),
            disconnected->error ? std::optional<Json>(Json(*disconnected->error)) : std::nullopt);
        failAll(*lost_);
    } else if (std::holds_alternative<TransportReady>(event) || std::holds_alternative<TransportConnected>(event)) {
        // A fresh socket or a new core: calls wait for the core again.
        lost_.reset();
    } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
        failAll(CoreMethodException(
            QStringLiteral("transport_error"), QStringLiteral("Core transport failed"), Json(failed->message)));
    }
}

void CoreRpcClient::failAll(const CoreMethodException &error)
{
    // The table is emptied before a promise is completed: a resumed call may remove its entry or
    // start a new call, and neither may change the table being walked.
    const QHash<QString, Pending> entries = std::exchange(pending_, {});
    for (auto entry : entries) {
        entry.promise.completeError(error);
    }
}

QCoro::Task<void> CoreRpcClient::close()
{
    // closing_ is set first, so a call made in response to the failures is already refused by
    // invoke. Closing again does no work and just waits for the same completion.
    if (!closing_) {
        closing_.emplace();
        failAll(clientClosed());
        frameSubscription_.cancel();
        eventSubscription_.cancel();
        closing_->complete(Done{});
    }
    const Completer<Done> closing = *closing_;
    co_await closing.wait();
}

} // namespace tovrin
