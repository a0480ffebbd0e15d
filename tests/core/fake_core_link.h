/*
 * Replaces real time and a real socket for code that uses MonotonicClock and DesktopCoreTransport.
 * A test moves FakeClock forward and tells FakeTransport to connect, drop, fail or deliver a
 * frame, then checks what came back through `sent` and `allowed`. Both lean on the Qt event loop
 * for queued work, so settle() has to run between a cause and the check of its effect. The clock
 * does that itself around each timer; the transport does it only in endWaits().
 */
#pragma once

// A hand-driven transport and clock for the RPC client's tests.

#include "core/desktop_core_transport.h"
#include "core/monotonic_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <vector>

namespace tovrin::test {

/// Lets queued work (posted deliveries, resumed coroutines) run.
inline void settle()
{
    // Work that runs may post more work, so one pass is not enough; a chain longer than 30 passes
    // may be left unfinished.
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
    }
}

/// @brief A clock that moves only when told, firing its timers on the way.
class FakeClock : public MonotonicClock {
public:
    [[nodiscard]] Duration now() const override { return now_; }

    // The clock keeps only a weak reference to the token, so dropping the returned handle cancels
    // the timer. A negative delay counts as zero, and even then `fire` waits for the next
    // advanceTo().
    [[nodiscard]] TimerHandle schedule(Duration delay, std::function<void()> fire) override
    {
        auto token = std::make_shared<int>(0);
        timers_.push_back(Timer{now_ + std::max(delay, Duration(0)), sequence_++, std::move(fire), token});
        return token;
    }

    /// Moves to `target`, firing every live timer that falls due on the way,
    /// in time order, and letting the event loop react after each.
    void advanceTo(Duration target)
    {
        settle();
        while (true) {
            // Swept on every round, since the callback that just ran may have dropped another
            // timer's handle.
            std::erase_if(timers_, [](const Timer &t) { return t.token.expired(); });
            // Timers due at the same moment fire in the order they were scheduled.
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer &a, const Timer &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == timers_.end() || next->due > target) {
                break;
            }
            // With a target of 100, a timer due at 30 sees now() as 30; if it schedules another 20
            // later, that one is due at 50 and fires in this same call.
            now_ = std::max(now_, next->due);
            // Moved out and erased before the call, because `fire` may schedule a timer, and
            // growing the vector would invalidate `next`.
            auto fire = std::move(next->fire);
            timers_.erase(next);
            fire();
            settle();
        }
        now_ = std::max(now_, target);
        settle();
    }
    void advanceBy(Duration step) { advanceTo(now_ + step); }

private:
    struct Timer {
        Duration due;
        long sequence;
        std::function<void()> fire;
        std::weak_ptr<int> token;
    };
    Duration now_{0};
    long sequence_ = 0;
    std::vector<Timer> timers_;
};

/// @brief A transport the test connects, feeds and fails by hand.
class FakeTransport : public DesktopCoreTransport {
public:
    explicit FakeTransport(QString path = QStringLiteral("/tmp/fake.sock"))
        : path_(std::move(path))
    {
    }

    QList<QByteArray> sent;
    QList<std::int64_t> allowed;
    bool failSend = false;

    [[nodiscard]] QString unixSocketPath() const override { return path_; }
    [[nodiscard]] DesktopTransportState state() const override { return state_; }
    EventStream<DesktopTransportEvent> &events() override { return events_; }
    EventStream<QByteArray> &frames() override { return frames_; }
    QCoro::Task<void> open() override
    {
        state_ = DesktopTransportState::ready;
        co_return;
    }
    void send(const QByteArray &frame) override
    {
        if (failSend) {
            throw std::runtime_error("broken pipe");
        }
        sent.append(frame);
    }
    // The timeout is ignored: without a connection the wait ends only through connect(), fail() or
    // endWaits().
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds) override
    {
        if (state_ == DesktopTransportState::connected) {
            co_return TransportConnected{generation_};
        }
        // The coroutine keeps its own copy, as disconnect() assigns a new completer to the member.
        const Completer<TransportConnected> waiter = connected_;
        co_return co_await waiter.wait();
    }
    QCoro::Task<void> close() override
    {
        state_ = DesktopTransportState::closed;
        co_return;
    }
    void allowPeer(std::int64_t pid) override { allowed.append(pid); }

    void connect()
    {
        // Generation and state change first, so whoever is woken below already sees the new
        // connection. The first one is generation 1.
        ++generation_;
        state_ = DesktopTransportState::connected;
        connected_.complete(TransportConnected{generation_});
        events_.add(TransportConnected{generation_});
    }
    void disconnect(std::optional<QString> error = std::nullopt)
    {
        state_ = DesktopTransportState::ready;
        // The old completer was used up by connect(); later waits need a fresh one.
        connected_ = Completer<TransportConnected>();
        events_.add(TransportDisconnected{generation_, std::move(error)});
    }
    void fail(const QString &text)
    {
        state_ = DesktopTransportState::failed;
        const auto error = std::make_exception_ptr(std::runtime_error(text.toStdString()));
        connected_.completeError(error);
        events_.add(TransportFailed{error, text});
    }
    void receive(const QByteArray &frame) { frames_.add(frame); }
    /// Ends every wait for a connection, so no waiting coroutine outlives
    /// the test.
    void endWaits()
    {
        connected_.completeError(std::make_exception_ptr(std::runtime_error("transport gone")));
        settle();
    }

private:
    QString path_;
    DesktopTransportState state_ = DesktopTransportState::idle;
    int generation_ = 0;
    Completer<TransportConnected> connected_;
    EventStream<DesktopTransportEvent> events_;
    EventStream<QByteArray> frames_;
};

} // namespace tovrin::test
