/*
 * Turns method calls and text into channel messages and back. An outgoing call is encoded and sent
 * through the messenger, and its reply bytes are decoded into a MethodResult for a callback;
 * awaiting builds on that callback by parking a coroutine until the result arrives. An incoming
 * call is decoded and handed to the handler with a shared reply object, and the first answer given
 * there is encoded and sent back.
 */
#include "channel/method_channel.h"

#include "channel/standard_codec.h"

#include <coroutine>
#include <optional>
#include <utility>

namespace tovrin {

namespace {

// What an awaiting call waits on: the answer, and the coroutine to resume.
struct ReplyWait {
    std::optional<MethodResult> result;
    std::coroutine_handle<> waiter;

    void complete(MethodResult answer)
    {
        // Stored before resuming, because await_resume reads it as soon as the coroutine runs on.
        // With no waiter yet, the value stays for await_ready to find.
        result = std::move(answer);
        if (waiter) {
            std::exchange(waiter, nullptr).resume();
        }
    }
};

// Holds a raw pointer only: the coroutine's frame owns the wait.
struct ReplyAwaiter {
    ReplyWait *wait;

    [[nodiscard]] bool await_ready() const noexcept { return wait->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { wait->waiter = handle; }
    MethodResult await_resume() const { return std::move(*wait->result); }
};

// Takes its parameters by value so that they live in the coroutine's frame; references to
// invokeMethod's arguments could dangle once it has returned the task.
QCoro::Task<QVariant> awaitReply(std::shared_ptr<ReplyWait> wait, QString channel, QString method)
{
    ReplyAwaiter awaiter{wait.get()};
    const MethodResult result = co_await awaiter;
    switch (result.kind) {
    case MethodResult::Kind::success:
        co_return result.value;
    case MethodResult::Kind::error:
        throw PlatformException(result.code, result.message, result.details);
    case MethodResult::Kind::notImplemented:
        break;
    }
    throw MissingPluginException(channel, method);
}

} // namespace

MissingPluginException::MissingPluginException(const QString &channel, const QString &method)
    : text_(QStringLiteral("MissingPluginException(no implementation found for method %1 on channel %2)")
                .arg(method, channel)
                .toStdString())
{
}

class MethodReply::State {
public:
    explicit State(BinaryReply reply)
        : reply_(std::move(reply))
    {
    }
    ~State()
    {
        // Still set only if nobody answered; decodeResult reads the empty bytes as
        // not-implemented.
        if (reply_) {
            reply_(QByteArray());
        }
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    void send(const MethodResult &result)
    {
        if (!reply_) {
            return;
        }
        QByteArray bytes;
        try {
            bytes = StandardMethodCodec::encodeResult(result);
        } catch (const std::exception &error) {
            // A value the codec cannot carry is the handler's fault; the
            // caller still hears why instead of waiting.
            bytes = StandardMethodCodec::encodeResult(
                MethodResult::error(QStringLiteral("unencodable_result"), QString::fromUtf8(error.what())));
        }
        // Cleared before the call, so answered() is already true while the reply runs and the
        // destructor does not answer again.
        std::exchange(reply_, nullptr)(bytes);
    }

    [[nodiscard]] bool answered() const { return !reply_; }

private:
    BinaryReply reply_;
};

MethodReply::MethodReply(BinaryReply reply)
    : state_(std::make_shared<State>(std::move(reply)))
{
}

void MethodReply::success(const QVariant &value) const
{
    state_->send(MethodResult::success(value));
}

void MethodReply::error(const QString &code, const QString &message, const QVariant &details) const
{
    state_->send(MethodResult::error(code, message, details));
}

void MethodReply::notImplemented() const
{
    state_->send(MethodResult::notImplemented());
}

void MethodReply::send(const MethodResult &result) const
{
    state_->send(result);
}

bool MethodReply::answered() const
{
    return state_->answered();
}

MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name)
    : messenger_(&messenger)
    , name_(std::move(name))
{
}

void MethodChannel::call(const QString &method, const QVariant &arguments, MethodResultCallback onResult) const
{
    const QByteArray message = StandardMethodCodec::encodeMethodCall({method, arguments});
    if (!onResult) {
        messenger_->send(name_, message);
        return;
    }
    messenger_->send(name_, message, [onResult = std::move(onResult)](const QByteArray &reply) {
        MethodResult result;
        try {
            result = StandardMethodCodec::decodeResult(reply);
        } catch (const CodecError &error) {
            result = MethodResult::error(QStringLiteral("malformed_reply"), QString::fromUtf8(error.what()));
        }
        // Outside the try, so a CodecError thrown by the callback itself is not mistaken for a
        // malformed reply.
        onResult(result);
    });
}

// Not a coroutine itself: the call is encoded and sent before this returns, even if the task is
// awaited later, and an exception from encoding leaves here directly instead of through the task.
QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    auto wait = std::make_shared<ReplyWait>();
    call(method, arguments, [wait](const MethodResult &result) { wait->complete(result); });
    return awaitReply(std::move(wait), name_, method);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray &message, BinaryReply binaryReply) {
            // Owns the answer from here on: if the handler returns without answering or keeping a
            // copy, it goes with this lambda and the caller gets not-implemented.
            const MethodReply reply(std::move(binaryReply));
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError &error) {
                reply.error(QStringLiteral("malformed_call"), QString::fromUtf8(error.what()));
                return;
            }
            // If the handler answered before it threw, the error below is ignored: success(5)
            // followed by a throw still reaches the caller as 5.
            try {
                handler(call, reply);
            } catch (const std::exception &error) {
                // Nothing may escape into the event loop that delivered the call.
                reply.error(QStringLiteral("error"), QString::fromUtf8(error.what()));
            }
        });
}

StringMessageChannel::StringMessageChannel(BinaryMessenger &messenger, QString name)
    : messenger_(&messenger)
    , name_(std::move(name))
{
}

void StringMessageChannel::send(const QString &message) const
{
    messenger_->send(name_, message.toUtf8());
}

void StringMessageChannel::setMessageHandler(std::function<void(const QString &message)> handler) const
{
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    // The bytes are bare UTF-8 with no codec value around them. The empty reply only closes the
    // exchange; send passes no callback to hear it.
    messenger_->setMessageHandler(name_, [handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
        handler(QString::fromUtf8(message));
        reply(QByteArray());
    });
}

} // namespace tovrin
