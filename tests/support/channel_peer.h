#pragma once

// A scriptable peer on the far end of a messenger link: it stands in for the
// host when the application's side is under test, and for the application
// when the host's side is. It records what arrives, answers as scripted
// (now, or later by hand), and sends calls, events and text of its own.

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin::test {

class ChannelPeer {
public:
    /// One call that reached the peer.
    struct Received {
        QString channel;
        MethodCall call;
    };

    explicit ChannelPeer(BinaryMessenger &messenger)
        : messenger_(&messenger)
    {
    }

    /// Records every call on `channel` and answers it as scripted: by default
    /// success with no value.
    void listen(const QString &channel)
    {
        MethodChannel(*messenger_, channel)
            .setMethodCallHandler([this, channel](const MethodCall &call, const MethodReply &reply) {
                received_.append({channel, call});
                const QString key = channel + QLatin1Char('/') + call.method;
                if (held_.contains(key)) {
                    pending_.append(reply);
                    return;
                }
                reply.send(answers_.value(key, MethodResult::success()));
            });
    }
    /// The answer to `method` on `channel` from now on.
    void answer(const QString &channel, const QString &method, const MethodResult &result)
    {
        answers_.insert(channel + QLatin1Char('/') + method, result);
    }
    /// Calls of `method` on `channel` wait for `pendingReply` to answer them.
    void hold(const QString &channel, const QString &method) { held_.insert(channel + QLatin1Char('/') + method); }
    [[nodiscard]] QList<MethodReply> &pendingReplies() { return pending_; }

    /// Records the text messages of `channel`.
    void listenText(const QString &channel)
    {
        StringMessageChannel(*messenger_, channel).setMessageHandler([this, channel](const QString &text) {
            texts_[channel].append(text);
        });
    }

    [[nodiscard]] const QList<Received> &received() const { return received_; }
    /// The calls that reached `channel`, in order.
    [[nodiscard]] QList<MethodCall> calls(const QString &channel) const
    {
        QList<MethodCall> out;
        for (const Received &item : received_) {
            if (item.channel == channel) {
                out.append(item.call);
            }
        }
        return out;
    }
    /// The method names that reached `channel`, in order.
    [[nodiscard]] QStringList methods(const QString &channel) const
    {
        QStringList out;
        for (const MethodCall &call : calls(channel)) {
            out.append(call.method);
        }
        return out;
    }
    [[nodiscard]] QStringList texts(const QString &channel) const { return texts_.value(channel); }
    void clear()
    {
        received_.clear();
        texts_.clear();
    }

    /// Sends a call without waiting (an event).
    void send(const QString &channel, const QString &method, const QVariant &arguments = {})
    {
        MethodChannel(*messenger_, channel).call(method, arguments);
    }
    void sendText(const QString &channel, const QString &text)
    {
        StringMessageChannel(*messenger_, channel).send(text);
    }
    /// Calls and runs the event loop until the answer comes (nullopt when it
    /// does not come within `limitMs`).
    std::optional<MethodResult> call(
        const QString &channel, const QString &method, const QVariant &arguments = {}, int limitMs = 5000)
    {
        // Shared with the reply: an answer that comes after this call gave up
        // lands here, not in a frame that has gone.
        auto result = std::make_shared<std::optional<MethodResult>>();
        MethodChannel(*messenger_, channel).call(method, arguments, [result](const MethodResult &answer) {
            *result = answer;
        });
        waitUntil([&result] { return result->has_value(); }, limitMs);
        return *result;
    }

    /// Runs the event loop until `done` holds; false when it did not within
    /// `limitMs`.
    static bool waitUntil(const std::function<bool()> &done, int limitMs = 5000)
    {
        const QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    /// Lets every queued delivery run (the link crosses on later turns).
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

private:
    BinaryMessenger *messenger_;
    QList<Received> received_;
    QHash<QString, MethodResult> answers_;
    QSet<QString> held_;
    QList<MethodReply> pending_;
    QHash<QString, QStringList> texts_;
};

} // namespace tovrin::test
