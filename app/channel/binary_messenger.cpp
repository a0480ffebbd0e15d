/*
 * Joins two messenger ends over one event loop. A send on one end queues a delivery that looks up
 * the channel's handler in the other end's table, and the handler's answer is queued back the same
 * way. Both ends post to the one context object owned by the link, which ties queued work to the
 * link's lifetime.
 */
#include "channel/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace tovrin {

class MessengerLink::End final : public BinaryMessenger {
public:
    explicit End(QObject *context)
        : context_(context)
    {
    }

    void connectTo(End *peer) { peer_ = peer; }

    void send(const QString &channel, const QByteArray &message, BinaryReply onReply) override
    {
        End *peer = peer_;
        End *self = this;
        post([peer, self, channel, message, onReply = std::move(onReply)]() mutable {
            peer->deliver(channel, message, self->replyTo(std::move(onReply)));
        });
    }

    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        if (handler) {
            handlers_.insert(channel, std::move(handler));
        } else {
            handlers_.remove(channel);
        }
    }

private:
    void post(std::function<void()> work)
    {
        // Queued even on the same thread: a direct call would run the handler inside the sender's
        // own call.
        QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
    }

    // The answer crosses back on a later turn too; a second answer is ignored.
    BinaryReply replyTo(BinaryReply onReply)
    {
        auto pending = std::make_shared<BinaryReply>(std::move(onReply));
        QPointer<QObject> context = context_;
        return [this, pending, context](const QByteArray &reply) {
            // A kept reply may outlive the link, so the context is checked before post touches
            // this end. An empty pending means already answered, or a message sent without
            // onReply.
            if (!context || !*pending) {
                return;
            }
            // Emptied at once rather than on delivery, so a second answer in the same turn finds
            // nothing to call.
            BinaryReply callback = std::exchange(*pending, nullptr);
            post([callback = std::move(callback), reply] { callback(reply); });
        };
    }

    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
    {
        const auto found = handlers_.constFind(channel);
        if (found == handlers_.cend()) {
            reply(QByteArray());
            return;
        }
        // A copy: the handler may replace itself while it runs.
        const BinaryMessageHandler handler = found.value();
        handler(message, std::move(reply));
    }

    QObject *context_;
    End *peer_ = nullptr;
    QHash<QString, BinaryMessageHandler> handlers_;
};

MessengerLink::MessengerLink()
    : host_(std::make_unique<End>(&context_))
    , application_(std::make_unique<End>(&context_))
{
    host_->connectTo(application_.get());
    application_->connectTo(host_.get());
}

MessengerLink::~MessengerLink() = default;

BinaryMessenger &MessengerLink::hostSide()
{
    return *host_;
}

BinaryMessenger &MessengerLink::applicationSide()
{
    return *application_;
}

} // namespace tovrin
