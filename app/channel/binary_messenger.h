#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tovrin {

/// Answers one message. An empty reply means the other side does not serve
/// the message (not-implemented).
using BinaryReply = std::function<void(const QByteArray &reply)>;
/// Serves the messages of one channel; `reply` may be kept and called later,
/// at most once.
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

/// @brief One side's end of the link between the host and the application.
///
/// The host makes the link and hands the application its end through the
/// entry point. Both deliverables carry their own copy of this code, so the
/// interface is all that crosses: no static state, no type tests across it.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    /// Sends `message` on `channel` to the other side. `onReply`, when given,
    /// gets the answer on a later event-loop turn; a channel without a
    /// handler over there answers empty.
    virtual void send(const QString &channel, const QByteArray &message, BinaryReply onReply = {}) = 0;
    /// Installs (or, with an empty handler, removes) this side's handler of
    /// `channel`, replacing any earlier one.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
};

/// @brief The two ends of one in-process link, made by the host.
///
/// Messages and replies cross on a later turn of the event loop of the
/// thread the link lives on, in the order they were sent, so a handler never
/// runs inside another side's call. When the link goes, whatever was still
/// on its way is dropped.
class MessengerLink {
public:
    MessengerLink();
    ~MessengerLink();
    MessengerLink(const MessengerLink &) = delete;
    MessengerLink &operator=(const MessengerLink &) = delete;

    [[nodiscard]] BinaryMessenger &hostSide();
    [[nodiscard]] BinaryMessenger &applicationSide();

private:
    class End;
    // Queued deliveries are posted to it, so they die with the link.
    QObject context_;
    std::unique_ptr<End> host_;
    std::unique_ptr<End> application_;
};

} // namespace tovrin
